// The password boxes: edit boxes that show "*" for each character and take
// only characters that have a Windows-1252 byte (typed, pasted or set), so
// that the text always becomes the password's bytes.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace varnelle::win32 {

// Turns an ES_PASSWORD edit box into a password box.
void make_password_box(HWND edit);

// The box's text as Windows-1252 bytes.
std::string password_box_text(HWND edit);

// Empties the box, overwriting its characters first.
void wipe_password_box(HWND edit);

// The Windows-1252 bytes of a wide text; nullopt when a character has none.
std::optional<std::string> windows_1252_text(const wchar_t* text, std::size_t length);

}  // namespace varnelle::win32
