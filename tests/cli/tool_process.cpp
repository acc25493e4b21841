/*
 * Starts the tool as a child in a session of its own, with pipes on its standard streams and, when
 * asked for, a pseudo-terminal in place of one of them. A test then writes input, types, or waits
 * for text in the transcript, to which read_terminal appends what the terminal shows. finish()
 * comes last: it closes the input, drains the output and collects the exit status. The destructor
 * kills a child that finish() has not collected.
 */
#include "tests/cli/tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace varnelle::testing {

namespace {

// A test that waits longer than this for the tool has found a fault.
constexpr int patience_ms = 60'000;

// Has to follow directly on the call it judges, since the message is taken from errno.
void check(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
    }
}

std::string read_to_end(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// The -1 makes a second call do nothing, so finish() and the destructor can follow an earlier
// close_input() or close_output().
void close_fd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

running_tool::running_tool(const std::vector<std::string>& args, terminal_use terminal,
                           const std::string& folder)
{
    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    // Without O_CLOEXEC the tool would inherit the writing end of its own input pipe and never see
    // end of file. The copies that dup2 makes on 0, 1 and 2 do not carry the flag.
    check(::pipe2(in_pipe, O_CLOEXEC) == 0 && ::pipe2(out_pipe, O_CLOEXEC) == 0 &&
              ::pipe2(err_pipe, O_CLOEXEC) == 0,
          "pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added. A pipe end may itself have the number 3, so the
    // pipes must be in place on 0 to 2 before the terminal is opened as 3 further down.
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }

    std::string terminal_name;
    if (terminal != terminal_use::none) {
        terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        check(terminal_ >= 0 && ::grantpt(terminal_) == 0 && ::unlockpt(terminal_) == 0, "posix_openpt");
        terminal_name = ::ptsname(terminal_);
        // Opened in the new session, the terminal becomes the tool's
        // controlling terminal, its /dev/tty. Our own handle on it keeps
        // the terminal up between the tool's uses of it.
        posix_spawn_file_actions_addopen(&actions, 3, terminal_name.c_str(), O_RDWR, 0);
        if (terminal == terminal_use::own_terminal) {
            // Standard input is the terminal too, as in an interactive shell.
            posix_spawn_file_actions_adddup2(&actions, 3, 0);
        } else if (terminal == terminal_use::standard_output) {
            posix_spawn_file_actions_adddup2(&actions, 3, 1);
        } else if (terminal == terminal_use::standard_error) {
            posix_spawn_file_actions_adddup2(&actions, 3, 2);
        }
        terminal_side_ = ::open(terminal_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        check(terminal_side_ >= 0, "opening the terminal");
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked and ignored signals survive exec. Both are reset here, so that a test runner which
    // ignores SIGPIPE, for one, does not pass that on to the tool.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_text;
    argv_text.push_back(VARNELLE_CLI);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into argv_text, which must not grow or change from here until the spawn.
    for (std::string& arg : argv_text) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const int spawned = ::posix_spawn(&pid_, VARNELLE_CLI, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The tool's ends were closed just above: with our copy of out_pipe[1] still open, read_to_end
    // would wait forever for an end of file.
    input_ = in_pipe[1];
    out_ = out_pipe[0];
    err_ = err_pipe[0];
    if (spawned != 0) {
        // posix_spawn returns its error number and need not set errno, which is where check looks.
        errno = spawned;
        check(false, "posix_spawn " VARNELLE_CLI);
    }
}

running_tool::~running_tool()
{
    if (!finished_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    close_fd(input_);
    close_fd(out_);
    close_fd(err_);
    close_fd(terminal_side_);
    close_fd(terminal_);
}

void running_tool::write_input(const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(input_, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // the tool stopped reading; its status tells why
        }
        done += static_cast<std::size_t>(written);
    }
}

void running_tool::close_input()
{
    close_fd(input_);
}

void running_tool::close_output()
{
    // The tool's next write finds a pipe without a reader; finish() then gives an empty `out`.
    close_fd(out_);
}

const std::string& running_tool::poll_terminal()
{
    read_terminal(0);
    return transcript_;
}

// Makes one read of at most 1024 bytes and returns without a word on a timeout; callers tell from
// the transcript's size whether anything came.
void running_tool::read_terminal(int timeout_ms)
{
    pollfd ready{terminal_, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) <= 0) {
        return;
    }
    char buffer[1024];
    const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
    if (got > 0) {
        transcript_.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno != EINTR && errno != EAGAIN) {
        close_fd(terminal_);  // every end of the terminal's other side closed
    }
}

const std::string& running_tool::wait_on_terminal_for(const std::string& text)
{
    // The whole transcript is searched, so text shown earlier counts at once. The time limit
    // starts again with each piece that arrives, and a terminal that has closed ends the wait
    // without an exception.
    while (terminal_ >= 0 && transcript_.find(text) == std::string::npos) {
        const std::size_t before = transcript_.size();
        read_terminal(patience_ms);
        if (transcript_.size() == before && terminal_ >= 0) {
            throw std::runtime_error("the terminal never showed \"" + text + "\"; it showed \"" +
                                     transcript_ + "\"");
        }
    }
    return transcript_;
}

void running_tool::type(const std::string& keys)
{
    check(::write(terminal_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size()), "typing");
}

bool running_tool::terminal_echoes() const
{
    termios settings{};
    return ::tcgetattr(terminal_side_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

tool_result running_tool::finish()
{
    // First of all, since a tool that reads its input to the end would otherwise never finish, nor
    // would the reads below.
    close_input();
    tool_result result;
    result.out = out_ >= 0 ? read_to_end(out_) : std::string();
    result.err = read_to_end(err_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // From here the pid may belong to another process, so the destructor must not signal it.
    finished_ = true;
    // The tool's last words may still be waiting in the terminal; they are read piece by piece
    // until nothing more is added.
    while (terminal_ >= 0) {
        const std::size_t before = transcript_.size();
        read_terminal(0);
        if (transcript_.size() == before) {
            break;
        }
    }
    // A tool ended by SIGKILL gives exited false, exit_status -1 and signal 9; a normal end with
    // status 2 gives true, 2 and 0.
    result.exited = WIFEXITED(status);
    result.exit_status = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

tool_result run_tool(const std::vector<std::string>& args, const std::string& input,
                     const std::string& folder)
{
    running_tool tool(args, terminal_use::none, folder);
    tool.write_input(input);
    return tool.finish();
}

}  // namespace varnelle::testing
