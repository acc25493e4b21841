// Hex text <-> bytes, for vector files and failure messages.
#pragma once

#include <string>
#include <string_view>

namespace varnelle::testing {

// Converts hex text to bytes and back; output is lowercase, so the round trip gives back lowercase
// text of even length.
inline std::string from_hex(std::string_view hex)
{
    auto nibble = [](char c) {
        // Bit 0x20 folds 'F' into 'f', and both give 102 - 97 + 10 = 15.
        return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    };
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
    }
    return bytes;
}

inline std::string to_hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

}  // namespace varnelle::testing
