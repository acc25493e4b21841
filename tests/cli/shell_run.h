// Runs a command line through /bin/sh, as a user types it, with the
// redirections a test cannot make through pipes alone (">> a.txt",
// "1<> a.txt", "<&-"). "$CLI" in the line is varnelle-cli.
#pragma once

#include <string>

namespace varnelle::testing {

struct shell_result {
    int exit_status = -1;  // of the line's last command
    std::string out;       // the line's standard output
};

shell_result run_in_shell(const std::string& line);

// `text` as one word of a shell line.
std::string shell_word(const std::string& text);

}  // namespace varnelle::testing
