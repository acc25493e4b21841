// The commands' password question ("Enter 8 character Password"): a small
// modal window titled "Varnelle" with the prompt, a box showing "*", Ok and
// Cancel.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace varnelle::win32 {

// The Windows-1252 bytes typed; nullopt when cancelled.
std::optional<std::string> ask_password(HINSTANCE instance, HWND owner, const std::string& prompt);

// The question's controls, for tests that answer it.
inline constexpr int password_question_box = 100;
inline constexpr int password_question_prompt = 101;

}  // namespace varnelle::win32
