// main_frm on Windows: the resizable main window made from its layout and
// driven by the main window's logic; files dropped on it from Explorer run
// through the commands one after another.
#pragma once

#include "ui/logic/main_window_logic.h"
#include "ui/win32/layout_window.h"

#include <shellapi.h>

#include <deque>
#include <functional>

namespace varnelle::win32 {

class main_frm : public layout_window, public main_window_view {
public:
    main_frm(HINSTANCE instance, dialogs& boxes, window_services& services);
    ~main_frm() override;

    main_window_logic& logic() { return logic_; }

    // Event handlers.
    void enc_btn_click() { logic_.enc_click(); }
    void dec_btn_click() { logic_.dec_click(); }
    void quit_btn_click() { logic_.quit_click(); }

    // main_window_view
    void show_window() override;
    void set_commands_enabled(bool enabled) override;
    std::string focused_control() const override;
    void set_focus(std::string_view control) override;
    void show_progress(double part) override;
    void hide_progress() override;
    void call_soon(std::function<void()> work) override;
    void close_boxes() override;

protected:
    void clicked(std::string_view control) override;
    void close_requested() override;
    LRESULT other_message(UINT message, WPARAM wparam, LPARAM lparam, bool& handled) override;

private:
    void files_dropped(HDROP drop);
    void run_soon_work();

    main_window_logic logic_;
    std::deque<std::function<void()>> soon_;
};

}  // namespace varnelle::win32
