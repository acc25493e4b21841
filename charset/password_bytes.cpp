#include "charset/password_bytes.h"

#include "charset/windows_1252.h"

#include <cstdint>

namespace varnelle {

namespace {

// Decodes one UTF-8 character at `at`, advancing it; nullopt on anything
// that is not well-formed UTF-8 (overlong forms and surrogates included).
std::optional<char32_t> next_utf8(std::string_view text, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    int extra = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + static_cast<std::size_t>(extra) >= text.size()) {
        return std::nullopt;
    }
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    at += static_cast<std::size_t>(extra) + 1;
    return value;
}

}  // namespace

bool password_bytes(std::string_view text, std::string& bytes)
{
    // The whole text decides: a line that is UTF-8 only in its first part
    // is single-byte text, however its first characters happen to read.
    bool utf8 = true;
    for (std::size_t at = 0; utf8 && at < text.size();) {
        utf8 = next_utf8(text, at).has_value();
    }
    if (!utf8) {
        bytes.assign(text);
        return true;
    }
    bytes.clear();
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = windows_1252_byte(*next_utf8(text, at));
        if (!byte) {
            bytes.clear();
            return false;
        }
        bytes.push_back(static_cast<char>(*byte));
    }
    return true;
}

}  // namespace varnelle
