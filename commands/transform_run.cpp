#include "commands/transform_run.h"

#include "commands/run_budget.h"
#include "file_io/file_error.h"
#include "file_io/output_group.h"
#include "lines/batch_pipeline.h"

#include <chrono>
#include <exception>

namespace varnelle {

namespace {

// How often the run's thread keeps the events going while files are at
// work or a group is made durable: well inside what a window may wait.
constexpr std::chrono::milliseconds run_poll{2};
// Yields handed over at each poll: enough for any work control's stride
// to reach its yield_due.
constexpr std::size_t yields_per_poll = 4096;

bool same_file(const std::optional<platform::file_state>& a, const std::optional<platform::file_state>& b)
{
    return a && b && a->volume == b->volume && a->index == b->index;
}

// A file's fate, made where its result is made and never moved again: a
// result holds its evidence (some 18 KiB), and each move of it is a copy
// (two a note, one of them on the run's thread). The names come at settling.
template <class Result>
std::unique_ptr<settled_file> settled_with(std::size_t number, Result result)
{
    return std::unique_ptr<settled_file>(new settled_file{number, {}, {}, result()});
}

std::unique_ptr<settled_file> settled_as(std::size_t number, transform_result::outcome status,
                                         std::string failure = {})
{
    auto settled = std::make_unique<settled_file>();
    settled->number = number;
    settled->result.status = status;
    settled->result.failure = std::move(failure);
    return settled;
}

}  // namespace

struct transform_run::entry {
    std::size_t number = 0;
    transform_direction direction = transform_direction::encrypt;
    std::string input_path;
    std::string output_path;
    transform_options options;
    bool admitted = false;  // checked, and gone to the threads unless refused
    bool there_known = false;
    std::optional<platform::file_state> there;  // at the output's name, once looked at
    std::unique_ptr<file_at_work_control> control;
    // Under mutex_ once admitted.
    bool done = false;
    std::uint64_t bytes = 0;  // of the memory at work, while at work
    // Once done; apart, since its evidence is large and a run may hand
    // thousands of files over before the first is done.
    std::unique_ptr<settled_file> settled;
};

transform_run::transform_run(transform_direction direction, const block_cipher& cipher, work_control& control,
                             settled_handler on_settled, std::size_t threads, bool one_at_a_time)
    : direction_(direction),
      cipher_(cipher),
      control_(control),
      on_settled_(std::move(on_settled)),
      threads_(threads == 0 ? machine_threads() : threads),
      one_at_a_time_(one_at_a_time || threads_ <= 1)
{
}

transform_run::~transform_run()
{
    if (commit_done_.valid()) {
        commit_done_.wait();  // its outputs go with the run
    }
    stopping_ = true;
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        ready_.clear();
    }
    work_ready_.notify_all();
    room_made_.notify_all();
    workers_.clear();  // joins, once each thread's file has stopped
}

void transform_run::run(const std::string& input_path, const std::string& output_path, transform_options options)
{
    run(direction_, input_path, output_path, std::move(options));
}

void transform_run::run(transform_direction direction, const std::string& input_path,
                        const std::string& output_path, transform_options options)
{
    if (stopped_) {
        return;
    }
    auto file = std::make_unique<entry>();
    file->number = handed_over_++;
    file->direction = direction;
    file->input_path = input_path;
    file->output_path = output_path;
    options.earlier_outputs = &outputs_;
    options.leave_unnamed = !options.make_output;
    options.threads = threads_;
    file->options = std::move(options);
    if (one_at_a_time_) {
        run_now(*file);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        ++unfinished_;
    }
    unsettled_.push_back(std::move(file));
}

void transform_run::run_now(entry& file)
{
    if (on_head_) {
        on_head_(file.number);
    }
    file.there_known = false;
    std::optional<std::string> refusal;
    if (!file.options.make_output) {
        // One look at the output serves the checks, the output and the
        // run's record of it, as for a file at work (three looks, else).
        look_at_output(file);
        refusal = transform_refusal(file.input_path, file.output_path, file.options, file.there);
        file.options.refusal_checked = true;
    }
    if (refusal) {
        file.settled = settled_as(file.number, transform_result::outcome::failed, std::move(*refusal));
    } else {
        file.settled = settled_with(file.number, [&] {
            return transform_file(file.direction, file.input_path, file.output_path, cipher_, control_, file.options);
        });
    }
    const bool cancelled = file.settled->result.status == transform_result::outcome::cancelled;
    try {
        settle(file);
    } catch (const command_interrupted&) {
        stop();
        throw;
    }
    if (cancelled) {
        stop();
        throw command_interrupted{};
    }
}

