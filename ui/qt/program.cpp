#include "ui/qt/program.h"

#include "ui/qt/get_password_frm.h"
#include "ui/qt/main_frm.h"
#include "ui/qt/qt_dialog_services.h"

namespace varnelle {

program::program(qt_dialog_services& services) : services_(services) {}

program::~program()
{
    delete password_window_.data();
}

void program::start()
{
    password_window_ = new get_password_frm(services_, [this](const std::string& password) {
        main_frm& window = main_window();
        window.password.text = password;
        services_.show_window(window);
    });
    services_.show_window(*password_window_);
}

get_password_frm* program::password_window() const
{
    return password_window_.data();
}

main_frm& program::main_window()
{
    if (!main_) {
        main_ = std::make_unique<main_frm>(services_);
    }
    return *main_;
}

}  // namespace varnelle
