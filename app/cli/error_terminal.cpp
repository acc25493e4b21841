/*
 * Asks the system whether standard error and standard output are terminals, and how wide the first
 * is. A terminal that gives no usable width still counts as one, at 80 columns.
 */
#include "app/cli/error_terminal.h"

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#include <stdio.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace varnelle {

namespace {

// When the terminal does not say.
constexpr std::size_t usual_columns = 80;

}  // namespace

std::optional<std::size_t> error_terminal_columns()
{
#ifdef _WIN32
    if (_isatty(_fileno(stderr)) == 0) {
        return std::nullopt;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) && info.dwSize.X > 0) {
        // The window, not the wider scroll buffer, is what shows. Its edges are inclusive: Left 0
        // and Right 119 make 120 columns.
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    }
#else
    if (::isatty(STDERR_FILENO) == 0) {
        return std::nullopt;
    }
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
#endif
    return usual_columns;
}

bool output_is_terminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return ::isatty(STDOUT_FILENO) != 0;
#endif
}

}  // namespace varnelle