void transform_run::commit()
{
    if (stopped_) {
        return;
    }
    try {
        if (unsettled_.size() == 1 && !unsettled_.front()->admitted) {
            // A file alone: on this thread, as with one thread, so that it
            // starts and waits on no thread it does not use.
            std::unique_ptr<entry> file = std::move(unsettled_.front());
            unsettled_.pop_front();
            {
                const std::lock_guard lock(mutex_);
                --unfinished_;
            }
            run_now(*file);
        } else {
            work_until([this] { return unsettled_.empty(); });
        }
        commit_waiting();
    } catch (const command_interrupted&) {
        stop();
        throw;
    }
}

void transform_run::stop()
{
    stopped_ = true;
    stop_files_at_work();
    {
        std::unique_lock lock(mutex_);
        work_done_.wait(lock, [this] { return unfinished_ == 0; });
    }
    // What is complete goes in place, in order; what never went to work
    // is not told of.
    while (!unsettled_.empty()) {
        std::unique_ptr<entry> file = std::move(unsettled_.front());
        unsettled_.pop_front();
        if (file->admitted) {
            --admitted_;
            settle(*file);
        }
    }
    try {
        commit_waiting();
    } catch (const command_interrupted&) {
        // Stopped already: the group went in place all the same.
    }
}

void transform_run::stop_files_at_work()
{
    stopping_ = true;
    {
        const std::lock_guard lock(mutex_);
        // Those not yet gone to work never will.
        for (const std::unique_ptr<entry>& file : unsettled_) {
            if (!file->admitted) {
                --unfinished_;
            }
        }
        for (entry* file : ready_) {
            file->done = true;
            file->settled = settled_as(file->number, transform_result::outcome::cancelled);
            --unfinished_;
        }
        ready_.clear();
    }
    room_made_.notify_all();
}

bool transform_run::waits_for_an_earlier_output(const entry& file) const
{
    for (const std::unique_ptr<entry>& earlier : unsettled_) {
        if (earlier.get() == &file) {
            return false;
        }
        if (earlier->output_path == file.output_path || same_file(earlier->there, file.there)) {
            return true;
        }
    }
    return false;
}

void transform_run::look_at_output(entry& file)
{
    file.there_known = true;
    if (file.options.make_output) {
        return;
    }
    // One look serves the checks and the output, which is made soon after.
    try {
        platform::output_place place = platform::examine_output(file.output_path);
        if (place.existing_known) {
            file.there = place.existing;
            file.options.output_examined = std::move(place);
            return;
        }
    } catch (const file_error&) {
        // The output tells why, once it is made.
    }
    file.there = platform::state_at(file.output_path);
}

void transform_run::admit()
{
    const std::size_t most_admitted = files_ahead_a_thread * std::min(threads_, most_files_at_work);
    for (const std::unique_ptr<entry>& file : unsettled_) {
        if (file->admitted) {
            continue;
        }
        if (stopping_ || admitted_ >= most_admitted) {
            return;
        }
        transform_options& options = file->options;
        if (!file->there_known) {
            look_at_output(*file);
        }
        // Where an earlier file at work may store the same output, this one
        // is checked once that one has settled: as one after the other.
        if (waits_for_an_earlier_output(*file)) {
            return;
        }
        file->admitted = true;
        ++admitted_;
        if (auto refusal = transform_refusal(file->input_path, file->output_path, options, file->there)) {
            const std::lock_guard lock(mutex_);
            file->settled = settled_as(file->number, transform_result::outcome::failed, std::move(*refusal));
            file->done = true;
            --unfinished_;
            continue;
        }
        options.refusal_checked = true;
        options.earlier_outputs = nullptr;
        entry* const at_work = file.get();
        options.share_for = [this, at_work](std::uint64_t input_size) { return share_for(*at_work, input_size); };
        options.grow_share = [this, at_work](std::size_t more) { grow_share(*at_work, more); };
        file->control = std::make_unique<file_at_work_control>(control_.longest_sync_wait(), stopping_);
        {
            const std::lock_guard lock(mutex_);
            ready_.push_back(at_work);
        }
        if (workers_.empty()) {
            // Before any thread of the run's opens a file: the table of
            // open files grown later holds every thread opening one.
            platform::make_room_for_open_files(most_open_files);
        }
        if (workers_.size() < std::min(threads_, most_files_at_work)) {
            workers_.emplace_back([this] { work(); });
        }
        work_ready_.notify_one();
    }
}

