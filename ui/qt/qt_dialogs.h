// The boxes of the windows program, in Qt: message and input boxes titled
// "Varnelle" and the one open-file dialog, whose settings carry over from
// one command to the next.
#pragma once

#include "commands/dialogs.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace varnelle::qt {

class qt_dialogs : public dialogs {
public:
    qt_dialogs();
    ~qt_dialogs() override;

    std::string choose_file() override;
    void set_default_extension(const std::string& extension) override;
    std::string default_extension() const override;
    std::optional<std::string> ask_text(const std::string& prompt) override;
    void show_message(const std::string& text) override;
    void show_warning(const std::string& message, const std::vector<std::string>& warnings) override;
    bool confirm(const std::string& message, const std::vector<std::string>& warnings,
                 const std::string& question) override;
    void show_failure(const std::string& text) override;

private:
    // A modal box with one OK button (`ask`: OK and Cancel, Cancel the
    // default); `icon` is a QMessageBox::Icon. Whether OK was pressed.
    bool show_box(int icon, const std::string& text, const std::string& details, bool ask = false);

    QString folder_;
    std::string default_extension_ = "*.*";
};

}  // namespace varnelle::qt
