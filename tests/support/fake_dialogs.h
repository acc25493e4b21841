// The one fake of the dialogs: answers from a script, records what the user
// saw. A box with no answer waiting is cancelled, so a test fails instead of
// hanging.
#pragma once

#include "commands/dialogs.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnelle::testing {

class fake_dialogs : public dialogs {
public:
    // What the dialogs answer, in order; choose_file gives "" (cancel) and
    // ask_text nullopt (Cancel) when their script has run out.
    std::deque<std::string> chosen_files;
    std::deque<std::optional<std::string>> answers;
    // What each OK/Cancel box answers, in order (true: OK); Cancel, the
    // box's default, once this has run out.
    std::deque<bool> confirm_answers;
    // Runs as a message box would appear, while its caller still waits; a
    // test looks at the windows at that moment.
    std::function<void(const std::string&)> on_message;
    // Runs as any box appears (the dialog, the question, a message), named
    // by its call: "choose_file", "ask_text", "show_message", ...
    std::function<void(const std::string&)> on_box;

    std::string extension = "*.*";
    std::vector<std::string> extensions_at_choice;  // the default extension each dialog showed
    std::vector<std::string> prompts;
    std::vector<std::string> messages;
    std::vector<std::string> warnings;       // closing messages shown with a warning
    std::vector<std::vector<std::string>> warning_texts;  // and the warnings themselves
    std::vector<std::string> failures;
    // OK/Cancel boxes: the message, the warnings and the question of each.
    struct confirmation {
        std::string message;
        std::vector<std::string> warnings;
        std::string question;
    };
    std::vector<confirmation> confirmations;

    std::string choose_file() override
    {
        extensions_at_choice.push_back(extension);
        appears("choose_file");
        if (chosen_files.empty()) {
            return {};
        }
        std::string path = chosen_files.front();
        chosen_files.pop_front();
        return path;
    }
    void set_default_extension(const std::string& value) override { extension = value; }
    std::string default_extension() const override { return extension; }
    std::optional<std::string> ask_text(const std::string& prompt) override
    {
        prompts.push_back(prompt);
        appears("ask_text");
        if (answers.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void show_message(const std::string& text) override
    {
        messages.push_back(text);
        appears("show_message");
        shown(text);
    }
    void show_warning(const std::string& message, const std::vector<std::string>& warning) override
    {
        warnings.push_back(message);
        warning_texts.push_back(warning);
        appears("show_warning");
        shown(message);
    }
    bool confirm(const std::string& message, const std::vector<std::string>& warning,
                 const std::string& question) override
    {
        confirmations.push_back({message, warning, question});
        appears("confirm");
        shown(message);
        if (confirm_answers.empty()) {
            return false;
        }
        const bool ok = confirm_answers.front();
        confirm_answers.pop_front();
        return ok;
    }
    void show_failure(const std::string& text) override
    {
        failures.push_back(text);
        appears("show_failure");
        shown(text);
    }

    // Everything the user was shown, in one count.
    std::size_t boxes_shown() const
    {
        return prompts.size() + messages.size() + warnings.size() + failures.size() + confirmations.size();
    }

private:
    void appears(const std::string& box)
    {
        if (on_box) {
            on_box(box);
        }
    }
    void shown(const std::string& text)
    {
        if (on_message) {
            on_message(text);
        }
    }
};

}  // namespace varnelle::testing
