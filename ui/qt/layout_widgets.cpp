/*
 * Applies the layout tables to Qt widgets: rectangles in twips, accessible names, Tab order and
 * first focus. link_keyboard finds widgets by object name, so it has to run after the controls are
 * created and named.
 */
#include "ui/qt/layout_widgets.h"

#include "ui/qt/twips.h"

#include <QWidget>

namespace varnelle::qt {

QString to_qstring(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void place(QWidget& widget, const control_layout& control)
{
    const twips_rect& r = control.rect;
    place_in_twips(widget, r.left, r.top, r.width, r.height);
    // Buttons are named by their captions (Qt drops the "&"); a box has
    // none of its own.
    if (!control.accessible_name.empty()) {
        widget.setAccessibleName(to_qstring(control.accessible_name));
    }
}

void link_keyboard(QWidget& window, const window_layout& layout)
{
    const auto order = layout.tab_order();
    // Each control is linked to the one before it: three controls give two links, and an empty or
    // single-entry order gives none.
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(window.findChild<QWidget*>(to_qstring(order[i - 1]->name)),
                             window.findChild<QWidget*>(to_qstring(order[i]->name)));
    }
    if (auto* first = window.findChild<QWidget*>(to_qstring(layout.first_focus))) {
        first->setFocus();
    }
}

}  // namespace varnelle::qt
