// The command line of varnelle-cli:
//   varnelle-cli encrypt [options] FILE...
//   varnelle-cli decrypt [options] FILE...
// Parsing prints nothing itself: it gives either a request to run, or the
// text to print and the status to end with (help, version, usage errors).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varnelle {

enum class cli_mode { encrypt, decrypt };

struct cli_request {
    cli_mode mode = cli_mode::encrypt;
    std::vector<std::string> files;
    std::string output;                        // -o; empty: the derived name
    std::optional<std::string> password_file;  // "-": standard input
    bool quiet = false;
    bool recursive = false;                    // -r: folders are walked
    bool force = false;                        // --force: store a result that does not read as text
};

// Exit statuses.
constexpr int exit_success = 0;
constexpr int exit_failure = 1;  // a file or the password failed
constexpr int exit_usage = 2;

struct parse_result {
    std::optional<cli_request> request;
    int exit_status = exit_success;
    std::string out;  // for standard output (help, version)
    std::string err;  // for standard error (usage errors)
};

// `args` are the arguments after the program name.
parse_result parse_command_line(const std::vector<std::string>& args);

}  // namespace varnelle
