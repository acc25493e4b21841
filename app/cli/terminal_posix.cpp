// The password question on a POSIX terminal: /dev/tty, so that it works
// while standard input and output are redirected, with echo turned off for
// the answer and always turned back on.
#include "app/cli/password_input.h"

#include "app/cli/interrupt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace varnelle {

namespace {

class terminal {
public:
    terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (fd_ < 0) {
            throw password_unavailable(
                "there is no terminal to ask for the password on; give it with --password-file");
        }
    }
    ~terminal() { ::close(fd_); }
    terminal(const terminal&) = delete;
    terminal& operator=(const terminal&) = delete;

    int fd() const { return fd_; }

    void write_text(const std::string& text) const
    {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t written = ::write(fd_, text.data() + done, text.size() - done);
            if (written < 0 && errno == EINTR && interrupt_signal() == 0) {
                continue;
            }
            if (written <= 0) {
                return;
            }
            done += static_cast<std::size_t>(written);
        }
    }

private:
    int fd_;
};

// Echo off while it lives; the terminal's own settings come back however
// the question ends, an interrupt included.
class echo_off {
public:
    explicit echo_off(const terminal& tty) : tty_(tty)
    {
        if (::tcgetattr(tty_.fd(), &saved_) != 0) {
            throw password_unavailable(std::string("cannot set up the terminal: ") + std::strerror(errno));
        }
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        // Line editing stays on, so Backspace works while nothing shows.
        quiet.c_lflag |= ICANON;
        if (::tcsetattr(tty_.fd(), TCSAFLUSH, &quiet) != 0) {
            throw password_unavailable(std::string("cannot turn off the terminal's echo: ") +
                                       std::strerror(errno));
        }
    }
    ~echo_off()
    {
        ::tcsetattr(tty_.fd(), TCSAFLUSH, &saved_);
        // The Enter typed was not echoed either.
        tty_.write_text("\n");
    }
    echo_off(const echo_off&) = delete;
    echo_off& operator=(const echo_off&) = delete;

private:
    const terminal& tty_;
    termios saved_{};
};

}  // namespace

void ask_on_terminal(const std::string& prompt, secret_text& line)
{
    terminal tty;
    // Echo goes off before the prompt shows, so nothing typed after it can
    // appear; what was typed ahead is dropped.
    echo_off quiet(tty);
    tty.write_text(prompt);

    line_collector collect(line);
    for (;;) {
        if (!wait_for_input(tty.fd())) {
            throw password_interrupted{};
        }
        char c = 0;
        const ssize_t got = ::read(tty.fd(), &c, 1);
        if (got < 0) {
            if (interrupt_signal() != 0) {
                throw password_interrupted{};
            }
            if (errno == EINTR) {
                continue;
            }
            throw password_unavailable(std::string("cannot read the password from the terminal: ") +
                                       std::strerror(errno));
        }
        if (got == 0 || c == '\n' || c == '\r') {
            break;
        }
        collect.add(c);
        secure_wipe(&c, 1);
    }
    collect.finish();
}

}  // namespace varnelle
