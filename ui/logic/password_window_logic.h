// What the password window does, with no toolkit: the first Ok, the growth
// on the timer's ticks, the second Ok, the two messages and the hand-over.
//
// How a front end drives it: make the window from password_window_layout(),
// implement `password_window_view` over its controls, and forward the
// events: Command1's click to `first_ok()`, Command2's click to
// `second_ok()`, each Timer1 tick to `timer_tick()`, and the window closing
// by any means (Alt+F4, the hand-over's own close) to `closed()`. The view
// keeps the two heights in twips as single-precision numbers exactly as set
// (the window's size in pixels follows them), so the tick counts do not
// depend on the screen.
#pragma once

#include "commands/dialogs.h"
#include "engine/secret_text.h"
#include "ui/logic/window_services.h"

#include <functional>

namespace varnelle {

enum class password_box { Text1, Text2 };

// The password window's controls, as the logic sees them.
class password_window_view {
public:
    virtual ~password_window_view() = default;

    // The window's and Frame1's heights in twips, as last set.
    virtual float window_height() const = 0;
    virtual void set_window_height(float twips) = 0;
    virtual float frame_height() const = 0;
    virtual void set_frame_height(float twips) = 0;

    // Starts or stops Timer1. Starting it starts its countdown afresh; the
    // logic starts it only when it is stopped.
    virtual void set_timer_running(bool running) = 0;

    // The box's text as password bytes (Windows-1252, one per character:
    // the boxes refuse characters without one).
    virtual void read_box(password_box box, secret_text& into) const = 0;
    // Empties the box, overwriting what it held.
    virtual void clear_box(password_box box) = 0;
    // Puts the keyboard's focus (and the caret) into the box.
    virtual void focus_box(password_box box) = 0;

    // Closes the window (it is not shown again); the front end then reports
    // `closed()` as for any other close.
    virtual void close_window() = 0;
};

class password_window_logic {
public:
    // Heights in twips.
    static constexpr float start_height = 1845;
    static constexpr float frame_start_height = 1815;
    static constexpr float grown_height = 3270;  // the growth stops once the window is this tall
    static constexpr float growth_step = 100;
    static constexpr std::size_t password_length = 8;

    static constexpr const char* length_message = "Password Should be of 8 Characters length";
    static constexpr const char* verify_message = "Please verify the password again! ! !";

    // Takes the confirmed password (the callee moves it where it keeps it;
    // what is left is wiped) and shows the main window, making it if need
    // be. The window closes right after.
    using hand_over_fn = std::function<void(secret_text& password)>;

    password_window_logic(password_window_view& view, dialogs& boxes, window_services& services,
                          hand_over_fn hand_over);

    // Event handlers.
    void first_ok();
    void second_ok();
    void timer_tick();
    // However the window closed: what was typed goes with it, and without a
    // hand-over no window is left, so the program ends.
    void closed();

    bool timer_running() const { return timer_running_; }
    bool handed_over() const { return handed_over_; }

private:
    void set_timer(bool running);
    // Shows the message, then empties the box and puts the focus in it.
    void refuse(const char* message, password_box box);

    password_window_view& view_;
    dialogs& boxes_;
    window_services& services_;
    hand_over_fn hand_over_;
    bool timer_running_ = false;
    bool handed_over_ = false;
    bool closed_ = false;
};

}  // namespace varnelle
