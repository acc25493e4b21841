// The one fake of each window view of the window logic: the controls'
// state as the logic left it.
#pragma once

#include "tests/support/fake_timer.h"
#include "ui/logic/main_window_logic.h"
#include "ui/logic/password_window_logic.h"
#include "ui/logic/window_layout.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnelle::testing {

// Stands in for the two windows so that their logic can run without real ones. The logic calls the
// overrides, which keep the controls' state in public fields; a test fills in the box texts as
// typing would and reads the rest afterwards. Starting heights, timer interval and first focus
// come from the window layouts. Timer ticks wait until a test moves time on, and work left for
// later waits until a test runs the event loop.
class fake_password_view : public password_window_view {
public:
    fake_password_view()
        : timer(std::chrono::milliseconds(password_window_layout().control("Timer1").interval_ms))
    {
    }

    float window = static_cast<float>(password_window_layout().height);
    float frame = static_cast<float>(password_window_layout().control("Frame1").rect.height);
    fake_timer timer;
    std::string text1;
    std::string text2;
    int closes = 0;
    std::optional<password_box> focus = password_box::Text1;  // nullopt: a button

    float window_height() const override { return window; }
    void set_window_height(float twips) override { window = twips; }
    float frame_height() const override { return frame; }
    void set_frame_height(float twips) override { frame = twips; }
    void set_timer_running(bool running) override
    {
        // Asking for a running timer again restarts its countdown, so repeated calls with true put
        // off the next tick.
        if (running) {
            timer.start();
        } else {
            timer.stop();
        }
    }
    void read_box(password_box box, secret_text& into) const override
    {
        into.text = box == password_box::Text1 ? text1 : text2;
    }
    void clear_box(password_box box) override { (box == password_box::Text1 ? text1 : text2).clear(); }
    void focus_box(password_box box) override { focus = box; }
    void close_window() override { ++closes; }
};

class fake_main_view : public main_window_view {
public:
    int shows = 0;
    bool commands_enabled = true;
    std::string focus = std::string(main_window_layout().first_focus);
    bool progress_visible = false;
    // Grows with each call and is not emptied when the progress is hidden, so it spans several
    // commands.
    std::vector<double> progress_parts;
    std::deque<std::function<void()>> soon;

    void show_window() override { ++shows; }
    void set_commands_enabled(bool enabled) override
    {
        commands_enabled = enabled;
        // A disabled button loses the focus, as in the real windows.
        if (!enabled && (focus == "enc_btn" || focus == "dec_btn")) {
            // Enabling the buttons again does not bring the focus back; the logic has to set it.
            focus = "quit_btn";
        }
    }
    std::string focused_control() const override { return focus; }
    void set_focus(std::string_view control) override { focus = control; }
    void show_progress(double part) override
    {
        progress_visible = true;
        progress_parts.push_back(part);
    }
    void hide_progress() override { progress_visible = false; }
    void call_soon(std::function<void()> work) override { soon.push_back(std::move(work)); }
    int box_closes = 0;
    void close_boxes() override { ++box_closes; }

    // Runs what was left for the event loop, as it would.
    void run_event_loop()
    {
        while (!soon.empty()) {
            // Taken off the queue before it runs, so a nested call cannot run it twice. Work
            // queued meanwhile runs in this same loop.
            auto work = std::move(soon.front());
            soon.pop_front();
            work();
        }
    }
};

}  // namespace varnelle::testing
