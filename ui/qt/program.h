// The program's start: the password window opens first, and the main window
// is made and shown only when it hands the password over.
#pragma once

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

namespace varnelle {
class dialogs;
}  // namespace varnelle

namespace varnelle::qt {

class get_password_frm;
class main_frm;
class qt_window_services;

class program {
public:
    program(dialogs& boxes, qt_window_services& services);
    ~program();

    // Shows the password window; `files` (from the command line) run as
    // files dropped on the main window once the password is handed over.
    void start(std::vector<std::string> files = {});

    // The one main window, made on first use.
    main_frm& main_window();
    main_frm* existing_main_window() const { return main_.get(); }
    // The password window while it is open, else nullptr.
    get_password_frm* password_window() const;

private:
    dialogs& boxes_;
    qt_window_services& services_;
    std::unique_ptr<main_frm> main_;
    QPointer<get_password_frm> password_window_;
};

}  // namespace varnelle::qt
