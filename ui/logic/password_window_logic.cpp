#include "ui/logic/password_window_logic.h"

#include <utility>

namespace varnelle {

password_window_logic::password_window_logic(password_window_view& view, dialogs& boxes,
                                             window_services& services, hand_over_fn hand_over)
    : view_(view), boxes_(boxes), services_(services), hand_over_(std::move(hand_over))
{
}

void password_window_logic::set_timer(bool running)
{
    timer_running_ = running;
    view_.set_timer_running(running);
}

void password_window_logic::first_ok()
{
    secret_text typed;
    view_.read_box(password_box::Text1, typed);
    if (typed.text.size() == password_length) {
        // Starting a running timer would start its countdown again: pressed
        // repeatedly, Ok would hold the growth back.
        if (!timer_running_) {
            set_timer(true);
        }
        return;
    }
    refuse(length_message, password_box::Text1);
}

void password_window_logic::refuse(const char* message, password_box box)
{
    boxes_.show_message(message);
    view_.clear_box(box);
    // What the user types next goes where it is asked for, not to the Ok
    // button just pressed (nor, by Tab, to a box still out of view).
    view_.focus_box(box);
}

void password_window_logic::timer_tick()
{
    // Heights are read back on every tick; the timer keeps no count.
    if (view_.window_height() >= grown_height) {
        set_timer(false);
        return;
    }
    view_.set_frame_height(view_.frame_height() + growth_step);
    view_.set_window_height(view_.window_height() + growth_step);
}

void password_window_logic::second_ok()
{
    secret_text first;
    secret_text second;
    view_.read_box(password_box::Text1, first);
    view_.read_box(password_box::Text2, second);
    // Exact comparison: texts differing only in letter case are different.
    if (first.text != second.text || first.text.size() != password_length) {
        refuse(verify_message, password_box::Text2);
        return;
    }
    // The main window is shown before this one closes, so a window stays
    // open throughout and the program goes on.
    handed_over_ = true;
    hand_over_(first);
    view_.close_window();
    // A front end whose close does not report back still ends here.
    closed();
}

void password_window_logic::closed()
{
    if (closed_) {
        return;
    }
    closed_ = true;
    if (timer_running_) {
        set_timer(false);
    }
    view_.clear_box(password_box::Text1);
    view_.clear_box(password_box::Text2);
    if (!handed_over_) {
        services_.end_program();
    }
}

}  // namespace varnelle
