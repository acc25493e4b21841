// The windows' command buttons.
#pragma once

class QPushButton;
class QString;
class QWidget;

namespace varnelle::qt {

// A button that Enter presses while it has the focus, as Space does. Outside
// a dialog this makes no button the window's default: Enter in a text box
// still presses nothing.
QPushButton* make_command_button(QWidget* parent, const char* name, const QString& caption);

}  // namespace varnelle::qt
