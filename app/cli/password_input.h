// Where varnelle-cli gets its password: the first line of a file (or of
// standard input), or the terminal with echo off. Never an argument.
//
// Every buffer here is the caller's secret_text, so a password is wiped
// whichever way the program leaves; messages never hold the password.
#pragma once

#include "engine/secret_text.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace varnelle {

// No usable password; the text says why and what to do, for the user.
struct password_unavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// SIGINT or SIGTERM arrived while the program waited for the password.
struct password_interrupted {};

// Longest line kept; anything longer is certainly not 8 characters.
constexpr std::size_t password_line_limit = 1024;

// Gathers the characters of one line into `line`, within its reserved room:
// past the limit it only counts, and a line that was longer comes out at
// limit + 1 characters, so that it still fails the length check.
class line_collector {
public:
    explicit line_collector(secret_text& line);
    void add(char c);
    void finish();
    // More than the limit was given: no need to look further.
    bool over_limit() const { return length_ > password_line_limit; }

private:
    secret_text& line_;
    std::size_t length_ = 0;
};

// The first line of `path` without its line end; "-" reads standard input.
void read_password_file(const std::string& path, secret_text& line);

// Whether standard input is a terminal: then "--password-file -" means
// typing, and the answer must not show.
bool stdin_is_terminal();

// Shows `prompt` on the terminal and reads one line with echo off.
void ask_on_terminal(const std::string& prompt, secret_text& line);

// Turns a line read into the cipher's password bytes and checks that they
// are exactly 8; `where` finishes "the password ..." in a message: "in
// 'p.txt'", "on standard input", "typed".
void make_password(const secret_text& line, const std::string& where, secret_text& password);

}  // namespace varnelle
