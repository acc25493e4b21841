// The boxes of the windows program on Windows: MessageBoxW titled
// "Varnelle", the password question as a small modal window of its own,
// and the system's open-file dialog, whose settings last between uses.
#pragma once

#include "commands/dialogs.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace varnelle::win32 {

// What the open-file dialog is given: the title, the folder it opens in,
// the filters (each a name and a pattern; for GetOpenFileNameW also as
// "description\0pattern\0...\0"), the first of them selected, and the
// extension appended to a typed name without one ("" for none).
struct open_file_request {
    struct file_type {
        std::wstring name;
        std::wstring pattern;
    };
    std::wstring title;
    std::wstring folder;
    std::wstring filters;
    std::wstring default_suffix;
    std::vector<file_type> types;
};

open_file_request make_open_file_request(const std::wstring& folder, const std::string& default_extension);

class win32_dialogs : public dialogs {
public:
    explicit win32_dialogs(HINSTANCE instance);

    std::string choose_file() override;
    void set_default_extension(const std::string& extension) override { default_extension_ = extension; }
    std::string default_extension() const override { return default_extension_; }
    std::optional<std::string> ask_text(const std::string& prompt) override;
    void show_message(const std::string& text) override;
    void show_warning(const std::string& message, const std::vector<std::string>& warnings) override;
    bool confirm(const std::string& message, const std::vector<std::string>& warnings,
                 const std::string& question) override;
    void show_failure(const std::string& text) override;

    // What the open-file dialog shows when next opened.
    open_file_request next_open_file() const;

private:
    HWND owner() const;
    // The Vista-and-later dialog (IFileOpenDialog); nullopt where it cannot
    // be had, "" when cancelled.
    std::optional<std::wstring> choose_with_item_dialog(const open_file_request& request);
    // GetOpenFileNameW, where the other cannot be had.
    std::wstring choose_with_old_dialog(const open_file_request& request);
    // MessageBoxW's answer: IDOK, IDCANCEL.
    int show_box(const std::string& text, UINT kind);

    HINSTANCE instance_;
    std::wstring folder_ = L"C:\\";
    std::string default_extension_ = "*.*";
};

}  // namespace varnelle::win32
