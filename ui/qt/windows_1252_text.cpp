#include "ui/qt/windows_1252_text.h"

#include "charset/windows_1252.h"
#include "ui/logic/refused_character.h"

#include <QLineEdit>
#include <QString>
#include <QToolTip>

namespace varnelle::qt {

std::optional<std::string> to_windows_1252(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        const auto byte = windows_1252_byte(c.unicode());
        if (!byte) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

QValidator::State windows_1252_validator::validate(QString& input, int& /*pos*/) const
{
    for (const QChar c : input) {
        if (!windows_1252_byte(c.unicode())) {
            show_refusal();
            return Invalid;
        }
    }
    return Acceptable;
}

void windows_1252_validator::show_refusal() const
{
    // Only an edit can be refused: the box's text always has its bytes.
    auto* box = qobject_cast<QLineEdit*>(parent());
    if (!box) {
        return;
    }
    const QString text = QString::fromUtf8(refused_character_title.data(),
                                           static_cast<qsizetype>(refused_character_title.size())) +
                         QLatin1Char('\n') +
                         QString::fromUtf8(refused_character_text.data(),
                                           static_cast<qsizetype>(refused_character_text.size()));
    // A tool tip takes no focus: the user goes on typing in the box.
    QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), text, box);
}

}  // namespace varnelle::qt
