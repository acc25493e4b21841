// varnelle-cli: the file commands for scripts and terminals.
#include "app/cli/interrupt.h"
#include "app/cli/run_cli.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int status = varnelle::run_cli(args);
    std::cout.flush();
    if (const int signal_number = varnelle::interrupt_signal(); signal_number != 0) {
        varnelle::end_by_signal(signal_number);
    }
    return status;
}
