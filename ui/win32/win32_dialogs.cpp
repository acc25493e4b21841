#include "ui/win32/win32_dialogs.h"

#include "commands/shown_text.h"
#include "ui/logic/open_file_dialog.h"
#include "ui/win32/password_question.h"
#include "ui/win32/wide_text.h"

#include <commdlg.h>

#include <vector>

namespace varnelle::win32 {

namespace {

// Long enough for any path the wide file API takes.
constexpr DWORD path_buffer_units = 32768;

}  // namespace

open_file_request make_open_file_request(const std::wstring& folder, const std::string& default_extension)
{
    open_file_request request{to_wide(open_file_title), folder, {}, to_wide(default_suffix(default_extension))};
    for (const name_filter& filter : open_file_filters(default_extension)) {
        // On Windows every name matches "*.*".
        const std::wstring pattern = filter.every_file ? L"*.*" : to_wide(filter.pattern);
        request.filters += to_wide(filter.description) + L" (" + pattern + L")";
        request.filters.push_back(L'\0');
        request.filters += pattern;
        request.filters.push_back(L'\0');
    }
    request.filters.push_back(L'\0');
    return request;
}

win32_dialogs::win32_dialogs(HINSTANCE instance) : instance_(instance) {}

HWND win32_dialogs::owner() const
{
    return GetActiveWindow();
}

open_file_request win32_dialogs::next_open_file() const
{
    return make_open_file_request(folder_, default_extension_);
}

std::string win32_dialogs::choose_file()
{
    const open_file_request request = next_open_file();
    std::vector<wchar_t> path(path_buffer_units, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner();
    dialog.lpstrFilter = request.filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = path_buffer_units;
    dialog.lpstrInitialDir = request.folder.c_str();
    dialog.lpstrTitle = request.title.c_str();
    dialog.lpstrDefExt = request.default_suffix.empty() ? nullptr : request.default_suffix.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                   OFN_ENABLESIZING | OFN_DONTADDTORECENT;
    if (!GetOpenFileNameW(&dialog)) {
        return {};  // cancelled (or the dialog could not open: nothing chosen)
    }
    const std::wstring chosen(path.data());
    // The folder of this choice is where the next dialog opens.
    if (dialog.nFileOffset > 0 && dialog.nFileOffset <= chosen.size()) {
        folder_ = chosen.substr(0, dialog.nFileOffset);
    }
    return to_utf8(chosen);
}

std::optional<std::string> win32_dialogs::ask_text(const std::string& prompt)
{
    return ask_password(instance_, owner(), prompt);
}

int win32_dialogs::show_box(const std::string& text, UINT kind)
{
    return MessageBoxW(owner(), to_wide(text).c_str(), L"Varnelle", kind);
}

// A file name's control characters are shown escaped, never acted on.
void win32_dialogs::show_message(const std::string& text)
{
    show_box(shown_text(text), MB_OK);
}

void win32_dialogs::show_warning(const std::string& message, const std::vector<std::string>& warnings)
{
    show_box(shown_text(message) + "\n\n" + shown_lines(warnings), MB_OK | MB_ICONWARNING);
}

bool win32_dialogs::confirm(const std::string& message, const std::vector<std::string>& warnings,
                            const std::string& question)
{
    const std::string text = shown_text(message) + "\n\n" + shown_lines(warnings) + "\n\n" + shown_text(question);
    return show_box(text, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK;
}

void win32_dialogs::show_failure(const std::string& text)
{
    show_box(shown_text(text), MB_OK | MB_ICONERROR);
}

}  // namespace varnelle::win32
