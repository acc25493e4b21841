// get_password_frm as drawn. Text2 and Command2 sit on the window, after
// Frame1, so they lie in front of it and the growing frame never covers
// them; they and Label1 start below the edge and come into view as the
// window grows.
#include "ui/logic/window_layout.h"

#include <array>

namespace varnelle {

namespace {

constexpr std::array<control_layout, 7> password_controls{{
    {.name = "Frame1", .kind = control_kind::frame, .caption = "Enter a 8-Char Password...",
     .rect = {0, 0, 3495, 1815}},
    {.name = "Text1", .kind = control_kind::masked_text_box, .rect = {360, 720, 2775, 375},
     .parent = "Frame1", .tab_index = 0, .accessible_name = "Password"},
    {.name = "Command1", .kind = control_kind::push_button, .caption = "Ok",
     .rect = {2160, 1320, 975, 255}, .parent = "Frame1", .tab_index = 1},
    {.name = "Label1", .kind = control_kind::label, .caption = "Confirm Password:",
     .rect = {240, 1920, 1455, 255}, .parent = "Frame1", .fit = caption_fit::widen},
    {.name = "Timer1", .kind = control_kind::timer, .parent = "Frame1", .enabled = false,
     .interval_ms = 100},
    {.name = "Text2", .kind = control_kind::masked_text_box, .rect = {360, 2280, 2775, 375},
     .tab_index = 2, .accessible_name = "Confirm password"},
    {.name = "Command2", .kind = control_kind::push_button, .caption = "Ok",
     .rect = {2160, 2880, 975, 255}, .tab_index = 3},
}};

constexpr window_layout password_window{
    .name = "get_password_frm",
    .caption = "",
    .width = 3510,
    .height = 1845,
    .border = border_style::none,
    .first_focus = "Text1",
    .controls = password_controls,
};

}  // namespace

const window_layout& password_window_layout()
{
    return password_window;
}

}  // namespace varnelle
