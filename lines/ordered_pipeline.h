// Batches through a stage that may run on several threads at once, while the
// caller gathers the next ones, then delivered (written out) one at a time,
// in the order they were handed over. The cipher is a pure function of each
// block, so batches are enciphered in any order and on any thread.
//
// Which thread does what:
// - The caller's thread (the one that made the pipeline) alone gathers into
//   current(), calls submit() and finish(), and so alone yields to the
//   front end (work_control) and sees a stop there.
// - `encipher` runs on any thread, the caller's included, several at once,
//   each on a batch of its own.
// - `deliver` runs on whichever thread finishes the batch next in order,
//   never two at once, in the order of submission: what it touches (the
//   output, the text evidence, a short block through the cipher) needs no
//   lock of its own.
// - A stage that throws, on any thread, is rethrown to the caller by its
//   next submit() or finish(); nothing after it is delivered.
// - Destroying the pipeline stops it: in-flight batches are dropped and the
//   threads joined, so a stage never runs after. Its owner declares it last,
//   after everything its stages use.
//
// Memory is bounded: a few batches per thread are in flight, and when all
// are, the caller enciphers one itself or waits for one to be delivered.
// With one thread none is started, and each batch is enciphered and
// delivered as it is handed over. The first thread starts at the first
// hand-over, each other when a batch is handed over and another waits
// already with none free to take them: a file of one batch starts none, one
// of a few batches only a few, and threads that keep up are joined by no
// more.
#pragma once

#include <algorithm>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace varnelle {

// The threads a file's cipher work may use: one per core this process may
// run on, at least one.
std::size_t machine_threads();

// What a batch gives the pipeline: made for its capacity, emptied for reuse,
// and a bound of the bytes one holds and of all those in flight together,
// which set how many batches may be.
template <class Batch>
concept pipeline_batch = requires(Batch batch, std::size_t capacity) {
    Batch(capacity);
    batch.clear();
    { Batch::bytes_held(capacity) } -> std::convertible_to<std::size_t>;
    { Batch::most_bytes_in_flight } -> std::convertible_to<std::size_t>;
};

// Batches in flight for each thread: one being enciphered, one waiting for
// its turn to be delivered. Two more let the caller and the delivering
// thread go on while every thread is busy.
inline constexpr std::size_t pipeline_batches_per_thread = 2;
inline constexpr std::size_t pipeline_spare_batches = 2;

template <pipeline_batch Batch>
class ordered_pipeline {
public:
    using stage = std::function<void(Batch&)>;

    // `encipher` runs on any thread, several at once; `deliver` one batch at
    // a time in order. `threads`: 0 is machine_threads().
    ordered_pipeline(std::size_t threads, std::size_t capacity, stage encipher, stage deliver);
    ~ordered_pipeline();
    ordered_pipeline(const ordered_pipeline&) = delete;
    ordered_pipeline& operator=(const ordered_pipeline&) = delete;

    // The batch being gathered.
    Batch& current() { return *current_; }
    std::size_t capacity() const { return capacity_; }

    // Hands the current batch over and makes a fresh one current, waiting
    // while every batch is in flight. Rethrows what a stage threw.
    void submit();
    // Hands the current batch over and waits until every batch is
    // delivered. Rethrows what a stage threw.
    void finish();
private:
    // Stops the threads once the batch each is on is done; what is in
    // flight is dropped. Only the destructor does it, so no hand-over can
    // come after.
    void stop() noexcept;

    Batch& slot(std::uint64_t sequence) { return *slots_[sequence % slots_.size()]; }
    void hand_over(std::unique_lock<std::mutex>& lock);
    void make_current(std::unique_lock<std::mutex>& lock);
    void rethrow_failure();
    void work();
    // Enciphers the next batch handed over, if any, then delivers what is
    // next in order unless another thread is at it. False: none to take.
    bool run_one(std::unique_lock<std::mutex>& lock);

    std::size_t threads_;
    std::size_t capacity_;
    stage encipher_;
    stage deliver_;
    Batch* current_ = nullptr;

    std::mutex mutex_;
    std::condition_variable work_ready_;  // for the threads
    std::condition_variable delivered_one_;  // for the caller
    // Batches are made as first needed, and one delivered is taken again
    // before another is made: when the threads keep up, few are touched.
    std::vector<std::unique_ptr<Batch>> made_;
    std::vector<Batch*> slots_;  // by sequence, modulo their number
    std::vector<Batch*> free_;   // delivered, to be taken again
    std::vector<char> enciphered_;                      // per slot
    std::uint64_t submitted_ = 0;
    std::uint64_t taken_ = 0;  // by a thread to encipher
    std::uint64_t delivered_ = 0;
    std::size_t idle_ = 0;  // threads started and not at a stage
    bool delivering_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::jthread> workers_;  // last: joined first
};

