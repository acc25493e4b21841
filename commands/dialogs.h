// The boxes the file commands show and ask through: the open-file dialog,
// the password question and the messages. Each front end has its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varnelle {

class dialogs {
public:
    virtual ~dialogs() = default;

    // The open-file dialog: the full path chosen, or the empty text when the
    // user cancelled. It shows the current title, folder and default extension.
    virtual std::string choose_file() = 0;

    // The dialog's default extension; it stays set for later uses.
    virtual void set_default_extension(const std::string& extension) = 0;
    virtual std::string default_extension() const = 0;

    // A modal question with a masked one-line answer. nullopt when cancelled.
    virtual std::optional<std::string> ask_text(const std::string& prompt) = 0;

    // A modal message with one OK button, returning once it is closed.
    virtual void show_message(const std::string& text) = 0;

    // A command's closing message that comes with warnings, one sentence
    // each (for example: a line of the file was damaged), each shown on a
    // line of its own.
    virtual void show_warning(const std::string& message, const std::vector<std::string>& warnings) = 0;

    // A message with its warnings and a question, in a box with OK and
    // Cancel, Cancel the default: true for OK. Closing the box is Cancel.
    virtual bool confirm(const std::string& message, const std::vector<std::string>& warnings,
                         const std::string& question) = 0;

    // A failure the user must know about: names the file and the reason.
    virtual void show_failure(const std::string& text) { show_message(text); }
};

}  // namespace varnelle
