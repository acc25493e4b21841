// main_frm as drawn. The boxes, labels and buttons of the window's first
// layout are kept, hidden: nothing shows them. The progress strip is the
// one control added since: hidden until a command has run for a while.
#include "ui/logic/window_layout.h"

#include <array>

namespace varnelle {

namespace {

// Twips, 15 to a pixel at 96 DPI: 5280 x 3975 makes an inner area of 352 x 265 pixels.
constexpr int main_width = 5280;
constexpr int main_height = 3975;
// The strip's top follows from this, 3975 - 90 = 3885, which leaves 150 twips clear below
// quit_btn, whose bottom is at 3360 + 375 = 3735.
constexpr int progress_strip_height = 90;  // a thin strip, 6 pixels at 96 DPI

// The count must match the rows: too small does not compile, too large adds nameless labels at the
// end. main_window_logic::run_command compares the names enc_btn and dec_btn to give the focus
// back, so a rename has to be made there too. Tab goes quit_btn, enc_btn, dec_btn by tab_index,
// not by row; the other rows keep -1 and stay out of it.
constexpr std::array<control_layout, 14> main_controls{{
    {.name = "enc_btn", .kind = control_kind::push_button, .caption = "Encrypt a File",
     .rect = {2258, 1275, 1455, 615}, .tab_index = 1},
    {.name = "dec_btn", .kind = control_kind::push_button, .caption = "Decrypt a File",
     .rect = {2273, 1995, 1455, 615}, .tab_index = 2},
    {.name = "quit_btn", .kind = control_kind::push_button, .caption = "&Quit",
     .rect = {3840, 3360, 1215, 375}, .tab_index = 0},
    {.name = "Image1", .kind = control_kind::picture, .rect = {1553, 1275, 705, 705},
     .picture = picture_id::padlock},
    {.name = "Image2", .kind = control_kind::picture, .rect = {1553, 1995, 705, 705},
     .picture = picture_id::key_tile},
    {.name = "Text1", .kind = control_kind::text_box, .rect = {1440, 0, 3375, 375}, .visible = false},
    {.name = "Text2", .kind = control_kind::text_box, .rect = {1440, 360, 3375, 375}, .visible = false},
    {.name = "Text3", .kind = control_kind::text_box, .rect = {1440, 720, 3375, 375}, .visible = false},
    {.name = "Label2", .kind = control_kind::label, .caption = "Plain Text", .rect = {480, 120, 705, 195},
     .visible = false, .fit = caption_fit::fit},
    {.name = "Label3", .kind = control_kind::label, .caption = "Cipher Text", .rect = {480, 360, 810, 195},
     .visible = false, .fit = caption_fit::fit},
    {.name = "Label1", .kind = control_kind::label, .caption = "Password: ", .rect = {480, 840, 780, 195},
     .visible = false, .fit = caption_fit::fit},
    {.name = "encrypt_btn", .kind = control_kind::push_button, .caption = "&Encrypt",
     .rect = {120, 3000, 1935, 375}, .visible = false},
    {.name = "decrypt_btn", .kind = control_kind::push_button, .caption = "&Decrypt",
     .rect = {120, 3480, 1935, 375}, .visible = false},
    {.name = "progress_bar", .kind = control_kind::progress_bar,
     .rect = {0, main_height - progress_strip_height, main_width, progress_strip_height},
     .visible = false, .keeps_to_bottom = true},
}};

// first_focus has to name a row of the table above. controls is a span, which copies nothing, so
// main_controls must live as long as this does.
constexpr window_layout main_window{
    .name = "main_frm",
    .caption = "Varnelle",
    .width = main_width,
    .height = main_height,
    .border = border_style::sizable,
    .first_focus = "quit_btn",
    .controls = main_controls,
};

}  // namespace

const window_layout& main_window_layout()
{
    return main_window;
}

}  // namespace varnelle
