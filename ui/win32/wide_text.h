// Text meets the Windows API here: UTF-8 inside the program, UTF-16 at the
// system's wide functions.
#pragma once

#include <string>
#include <string_view>

namespace varnelle::win32 {

// Invalid UTF-8 (a path the file layer could not have named) becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

}  // namespace varnelle::win32