void transform_run::settle_done()
{
    while (!unsettled_.empty()) {
        {
            const std::lock_guard lock(mutex_);
            if (!unsettled_.front()->done) {
                return;
            }
        }
        std::unique_ptr<entry> file = std::move(unsettled_.front());
        unsettled_.pop_front();
        --admitted_;
        settle(*file);
    }
}

void transform_run::settle(entry& file)
{
    // By pointer from here on: a group of results moved about cost more
    // than the notes' own bytes.
    std::unique_ptr<settled_file> settled = std::move(file.settled);
    settled->input_path = std::move(file.input_path);
    settled->output_path = std::move(file.output_path);
    const transform_result::outcome status = settled->result.status;
    const bool completed = status == transform_result::outcome::completed;
    // An output kept for a question is the run's until it is answered.
    const bool kept = status == transform_result::outcome::not_stored && settled->result.unnamed_output;
    if (completed || kept) {
        if (file.there_known) {
            outputs_.add(settled->input_path, settled->output_path, file.there);
        } else {
            outputs_.add(settled->input_path, settled->output_path);
        }
    }
    if (!completed || !settled->result.unnamed_output) {
        // After the group before it, as when that went in place first.
        const bool interrupted = finish_commit();
        on_settled_(*settled);
        if (interrupted) {
            throw command_interrupted{};
        }
        return;
    }
    waiting_bytes_ += settled->result.unnamed_output->size();
    waiting_.push_back(std::move(settled));
    if (waiting_.size() >= most_files_in_a_group || waiting_bytes_ >= most_bytes_in_a_group) {
        if (one_at_a_time_) {
            commit_waiting();
            return;
        }
        if (finish_commit()) {
            throw command_interrupted{};
        }
        start_commit(true);
    }
}

void transform_run::commit_waiting()
{
    if (finish_commit()) {
        throw command_interrupted{};
    }
    start_commit(false);
    if (finish_commit()) {
        throw command_interrupted{};
    }
}

void transform_run::start_commit(bool overlapped)
{
    committing_ = std::move(waiting_);
    waiting_.clear();
    waiting_bytes_ = 0;
    if (committing_.empty()) {
        return;
    }
    committing_outputs_.clear();
    for (const std::unique_ptr<settled_file>& file : committing_) {
        committing_outputs_.push_back(file->result.unnamed_output.get());
    }
    // The names go on a thread of their own where the run goes on
    // meanwhile (each linkat adds to the folder, one after the other: on
    // this thread, the files after them stood idle for as long), or where
    // a window's events must go on (a syncfs can take longer than a window
    // may wait). With nothing to go on with (the run's end, one file at a
    // time) and no longest wait, here: a thread would only cost its start.
    if (stopped_ || (!overlapped && control_.longest_sync_wait() == std::chrono::milliseconds{})) {
        commit_failures_ = commit_together(committing_outputs_);
    } else {
        commit_done_ = std::async(std::launch::async, [this] { return commit_together(committing_outputs_); });
    }
}

bool transform_run::finish_commit()
{
    bool interrupted = false;
    if (commit_done_.valid()) {
        // A stop does not break a commit off halfway.
        if (!stopped_ && control_.longest_sync_wait() != std::chrono::milliseconds{}) {
            while (commit_done_.wait_for(run_poll) != std::future_status::ready) {
                if (!interrupted) {
                    try {
                        control_.yield_to_events(yields_per_poll);
                    } catch (const command_interrupted&) {
                        interrupted = true;
                    }
                }
            }
        }
        commit_failures_ = commit_done_.get();
    }
    std::vector<std::unique_ptr<settled_file>> group = std::move(committing_);
    committing_.clear();
    for (std::size_t i = 0; i < group.size(); ++i) {
        settled_file& file = *group[i];
        const platform::file_state identity = file.result.unnamed_output->identity();
        file.result.unnamed_output.reset();
        if (commit_failures_[i]) {
            file.result.status = transform_result::outcome::failed;
            file.result.failure = *commit_failures_[i];
        } else {
            // The file now at that name is the run's too.
            outputs_.add(file.input_path, file.output_path, identity);
        }
        on_settled_(file);
    }
    return interrupted;
}

