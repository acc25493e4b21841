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

int main(int argc, char** argv)
{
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
