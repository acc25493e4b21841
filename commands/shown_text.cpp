/*
 * Escapes control characters byte by byte and joins several texts with line breaks.
 */
#include "commands/shown_text.h"

namespace varnelle {

std::string shown_text(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the test below;
        // unsigned, the bytes of UTF-8 letters pass unchanged.
        const auto code = static_cast<unsigned char>(c);
        if (code >= 0x20 && code != 0x7f) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            shown += "\\x";
            shown += hex[code >> 4];
            shown += hex[code & 0x0f];
        }
    }
    return shown;
}

std::string shown_lines(const std::vector<std::string>& texts)
{
    std::string shown;
    for (const std::string& text : texts) {
        if (!shown.empty()) {
            // Put in outside shown_text, which would turn it into a visible \n.
            shown += '\n';
        }
        shown += shown_text(text);
    }
    return shown;
}

}  // namespace varnelle
