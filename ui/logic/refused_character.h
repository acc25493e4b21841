// What a password box shows when a character is typed or pasted that the
// password cannot hold (one with no Windows-1252 byte): the system's own
// sign for a refused character, a balloon tip on Windows and a tool tip in
// Qt, beside the box and without taking the focus from it.
#pragma once

#include <string_view>

namespace varnelle {

inline constexpr std::string_view refused_character_title = "Unacceptable Character";
inline constexpr std::string_view refused_character_text =
    "A password can hold only the characters of Western European text (Windows-1252).";

}  // namespace varnelle
