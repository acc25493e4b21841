// The dialog and window services of the windows program, in Qt: message and
// input boxes titled "Varnelle", the one open-file dialog, showing, closing
// and ending, and the yield that keeps the windows live during a command.
#pragma once

#include "commands/dialogs.h"
#include "lines/work_control.h"
#include "ui/qt/dialog_script.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace varnelle {

// How far a running command is through its input file, in bytes, and how
// long it has been working on it.
struct command_progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::chrono::steady_clock::duration working_for{};
};

class qt_dialog_services : public dialogs, public work_control {
public:
    qt_dialog_services();
    ~qt_dialog_services() override;

    std::string choose_file() override;
    void set_default_extension(const std::string& extension) override;
    std::string default_extension() const override;
    std::optional<std::string> ask_text(const std::string& prompt) override;
    void show_message(const std::string& text) override;
    void show_warning(const std::string& message, const std::string& warning) override;
    void show_failure(const std::string& text) override;
    void report_progress(std::uint64_t done, std::uint64_t total) override;
    // Half the 50 ms within which the windows answer, the rest for the work
    // between two yields.
    std::chrono::milliseconds longest_sync_wait() const override { return std::chrono::milliseconds(25); }

    // Loads a window if needed and shows it modeless, in front.
    void show_window(QWidget& window);
    // Closes (and so unloads) a window.
    void close_window(QWidget& window);
    // Ends the program at once. Mid-command the running command is stopped
    // first: its next yield throws command_interrupted, it unwinds (leaving
    // no partial output), and the program ends as the command returns.
    void end_program();
    bool ending() const { return ending_; }

    // Brackets one file command, so that end_program knows one runs.
    class running_command {
    public:
        explicit running_command(qt_dialog_services& services);
        ~running_command();
        running_command(const running_command&) = delete;
        running_command& operator=(const running_command&) = delete;

    private:
        qt_dialog_services& services_;
    };

    // A path already chosen (a file dropped on the window): the next
    // choose_file gives it without showing the dialog.
    void choose_next(const QString& path);

    // The window the open-file dialog belongs to (the main window).
    void set_dialog_parent(QWidget* parent);

    // What ending the program does once nothing runs: by default it leaves
    // the event loop. Tests replace it to see that the program ended.
    void set_program_end(std::function<void()> end);

    // Told, at most once per poll of the event loop, how far the running
    // command is and how long it has worked on its file.
    void set_progress_listener(std::function<void(const command_progress&)> listener);

    // How often a running command lets the event loop run. Tests set zero
    // so that events are handled at the first poll.
    void set_poll_interval(std::chrono::steady_clock::duration interval);

    // Test seam: answers the boxes from `script` (nullptr: real boxes).
    void use_script(dialog_script* script);

    // What the open-file dialog shows when next opened.
    file_dialog_view file_dialog_settings() const;

private:
    void yield_due() override;
    void poll_events();
    bool answer_message(const std::string& text);
    // A modal box with one OK button; `icon` is a QMessageBox::Icon.
    void show_box(int icon, const std::string& text, const std::string& details);

    // The open-file dialog's settings, kept between uses.
    QString folder_;
    std::string default_extension_ = "*.*";
    std::optional<std::string> next_choice_;
    QWidget* dialog_parent_ = nullptr;
    dialog_script* script_ = nullptr;

    std::function<void()> program_end_;
    std::function<void(const command_progress&)> progress_listener_;
    bool ending_ = false;
    bool ended_ = false;
    int commands_running_ = 0;

    // Yielding: a cheap count first (the yield stride), then the clock,
    // then the event loop.
    std::chrono::steady_clock::duration poll_interval_ = std::chrono::milliseconds(5);
    std::chrono::steady_clock::time_point last_poll_{};
    bool work_started_ = false;
    std::chrono::steady_clock::time_point work_start_{};
    std::uint64_t progress_done_ = 0;
    std::uint64_t progress_total_ = 0;
};

}  // namespace varnelle
