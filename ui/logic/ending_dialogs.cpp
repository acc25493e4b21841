/*
 * Wraps another set of dialogs so that a command stops asking and telling once the program is
 * ending. The calls that show a box check for this before and after it and throw
 * command_interrupted, which main_window_logic::run_command catches; confirm answers false
 * instead, and the default extension passes straight through.
 */
#include "ui/logic/ending_dialogs.h"

#include "lines/work_control.h"

namespace varnelle {

ending_dialogs::ending_dialogs(dialogs& boxes, const window_services& services)
    : boxes_(boxes), services_(services)
{
}

void ending_dialogs::stop_if_ending() const
{
    if (services_.ending()) {
        throw command_interrupted{};
    }
}

std::string ending_dialogs::choose_file()
{
    stop_if_ending();
    std::string chosen = boxes_.choose_file();
    // The box may have returned because the program is ending, so the throw drops the chosen name
    // before the command can open it.
    stop_if_ending();
    return chosen;
}

void ending_dialogs::set_default_extension(const std::string& extension)
{
    boxes_.set_default_extension(extension);
}

std::string ending_dialogs::default_extension() const
{
    return boxes_.default_extension();
}

std::optional<std::string> ending_dialogs::ask_text(const std::string& prompt)
{
    stop_if_ending();
    std::optional<std::string> answer = boxes_.ask_text(prompt);
    stop_if_ending();
    return answer;
}

void ending_dialogs::show_message(const std::string& text)
{
    stop_if_ending();
    boxes_.show_message(text);
    stop_if_ending();
}

void ending_dialogs::show_warning(const std::string& message, const std::vector<std::string>& warnings)
{
    stop_if_ending();
    boxes_.show_warning(message, warnings);
    stop_if_ending();
}

bool ending_dialogs::confirm(const std::string& message, const std::vector<std::string>& warnings,
                             const std::string& question)
{
    // Asked while an output waits for its name: a throw here would leave it
    // to the unwinding of the writer; Cancel keeps any old output instead.
    if (services_.ending()) {
        return false;
    }
    const bool ok = boxes_.confirm(message, warnings, question);
    // A yes counts only if the program is still not ending when the box returns.
    return ok && !services_.ending();
}

void ending_dialogs::show_failure(const std::string& text)
{
    stop_if_ending();
    boxes_.show_failure(text);
    stop_if_ending();
}

}  // namespace varnelle
