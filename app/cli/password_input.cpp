#include "app/cli/password_input.h"

#include "app/cli/interrupt.h"
#include "charset/password_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <filesystem>
#else
#include <unistd.h>
#endif

namespace varnelle {

namespace {

struct file_closer {
    void operator()(std::FILE* file) const
    {
        if (file != stdin) {
            std::fclose(file);
        }
    }
};

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

}  // namespace

line_collector::line_collector(secret_text& line) : line_(line)
{
    line_.text.clear();
    line_.text.reserve(password_line_limit + 1);
}

void line_collector::add(char c)
{
    if (length_ < password_line_limit) {
        line_.text.push_back(c);
    }
    ++length_;
}

void line_collector::finish()
{
    if (length_ > password_line_limit) {
        line_.text.push_back('\0');
    }
}

void read_password_file(const std::string& path, secret_text& line)
{
    const bool from_stdin = path == "-";
    const std::string name = from_stdin ? "standard input" : "the password file " + quoted(path);
#ifdef _WIN32
    // The name through the wide API, as the file layer opens names; standard
    // input in binary mode, so that a byte 26 does not end it early.
    if (from_stdin) {
        _setmode(_fileno(stdin), _O_BINARY);
    }
    std::unique_ptr<std::FILE, file_closer> file(
        from_stdin ? stdin : _wfopen(std::filesystem::path(std::u8string(path.begin(), path.end())).c_str(), L"rb"));
#else
    std::unique_ptr<std::FILE, file_closer> file(from_stdin ? stdin : std::fopen(path.c_str(), "rb"));
#endif
    if (!file) {
        throw password_unavailable("cannot open " + name + ": " + std::strerror(errno));
    }
    // Unbuffered, so no copy of the password stays behind in a stdio buffer.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);

    line_collector collect(line);
    for (;;) {
        // Standard input may be a pipe or a terminal that waits for ever.
        if (!wait_for_input(fileno(file.get()))) {
            throw password_interrupted{};
        }
        errno = 0;
        const int c = std::fgetc(file.get());
        if (c == EOF) {
            if (interrupt_signal() != 0) {
                throw password_interrupted{};
            }
            if (std::ferror(file.get())) {
                throw password_unavailable("cannot read " + name + ": " + std::strerror(errno));
            }
            break;
        }
        if (c == '\n' || c == '\r') {
            break;
        }
        collect.add(static_cast<char>(c));
    }
    collect.finish();
    // Editors on Windows may start a UTF-8 file with a byte order mark.
    if (line.text.starts_with("\xEF\xBB\xBF")) {
        line.text.erase(0, 3);
    }
}

bool stdin_is_terminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) != 0;
#endif
}

void make_password(const secret_text& line, const std::string& where, secret_text& password)
{
    password.text.reserve(line.text.size());
    if (!password_bytes(line.text, password.text)) {
        throw password_unavailable(
            "the password " + where +
            " holds a character that has no single-byte code (Windows-1252); "
            "only such characters can be typed in Varnelle's password window");
    }
    if (password.text.size() != 8) {
        throw password_unavailable("the password " + where +
                                   " is not exactly 8 characters; Varnelle passwords are 8 characters long");
    }
}

}  // namespace varnelle
