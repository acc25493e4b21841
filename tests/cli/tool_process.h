// Runs varnelle-cli as a process, the way a user or a script does: its
// arguments, standard input, standard output and error, exit status, and
// optionally a terminal of its own (a pseudo-terminal) to type a password
// into. Each run gets a new session, so that it never reaches the terminal
// of whoever runs the tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace varnelle::testing {

struct tool_result {
    bool exited = false;  // false: ended by a signal
    int exit_status = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

// A terminal of the tool's own (its controlling terminal, /dev/tty), and
// which standard stream goes to it; the others are pipes.
enum class terminal_use {
    none,             // no terminal at all
    own_terminal,     // standard input is the terminal
    controlling_only, // all three streams are pipes
    standard_output,  // standard output is the terminal
    standard_error,   // standard error is the terminal
};

class running_tool {
public:
    // `folder`: the working folder; empty keeps ours.
    running_tool(const std::vector<std::string>& args, terminal_use terminal = terminal_use::none,
                 const std::string& folder = {});
    ~running_tool();
    running_tool(const running_tool&) = delete;
    running_tool& operator=(const running_tool&) = delete;

    pid_t pid() const { return pid_; }

    // Standard input (without a terminal): written, then closed by finish()
    // at the latest.
    void write_input(const std::string& text);
    void close_input();
    // Closes our end of standard output, as a reader that stops reading does.
    void close_output();

    // The terminal (own_terminal only): what the tool showed on it so far,
    // waiting until `text` is among it; and typing on it.
    const std::string& wait_on_terminal_for(const std::string& text);
    void type(const std::string& keys);
    // What the terminal showed so far, taking in what is there now.
    const std::string& poll_terminal();
    const std::string& terminal_transcript() const { return transcript_; }
    bool terminal_echoes() const;

    // Waits for the end; the rest of the terminal's output joins the transcript.
    tool_result finish();

private:
    void read_terminal(int timeout_ms);

    pid_t pid_ = -1;
    int input_ = -1;
    int out_ = -1;
    int err_ = -1;
    int terminal_ = -1;       // the side we type on
    int terminal_side_ = -1;  // the tool's side
    std::string transcript_;
    bool finished_ = false;
};

// Runs the tool to its end with `input` on standard input.
tool_result run_tool(const std::vector<std::string>& args, const std::string& input = {},
                     const std::string& folder = {});

}  // namespace varnelle::testing
