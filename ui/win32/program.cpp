/*
 * Owns both windows and passes control from the password window to the main one through a
 * callback. The callback gives the password to the logic before it shows the window, and runs the
 * waiting files last.
 */
#include "ui/win32/program.h"

namespace varnelle::win32 {

program::program(HINSTANCE instance, dialogs& boxes, window_services& services)
    : instance_(instance), boxes_(boxes), services_(services)
{
}

program::~program() = default;

void program::start(std::vector<std::string> files)
{
    password_ = std::make_unique<get_password_frm>(
        instance_, boxes_, services_, [this, files = std::move(files)](secret_text& password) mutable {
            main_frm& window = main_window();
            window.logic().take_password(password);
            window.show_window();
            if (!files.empty()) {
                // Moves the list out of the closure, hence the mutable lambda.
                window.logic().files_dropped(std::move(files));
            }
        });
    password_->show();
}

main_frm& program::main_window()
{
    if (!main_) {
        main_ = std::make_unique<main_frm>(instance_, boxes_, services_);
    }
    return *main_;
}

}  // namespace varnelle::win32
