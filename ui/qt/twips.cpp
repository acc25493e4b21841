/*
 * Rounds twip distances to whole pixels, using the widget's horizontal and vertical DPI
 * separately.
 */
#include "ui/qt/twips.h"

#include <QWidget>

#include <cmath>

namespace varnelle::qt {

namespace {

int to_pixels(double twips, int dpi)
{
    return static_cast<int>(std::lround(twips * dpi / twips_per_inch));
}

}  // namespace

int twips_to_pixels_x(double twips, const QWidget& on)
{
    return to_pixels(twips, on.logicalDpiX());
}

int twips_to_pixels_y(double twips, const QWidget& on)
{
    return to_pixels(twips, on.logicalDpiY());
}

void place_in_twips(QWidget& widget, double left, double top, double width, double height)
{
    const int x = twips_to_pixels_x(left, widget);
    const int y = twips_to_pixels_y(top, widget);
    // At 96 DPI, left 100 and width 100 give edges 7 and 13, so the width is 6, not the 7 that
    // converting 100 alone gives; a neighbour at 200 also starts at 13.
    widget.setGeometry(x, y, twips_to_pixels_x(left + width, widget) - x,
                       twips_to_pixels_y(top + height, widget) - y);
}

void size_in_twips(QWidget& widget, double width, double height)
{
    widget.resize(twips_to_pixels_x(width, widget), twips_to_pixels_y(height, widget));
}

}  // namespace varnelle::qt
