// The main window: "Encrypt a File", "Decrypt a File" and Quit. It owns the
// program's state, the password, for as long as the program runs.
#pragma once

#include "commands/file_commands.h"
#include "engine/secret_text.h"

#include <QStringList>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace varnelle {

class qt_dialog_services;
struct command_progress;

class main_frm : public QWidget {
    Q_OBJECT
public:
    explicit main_frm(qt_dialog_services& services);
    ~main_frm() override;

    // The password, kept for the program's run. The password window and
    // the commands' password question write it.
    secret_text password;

    bool command_running() const { return command_running_; }

    // How long a command runs before its progress is shown.
    void set_progress_delay(std::chrono::milliseconds delay) { progress_delay_ = delay; }

    // Event handlers.
    void enc_btn_click();
    void dec_btn_click();
    void quit_btn_click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    using file_command = command_result (*)(secret_text&, dialogs&, work_control&,
                                            const command_options&);

    void main_frm_load();
    // Runs one file command; nullopt when the program was ended mid-way.
    std::optional<command_result> run_command(file_command command,
                                              const command_options& options = {});
    void run_dropped_files();
    void show_progress(const command_progress& progress);
    void place_progress_bar();

    qt_dialog_services& services_;
    bool loaded_ = false;
    bool command_running_ = false;
    QStringList dropped_files_;
    std::chrono::milliseconds progress_delay_{500};

    QPushButton* enc_btn;
    QPushButton* dec_btn;
    QPushButton* quit_btn;
    QLabel* Image1;
    QLabel* Image2;
    // Kept from the window's first layout; hidden, and nothing shows them.
    QLineEdit* Text1;
    QLineEdit* Text2;
    QLineEdit* Text3;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* encrypt_btn;
    QPushButton* decrypt_btn;
    QProgressBar* progress_bar;
};

}  // namespace varnelle
