/*
 * Shows the password window and links it to its logic in both directions. Clicks and timer ticks
 * arrive from layout_window by control name and go to logic_, which was given this object as its
 * view and uses it to resize the window, read or clear the boxes and close it. The constructor
 * makes the window hidden and centres it; show makes it visible.
 */
#include "ui/win32/get_password_frm.h"

#include "engine/secure_wipe.h"
#include "ui/win32/password_box.h"

namespace varnelle::win32 {

namespace {

// Where a window goes that the system does not place (a popup): the middle
// of the primary screen's work area.
POINT centred_position(int width, int height)
{
    // The whole primary screen is the fallback: it stays in place if the work area cannot be read.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return {work.left + (work.right - work.left - width) / 2, work.top + (work.bottom - work.top - height) / 2};
}

}  // namespace

// logic_ is constructed before the two heights, so its constructor must not ask the view for them.
get_password_frm::get_password_frm(HINSTANCE instance, dialogs& boxes, window_services& services,
                                 password_window_logic::hand_over_fn hand_over)
    : layout_window(password_window_layout(), instance),
      logic_(*this, boxes, services, std::move(hand_over)),
      window_height_(static_cast<float>(password_window_layout().height)),
      frame_height_(static_cast<float>(password_window_layout().control("Frame1").rect.height))
{
    // No border, no title bar; a tool window is not in the task bar.
    create(WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW, 0, 0);
    // Measured after create, which has by then fitted the window to its own DPI.
    RECT outer;
    GetWindowRect(handle(), &outer);
    const POINT at = centred_position(outer.right - outer.left, outer.bottom - outer.top);
    SetWindowPos(handle(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

get_password_frm::~get_password_frm() = default;

void get_password_frm::show()
{
    ShowWindow(handle(), SW_SHOW);
    SetForegroundWindow(handle());
    if (HWND first = control(layout().first_focus)) {
        SetFocus(first);
    }
}

void get_password_frm::set_window_height(float twips)
{
    window_height_ = twips;
    set_inner_height(twips);
}

void get_password_frm::set_frame_height(float twips)
{
    frame_height_ = twips;
    set_control_height("Frame1", twips);
}

void get_password_frm::set_timer_running(bool running)
{
    layout_window::set_timer_running("Timer1", running);
}

HWND get_password_frm::box(password_box which) const
{
    return control(which == password_box::Text1 ? "Text1" : "Text2");
}

void get_password_frm::read_box(password_box which, secret_text& into) const
{
    // The old text is wiped before the swap, while its buffer is still in reach; what the swap
    // leaves in bytes is wiped afterwards.
    std::string bytes = password_box_text(box(which));
    secure_wipe(into.text);
    into.text.swap(bytes);
    secure_wipe(bytes);
}

void get_password_frm::clear_box(password_box which)
{
    wipe_password_box(box(which));
}

void get_password_frm::focus_box(password_box which)
{
    SetFocus(box(which));
}

void get_password_frm::close_window()
{
    // DestroyWindow sends WM_DESTROY before it returns, so destroyed(), and with it
    // logic_.closed(), has run by the time this call ends.
    if (handle()) {
        DestroyWindow(handle());
    }
}

void get_password_frm::clicked(std::string_view control)
{
    if (control == "Command1") {
        Command1_click();
    } else if (control == "Command2") {
        Command2_click();
    }
}

void get_password_frm::timer_ticked(std::string_view timer)
{
    if (timer == "Timer1") {
        Timer1_timer();
    }
}

// WM_DESTROY reaches a window before its children are destroyed, so both boxes can still be
// cleared here.
void get_password_frm::destroyed()
{
    // What was typed goes with the window.
    clear_box(password_box::Text1);
    clear_box(password_box::Text2);
    logic_.closed();
}

}  // namespace varnelle::win32
