// The windows program's start on Windows: the password window first; its
// hand-over makes and shows the main window.
#pragma once

#include "commands/dialogs.h"
#include "ui/logic/window_services.h"
#include "ui/win32/main_window.h"
#include "ui/win32/password_window.h"

#include <windows.h>

#include <memory>

namespace varnelle::win32 {

class program {
public:
    program(HINSTANCE instance, dialogs& boxes, window_services& services);
    ~program();

    // Shows the password window.
    void start();

    password_window* password_frm() const { return password_.get(); }
    // The main window, made on first use.
    main_window& main_frm();
    bool has_main_window() const { return main_ != nullptr; }

private:
    HINSTANCE instance_;
    dialogs& boxes_;
    window_services& services_;
    std::unique_ptr<main_window> main_;
    std::unique_ptr<password_window> password_;
};

}  // namespace varnelle::win32
