#include "app/cli/password_input.h"

#include "app/cli/interrupt.h"
#include "charset/password_bytes.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <filesystem>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnelle {

namespace {

// The password file is read a block at a time, and no further than its
// first line's limit: a line of megabytes is refused after a few KiB.
constexpr std::size_t password_read_size = 4096;

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

// The password file's descriptor, closed at the end unless it is standard input.
class password_source {
public:
    password_source(const std::string& path, const std::string& name);
    ~password_source();
    password_source(const password_source&) = delete;
    password_source& operator=(const password_source&) = delete;

    // Up to `capacity` bytes; 0 at the end. Throws password_interrupted when
    // the user stops the program during the wait.
    std::size_t read(char* into, std::size_t capacity);

private:
    // Only a file, a pipe or a terminal ends its first line: a device such
    // as /dev/zero or /dev/urandom would be read for ever.
    void refuse_devices() const;
    void close();

    int fd_ = -1;
    bool from_stdin_;
    std::string name_;
};

password_source::password_source(const std::string& path, const std::string& name)
    : from_stdin_(path == "-"), name_(name)
{
#ifdef _WIN32
    // The name through the wide API, as the file layer opens names; standard
    // input in binary mode, so that a byte 26 does not end it early.
    if (from_stdin_) {
        _setmode(0, _O_BINARY);
        fd_ = 0;
    } else {
        fd_ = _wopen(std::filesystem::path(std::u8string(path.begin(), path.end())).c_str(),
                     _O_RDONLY | _O_BINARY);
    }
#else
    fd_ = from_stdin_ ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
#endif
    if (fd_ < 0) {
        throw password_unavailable("cannot open " + name_ + ": " + std::strerror(errno));
    }
    try {
        refuse_devices();
    } catch (...) {
        close();
        throw;
    }
}

password_source::~password_source()
{
    close();
}

void password_source::close()
{
    if (!from_stdin_ && fd_ >= 0) {
#ifdef _WIN32
        _close(fd_);
#else
        ::close(fd_);
#endif
        fd_ = -1;
    }
}

void password_source::refuse_devices() const
{
    const std::string refusal = name_ + " is not a file, a pipe or a terminal; give the password in a file";
#ifdef _WIN32
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    DWORD console_mode = 0;
    if (GetFileType(handle) == FILE_TYPE_CHAR && !GetConsoleMode(handle, &console_mode)) {
        throw password_unavailable(refusal);
    }
#else
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        throw password_unavailable("cannot read " + name_ + ": " + std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        throw password_unavailable(name_ + " is a folder; give the password in a file");
    }
    if ((S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) && ::isatty(fd_) == 0) {
        throw password_unavailable(refusal);
    }
#endif
}

std::size_t password_source::read(char* into, std::size_t capacity)
{
    for (;;) {
        // A pipe or a terminal may wait for ever.
        if (!wait_for_input(fd_)) {
            throw password_interrupted{};
        }
#ifdef _WIN32
        const int got = _read(fd_, into, static_cast<unsigned int>(capacity));
#else
        const ssize_t got = ::read(fd_, into, capacity);
#endif
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (interrupt_signal() != 0) {
            throw password_interrupted{};
        }
        if (errno != EINTR) {
            throw password_unavailable("cannot read " + name_ + ": " + std::strerror(errno));
        }
    }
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
    const std::string name = path == "-" ? "standard input" : "the password file " + quoted(path);
    password_source source(path, name);
    // The block held password bytes too, and is wiped with them.
    secret_text block;
    block.text.resize(password_read_size);
    line_collector collect(line);
    bool line_ended = false;
    while (!line_ended && !collect.over_limit()) {
        const std::size_t got = source.read(block.text.data(), block.text.size());
        if (got == 0) {
            break;
        }
        for (std::size_t i = 0; i < got && !collect.over_limit(); ++i) {
            const char c = block.text[i];
            if (c == '\n' || c == '\r') {
                line_ended = true;
                break;
            }
            collect.add(c);
        }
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
