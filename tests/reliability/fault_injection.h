// Faults under the file layer: this test program's own read, write, fsync,
// open and linkat stand in front of the C library's, so that the file layer's system
// calls fail for real, exactly where and how a failing disk makes them fail,
// with no change to the code under test.
//
// A fault applies to the files whose path holds `path_part` (as
// /proc/self/fd names them) and lasts while its injected_fault lives.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

namespace varnelle::testing {

struct io_fault {
    // open_unnamed: opening an unnamed file (O_TMPFILE) in a folder, as a
    // file system without them refuses it (`error`, e.g. EOPNOTSUPP).
    // link_open: linking an open file by itself (AT_EMPTY_PATH) at a name
    // holding `path_part`, as older systems refuse it to a process that
    // may not read every folder (ENOENT).
    enum class call { read, write, fsync, open_unnamed, link_open };
    call on = call::write;
    std::string path_part;
    // Reads and writes fail once this many bytes have passed (a call that
    // would cross the mark is cut short there first); fsync (and
    // fdatasync, sync_file_range) always fails, and syncfs too, on any file.
    std::uint64_t after = 0;
    int error = ENOSPC;
    // Flushes fail this many times, then pass, as a disk's passing fault
    // does: the system reports it to one flush only.
    std::uint64_t flush_failures = UINT64_MAX;
    // Called with the file before each call on it, failing or not.
    std::function<void(int fd)> before_call;
};

// Calls `on` fail on the files whose path holds `path_part`, after `after` bytes.
inline io_fault failing(io_fault::call on, std::string path_part, std::uint64_t after, int error)
{
    io_fault fault;
    fault.on = on;
    fault.path_part = std::move(path_part);
    fault.after = after;
    fault.error = error;
    return fault;
}

// Calls `on` on those files are watched, and none fails.
inline io_fault watching(io_fault::call on, std::string path_part, std::function<void(int fd)> watch)
{
    io_fault fault = failing(on, std::move(path_part), UINT64_MAX, 0);
    fault.before_call = std::move(watch);
    return fault;
}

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
