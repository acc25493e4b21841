/*
 * Converts the wide command line to UTF-8 and switches the console's output code page for the
 * lifetime of an object.
 */
#include "app/cli/windows_console.h"

#include <windows.h>

#include <shellapi.h>

namespace varnelle {

namespace {

std::string utf8_of(const wchar_t* text)
{
    // Length -1 makes the count include the terminating zero: "ab" gives 3, an empty text 1, a
    // failure 0.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) {
        return {};
    }
    std::string result(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), bytes, nullptr, nullptr);
    result.pop_back();  // the terminating zero
    return result;
}

}  // namespace

std::vector<std::string> utf8_arguments()
{
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return args;
    }
    for (int i = 1; i < count; ++i) {
        args.push_back(utf8_of(wide[i]));
    }
    // One block holds the pointers and the strings, so one call frees both.
    LocalFree(wide);
    return args;
}

utf8_console::utf8_console() : saved_code_page_(GetConsoleOutputCP())
{
    SetConsoleOutputCP(CP_UTF8);
}

utf8_console::~utf8_console()
{
    // Zero means the code page could not be read.
    if (saved_code_page_ != 0) {
        SetConsoleOutputCP(saved_code_page_);
    }
}

}  // namespace varnelle
