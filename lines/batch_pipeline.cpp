#include "lines/batch_pipeline.h"

#include <algorithm>

namespace varnelle {

namespace {

// Batches in flight for each thread: one being enciphered, one waiting for
// its turn to be delivered. Two more let the caller and the delivering
// thread go on while every thread is busy.
constexpr std::size_t batches_per_thread = 2;
constexpr std::size_t spare_batches = 2;
// However many threads: the batches in flight hold at most this much. It is
// also how far the gathering may run on past a failed write.
constexpr std::size_t most_bytes_in_flight = std::size_t{8} << 20;

}  // namespace

std::size_t machine_threads()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

cipher_batch::cipher_batch(std::size_t capacity) : bytes(capacity * 8 + slack)
{
    line_ends.reserve(capacity);
}

batch_pipeline::batch_pipeline(std::size_t threads, std::size_t capacity, stage encipher,
                               stage deliver)
    : threads_(threads == 0 ? machine_threads() : threads),
      capacity_(capacity),
      encipher_(std::move(encipher)),
      deliver_(std::move(deliver))
{
    const std::size_t batch_bytes = capacity_ * (8 + sizeof(std::uint32_t));
    const std::size_t slot_count =
        threads_ <= 1 ? 1
                      : std::clamp(batches_per_thread * threads_ + spare_batches, std::size_t{3},
                                   std::max(std::size_t{3}, most_bytes_in_flight / batch_bytes));
    slots_.resize(slot_count);
    enciphered_.assign(slot_count, 0);
    slots_[0] = std::make_unique<cipher_batch>(capacity_);
    current_ = slots_[0].get();
}

batch_pipeline::~batch_pipeline() { stop(); }

void batch_pipeline::stop() noexcept
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    workers_.clear();  // joins
}

void batch_pipeline::submit()
{
    if (threads_ <= 1) {
        encipher_(*current_);
        deliver_(*current_);
        current_->clear();
        return;
    }
    if (workers_.empty()) {
        // The first batch handed over: a file larger than one batch.
        // The caller's thread is one of them: it enciphers too when it
        // would wait.
        workers_.reserve(threads_ - 1);
        for (std::size_t i = 1; i < threads_; ++i) {
            workers_.emplace_back([this] { work(); });
        }
    }
    std::unique_lock lock(mutex_);
    hand_over(lock);
    make_current(lock);
}

void batch_pipeline::finish()
{
    if (threads_ <= 1 || workers_.empty()) {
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

void batch_pipeline::hand_over(std::unique_lock<std::mutex>& lock)
{
    rethrow_failure();
    ++submitted_;
    lock.unlock();
    work_ready_.notify_one();
    lock.lock();
}

void batch_pipeline::make_current(std::unique_lock<std::mutex>& lock)
{
    while (submitted_ - delivered_ >= slots_.size() && !failure_) {
        if (!run_one(lock)) {
            delivered_one_.wait(lock);
        }
    }
    rethrow_failure();
    std::unique_ptr<cipher_batch>& next = slots_[submitted_ % slots_.size()];
    if (!next) {
        next = std::make_unique<cipher_batch>(capacity_);
    }
    current_ = next.get();
    current_->clear();
}

void batch_pipeline::rethrow_failure()
{
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void batch_pipeline::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return stopping_ || taken_ < submitted_; });
        if (stopping_) {
            return;
        }
        run_one(lock);
    }
}

bool batch_pipeline::run_one(std::unique_lock<std::mutex>& lock)
{
    if (stopping_ || taken_ == submitted_) {
        return false;
    }
    const std::uint64_t sequence = taken_++;
    cipher_batch& batch = slot(sequence);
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
        cipher_batch& next = slot(delivered_);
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
        ++delivered_;
        delivered_one_.notify_one();
    }
    delivering_ = false;
    return true;
}

}  // namespace varnelle