void transform_run::work_until(const std::function<bool()>& finished)
{
    for (;;) {
        settle_done();
        admit();
        tell_head();
        if (finished()) {
            return;
        }
        wait_a_poll(finished);
        control_.yield_to_events(yields_per_poll);
    }
}

void transform_run::wait_a_poll(const std::function<bool()>& finished)
{
    std::unique_lock lock(mutex_);
    work_done_.wait_for(lock, run_poll, [&] { return finished() || unsettled_.front()->done; });
}

void transform_run::tell_head()
{
    if (unsettled_.empty()) {
        return;
    }
    const entry& head = *unsettled_.front();
    if (head.number != head_told_) {
        head_told_ = head.number;
        progress_told_ = static_cast<std::uint64_t>(-1);
        if (on_head_) {
            on_head_(head.number);
        }
    }
    if (head.control && head.control->done() != progress_told_) {
        progress_told_ = head.control->done();
        control_.report_progress(progress_told_, head.control->total());
    }
}

void transform_run::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return closing_ || !ready_.empty(); });
        if (closing_) {
            return;
        }
        entry* const file = ready_.front();
        ready_.pop_front();
        lock.unlock();
        work_on(*file);
        lock.lock();
        file->done = true;
        --unfinished_;
        bytes_at_work_ -= file->bytes;
        file->bytes = 0;
        if (growing_ == file->number) {
            growing_.reset();
        }
        room_made_.notify_all();
        work_done_.notify_one();
    }
}

void transform_run::work_on(entry& file)
{
    std::unique_ptr<settled_file> settled;
    try {
        settled = settled_with(file.number, [&] {
            return transform_file(file.direction, file.input_path, file.output_path, cipher_, *file.control,
                                  file.options);
        });
    } catch (const std::exception& failure) {
        // Out of memory or threads: that file fails, as it would alone.
        settled = settled_as(file.number, transform_result::outcome::failed,
                             "'" + file.input_path + "': " + failure.what());
    }
    const std::lock_guard lock(mutex_);
    file.settled = std::move(settled);
}

file_share transform_run::share_for(entry& file, std::uint64_t input_size)
{
    std::unique_lock lock(mutex_);
    waiting_for_share_.insert(file.number);
    for (;;) {
        if (stopping_) {
            waiting_for_share_.erase(file.number);
            room_made_.notify_all();
            throw command_interrupted{};
        }
        // In order: a later small file does not keep an earlier large one
        // waiting for ever.
        if (*waiting_for_share_.begin() == file.number) {
            const std::size_t sharing = std::min({unfinished_, threads_, most_files_at_work});
            const std::uint64_t room = bytes_at_work_ >= most_bytes_at_work ? 0 : most_bytes_at_work - bytes_at_work_;
            if (const auto granted =
                    share_of(file.direction, input_size, threads_, sharing, room, bytes_at_work_ == 0)) {
                bytes_at_work_ += granted->bytes;
                file.bytes = granted->bytes;
                waiting_for_share_.erase(file.number);
                room_made_.notify_all();
                return granted->share;
            }
        }
        room_made_.wait(lock);
    }
}

void transform_run::grow_share(entry& file, std::size_t more)
{
    std::unique_lock lock(mutex_);
    room_made_.wait(lock, [&] { return stopping_ || !growing_ || *growing_ == file.number; });
    if (stopping_) {
        throw command_interrupted{};
    }
    growing_ = file.number;
    bytes_at_work_ += more;
    file.bytes += more;
}

void transform_run::store_anyway(settled_file& file)
{
    output_file* const output = file.result.unnamed_output.get();
    const std::vector<std::optional<std::string>> failures = commit_together({&output, 1});
    file.result.unnamed_output.reset();
    if (failures[0]) {
        file.result.status = transform_result::outcome::failed;
        file.result.failure = *failures[0];
        return;
    }
    file.result.status = transform_result::outcome::completed;
    outputs_.add(file.input_path, file.output_path);
}

}  // namespace varnelle
