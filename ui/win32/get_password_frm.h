// get_password_frm on Windows: a borderless window, absent from the task
// bar, made from the password window's layout and driven by its logic.
#pragma once

#include "ui/logic/password_window_logic.h"
#include "ui/win32/layout_window.h"

namespace varnelle::win32 {

// Stands between the system and the logic: the handlers carry events into logic_, and the view
// methods carry its orders back to the window. These are direct calls, so a handler that leads to
// close_window returns with the window already destroyed.
class get_password_frm : public layout_window, public password_window_view {
public:
    get_password_frm(HINSTANCE instance, dialogs& boxes, window_services& services,
                    password_window_logic::hand_over_fn hand_over);
    ~get_password_frm() override;

    password_window_logic& logic() { return logic_; }
    void show();

    // Event handlers.
    void Command1_click() { logic_.first_ok(); }
    void Command2_click() { logic_.second_ok(); }
    void Timer1_timer() { logic_.timer_tick(); }

    // password_window_view
    float window_height() const override { return window_height_; }
    void set_window_height(float twips) override;
    float frame_height() const override { return frame_height_; }
    void set_frame_height(float twips) override;
    void set_timer_running(bool running) override;
    void read_box(password_box box, secret_text& into) const override;
    void clear_box(password_box box) override;
    void focus_box(password_box box) override;
    void close_window() override;

protected:
    void clicked(std::string_view control) override;
    void timer_ticked(std::string_view timer) override;
    void destroyed() override;

private:
    HWND box(password_box which) const;

    password_window_logic logic_;
    // Kept in twips as they were set, not read back from the window: at 96 DPI 1000 twips become
    // 67 pixels, which would read back as 1005.
    float window_height_;
    float frame_height_;
};

}  // namespace varnelle::win32
