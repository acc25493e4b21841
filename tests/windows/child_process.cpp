/*
 * Starts programs for the tests and collects what they print, either through two pipes or on a
 * pseudo console that can also be typed into. run_process does it in one call: it starts the
 * program, reads both outputs to their end and returns them with the exit code. A console_session
 * starts its program in the constructor and leaves a thread gathering output in raw_, which
 * wait_for and shown search and copy under mutex_. finish waits for the exit, closes the console
 * and joins the thread; the destructor does what is left when finish was not reached.
 */
#include "tests/windows/child_process.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace varnelle::testing {

namespace {

using namespace std::chrono_literals;

// Long enough for a cold Wine to start a program; a hang still ends.
constexpr auto patience = 60s;

// Reads the thread's last error itself, so it has to be called before another system call replaces
// that value.
[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + " failed, error " + std::to_string(GetLastError()));
}

// Owns one handle and closes it once. Null and INVALID_HANDLE_VALUE both count as empty, because
// CreateFileW reports failure with the second.
class handle_guard {
public:
    explicit handle_guard(HANDLE handle = nullptr) : handle_(handle) {}
    ~handle_guard() { reset(); }
    handle_guard(const handle_guard&) = delete;
    handle_guard& operator=(const handle_guard&) = delete;
    HANDLE get() const { return handle_; }
    void reset(HANDLE handle = nullptr)
    {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

// Blocks until the pipe ends, which happens when the last handle to its writing end is closed.
void drain(HANDLE pipe, std::string& into)
{
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        into.append(buffer, got);
    }
}

// Drops the terminal control sequences a pseudo console draws with.
std::string without_controls(const std::string& raw)
{
    std::string text;
    // For example, ESC [ 3 1 m O K gives "OK": the scan stops on the final byte m and the loop's
    // own step passes it.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\x1b') {
            text += raw[i];
            continue;
        }
        if (i + 1 < raw.size() && raw[i + 1] == '[') {  // CSI ... final byte
            i += 2;
            while (i < raw.size() && !(raw[i] >= '@' && raw[i] <= '~')) {
                ++i;
            }
        } else if (i + 1 < raw.size() && raw[i + 1] == ']') {  // OSC ... BEL or ST
            i += 2;
            // An ESC here begins the two-character ending ESC \, so one more step is taken below
            // to drop the backslash as well.
            while (i < raw.size() && raw[i] != '\a' && !(raw[i] == '\x1b' && i + 1 < raw.size())) {
                ++i;
            }
            if (i < raw.size() && raw[i] == '\x1b') {
                ++i;
            }
        } else {
            // Other sequences are taken to be ESC and one character.
            ++i;
        }
    }
    return text;
}

using create_pseudo_console_fn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, HPCON*);
using close_pseudo_console_fn = void(WINAPI*)(HPCON);

// Looks the function up at run time, so the tests still load on a system that lacks it; the result
// is then null.
template <typename F>
F kernel32_function(const char* name)
{
    return reinterpret_cast<F>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

}  // namespace

std::wstring cli_program()
{
    // The build gives its own spelling of the path; the system's full form
    // works from any working folder.
    return std::filesystem::absolute(std::filesystem::path(VARNELLE_CLI)).make_preferred().wstring();
}

// Quotes arguments so that the usual Windows splitting gives them back unchanged. An empty one
// becomes "", and a\"b becomes "a\\\"b": one backslash doubled, plus one for the quote.
std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& args)
{
    std::wstring line = L"\"" + program + L"\"";
    for (const std::wstring& arg : args) {
        line += L" \"";
        std::size_t backslashes = 0;
        for (const wchar_t c : arg) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote, and the quote, are escaped.
            line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, L'\\');
        line += L"\"";
    }
    return line;
}

process_result run_process(const std::wstring& command, const std::wstring& folder)
{
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read = nullptr;
    HANDLE out_write = nullptr;
    HANDLE err_read = nullptr;
    HANDLE err_write = nullptr;
    if (!CreatePipe(&out_read, &out_write, &inherited, 0) ||
        !CreatePipe(&err_read, &err_write, &inherited, 0)) {
        fail("CreatePipe");
    }
    handle_guard out_r(out_read), out_w(out_write), err_r(err_read), err_w(err_write);
    // The pipes were made with both ends inheritable; the reading ends are taken back, so the
    // program receives just the ends it writes to.
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    // Standard input is empty, so a program that reads it meets the end at once instead of waiting
    // for keys.
    handle_guard nothing(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherited, OPEN_EXISTING, 0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing.get();
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets a copy.
    std::wstring writable = command;
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, folder.c_str(), &startup, &process)) {
        fail("CreateProcessW");
    }
    handle_guard process_handle(process.hProcess), thread_handle(process.hThread);
    // Our copies of the writing ends go, so the pipes end with the program.
    out_w.reset();
    err_w.reset();

    process_result result;
    // Both pipes are read at the same time. Read one after the other, a program that filled the
    // second would block while we waited on the first.
    std::thread err_reader([&] { drain(err_read, result.err); });
    drain(out_read, result.out);
    err_reader.join();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(patience).count();
    // Both outputs have ended by now, so what remains is the exit itself. The code is read after
    // it, as a running program has none yet.
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(waited)) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        throw std::runtime_error("the program did not end");
    }
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    return result;
}

