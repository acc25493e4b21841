// varnelle-cli: the file commands for scripts and terminals.
#include "app/cli/interrupt.h"
#include "app/cli/run_cli.h"
#include "app/cli/standard_streams.h"
#ifdef _WIN32
#include "app/cli/windows_console.h"
#include "app/win32/running_mark.h"
#endif

#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
// Buffers from this size on (a file's reads and writes, its chunks) are
// pages of their own, given back as each file ends. Left to the C library,
// whose bound grows with the first buffer freed, they came from the heap,
// where the small results of the files waiting for their group's flush
// kept them: 2000 notes took 86 MiB.
constexpr int least_bytes_of_own_pages = 256 << 10;
#endif

}  // namespace

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, least_bytes_of_own_pages);
#endif
#ifdef _WIN32
    // argv is in the ANSI code page there; paths go on as UTF-8.
    (void)argc;
    (void)argv;
    varnelle::win32::hold_running_mark();
    const varnelle::utf8_console console;
    const std::vector<std::string> args = varnelle::utf8_arguments();
#else
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
    const int status = varnelle::status_after_flushing(varnelle::run_cli(args));
    if (const int signal_number = varnelle::interrupt_signal(); signal_number != 0) {
        varnelle::end_by_signal(signal_number);
    }
    return status;
}
