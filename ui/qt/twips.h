// Window layouts are kept in twips (1/1440 inch), as they were drawn. This is
// the one place that turns them into pixels, through the screen's logical
// DPI, so the windows keep their proportions at any display scale.
#pragma once

class QWidget;

namespace varnelle::qt {

constexpr double twips_per_inch = 1440.0;

// Pixels for a horizontal or a vertical distance on the screen of `on`.
int twips_to_pixels_x(double twips, const QWidget& on);
int twips_to_pixels_y(double twips, const QWidget& on);

// Puts `widget` at (left, top) of its parent with the given size, all in
// twips. Edges are converted rather than sizes, so controls drawn touching
// stay touching after rounding.
void place_in_twips(QWidget& widget, double left, double top, double width, double height);

// Sets the inner size of a window (or the size of a frame) in twips.
void size_in_twips(QWidget& widget, double width, double height);

}  // namespace varnelle::qt
