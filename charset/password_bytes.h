// Passwords are bytes: each character's code in Windows-1252, the single-byte
// character set the windows program takes typed passwords in. A password
// typed in a UTF-8 terminal or saved in a UTF-8 file has to become the same
// bytes, or a file encrypted in one program would not open in the other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varnelle {

// Puts into `bytes` the password bytes of a text read from a terminal or a
// file. Valid UTF-8 is converted character by character; false when a
// character has no Windows-1252 byte, so that two passwords never fall
// together into one key. Anything else is taken to be single-byte text
// already and kept as it is. `bytes` is the caller's, so that the caller
// can wipe it; give it room for text.size() bytes beforehand.
bool password_bytes(std::string_view text, std::string& bytes);

}  // namespace varnelle
