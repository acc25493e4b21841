// The two windows as they were drawn: one table per window, which both front
// ends (ui/qt, ui/win32) read to make their controls.
//
// How a front end uses it: make the window at `width` x `height` twips of
// inner area with `border` and `caption`; then make each control of
// `controls`, in the table's order (a later control lies in front of an
// earlier one; a control whose `parent` names a frame is placed from that
// frame's corner and cut off at its edge), at `rect` converted to pixels at
// the window's DPI. Show it when `visible`, enable it when `enabled`; a
// timer starts disabled and ticks every `interval_ms`. Link the Tab order
// from `tab_order()` and put the focus on `first_focus`. A caption's `&`
// marks its access key. Names are the controls' names in the design, and are
// what tests find the controls by.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace varnelle {

enum class control_kind {
    push_button,
    masked_text_box,  // a one-line box showing "*" for every character typed
    text_box,
    label,
    frame,  // a captioned group box that clips its contents
    picture,  // an icon stretched to the box
    progress_bar,
    timer,  // no rectangle; ticks while enabled
};

// Left, top, width, height in twips, from the corner of the parent's inner
// area (the window's, or the frame's).
struct twips_rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// How a label meets its caption where the system's font differs from the
// one the window was drawn with.
enum class caption_fit {
    none,   // keeps its rectangle
    fit,    // sizes itself to its caption, keeping its corner
    widen,  // grows wider to its caption, never narrower
};

// What a picture shows; each front end has the two pictures.
enum class picture_id { none, padlock, key_tile };

struct control_layout {
    std::string_view name = {};
    control_kind kind = control_kind::label;
    std::string_view caption = {};  // "" for none; `&` marks the access key
    twips_rect rect = {};
    std::string_view parent = {};  // "" for the window, else the frame's name
    int tab_index = -1;       // position in the Tab order; -1 not in it
    bool visible = true;
    bool enabled = true;
    caption_fit fit = caption_fit::none;
    picture_id picture = picture_id::none;
    int interval_ms = 0;  // timers only
    // Stays along the window's bottom edge, full width, when the window is
    // resized (the progress strip); every other control keeps its place.
    bool keeps_to_bottom = false;
    // What a screen reader calls a control that has no caption to name it
    // (the password boxes); buttons go by their captions, and the pictures,
    // being decorations, have no name.
    std::string_view accessible_name = {};
};

enum class border_style {
    sizable,  // title bar, minimise, maximise and close boxes; in the task bar
    none,     // no border, no title bar; not in the task bar
};

struct window_layout {
    std::string_view name = {};
    std::string_view caption = {};
    int width = 0;   // inner area, twips
    int height = 0;  // inner area, twips
    border_style border = border_style::sizable;
    std::string_view first_focus = {};
    std::span<const control_layout> controls = {};

    // The control of that name; throws std::out_of_range when there is none.
    const control_layout& control(std::string_view control_name) const;
    // The controls that take the focus with the Tab key, in order.
    std::vector<const control_layout*> tab_order() const;
};

// get_password_frm: borderless, 3510 x 1845 twips at start, growing.
const window_layout& password_window_layout();
// main_frm: "Varnelle", 5280 x 3975 twips, first focus on quit_btn.
const window_layout& main_window_layout();

}  // namespace varnelle
