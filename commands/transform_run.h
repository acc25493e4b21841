// Several files in one run (varnelle-cli's list, a folder with -r, several
// files dropped on a window) with one flush for many: each file's output is
// left complete but unnamed, and a group of them is made durable and named
// together (commit_together) once the group is full and at the end. Each
// file is told of once its fate is settled: a failure at once, a success
// only when its output is on the disk under its name.
//
// The files overlap: where there are several cores, up to one file a core
// is at work at once, each on a thread of its own with its share of the
// cores and of the memory (run_budget.h), while the run's thread (the
// caller's) settles them in the order they were handed over, so the
// groups, the messages and the rule that no file replaces another's
// output are those of one file after the other. Only the run's thread
// yields to the caller's work_control: it keeps the events going every
// couple of milliseconds while it waits, and sees a stop there.
#pragma once

#include "commands/file_at_work_control.h"
#include "commands/run_budget.h"
#include "commands/run_outputs.h"
#include "commands/transform_file.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace varnelle {

struct settled_file {
    std::size_t number = 0;  // in the order handed over, from 0
    std::string input_path;
    std::string output_path;
    // completed: durable and in place; failed: `failure` says why.
    transform_result result;
};

class transform_run {
public:
    // A group is committed once it holds this many outputs (each an open
    // file) or this many bytes of them, whichever comes first: the open
    // files stay well under the usual limit of 1024, and a failure of the
    // disk costs at most that much work to be done again.
    static constexpr std::size_t most_files_in_a_group = 256;
    static constexpr std::uint64_t most_bytes_in_a_group = std::uint64_t{256} << 20;

    // Files gone to work but not yet settled, for each thread at work:
    // enough that the threads seldom wait for the file the run waits for
    // (a note that takes long holds the others done after it; with two,
    // 2000 notes took 1.09-1.25x the time decrypted, 1.17-1.30x encrypted,
    // medians of ratios in two runs), few enough that those done ahead
    // (each an open output and its result, some 18 KiB) stay well within
    // the memory.
    static constexpr std::size_t files_ahead_a_thread = 8;
    // The files a run holds open at most: a group waiting, a group being
    // named, and the files at work and done ahead of them (an input and an
    // output each at work).
    static constexpr std::size_t most_open_files =
        2 * most_files_in_a_group + (files_ahead_a_thread + 2) * most_files_at_work;

    using settled_handler = std::function<void(settled_file&)>;
    // The file the run waits for now, the first not settled: its number in
    // the order handed over, from 0 (what a progress line shows).
    using head_handler = std::function<void(std::size_t number)>;

    // `cipher` and `control` must outlive the run. `threads`: the cores its
    // files share (0: machine_threads()). With one, or `one_at_a_time`
    // (standard input, whose wait only the caller's thread can break off;
    // standard output, which takes the files in turn), each file is done on
    // the caller's thread as it is handed over.
    transform_run(transform_direction direction, const block_cipher& cipher, work_control& control,
                  settled_handler on_settled, std::size_t threads = 0, bool one_at_a_time = false);
    // Stops the files at work and drops the outputs not yet committed: old
    // outputs stay as they were.
    ~transform_run();
    transform_run(const transform_run&) = delete;
    transform_run& operator=(const transform_run&) = delete;

    void on_head(head_handler handler) { on_head_ = std::move(handler); }

    // Hands one file over, which may not replace an output an earlier file
    // of the run stores (`options.earlier_outputs` is the run's own). It
    // goes to work once commit() is called (one at a time: now). A file
    // completed waits for its group's commit; one that failed is told of
    // as soon as those before it are settled, and so is one not stored,
    // whose output (kept when `options` asks no one about it) the handler
    // may take to store_anyway later. An output of the caller's making (a
    // stream) is not held back. Throws command_interrupted, after what
    // stop() does, when the user stops the work.
    void run(const std::string& input_path, const std::string& output_path, transform_options options = {});
    // The same in the direction given for this file alone (files dropped on
    // a window: some encrypted, some decrypted, one flush for all).
    void run(transform_direction direction, const std::string& input_path, const std::string& output_path,
             transform_options options = {});

