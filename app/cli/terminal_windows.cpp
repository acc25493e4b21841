// The password question on a Windows console: CONIN$ and CONOUT$, so that it
// works while standard input and output are redirected, with echo turned
// off for the answer and always turned back on. The console gives UTF-16;
// the answer is handed on as UTF-8, like a POSIX terminal's.
#include "app/cli/password_input.h"

#include "app/cli/interrupt.h"

#include <windows.h>

namespace varnelle {

namespace {

class console_handle {
public:
    explicit console_handle(const wchar_t* name)
        : handle_(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr))
    {
        if (handle_ == INVALID_HANDLE_VALUE) {
            throw password_unavailable(
                "there is no console to ask for the password on; give it with --password-file");
        }
    }
    ~console_handle() { CloseHandle(handle_); }
    console_handle(const console_handle&) = delete;
    console_handle& operator=(const console_handle&) = delete;

    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

void write_console(const console_handle& out, const std::string& text)
{
    DWORD written = 0;
    WriteConsoleA(out.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

class echo_off {
public:
    echo_off(const console_handle& in, const console_handle& out) : in_(in), out_(out)
    {
        if (!GetConsoleMode(in_.get(), &saved_) ||
            !SetConsoleMode(in_.get(), (saved_ | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
                                           ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
            throw password_unavailable("cannot turn off the console's echo");
        }
    }
    ~echo_off()
    {
        SetConsoleMode(in_.get(), saved_);
        write_console(out_, "\r\n");
    }
    echo_off(const echo_off&) = delete;
    echo_off& operator=(const echo_off&) = delete;

private:
    const console_handle& in_;
    const console_handle& out_;
    DWORD saved_ = 0;
};

void add_utf8(line_collector& collect, char32_t c)
{
    if (c < 0x80) {
        collect.add(static_cast<char>(c));
    } else if (c < 0x800) {
        collect.add(static_cast<char>(0xC0 | (c >> 6)));
        collect.add(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        collect.add(static_cast<char>(0xE0 | (c >> 12)));
        collect.add(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        collect.add(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        collect.add(static_cast<char>(0xF0 | (c >> 18)));
        collect.add(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        collect.add(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        collect.add(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

void ask_on_terminal(const std::string& prompt, secret_text& line)
{
    console_handle in(L"CONIN$");
    console_handle out(L"CONOUT$");
    echo_off quiet(in, out);
    write_console(out, prompt);

    line_collector collect(line);
    char16_t high = 0;
    for (;;) {
        wchar_t unit = 0;
        DWORD got = 0;
        const BOOL read = ReadConsoleW(in.get(), &unit, 1, &got, nullptr);
        if (interrupt_signal() != 0) {
            throw password_interrupted{};
        }
        // A line comes in ended by CR LF; the LF is what ends it, so that
        // none is left over for the next question.
        if (!read || got == 0 || unit == L'\n') {
            break;
        }
        if (unit == L'\r') {
            continue;
        }
        const auto u = static_cast<char16_t>(unit);
        secure_wipe(&unit, sizeof unit);
        if (u >= 0xD800 && u <= 0xDBFF) {
            high = u;
            continue;
        }
        if (u >= 0xDC00 && u <= 0xDFFF && high != 0) {
            add_utf8(collect, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(u) - 0xDC00));
        } else {
            // A lone surrogate cannot be a single-byte character either.
            add_utf8(collect, (u >= 0xD800 && u <= 0xDFFF) ? char32_t(0xFFFD) : char32_t(u));
        }
        high = 0;
    }
    collect.finish();
}

}  // namespace varnelle
