// Runs a program as a user's shell would, for the tests: a wide command line
// in a working folder, standard output and error caught, the exit code
// given back; or inside a pseudo console, where the test reads what the
// console shows and types into it like a person at the keyboard.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace varnelle::testing {

// The full path of the varnelle-cli.exe built beside the tests.
std::wstring cli_program();

// A command line of `program` and `args`, each quoted the way the C runtime
// and CommandLineToArgvW split it again.
std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& args);

struct process_result {
    DWORD exit_code = 0;
    std::string out;  // the bytes written, as they came
    std::string err;
};

// Runs to the end; standard input is empty.
process_result run_process(const std::wstring& command, const std::wstring& folder);

// A program in a console of its own (CreatePseudoConsole).
class console_session {
public:
    // False where the system has no pseudo consoles (before Windows 10 1809).
    static bool available();

    console_session(const std::wstring& command, const std::wstring& folder);
    ~console_session();
    console_session(const console_session&) = delete;
    console_session& operator=(const console_session&) = delete;

    // Waits until the console has shown `text`; false when it has not
    // within a generous time, or the program ended without showing it.
    bool wait_for(std::string_view text);
    // Keys as UTF-8; "\r" is Enter.
    void type(std::string_view keys);
    // Waits for the end of the program; its exit code.
    DWORD finish();
    // What the console showed, its control sequences left out.
    std::string shown();

private:
    void read_output();

    void* console_ = nullptr;  // HPCON
    HANDLE to_console_ = nullptr;
    HANDLE from_console_ = nullptr;
    PROCESS_INFORMATION process_{};
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string raw_;
    bool ended_ = false;
};

}  // namespace varnelle::testing