    // Works every file handed over to its end, makes those waiting durable
    // and named, and tells of each, in order. Throws command_interrupted,
    // after what stop() does, when the user stops the work.
    void commit();

    // The user stopped the work: the files at work stop, each leaving its
    // output as it was; those not yet at work are not done; those complete
    // are still made durable, named and told of, in order.
    void stop();

    // A file settled as not_stored with its output kept (its result does
    // not read as text), which the user says to store anyway: made durable
    // and named on its own. Its result becomes completed, or failed with
    // the reason; it is not told of again.
    void store_anyway(settled_file& file);

    // The outputs this run made or holds.
    const run_outputs& outputs() const { return outputs_; }

private:
    struct entry;

    void run_now(entry& file);
    // Admits the files handed over, in order, as far as the rule on
    // clashes lets: each is checked, then goes to the threads.
    void admit();
    bool waits_for_an_earlier_output(const entry& file) const;
    // What is at the file's output name, for the checks and the output.
    void look_at_output(entry& file);
    // Settles the files done at the head of the run, in order.
    void settle_done();
    void settle(entry& file);
    // Makes the files waiting durable and named, and tells of them.
    void commit_waiting();
    // The same in two steps: the group waiting is handed to a thread of its
    // own, or made durable here where nothing could go on meanwhile; then,
    // once that is done, each of its files is told of. True where the user
    // stopped the work while the run waited for it.
    void start_commit(bool overlapped);
    [[nodiscard]] bool finish_commit();
    // Waits for the files at work, keeping the events going, until
    // `finished` holds; a stop shows as command_interrupted.
    void work_until(const std::function<bool()>& finished);
    void wait_a_poll(const std::function<bool()>& finished);
    void tell_head();
    void stop_files_at_work();

    // On the threads.
    void work();
    void work_on(entry& file);
    file_share share_for(entry& file, std::uint64_t input_size);
    // Past its share, one file at a time grows (a decryption holding bytes
    // in doubt, up to its reader's hold limit); another waits for it to end.
    void grow_share(entry& file, std::size_t more);

    transform_direction direction_;
    const block_cipher& cipher_;
    work_control& control_;
    settled_handler on_settled_;
    head_handler on_head_;
    std::size_t threads_;
    bool one_at_a_time_;
    run_outputs outputs_;
    std::vector<std::unique_ptr<settled_file>> waiting_;
    std::uint64_t waiting_bytes_ = 0;
    // The group being made durable and named, while the files after it go
    // on: its outputs are the commit's alone until it is done.
    std::vector<std::unique_ptr<settled_file>> committing_;
    std::vector<output_file*> committing_outputs_;
    std::vector<std::optional<std::string>> commit_failures_;
    std::future<std::vector<std::optional<std::string>>> commit_done_;
    std::size_t handed_over_ = 0;
    std::deque<std::unique_ptr<entry>> unsettled_;  // handed over, in order
    std::size_t head_told_ = static_cast<std::size_t>(-1);
    std::uint64_t progress_told_ = static_cast<std::uint64_t>(-1);
    bool stopped_ = false;
    std::size_t admitted_ = 0;  // gone to work (or refused), not yet settled

    // Shared with the threads, under mutex_.
    std::mutex mutex_;
    std::condition_variable work_ready_;  // for the threads
    std::condition_variable work_done_;   // for the run's thread
    std::condition_variable room_made_;   // for the files waiting for a share
    std::deque<entry*> ready_;            // admitted, no thread on it yet
    std::set<std::size_t> waiting_for_share_;
    std::size_t unfinished_ = 0;  // handed over in overlap, not yet done
    std::uint64_t bytes_at_work_ = 0;
    std::optional<std::size_t> growing_;  // the file grown past its share
    bool closing_ = false;
    std::atomic<bool> stopping_{false};
    std::vector<std::jthread> workers_;  // last: joined first
};

}  // namespace varnelle
