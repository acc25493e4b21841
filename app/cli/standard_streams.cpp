/*
 * Flushes both the C++ and the C layer of each stream and turns a failure into an exit status.
 */
#include "app/cli/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace varnelle {

int status_after_flushing(int status)
{
    // Cleared so that an older error is not given as the reason.
    errno = 0;
    std::cout.flush();
    const bool out_failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    const int out_error = errno;
    if (out_failed) {
        std::cerr << "varnelle-cli: standard output cannot be written"
                  << (out_error != 0 ? std::string(": ") + std::strerror(out_error) : std::string())
                  << std::endl;
    }
    std::cerr.flush();
    const bool err_failed = !std::cerr || std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
    // A status that already tells of a failure is kept.
    return status == 0 && (out_failed || err_failed) ? 1 : status;
}

}  // namespace varnelle
