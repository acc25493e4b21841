/*
 * Runs a line through popen, gathers its standard output to the end and decodes the shell's wait
 * status.
 */
#include "tests/cli/shell_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace varnelle::testing {

shell_result run_in_shell(const std::string& line)
{
    ::setenv("CLI", VARNELLE_CLI, 1);
    std::FILE* shell = ::popen(line.c_str(), "r");
    if (shell == nullptr) {
        throw std::runtime_error("cannot start /bin/sh for: " + line);
    }
    shell_result result;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) {
        result.out.append(buffer, got);
    }
    const int status = ::pclose(shell);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shell_word(const std::string& text)
{
    std::string word = "'";
    for (const char c : text) {
        // Between single quotes only the quote itself is special: it is closed, written escaped
        // and opened again, so it's becomes 'it'\''s'.
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

}  // namespace varnelle::testing
