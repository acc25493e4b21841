#include "ui/win32/program.h"

namespace varnelle::win32 {

program::program(HINSTANCE instance, dialogs& boxes, window_services& services)
    : instance_(instance), boxes_(boxes), services_(services)
{
}

program::~program() = default;

void program::start()
{
    password_ = std::make_unique<password_window>(instance_, boxes_, services_, [this](secret_text& password) {
        main_window& window = main_frm();
        window.logic().take_password(password);
        window.show_window();
    });
    password_->show();
}

main_window& program::main_frm()
{
    if (!main_) {
        main_ = std::make_unique<main_window>(instance_, boxes_, services_);
    }
    return *main_;
}

}  // namespace varnelle::win32
