// Does the windows program stay live on Windows while it encrypts a large
// file?
//
// The real Win32 main window, with its real window services (boxes answered
// by the tests' fake dialogs), runs "Encrypt a File" on a generated text
// file: its button is clicked, and the click returns when the command ends.
// Meanwhile a 10 ms timer (SetTimer) notes how late each of its ticks comes,
// and a thread posts a message to a window of the main thread every 10 ms
// (PostMessageW, the time it was posted in lparam) and notes how long each
// waits before it is handled. Prints the median, 99th percentile and maximum
// of both, and the command's throughput. The aim: every message handled
// within 50 ms. Runs under Wine with no display (the null graphics driver).
//
//   win32_liveness [--folder DIR] [--mib N]
//
// DIR (default: the system's temporary folder) must hold no dot in its path,
// since output names are cut at the path's first dot. The files made go at
// the end.
#include "bench/end_to_end_text.h"
#include "bench/event_delays.h"
#include "tests/support/fake_dialogs.h"
#include "ui/logic/logic_clock.h"
#include "ui/win32/main_frm.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/win32_window_services.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;
using varnelle::bench::as_ms;
using varnelle::bench::event_delays;

constexpr milliseconds tick{10};
constexpr UINT posted_message = WM_APP + 7;
constexpr UINT_PTR probe_timer = 1;
constexpr wchar_t probe_class[] = L"VarnelleLivenessProbe";

// What the probe window notes; it lives on the main thread, where the
// command runs.
struct probe_state {
    event_delays timer_lateness;
    event_delays posted_waits;
    bool measuring = false;
    clock_type::time_point last_tick;
};
probe_state probe;

LPARAM as_lparam(clock_type::time_point at)
{
    return static_cast<LPARAM>(at.time_since_epoch().count());
}

clock_type::time_point from_lparam(LPARAM value)
{
    return clock_type::time_point(clock_type::duration(static_cast<clock_type::rep>(value)));
}

LRESULT CALLBACK probe_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    const auto now = clock_type::now();
    if (message == WM_TIMER && wparam == probe_timer) {
        if (probe.measuring) {
            probe.timer_lateness.ms.push_back(std::max(0.0, as_ms(now - probe.last_tick - tick)));
        }
        probe.last_tick = now;
        return 0;
    }
    if (message == posted_message) {
        probe.posted_waits.ms.push_back(as_ms(now - from_lparam(lparam)));
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Runs the messages that come for `span`, as the program's loop would.
void pump_for(clock_type::duration span)
{
    const auto until = clock_type::now() + span;
    while (clock_type::now() < until) {
        const auto left = std::chrono::duration_cast<milliseconds>(until - clock_type::now());
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::max<long long>(left.count(), 0)),
                                  QS_ALLINPUT);
        varnelle::win32::pump_pending();
    }
}

struct arguments {
    std::string folder;
    std::uint64_t mib = 256;
    bool ok = true;
};

arguments read_arguments()
{
    arguments read;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; words && i < count; ++i) {
        const std::wstring word = words[i];
        if (i + 1 >= count) {
            read.ok = false;
        } else if (word == L"--folder") {
            read.folder = varnelle::win32::to_utf8(words[++i]);
        } else if (word == L"--mib") {
            read.mib = std::wcstoull(words[++i], nullptr, 10);
        } else {
            read.ok = false;
        }
    }
    LocalFree(words);
    if (read.folder.empty()) {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        read.folder = varnelle::win32::to_utf8(temp);
    }
    return read;
}

}  // namespace

int main()
{
    const arguments args = read_arguments();
    if (!args.ok || args.mib == 0) {
        std::fprintf(stderr, "usage: win32_liveness [--folder DIR] [--mib N]\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(varnelle::win32::to_wide(args.folder)) /
                            (L"varnelle-win32-liveness-" + std::to_wstring(GetCurrentProcessId()));
    const std::string folder_name = varnelle::win32::to_utf8(folder.wstring());
    std::error_code failed;
    if (folder_name.find('.') != std::string::npos || !fs::create_directories(folder, failed)) {
        std::fprintf(stderr, "win32_liveness: %s: needs a writable folder without a dot in its path\n",
                     folder_name.c_str());
        return 2;
    }
    const std::string text_name = folder_name + "\\text.txt";
    struct remove_folder {
        const fs::path& path;
        ~remove_folder()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{folder};
    if (!varnelle::bench::write_benchmark_text(text_name.c_str(), args.mib << 20)) {
        std::perror(text_name.c_str());
        return 1;
    }

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    const HINSTANCE instance = GetModuleHandleW(nullptr);

    WNDCLASSW probe_window_class{};
    probe_window_class.lpfnWndProc = probe_proc;
    probe_window_class.hInstance = instance;
    probe_window_class.lpszClassName = probe_class;
    RegisterClassW(&probe_window_class);
    HWND probe_window = CreateWindowExW(0, probe_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);

    varnelle::testing::fake_dialogs boxes;
    boxes.chosen_files = {text_name};
    boxes.answers = {std::string("B3nchm4k")};
    clock_type::time_point done;
    boxes.on_message = [&done](const std::string&) { done = clock_type::now(); };

    varnelle::steady_logic_clock clock;
    varnelle::win32::win32_window_services services(clock);
    varnelle::win32::main_frm window(instance, boxes, services);
    window.show_window();
    pump_for(tick);

    // Posted from another thread, so each is posted on time however busy
    // the window's thread is.
    std::atomic<bool> running{false};
    std::atomic<bool> posting{true};
    std::thread poster([&] {
        auto next = clock_type::now();
        while (posting) {
            next += tick;
            std::this_thread::sleep_until(next);
            if (running) {
                PostMessageW(probe_window, posted_message, 0, as_lparam(clock_type::now()));
            }
        }
    });

    SetTimer(probe_window, probe_timer, static_cast<UINT>(tick.count()), nullptr);
    pump_for(3 * tick);
    probe.last_tick = clock_type::now();
    probe.measuring = true;
    running = true;
    const auto started = clock_type::now();
    SendMessageW(window.control("enc_btn"), BM_CLICK, 0, 0);  // returns when the command ends
    running = false;
    // Ticks and messages count until a little after the command, so that one
    // held up by its last step (the output forced to disk) is counted too.
    pump_for(3 * tick);
    probe.measuring = false;
    KillTimer(probe_window, probe_timer);
    posting = false;
    poster.join();
    pump_for(tick);

    std::error_code no_output;
    const bool completed = boxes.messages.size() == 1 && boxes.failures.empty() && boxes.warnings.empty() &&
                           fs::exists(folder / L"text.enc", no_output);
    if (!completed) {
        std::fprintf(stderr, "win32_liveness: the command did not complete\n");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(done - started).count();
    std::printf("Encrypt a File through the Win32 main window, %llu MiB text file: %.2f s, %.1f MiB/s\n",
                static_cast<unsigned long long>(args.mib), seconds, static_cast<double>(args.mib) / seconds);
    probe.timer_lateness.print("10 ms timer, lateness of a tick:");
    probe.posted_waits.print("posted message, wait until handled:");
    DestroyWindow(probe_window);
    return probe.posted_waits.within_target() ? 0 : 1;
}
