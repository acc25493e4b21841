#include "ui/logic/main_window_logic.h"

#include <utility>

namespace varnelle {

main_window_logic::main_window_logic(main_window_view& view, dialogs& boxes, window_services& services)
    : view_(view), boxes_(boxes, services), services_(services)
{
    services_.set_progress_listener([this](const command_progress& done) { progress(done); });
}

main_window_logic::~main_window_logic()
{
    services_.set_progress_listener(nullptr);
}

void main_window_logic::take_password(secret_text& from)
{
    password.text.swap(from.text);
    secure_wipe(from.text);
}

void main_window_logic::enc_click()
{
    run_command([this] { encrypt_a_file(password, boxes_, services_); });
}

void main_window_logic::dec_click()
{
    run_command([this] { decrypt_a_file(password, boxes_, services_); });
}

void main_window_logic::quit_click()
{
    end();
}

void main_window_logic::closed()
{
    end();
}

void main_window_logic::end()
{
    services_.end_program();
    view_.close_boxes();
}

bool main_window_logic::run_command(const std::function<void()>& command)
{
    // The commands share the dialogs and the password: one at a time.
    if (command_running_ || services_.ending()) {
        return false;
    }
    command_running_ = true;
    progress_shown_ = false;
    const std::string focused = view_.focused_control();
    view_.set_commands_enabled(false);

    bool ran = false;
    {
        window_services::running_command running(services_);
        try {
            command();
            ran = true;
        } catch (const command_interrupted&) {
            // Quit or the window closed: the command has removed its
            // unfinished output; the program ends as `running` goes.
        }
        if (progress_shown_) {
            view_.hide_progress();
            progress_shown_ = false;
        }
        view_.set_commands_enabled(true);
        // Disabling a button takes the focus from it; it comes back.
        if (focused == "enc_btn" || focused == "dec_btn") {
            view_.set_focus(focused);
        }
        command_running_ = false;
    }
    if (!dropped_files_.empty() && !running_drops_ && !services_.ending()) {
        // Files dropped before this command started wait for it.
        view_.call_soon([this] { run_dropped_files(); });
    }
    return ran;
}

bool main_window_logic::accepts_drops() const
{
    return !command_running_ && !services_.ending();
}

bool main_window_logic::files_dropped(std::vector<std::string> paths)
{
    if (!accepts_drops() || paths.empty()) {
        return false;
    }
    for (std::string& path : paths) {
        dropped_files_.push_back(std::move(path));
    }
    view_.call_soon([this] { run_dropped_files(); });
    return true;
}

void main_window_logic::run_dropped_files()
{
    if (command_running_) {
        return;
    }
    // Files dropped together run as one: no two replace each other's
    // outputs, and all are made durable in one flush.
    std::vector<std::string> paths(std::make_move_iterator(dropped_files_.begin()),
                                   std::make_move_iterator(dropped_files_.end()));
    dropped_files_.clear();
    running_drops_ = true;
    run_command([&] { run_chosen_files(password, boxes_, services_, paths); });
    running_drops_ = false;
}

void main_window_logic::progress(const command_progress& done)
{
    if (!command_running_) {
        return;
    }
    if (!progress_shown_ && done.working_for < progress_delay_) {
        return;
    }
    progress_shown_ = true;
    const double part =
        done.total == 0 ? 0.0 : static_cast<double>(done.done) / static_cast<double>(done.total);
    view_.show_progress(part);
}

}  // namespace varnelle
