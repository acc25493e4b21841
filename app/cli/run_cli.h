// The whole of varnelle-cli between its arguments and its exit status.
#pragma once

#include <string>
#include <vector>

namespace varnelle {

// Runs the command line `args` (those after the program name). When SIGINT
// or SIGTERM stopped it, interrupt_signal() tells which, and the caller ends
// the program by that signal once everything here has been wiped.
int run_cli(const std::vector<std::string>& args);

}  // namespace varnelle
