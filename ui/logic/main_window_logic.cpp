#include "ui/logic/main_window_logic.h"

#include <utility>

namespace varnelle {

namespace {

constexpr std::string_view encrypted_ending = ".enc";

bool ends_with_encrypted(const std::string& path)
{
    if (path.size() < encrypted_ending.size()) {
        return false;
    }
    const std::string_view ending = std::string_view(path).substr(path.size() - encrypted_ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        const char c = ending[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != encrypted_ending[i]) {
            return false;
        }
    }
    return true;
}

// The front end's dialogs, but the open-file dialog answers with a file
// already chosen (dropped on the window) without being shown.
class chosen_file_dialogs : public dialogs {
public:
    chosen_file_dialogs(dialogs& inner, std::string path) : inner_(inner), path_(std::move(path)) {}

    std::string choose_file() override { return std::exchange(path_, std::string()); }
    void set_default_extension(const std::string& extension) override { inner_.set_default_extension(extension); }
    std::string default_extension() const override { return inner_.default_extension(); }
    std::optional<std::string> ask_text(const std::string& prompt) override { return inner_.ask_text(prompt); }
    void show_message(const std::string& text) override { inner_.show_message(text); }
    void show_warning(const std::string& message, const std::string& warning) override
    {
        inner_.show_warning(message, warning);
    }
    void show_failure(const std::string& text) override { inner_.show_failure(text); }

private:
    dialogs& inner_;
    std::string path_;
};

}  // namespace

main_window_logic::main_window_logic(main_window_view& view, dialogs& boxes, window_services& services)
    : view_(view), boxes_(boxes), services_(services)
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
    run_command(&encrypt_a_file, boxes_);
}

void main_window_logic::dec_click()
{
    run_command(&decrypt_a_file, boxes_);
}

void main_window_logic::quit_click()
{
    services_.end_program();
}

void main_window_logic::closed()
{
    services_.end_program();
}

std::optional<command_result> main_window_logic::run_command(file_command command, dialogs& boxes,
                                                             const command_options& options)
{
    // The commands share the dialogs and the password: one at a time.
    if (command_running_ || services_.ending()) {
        return std::nullopt;
    }
    command_running_ = true;
    progress_shown_ = false;
    const std::string focused = view_.focused_control();
    view_.set_commands_enabled(false);

    std::optional<command_result> result;
    {
        window_services::running_command running(services_);
        try {
            result = command(password, boxes, services_, options);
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
    return result;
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
    // Files dropped together never replace each other's outputs.
    run_outputs stored;
    command_options options;
    options.earlier_outputs = &stored;
    running_drops_ = true;
    while (!dropped_files_.empty() && !services_.ending()) {
        std::string path = std::move(dropped_files_.front());
        dropped_files_.pop_front();
        const bool encrypted = ends_with_encrypted(path);
        chosen_file_dialogs chosen(boxes_, std::move(path));
        const auto result = run_command(encrypted ? &decrypt_a_file : &encrypt_a_file, chosen, options);
        if (result && result->status == command_result::outcome::completed) {
            stored.add(result->input_path, result->output_path);
        }
        if (!result || result->status == command_result::outcome::cancelled) {
            // The password question was cancelled: the rest are not wanted either.
            dropped_files_.clear();
        }
    }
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