template <pipeline_batch Batch>
ordered_pipeline<Batch>::ordered_pipeline(std::size_t threads, std::size_t capacity, stage encipher,
                               stage deliver)
    : threads_(threads == 0 ? machine_threads() : threads),
      capacity_(capacity),
      encipher_(std::move(encipher)),
      deliver_(std::move(deliver))
{
    const std::size_t batch_bytes = Batch::bytes_held(capacity_);
    const std::size_t slot_count =
        threads_ <= 1 ? 1
                      : std::clamp(pipeline_batches_per_thread * threads_ + pipeline_spare_batches, std::size_t{3},
                                   std::max(std::size_t{3}, Batch::most_bytes_in_flight / batch_bytes));
    slots_.resize(slot_count);
    enciphered_.assign(slot_count, 0);
    made_.reserve(slot_count);
    free_.reserve(slot_count);
    made_.push_back(std::make_unique<Batch>(capacity_));
    slots_[0] = made_[0].get();
    current_ = slots_[0];
}

template <pipeline_batch Batch>
ordered_pipeline<Batch>::~ordered_pipeline()
{
    stop();
}

template <pipeline_batch Batch>
void ordered_pipeline<Batch>::stop() noexcept
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    workers_.clear();  // joins
}

template <pipeline_batch Batch>
void ordered_pipeline<Batch>::submit()
{
    if (threads_ <= 1) {
        encipher_(*current_);
        deliver_(*current_);
        current_->clear();
        return;
    }
    std::unique_lock lock(mutex_);
    hand_over(lock);
    // The first at the first hand-over, then one more only where a batch
    // waits beside the one the next free thread takes: threads that keep up
    // are not joined by more, each a start, a batch of its own in flight
    // and a join at the end (a 16 MiB decryption started all 14 where 2 or
    // 3 kept up). The caller's thread is one of them: it enciphers too when
    // it would wait. So at most threads_ - 1 are started.
    if ((workers_.empty() || submitted_ - taken_ > idle_ + 1) && workers_.size() + 1 < threads_) {
        ++idle_;  // until it takes its first batch
        lock.unlock();
        workers_.reserve(threads_ - 1);
        workers_.emplace_back([this] { work(); });
        lock.lock();
    }
    make_current(lock);
}

template <pipeline_batch Batch>
void ordered_pipeline<Batch>::finish()
{
    if (threads_ <= 1 || submitted_ == 0) {
        encipher_(*current_);
        deliver_(*current_);
        current_->clear();
        return;
    }
    std::unique_lock lock(mutex_);
    hand_over(lock);
    while (delivered_ != submitted_ && !failure_) {
        if (!run_one(lock)) {
            delivered_one_.wait(lock);
        }
    }
    rethrow_failure();
    make_current(lock);
}

template <pipeline_batch Batch>
void ordered_pipeline<Batch>::hand_over(std::unique_lock<std::mutex>& lock)
{
    rethrow_failure();
    ++submitted_;
    lock.unlock();
    work_ready_.notify_one();
    lock.lock();
}

template <pipeline_batch Batch>
void ordered_pipeline<Batch>::make_current(std::unique_lock<std::mutex>& lock)
{
    while (submitted_ - delivered_ >= slots_.size() && !failure_) {
        if (!run_one(lock)) {
            delivered_one_.wait(lock);
        }
    }
    rethrow_failure();
    if (free_.empty()) {
        made_.push_back(std::make_unique<Batch>(capacity_));
        free_.push_back(made_.back().get());
    }
    current_ = free_.back();
    free_.pop_back();
    slots_[submitted_ % slots_.size()] = current_;
    current_->clear();
}

template <pipeline_batch Batch>
void ordered_pipeline<Batch>::rethrow_failure()
{
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

template <pipeline_batch Batch>
void ordered_pipeline<Batch>::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return stopping_ || taken_ < submitted_; });
        if (stopping_) {
            return;
        }
        --idle_;
        run_one(lock);
        ++idle_;
    }
}

template <pipeline_batch Batch>
bool ordered_pipeline<Batch>::run_one(std::unique_lock<std::mutex>& lock)
{
    if (stopping_ || taken_ == submitted_) {
        return false;
    }
    const std::uint64_t sequence = taken_++;
    Batch& batch = slot(sequence);
    const bool failed = failure_ != nullptr;
    lock.unlock();
    std::exception_ptr thrown;
    if (!failed) {
        try {
            encipher_(batch);
        } catch (...) {
            thrown = std::current_exception();
        }
    }
    lock.lock();
    if (thrown && !failure_) {
        failure_ = thrown;
        delivered_one_.notify_one();
    }
    enciphered_[sequence % slots_.size()] = 1;
    if (delivering_) {
        return true;  // the thread delivering takes this one in its turn
    }
    delivering_ = true;
    while (!stopping_ && delivered_ < taken_ && enciphered_[delivered_ % slots_.size()]) {
        Batch& next = slot(delivered_);
        const bool skip = failure_ != nullptr;
        lock.unlock();
        if (!skip) {
            try {
                deliver_(next);
            } catch (...) {
                thrown = std::current_exception();
            }
        }
        lock.lock();
        if (thrown && !failure_) {
            failure_ = thrown;
        }
        enciphered_[delivered_ % slots_.size()] = 0;
        free_.push_back(&next);
        ++delivered_;
        delivered_one_.notify_one();
    }
    delivering_ = false;
    return true;
}

}  // namespace varnelle
