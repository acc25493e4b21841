/*
 * Converts between UTF-8 and UTF-16 in two passes: the first measures the result, the second fills
 * a string of that size.
 */
#include "ui/win32/wide_text.h"

#include <windows.h>

namespace varnelle::win32 {

std::wstring to_wide(std::string_view utf8)
{
    // The API treats a length of zero as an error, so empty text is answered here.
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    // With an explicit length no terminator is counted, so the string gets exactly the converted
    // units.
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
    return wide;
}

std::string to_utf8(std::wstring_view wide)
{
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

}  // namespace varnelle::win32
