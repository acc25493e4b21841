/*
 * Turns Qt text into one byte per UTF-16 unit and refuses edits through the same single_byte_for
 * lookup, so text the validator accepts also converts. One unmappable character gives nullopt, not
 * a shortened string.
 */
#include "ui/single_byte_text.h"

#include "files/single_byte.h"

#include <QString>

namespace varnelle {

std::optional<std::string> to_single_byte(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        const auto byte = single_byte_for(c.unicode());
        if (!byte) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

QValidator::State single_byte_validator::validate(QString& input, int& /*pos*/) const
{
    for (const QChar c : input) {
        if (!single_byte_for(c.unicode())) {
            return Invalid;
        }
    }
    return Acceptable;
}

}  // namespace varnelle
