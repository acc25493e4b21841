/*
 * Makes a named push button that its parent owns, with auto-default on so that Enter presses it.
 */
#include "ui/qt/command_button.h"

#include <QPushButton>

namespace varnelle::qt {

QPushButton* make_command_button(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(true);
    return button;
}

}  // namespace varnelle::qt
