#include "ui/qt/password_box.h"

#include "ui/qt/windows_1252_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QProxyStyle>

namespace varnelle::qt {

namespace {

// Styles draw a masked character as they like (often a bullet); these boxes
// show "*". Everything else is left to the application's style.
class asterisk_style : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return '*';
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

QStyle* mask_style()
{
    // One for all boxes, owned by the application.
    static QStyle* style = [] {
        auto* made = new asterisk_style;
        made->setParent(qApp);
        return made;
    }();
    return style;
}

}  // namespace

QLineEdit* make_password_box(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setStyle(mask_style());
    box->setEchoMode(QLineEdit::Password);
    box->setMaxLength(32767);  // no limit of its own
    box->setValidator(new windows_1252_validator(box));
    return box;
}

void wipe_password_box(QLineEdit& box)
{
    // Typing over a selection reuses the box's own buffer; in password mode
    // the box keeps no undo history to hold the characters either.
    const auto length = box.text().size();
    if (length > 0) {
        box.selectAll();
        box.insert(QString(length, QLatin1Char('*')));
    }
    box.clear();
}

}  // namespace varnelle::qt
