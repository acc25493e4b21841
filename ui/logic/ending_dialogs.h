// The boxes a window's command shows, for a program that may be ending: once
// the main window has closed (or Quit was pressed) no box is shown, and a box
// that was up when it closed ends the command as it returns, as Quit does
// mid-run: nothing chosen there is opened, nothing further stored or shown.
#pragma once

#include "commands/dialogs.h"
#include "ui/logic/window_services.h"

namespace varnelle {

class ending_dialogs : public dialogs {
public:
    ending_dialogs(dialogs& boxes, const window_services& services);

    // Each throws command_interrupted before or after its box while the
    // program is ending; `confirm` answers Cancel instead (no output is
    // stored on a question left unanswered), and the next yield stops.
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
    void stop_if_ending() const;

    dialogs& boxes_;
    const window_services& services_;
};

}  // namespace varnelle
