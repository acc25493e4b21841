/*
 * Passes the password and the command-line files from the password window to the main window,
 * which is built on demand.
 */
#include "ui/qt/program.h"

#include "ui/qt/get_password_frm.h"
#include "ui/qt/main_frm.h"
#include "ui/qt/qt_window_services.h"

namespace varnelle::qt {

program::program(dialogs& boxes, qt_window_services& services) : boxes_(boxes), services_(services) {}

program::~program()
{
    // The window's callback holds this object, so the window goes first; the QPointer gives null
    // if it was already deleted.
    delete password_window_.data();
}

void program::start(std::vector<std::string> files)
{
    password_window_ = new get_password_frm(boxes_, services_, [this, files = std::move(files)](secret_text& password) mutable {
        main_frm& window = main_window();
        // The swap exchanges the two texts, so the wipe below clears what the main window held
        // before.
        window.password.text.swap(password.text);
        secure_wipe(password.text);
        window.show_in_front();
        if (!files.empty()) {
            window.open_files(std::move(files));
        }
    });
    qt_window_services::show_window(*password_window_);
}

get_password_frm* program::password_window() const
{
    return password_window_.data();
}

main_frm& program::main_window()
{
    if (!main_) {
        main_ = std::make_unique<main_frm>(boxes_, services_);
    }
    return *main_;
}

}  // namespace varnelle::qt
