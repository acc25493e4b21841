// The main window in Qt: "Encrypt a File", "Decrypt a File" and Quit, made
// from the layout table, its events forwarded to main_window_logic, which
// runs the commands and keeps the password for as long as the program runs.
#pragma once

#include "ui/logic/main_window_logic.h"
#include "ui/qt/blocked_close.h"

#include <QWidget>

#include <chrono>

class QLabel;
class QProgressBar;
class QPushButton;

namespace varnelle::qt {

class qt_window_services;

class main_frm : public QWidget, public main_window_view {
    Q_OBJECT
public:
    main_frm(dialogs& boxes, qt_window_services& services);
    ~main_frm() override;

private:
    main_window_logic logic_;

public:
    // The password, kept for the program's run. The password window and
    // the commands' password question write it.
    secret_text& password;

    bool command_running() const { return logic_.command_running(); }

    // How long a command runs before its progress is shown.
    void set_progress_delay(std::chrono::milliseconds delay) { logic_.set_progress_delay(delay); }

    // Event handlers.
    void enc_btn_click() { logic_.enc_click(); }
    void dec_btn_click() { logic_.dec_click(); }
    void quit_btn_click() { logic_.quit_click(); }

    // Shows the window in front (show_window); the password window's
    // hand-over calls it.
    void show_in_front() { show_window(); }
    // Files named on the command line, run as if dropped on the window.
    void open_files(std::vector<std::string> files) { logic_.files_dropped(std::move(files)); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // main_window_view
    void show_window() override;
    void set_commands_enabled(bool enabled) override;
    std::string focused_control() const override;
    void set_focus(std::string_view control) override;
    void show_progress(double part) override;
    void hide_progress() override;
    void call_soon(std::function<void()> work) override;
    void close_boxes() override;

    void place_progress_bar();
    // However the window closed (its close event, or a close Qt dropped
    // because a box was up): the program ends.
    void window_closed();

    QPushButton* enc_btn = nullptr;
    QPushButton* dec_btn = nullptr;
    QProgressBar* progress_bar = nullptr;
    blocked_close blocked_close_{*this, [this] { window_closed(); }};
};

}  // namespace varnelle::qt
