#include "tests/reliability/fault_injection.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <optional>

namespace varnelle::testing {

namespace {

struct armed_fault {
    io_fault fault;
    std::uint64_t passed = 0;
    bool fired = false;
};

std::optional<armed_fault> armed;

template <class Function>
Function* next_definition(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

// The armed fault, when `fd` is one of its files and `on` its call.
armed_fault* fault_for(int fd, io_fault::call on)
{
    if (!armed || armed->fault.on != on) {
        return nullptr;
    }
    char link[4096];
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(name.c_str(), link, sizeof link);
    if (size <= 0 || std::string(link, static_cast<std::size_t>(size)).find(armed->fault.path_part) ==
                         std::string::npos) {
        return nullptr;
    }
    if (armed->fault.before_call) {
        armed->fault.before_call(fd);
    }
    return &*armed;
}

// How much of `count` may pass before the fault; 0 means fail now.
std::size_t allowance(armed_fault& fault, std::size_t count)
{
    const std::uint64_t left = fault.fault.after > fault.passed ? fault.fault.after - fault.passed : 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
}

// A read or write of `count` bytes through `call`, cut short at the fault's
// mark and failing once it is reached.
template <class Call>
ssize_t transfer(int fd, io_fault::call on, std::size_t count, Call call)
{
    armed_fault* const fault = fault_for(fd, on);
    if (fault == nullptr || count == 0) {
        return call(count);
    }
    const std::size_t allowed = allowance(*fault, count);
    if (allowed == 0) {
        fault->fired = true;
        errno = fault->fault.error;
        return -1;
    }
    const ssize_t done = call(allowed);
    fault->passed += done > 0 ? static_cast<std::uint64_t>(done) : 0;
    return done;
}

// A flush to disk through `next`, failing while a flush fault is armed.
template <class Next>
int flush(int fd, Next next)
{
    if (auto* fault = fault_for(fd, io_fault::call::fsync); fault && fault->fault.flush_failures > 0) {
        --fault->fault.flush_failures;
        fault->fired = true;
        errno = fault->fault.error;
        return -1;
    }
    return next(fd);
}

// An open of an unnamed file in `folder`, refused while such a fault is armed.
bool refuses_unnamed(const char* folder, int flags)
{
    if (!armed || armed->fault.on != io_fault::call::open_unnamed || (flags & O_TMPFILE) != O_TMPFILE ||
        std::string(folder).find(armed->fault.path_part) == std::string::npos) {
        return false;
    }
    armed->fired = true;
    errno = armed->fault.error;
    return true;
}

// A link of an open file by itself at `name`, refused while such a fault is armed.
bool refuses_link_of_open(const char* name, int flags)
{
    if (!armed || armed->fault.on != io_fault::call::link_open || (flags & AT_EMPTY_PATH) == 0 ||
        std::string(name).find(armed->fault.path_part) == std::string::npos) {
        return false;
    }
    armed->fired = true;
    errno = armed->fault.error;
    return true;
}

}  // namespace

injected_fault::injected_fault(io_fault fault) { armed = armed_fault{std::move(fault)}; }

injected_fault::~injected_fault() { armed.reset(); }

bool injected_fault::fired() const { return armed && armed->fired; }

}  // namespace varnelle::testing

using varnelle::testing::io_fault;

extern "C" ssize_t read(int fd, void* into, size_t count)
{
    static auto* const next = varnelle::testing::next_definition<ssize_t(int, void*, size_t)>("read");
    return varnelle::testing::transfer(fd, io_fault::call::read, count,
                                       [&](std::size_t size) { return next(fd, into, size); });
}

extern "C" ssize_t write(int fd, const void* from, size_t count)
{
    static auto* const next = varnelle::testing::next_definition<ssize_t(int, const void*, size_t)>("write");
    return varnelle::testing::transfer(fd, io_fault::call::write, count,
                                       [&](std::size_t size) { return next(fd, from, size); });
}

extern "C" int fsync(int fd)
{
    static auto* const next = varnelle::testing::next_definition<int(int)>("fsync");
    return varnelle::testing::flush(fd, next);
}

// The flush of the data alone (an output forced to disk in steps) fails as
// fsync does.
extern "C" int fdatasync(int fd)
{
    static auto* const next = varnelle::testing::next_definition<int(int)>("fdatasync");
    return varnelle::testing::flush(fd, next);
}

// A flush of a whole file system fails while any flush fault is armed: a
// failing disk shows in it whichever file it was reached through.
extern "C" int syncfs(int fd)
{
    static auto* const next = varnelle::testing::next_definition<int(int)>("syncfs");
    if (varnelle::testing::armed && varnelle::testing::armed->fault.on == io_fault::call::fsync &&
        varnelle::testing::armed->fault.flush_failures > 0) {
        --varnelle::testing::armed->fault.flush_failures;
        varnelle::testing::armed->fired = true;
        errno = varnelle::testing::armed->fault.error;
        return -1;
    }
    return next(fd);
}

// A flush of a stretch that waits for it fails as fsync does; a mere
// request to start writing reports nothing, as the system's does not.
extern "C" int sync_file_range(int fd, off_t offset, off_t size, unsigned int flags)
{
    static auto* const next =
        varnelle::testing::next_definition<int(int, off_t, off_t, unsigned int)>("sync_file_range");
    if ((flags & SYNC_FILE_RANGE_WAIT_AFTER) == 0) {
        return next(fd, offset, size, flags);
    }
    return varnelle::testing::flush(fd, [&](int file) { return next(file, offset, size, flags); });
}

namespace {

// open and open64 take a mode only when they create a file.
template <class Next>
int open_through(const char* name, int flags, va_list mode_argument, Next next)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        mode = static_cast<mode_t>(va_arg(mode_argument, unsigned int));
    }
    if (varnelle::testing::refuses_unnamed(name, flags)) {
        return -1;
    }
    return next(name, flags, mode);
}

}  // namespace

extern "C" int open(const char* name, int flags, ...)
{
    static auto* const next = varnelle::testing::next_definition<int(const char*, int, ...)>("open");
    va_list mode;
    va_start(mode, flags);
    const int fd = open_through(name, flags, mode, next);
    va_end(mode);
    return fd;
}

extern "C" int open64(const char* name, int flags, ...)
{
    static auto* const next = varnelle::testing::next_definition<int(const char*, int, ...)>("open64");
    va_list mode;
    va_start(mode, flags);
    const int fd = open_through(name, flags, mode, next);
    va_end(mode);
    return fd;
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags)
{
    static auto* const next =
        varnelle::testing::next_definition<int(int, const char*, int, const char*, int)>("linkat");
    if (varnelle::testing::refuses_link_of_open(to, flags)) {
        return -1;
    }
    return next(from_folder, from, to_folder, to, flags);
}
