// Answers for the program's boxes given beforehand, so tests can drive the
// windows' commands without real modal dialogs (after KeePassXC's "next
// answer" and "next file name" seams). While a script is in use no real box
// is ever shown: a box it holds no answer for is noted and cancelled, so a
// test can fail instead of hanging.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnelle {

// What the open-file dialog would have shown.
struct file_dialog_view {
    std::string title;
    std::string folder;
    std::string selected_filter;
};

struct dialog_script {
    // Answers, used in order.
    std::deque<std::string> file_names;              // choose_file; "" = Cancel
    std::deque<std::optional<std::string>> answers;  // ask_text; nullopt = Cancel
    int messages_to_confirm = 0;                     // message boxes closed with OK

    // Runs as a message box would appear, while its caller still waits; a
    // test looks at the windows at that moment.
    std::function<void(const std::string&)> on_message;

    // What the boxes showed, in order.
    std::vector<std::string> messages;
    std::vector<std::string> prompts;
    std::vector<file_dialog_view> file_dialogs;
    std::vector<std::string> unscripted;  // boxes that had no answer waiting
};

}  // namespace varnelle
