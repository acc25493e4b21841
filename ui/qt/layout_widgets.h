// Qt widgets from the window layout tables.
#pragma once

#include "ui/logic/window_layout.h"

#include <QString>

#include <string_view>

class QWidget;

namespace varnelle::qt {

QString to_qstring(std::string_view text);

// Puts `widget` at the control's rectangle, in twips.
void place(QWidget& widget, const control_layout& control);

// Links the Tab order of the window's controls and gives the focus to the
// first one, finding each widget by its name.
void link_keyboard(QWidget& window, const window_layout& layout);

}  // namespace varnelle::qt
