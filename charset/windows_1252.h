// Passwords are bytes: each character's code in Windows-1252, the single-byte
// character set the program takes typed passwords in. Every front end turns
// its Unicode text into bytes through this one table, so the same typed
// password gives the same key in the windows and on the command line.
#pragma once

#include <optional>

namespace varnelle {

// The Windows-1252 byte of one Unicode character; nullopt when it has none.
std::optional<unsigned char> windows_1252_byte(char32_t character);

}  // namespace varnelle
