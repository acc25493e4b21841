/*
 * Duplicates the standard descriptors, finds the regular file behind one, and repeats write until
 * a whole buffer is out.
 */
#include "file_io/standard_files.h"

#include "file_io/file_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace varnelle::platform {

namespace {

native_file duplicate(int fd, const std::string& name)
{
    // The copy is closed on exec, so child programs do not inherit it.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        throw file_error(name, "cannot be opened", std::strerror(errno));
    }
    return native_file(copy);
}

}  // namespace

native_file standard_input(const std::string& name) { return duplicate(STDIN_FILENO, name); }
native_file standard_output(const std::string& name) { return duplicate(STDOUT_FILENO, name); }

std::optional<file_state> file_behind(const native_file& stream)
{
    struct stat info {};
    if (::fstat(stream.handle(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return state_of(stream, "standard stream");
}

bool write_to_stream(native_file& stream, const unsigned char* data, std::size_t size,
                     const std::string& name)
{
    while (size > 0) {
        const ssize_t put = ::write(stream.handle(), data, size);
        if (put < 0) {
            // A signal came before any byte was taken, so the same range is tried again.
            if (errno == EINTR) {
                continue;
            }
            // EPIPE is seen only while SIGPIPE is ignored or blocked; by default the signal ends
            // the process first.
            if (errno == EPIPE) {
                return false;
            }
            throw file_error(name, "cannot be written", std::strerror(errno));
        }
        // A short write is normal: 4 of 10 bytes taken leaves 6 for the next round.
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace varnelle::platform
