// The windows program's start on Windows: the password window first; its
// hand-over makes and shows the main window.
#pragma once

#include "commands/dialogs.h"
#include "ui/logic/window_services.h"
#include "ui/win32/main_frm.h"
#include "ui/win32/get_password_frm.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace varnelle::win32 {

class program {
public:
    program(HINSTANCE instance, dialogs& boxes, window_services& services);
    ~program();

    // Shows the password window; `files` (from the command line) run as
    // files dropped on the main window once the password is handed over.
    void start(std::vector<std::string> files = {});

    // The one main window, made on first use.
    main_frm& main_window();
    main_frm* existing_main_window() const { return main_.get(); }
    // The password window (nullptr once the program has let it go).
    get_password_frm* password_window() const { return password_.get(); }

private:
    HINSTANCE instance_;
    dialogs& boxes_;
    window_services& services_;
    std::unique_ptr<main_frm> main_;
    std::unique_ptr<get_password_frm> password_;
};

}  // namespace varnelle::win32
