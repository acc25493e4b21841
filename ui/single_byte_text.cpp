#include "ui/single_byte_text.h"

#include <QString>

#include <array>

namespace varnelle {

namespace {

// Windows-1252 bytes 0x80 to 0x9F. The five bytes it leaves undefined map to
// the C1 control of the same number, as Windows itself converts them.
constexpr std::array<char16_t, 32> high_controls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::optional<unsigned char> byte_for(char16_t c)
{
    for (std::size_t i = 0; i < high_controls.size(); ++i) {
        if (high_controls[i] == c) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<unsigned char>(c);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> to_single_byte(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        const auto byte = byte_for(c.unicode());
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
        if (!byte_for(c.unicode())) {
            return Invalid;
        }
    }
    return Acceptable;
}

}  // namespace varnelle
