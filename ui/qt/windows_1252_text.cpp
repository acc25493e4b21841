#include "ui/qt/windows_1252_text.h"

#include "charset/windows_1252.h"

#include <QString>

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
            return Invalid;
        }
    }
    return Acceptable;
}

}  // namespace varnelle::qt
