/*
 * Shows the commands' questions and messages as Windows dialogs. choose_file builds one request
 * and tries the shell's item dialog first, then the older common dialog if the first cannot be set
 * up; the chosen file's folder is kept in folder_ for the next request. Passwords go to
 * ask_password, and the other texts pass through the shown_text helpers into show_box. Text is
 * UTF-8 at the interface and is widened just before the system calls.
 */
#include "ui/win32/win32_dialogs.h"

#include "commands/shown_text.h"
#include "ui/logic/open_file_dialog.h"
#include "ui/win32/password_question.h"
#include "ui/win32/wide_text.h"

#include <commdlg.h>
#include <shobjidl.h>

#include <vector>

namespace varnelle::win32 {

namespace {

// Long enough for any path the wide file API takes.
constexpr DWORD path_buffer_units = 32768;

}  // namespace

open_file_request make_open_file_request(const std::wstring& folder, const std::string& default_extension)
{
    open_file_request request{to_wide(open_file_title), folder, {}, to_wide(default_suffix(default_extension)), {}};
    for (const name_filter& filter : open_file_filters(default_extension)) {
        // On Windows every name matches "*.*".
        const std::wstring pattern = filter.every_file ? L"*.*" : to_wide(filter.pattern);
        // The same filter is stored twice: as a name and pattern pair for the item dialog, and in
        // one flat string for the old dialog. A description "Text" with pattern "*.txt" gives the
        // name "Text (*.txt)".
        request.types.push_back({to_wide(filter.description) + L" (" + pattern + L")", pattern});
        request.filters += request.types.back().name;
        request.filters.push_back(L'\0');
        request.filters += pattern;
        request.filters.push_back(L'\0');
    }
    // Each name and pattern ends in its own null; this extra one ends the whole list, without
    // which the old dialog would read on past it.
    request.filters.push_back(L'\0');
    return request;
}

win32_dialogs::win32_dialogs(HINSTANCE instance) : instance_(instance) {}

HWND win32_dialogs::owner() const
{
    // Null when no window of this thread is active; the dialog then has no owner.
    return GetActiveWindow();
}

open_file_request win32_dialogs::next_open_file() const
{
    return make_open_file_request(folder_, default_extension_);
}

std::string win32_dialogs::choose_file()
{
    const open_file_request request = next_open_file();
    std::optional<std::wstring> chosen = choose_with_item_dialog(request);
    // nullopt means that the item dialog could not be set up, while an empty string means that
    // nothing was chosen. Only the first leads to the old dialog, so a cancel does not bring up a
    // second one.
    if (!chosen) {
        chosen = choose_with_old_dialog(request);
    }
    if (chosen->empty()) {
        return {};  // cancelled (or the dialog could not open: nothing chosen)
    }
    // The folder of this choice is where the next dialog opens.
    if (const auto last = chosen->find_last_of(L'\\'); last != std::wstring::npos) {
        // The backslash is kept, so "C:\a.txt" leaves "C:\", a root folder, and not "C:", which
        // means the drive's current folder.
        folder_ = chosen->substr(0, last + 1);
    }
    return to_utf8(*chosen);
}

namespace {

// Holds a COM interface and lets it go.
template <typename T>
struct com_ptr {
    T* p = nullptr;
    com_ptr() = default;
    com_ptr(const com_ptr&) = delete;
    com_ptr& operator=(const com_ptr&) = delete;
    ~com_ptr()
    {
        if (p) {
            p->Release();
        }
    }
};

// COM for this thread while the dialog is up (counted: the program's own
// start may have set it up already).
struct com_apartment {
    HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    com_apartment() = default;
    com_apartment(const com_apartment&) = delete;
    com_apartment& operator=(const com_apartment&) = delete;
    ~com_apartment()
    {
        // S_FALSE, for COM already started in this mode, is a success too and must be balanced. A
        // failed start must not be.
        if (SUCCEEDED(started)) {
            CoUninitialize();
        }
    }
};

}  // namespace

std::optional<std::wstring> win32_dialogs::choose_with_item_dialog(const open_file_request& request)
{
    // Declared before the interface pointers, so it is destroyed after them: they must be released
    // while COM is still up.
    const com_apartment com;
    // RPC_E_CHANGED_MODE means that the thread already runs COM in another mode, so the dialog can
    // still be tried.
    if (FAILED(com.started) && com.started != RPC_E_CHANGED_MODE) {
        return std::nullopt;
    }
    com_ptr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&dialog.p)))) {
        return std::nullopt;
    }
    std::vector<COMDLG_FILTERSPEC> types;
    for (const open_file_request::file_type& type : request.types) {
        // The specs only borrow these strings; request outlives the dialog.
        types.push_back({type.name.c_str(), type.pattern.c_str()});
    }
    dialog.p->SetFileTypes(static_cast<UINT>(types.size()), types.data());
    // File types are counted from 1, so this selects the first one.
    dialog.p->SetFileTypeIndex(1);
    dialog.p->SetTitle(request.title.c_str());
    if (!request.default_suffix.empty()) {
        dialog.p->SetDefaultExtension(request.default_suffix.c_str());
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog.p->GetOptions(&options);
    // Added to the dialog's existing options. FOS_FORCEFILESYSTEM limits the choice to items with
    // a file system path, which GetDisplayName asks for below.
    dialog.p->SetOptions(options | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR |
                         FOS_DONTADDTORECENT);
    com_ptr<IShellItem> folder;
    // If the folder is empty or no longer exists this fails, and the dialog chooses its own
    // starting place.
    if (SUCCEEDED(SHCreateItemFromParsingName(request.folder.c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&folder.p)))) {
        // Always this folder, not the one the system remembers for the program.
        dialog.p->SetFolder(folder.p);
    }
    if (FAILED(dialog.p->Show(owner()))) {
        return std::wstring();  // cancelled
    }
    com_ptr<IShellItem> result;
    if (FAILED(dialog.p->GetResult(&result.p))) {
        return std::wstring();
    }
    PWSTR path = nullptr;
    if (FAILED(result.p->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) {
        return std::wstring();
    }
    // Copied before the shell's buffer is freed; that buffer belongs to the caller.
    std::wstring chosen(path);
    CoTaskMemFree(path);
    return chosen;
}

std::wstring win32_dialogs::choose_with_old_dialog(const open_file_request& request)
{
    // The dialog reads this buffer as the initial file name, so it must start with a null to begin
    // with none.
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
    // False for a cancel and for an error alike; both give an empty path.
    if (!GetOpenFileNameW(&dialog)) {
        return {};
    }
    return std::wstring(path.data());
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
    // The second button, Cancel, is the default, so pressing Enter at once declines. A box that
    // fails to open returns 0 and also counts as a no.
    return show_box(text, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK;
}

void win32_dialogs::show_failure(const std::string& text)
{
    show_box(shown_text(text), MB_OK | MB_ICONERROR);
}

}  // namespace varnelle::win32
