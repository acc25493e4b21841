// Faults under the file layer: this test program's own read, write and
// fsync stand in front of the C library's, so that the file layer's system
// calls fail for real, exactly where and how a failing disk makes them fail,
// with no change to the code under test.
//
// A fault applies to the files whose path holds `path_part` (as
// /proc/self/fd names them) and lasts while its injected_fault lives.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

namespace varnelle::testing {

struct io_fault {
    enum class call { read, write, fsync };
    call on = call::write;
    std::string path_part;
    // Reads and writes fail once this many bytes have passed (a call that
    // would cross the mark is cut short there first); fsync always fails.
    std::uint64_t after = 0;
    int error = ENOSPC;
};

class injected_fault {
public:
    explicit injected_fault(io_fault fault);
    ~injected_fault();
    injected_fault(const injected_fault&) = delete;
    injected_fault& operator=(const injected_fault&) = delete;

    // Whether a call failed, that is whether the fault was reached.
    bool fired() const;
};

}  // namespace varnelle::testing