// To be asked before a session is made, since the constructor calls the function it looks up
// without testing for null.
bool console_session::available()
{
    return kernel32_function<create_pseudo_console_fn>("CreatePseudoConsole") != nullptr &&
           kernel32_function<close_pseudo_console_fn>("ClosePseudoConsole") != nullptr;
}

console_session::console_session(const std::wstring& command, const std::wstring& folder)
{
    HANDLE keys_read = nullptr;
    HANDLE shown_write = nullptr;
    if (!CreatePipe(&keys_read, &to_console_, nullptr, 0) ||
        !CreatePipe(&from_console_, &shown_write, nullptr, 0)) {
        fail("CreatePipe");
    }
    // The console keeps its own copies of its ends.
    handle_guard keys_end(keys_read), shown_end(shown_write);
    HPCON console = nullptr;
    if (FAILED(kernel32_function<create_pseudo_console_fn>("CreatePseudoConsole")(
            COORD{100, 30}, keys_read, shown_write, 0, &console))) {
        fail("CreatePseudoConsole");
    }
    console_ = console;

    SIZE_T size = 0;
    // This first call has no list to fill; it is made for the size that the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string list_room(size, '\0');
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_room.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size) ||
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console,
                                   sizeof console, nullptr, nullptr)) {
        fail("UpdateProcThreadAttribute");
    }
    STARTUPINFOEXW startup{};
    // The size of the extended structure, which together with EXTENDED_STARTUPINFO_PRESENT makes
    // Windows look at the attribute list.
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = list;
    std::wstring writable = command;
    const BOOL started = CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE,
                                        EXTENDED_STARTUPINFO_PRESENT, nullptr, folder.c_str(),
                                        &startup.StartupInfo, &process_);
    DeleteProcThreadAttributeList(list);
    if (!started) {
        // The closing calls below may change the last error, so it is kept and put back for fail.
        // They are needed because a constructor that throws gets no destructor call.
        const DWORD error = GetLastError();
        kernel32_function<close_pseudo_console_fn>("ClosePseudoConsole")(console);
        CloseHandle(to_console_);
        CloseHandle(from_console_);
        SetLastError(error);
        fail("CreateProcessW");
    }
    // Started after the last step that calls fail: a throw with the thread running would destroy a
    // joinable std::thread and end the test program.
    reader_ = std::thread([this] { read_output(); });
}

console_session::~console_session()
{
    if (process_.hProcess != nullptr) {
        if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
            TerminateProcess(process_.hProcess, 1);
        }
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    if (console_ != nullptr) {
        // Ends the output while the reader is still taking it in; the pipe handles may close only
        // after the join, since the reader uses one of them. After finish both steps are skipped.
        kernel32_function<close_pseudo_console_fn>("ClosePseudoConsole")(static_cast<HPCON>(console_));
    }
    if (reader_.joinable()) {
        reader_.join();
    }
    CloseHandle(to_console_);
    CloseHandle(from_console_);
}

void console_session::read_output()
{
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(from_console_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        // Locked after the blocking read, so a silent program does not hold up wait_for or shown.
        const std::lock_guard lock(mutex_);
        raw_.append(buffer, got);
        changed_.notify_all();
    }
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

// Searches everything shown since the start, so text that appeared earlier is found at once. The
// controls are stripped from the whole each time, as a sequence may be split between two reads.
bool console_session::wait_for(std::string_view text)
{
    std::unique_lock lock(mutex_);
    const auto seen = [&] { return without_controls(raw_).find(text) != std::string::npos; };
    changed_.wait_for(lock, patience, [&] {
        return seen() || ended_ || WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
    });
    // The wait also ends on a timeout or the program's end, so the text itself decides the answer.
    return seen();
}

void console_session::type(std::string_view keys)
{
    DWORD written = 0;
    if (!WriteFile(to_console_, keys.data(), static_cast<DWORD>(keys.size()), &written, nullptr)) {
        fail("WriteFile to the console");
    }
}

// To be called once, as it joins the reader. If the program does not end in time, the console and
// reader are left to the destructor, which also stops the program.
DWORD console_session::finish()
{
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(patience).count();
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(waited)) != WAIT_OBJECT_0) {
        throw std::runtime_error("the program did not end");
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    // Closing the console ends its output, and with it the reader.
    kernel32_function<close_pseudo_console_fn>("ClosePseudoConsole")(static_cast<HPCON>(console_));
    console_ = nullptr;
    // After the join raw_ is complete, so shown then gives the whole output.
    reader_.join();
    return code;
}

std::string console_session::shown()
{
    const std::lock_guard lock(mutex_);
    return without_controls(raw_);
}

}  // namespace varnelle::testing
