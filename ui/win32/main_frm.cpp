/*
 * Turns the main window's Win32 events into calls on its logic, and carries out what the logic
 * asks of the window. Clicks, the close request and dropped files arrive through layout_window's
 * hooks and go to logic_, which answers through the main_window_view overrides. Work given to
 * call_soon waits in soon_ and runs later from the message loop, one item for each posted message.
 */
#include "ui/win32/main_frm.h"

#include "ui/win32/wide_text.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cmath>
#include <string>
#include <vector>

namespace varnelle::win32 {

namespace {

constexpr UINT run_soon_message = WM_APP + 1;
constexpr int progress_steps = 1000;

}  // namespace

main_frm::main_frm(HINSTANCE instance, dialogs& boxes, window_services& services)
    : layout_window(main_window_layout(), instance), logic_(*this, boxes, services)
{
    // By now logic_ and soon_ exist and virtual calls reach this class's overrides, so messages
    // sent while the window is being made find both ready.
    create(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, WS_EX_ACCEPTFILES, CW_USEDEFAULT, CW_USEDEFAULT);
}

main_frm::~main_frm() = default;

void main_frm::show_window()
{
    ShowWindow(handle(), SW_SHOW);
    SetForegroundWindow(handle());
    if (HWND first = control(layout().first_focus)) {
        SetFocus(first);
    }
}

void main_frm::set_commands_enabled(bool enabled)
{
    EnableWindow(control("enc_btn"), enabled ? TRUE : FALSE);
    EnableWindow(control("dec_btn"), enabled ? TRUE : FALSE);
}

std::string main_frm::focused_control() const
{
    return std::string(name_of(GetFocus()));
}

void main_frm::set_focus(std::string_view name)
{
    if (HWND target = control(name)) {
        SetFocus(target);
    }
}

void main_frm::show_progress(double part)
{
    HWND bar = control("progress_bar");
    if (!IsWindowVisible(bar)) {
        // The bar is placed before it is shown, so it does not appear at an outdated position;
        // SW_SHOWNA leaves activation alone.
        place_bottom_controls();
        ShowWindow(bar, SW_SHOWNA);
    }
    // A part of 0.25 becomes position 250.
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(std::lround(part * progress_steps)), 0);
}

void main_frm::hide_progress()
{
    ShowWindow(control("progress_bar"), SW_HIDE);
}

void main_frm::call_soon(std::function<void()> work)
{
    soon_.push_back(std::move(work));
    PostMessageW(handle(), run_soon_message, 0, 0);
}

void main_frm::run_soon_work()
{
    if (soon_.empty()) {
        return;
    }
    // The item leaves the queue before it runs: work that pumps messages can re-enter this method,
    // and would otherwise run the same item again.
    std::function<void()> work = std::move(soon_.front());
    soon_.pop_front();
    work();
}

void main_frm::close_boxes()
{
    // The boxes (message boxes, the open-file dialog, the password
    // question) are dialogs of this thread; each ends its own loop on
    // Cancel, and the command goes on from where it asked, and stops there.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
            wchar_t kind[16] = {};
            GetClassNameW(window, kind, 16);
            if (lstrcmpW(kind, L"#32770") == 0 && IsWindowVisible(window)) {
                // Posted, not sent, so this call returns before any box ends its loop.
                PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            }
            return TRUE;
        },
        0);
}

void main_frm::clicked(std::string_view control)
{
    if (control == "enc_btn") {
        enc_btn_click();
    } else if (control == "dec_btn") {
        dec_btn_click();
    } else if (control == "quit_btn") {
        quit_btn_click();
    }
}

void main_frm::close_requested()
{
    // The only window: the program ends. A running command stops at its
    // next yield; the window stays (hidden) until it has unwound.
    ShowWindow(handle(), SW_HIDE);
    logic_.closed();
}

void main_frm::files_dropped(HDROP drop)
{
    std::vector<std::string> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        // The reported length leaves out the terminator, but the copy writes one; the resize below
        // drops it again.
        std::wstring path(length + 1, L'\0');
        DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(length);
        // Regular files only: what the open-file dialog could have given.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            paths.push_back(to_utf8(path));
        }
    }
    // The paths are copied by now, so the drop handle is freed even when the logic refuses the
    // files, and before any command starts.
    DragFinish(drop);
    if (logic_.accepts_drops()) {
        logic_.files_dropped(std::move(paths));
    }
}

LRESULT main_frm::other_message(UINT message, WPARAM wparam, LPARAM, bool& handled)
{
    handled = true;
    switch (message) {
    case WM_DROPFILES:
        files_dropped(reinterpret_cast<HDROP>(wparam));
        return 0;
    case run_soon_message:
        run_soon_work();
        return 0;
    default:
        handled = false;
        return 0;
    }
}

}  // namespace varnelle::win32
