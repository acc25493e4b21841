// Batches of blocks through the cipher on several threads at once, while the
// caller gathers the next ones: the cipher is a pure function of each block,
// so batches are enciphered in any order and on any thread, then delivered
// (written out) one at a time, in the order they were handed over.
//
// Memory is bounded: a few batches per thread are in flight, and when all
// are, the caller enciphers one itself or waits for one to be delivered. With one thread no thread is
// started, and each batch is enciphered and delivered as it is handed over.
// Threads start only with the second batch, so a small file costs none.
#pragma once

#include "file_io/aligned_buffer.h"

#include <array>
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

// The threads a file's cipher work may use: one per core of the machine, at
// least one.
std::size_t machine_threads();

struct cipher_batch {
    // Bytes past the last block, so that a short line is copied out as a
    // whole word.
    static constexpr std::size_t slack = 16;

    explicit cipher_batch(std::size_t capacity);

    aligned_buffer bytes;                  // room for `capacity` blocks of 8, and the slack
    std::size_t blocks = 0;                // blocks gathered
    std::vector<std::uint32_t> line_ends;  // after this many blocks of the batch
    // A damaged line ends after the blocks, with this short last group.
    std::array<unsigned char, 8> short_group{};
    std::size_t short_size = 0;

    void clear()
    {
        blocks = 0;
        line_ends.clear();
        short_size = 0;
    }
};

class batch_pipeline {
public:
    using stage = std::function<void(cipher_batch&)>;

    // `encipher` runs on any thread, several at once; `deliver` one batch at
    // a time in order. `threads`: 0 is machine_threads().
    batch_pipeline(std::size_t threads, std::size_t capacity, stage encipher, stage deliver);
    ~batch_pipeline();
    batch_pipeline(const batch_pipeline&) = delete;
    batch_pipeline& operator=(const batch_pipeline&) = delete;

    // The batch being gathered.
    cipher_batch& current() { return *current_; }
    std::size_t capacity() const { return capacity_; }

    // Hands the current batch over and makes a fresh one current, waiting
    // while every batch is in flight. Rethrows what a stage threw.
    void submit();
    // Hands the current batch over and waits until every batch is
    // delivered. Rethrows what a stage threw.
    void finish();
    // Stops the threads once the batch each is on is done; what is in
    // flight is dropped. Needed before whatever the stages use goes away.
    void stop() noexcept;

private:
    cipher_batch& slot(std::uint64_t sequence) { return *slots_[sequence % slots_.size()]; }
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
    cipher_batch* current_ = nullptr;

    std::mutex mutex_;
    std::condition_variable work_ready_;  // for the threads
    std::condition_variable delivered_one_;  // for the caller
    std::vector<std::unique_ptr<cipher_batch>> slots_;  // made as first needed
    std::vector<char> enciphered_;                      // per slot
    std::uint64_t submitted_ = 0;
    std::uint64_t taken_ = 0;  // by a thread to encipher
    std::uint64_t delivered_ = 0;
    bool delivering_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::jthread> workers_;  // last: joined first
};

}  // namespace varnelle
