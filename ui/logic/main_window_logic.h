// What the main window does, with no toolkit: "Encrypt a File" and "Decrypt
// a File" one at a time under the password it keeps, Quit and closing (also
// mid-command), files dropped on it, and the progress strip.
//
// How a front end drives it: make the window from main_window_layout(),
// implement `main_window_view` over its controls, and forward the events:
// enc_btn's click to `enc_click()`, dec_btn's to `dec_click()`, quit_btn's
// to `quit_click()`, the window closing to `closed()`. A drag is accepted
// while `accepts_drops()`; a drop gives its regular files (paths as the
// open-file dialog would give them) to `files_dropped()`. Pass the front
// end's dialogs and window services; the logic reaches the file commands.
#pragma once

#include "commands/dialogs.h"
#include "commands/file_commands.h"
#include "engine/secret_text.h"
#include "ui/logic/ending_dialogs.h"
#include "ui/logic/window_services.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnelle {

// The main window's controls, as the logic sees them.
class main_window_view {
public:
    virtual ~main_window_view() = default;

    // Shows the window modeless, in front (show_window).
    virtual void show_window() = 0;
    // Enables or disables enc_btn and dec_btn together.
    virtual void set_commands_enabled(bool enabled) = 0;
    // The name of the control that has the focus ("" for none), and giving
    // it back to a control by name.
    virtual std::string focused_control() const = 0;
    virtual void set_focus(std::string_view control) = 0;
    // The progress strip: shown at the first call, `part` from 0 to 1.
    virtual void show_progress(double part) = 0;
    virtual void hide_progress() = 0;
    // Runs `work` from the event loop once the current event is handled
    // (a drop is answered before its files run: the drag source waits).
    virtual void call_soon(std::function<void()> work) = 0;
    // Closes the box the window's command has up, if any (the open-file
    // dialog cancelled, a message dismissed): the program is ending.
    virtual void close_boxes() = 0;
};

class main_window_logic {
public:
    // How long a command runs before its progress is shown: a short file
    // does not flash the strip.
    static constexpr std::chrono::milliseconds default_progress_delay{500};

    main_window_logic(main_window_view& view, dialogs& boxes, window_services& services);
    ~main_window_logic();
    main_window_logic(const main_window_logic&) = delete;
    main_window_logic& operator=(const main_window_logic&) = delete;

    // The program's password: set by the password window's hand-over or by
    // a command's question, kept until the program ends.
    secret_text password;
    // Takes the password window's password; `from` is left empty.
    void take_password(secret_text& from);

    // Event handlers.
    void enc_click();
    void dec_click();
    void quit_click();
    // The only window: closing it ends the program as Quit does, whatever
    // is up: a running command stops at its next yield, a box up is closed
    // and what was chosen or answered there is not acted on.
    void closed();

    // Dropped files run one after another once the drop is answered, each as
    // if chosen in the dialog: a name ending ".enc" is decrypted, any other
    // encrypted. Refused (false) while a command runs.
    bool accepts_drops() const;
    bool files_dropped(std::vector<std::string> paths);

    bool command_running() const { return command_running_; }
    void set_progress_delay(std::chrono::milliseconds delay) { progress_delay_ = delay; }

private:
    // Runs one command with the buttons off; false when none ran (one was
    // running, the program is ending) or it was stopped mid-way.
    bool run_command(const std::function<void()>& command);
    void run_dropped_files();
    void progress(const command_progress& progress);

    void end();

    main_window_view& view_;
    ending_dialogs boxes_;
    window_services& services_;
    bool command_running_ = false;
    bool progress_shown_ = false;
    bool running_drops_ = false;
    std::deque<std::string> dropped_files_;
    std::chrono::milliseconds progress_delay_ = default_progress_delay;
};

}  // namespace varnelle
