/*
 * Replaces each argument that has a wildcard in its last part by the names Windows finds for it,
 * and passes other arguments through in their place. Names are UTF-8 outside and UTF-16 for the
 * system calls, so a pattern is converted for the search and each match converted back once
 * sorted. A pattern without matches adds a failure text instead of files, and the remaining
 * arguments are still expanded.
 */
#include "app/cli/file_patterns.h"

#include <windows.h>

#include <algorithm>

namespace varnelle {

namespace {

std::wstring wide_of(const std::string& text)
{
    // The first call only measures. With the size passed in, no terminator is counted; empty text
    // measures 0 and gives an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

std::string utf8_of(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
                        nullptr);
    return result;
}

// Where the last part of the path begins: after its last separator, or
// after a drive letter's colon ("C:*.txt").
std::size_t last_part(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos) {
        return separator + 1;
    }
    // "C:*.txt" gives 2, a bare "*.txt" gives 0.
    return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

bool is_pattern(const std::string& arg)
{
    // The search starts at the last part, so a wildcard in a folder's name alone does not make a
    // pattern.
    return arg != "-" && arg.find_first_of("*?", last_part(arg)) != std::string::npos;
}

// The names the pattern matches in its folder, in name order (letter case
// ignored, as Explorer sorts), spelled with the pattern's folder.
std::vector<std::string> matches(const std::string& pattern, bool folders)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        FindFirstFileExW(wide_of(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return {};
    }
    do {
        const std::wstring name = found.cFileName;
        const DWORD attributes = found.dwFileAttributes;
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // With folders wanted, "*" also finds "." and "..", which would send a walk into the
        // folder itself and its parent.
        if (name == L"." || name == L".." || (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0 ||
            (folder && !folders)) {
            continue;
        }
        names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                    TRUE) == CSTR_LESS_THAN;
    });
    // The search returns bare names: for "notes\*.txt" a found "a.txt" becomes "notes\a.txt",
    // which opens from the same place as the pattern.
    const std::string folder_part = pattern.substr(0, last_part(pattern));
    std::vector<std::string> paths;
    for (const std::wstring& name : names) {
        paths.push_back(folder_part + utf8_of(name));
    }
    return paths;
}

}  // namespace

expanded_files expand_file_patterns(const std::vector<std::string>& named, bool folders)
{
    expanded_files expanded;
    for (const std::string& arg : named) {
        if (!is_pattern(arg)) {
            expanded.files.push_back(arg);
            continue;
        }
        std::vector<std::string> found = matches(arg, folders);
        if (found.empty()) {
            expanded.failures.push_back("The File " + arg + " cannot be opened: no file matches this name");
        }
        // Nothing is merged: a file matched by two arguments is listed twice.
        expanded.files.insert(expanded.files.end(), found.begin(), found.end());
    }
    return expanded;
}

}  // namespace varnelle
