// A file read ahead on a thread of its own, so that the thread deciding
// where the cipher lines end does not wait for the system's copies nor
// search the bytes for CR LF pairs: the helper reads the file in reads of
// one size, a few ahead, and finds the pairs of each; read() hands out the
// bytes and the pairs in order.
//
// Which thread does what: the helper thread alone reads the source (from
// the first read on, nothing else may use it but for its size); only the
// thread that made this calls read(). What the source throws is thrown by
// the read() that reaches its place. Destroying this stops the helper and
// joins it.
#pragma once

#include "file_io/aligned_buffer.h"
#include "file_io/byte_source.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varnelle {

class read_ahead {
public:
    // Reads of `read_size` bytes, at most `reads_ahead` of them ahead.
    read_ahead(byte_source& source, std::size_t read_size, std::size_t reads_ahead);
    ~read_ahead();
    read_ahead(const read_ahead&) = delete;
    read_ahead& operator=(const read_ahead&) = delete;

    // Fills `into` with `capacity` bytes or, at the end, all that is left,
    // as a read of a regular file does; 0 only at the end. Appends to
    // `pairs` the CR of each pair whose CR lies in the bytes given so far
    // and was not given before (offsets from `base`), in order, calling
    // `before_growing` with the pairs it will hold first where they are
    // more than it has room for.
    std::size_t read(unsigned char* into, std::size_t capacity, std::vector<std::uint32_t>& pairs,
                     std::uint64_t base, const std::function<void(std::size_t pairs)>& before_growing);

private:
    struct slot {
        // Room for the most pairs a read can hold, taken once.
        explicit slot(std::size_t capacity) : bytes(capacity + 64) { pairs.reserve(capacity / 2 + 1); }
        aligned_buffer bytes;
        std::size_t size = 0;   // bytes read, 0 at the end
        // The CR of each pair from the read's start, a pair across two
        // reads first (at -1): half the room of offsets in the file.
        std::vector<std::int32_t> pairs;
        std::exception_ptr failure;
        bool ready = false;     // read, not yet handed out whole
    };

    void work();

    byte_source& source_;
    std::size_t read_size_;
    std::vector<slot> slots_;
    std::uint64_t next_ = 0;        // the read handed out next (by read())
    std::size_t taken_from_ = 0;    // bytes of it handed out
    std::size_t pairs_given_ = 0;   // pairs of it handed out
    std::uint64_t offset_ = 0;      // of its first byte in the file

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::thread helper_;  // last: started once the rest is made
};

}  // namespace varnelle
