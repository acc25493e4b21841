// Twips become pixels at the window's own DPI (per-monitor aware): the one
// place that turns the layouts' units into the screen's.
#pragma once

#include <windows.h>

namespace varnelle::win32 {

constexpr unsigned standard_dpi = 96;
constexpr double twips_per_inch = 1440;

// The window's DPI (GetDpiForWindow where the system has it, else the
// screen's LOGPIXELSY).
unsigned window_dpi(HWND window);

int twips_to_pixels(double twips, unsigned dpi);
double pixels_to_twips(int pixels, unsigned dpi);

// The system's message font at `dpi`; the caller deletes it.
HFONT make_message_font(unsigned dpi);

// The outer size of a window of this style whose inner area is width x height.
SIZE outer_size(int width, int height, DWORD style, DWORD ex_style, unsigned dpi);

}  // namespace varnelle::win32
