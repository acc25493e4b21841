/*
 * Hands over the paths to work on, shows messages and progress, and breaks off on an interrupt.
 * choose_next() has to come before each choose_file(). Quiet holds back closing messages, but not
 * warnings or failures, and a null progress pointer means no progress is shown.
 */
#include "app/cli/cli_services.h"

#include "app/cli/interrupt.h"
#include "commands/shown_text.h"

#include <utility>

namespace varnelle {

cli_services::cli_services(std::ostream& out, std::ostream& err, bool quiet, progress_line* progress)
    : out_(out), err_(err), quiet_(quiet), progress_(progress)
{
    set_yield_stride(1024);
}

void cli_services::choose_next(const std::string& path, std::size_t number, std::size_t count)
{
    next_file_ = path;
    if (progress_ != nullptr) {
        progress_->start_file(shown_text(path), number, count);
    }
}

std::string cli_services::choose_file()
{
    // The path is given once: a second call without another choose_next() returns the empty text.
    return std::exchange(next_file_, std::string());
}

void cli_services::set_default_extension(const std::string& extension)
{
    default_extension_ = extension;
}

std::string cli_services::default_extension() const
{
    return default_extension_;
}

std::optional<std::string> cli_services::ask_text(const std::string& /*prompt*/)
{
    // Nothing is asked here; the caller is told at once that there is no answer.
    return std::nullopt;
}

void cli_services::show_message(const std::string& text)
{
    if (progress_ != nullptr) {
        progress_->erase();
    }
    if (!quiet_) {
        out_ << shown_text(text) << std::endl;
    }
}

void cli_services::show_warning(const std::string& message, const std::string& warning)
{
    // show_message takes the progress line off first.
    show_message(message);
    err_ << "varnelle-cli: warning: " << shown_text(warning) << std::endl;
}

void cli_services::show_failure(const std::string& text)
{
    if (progress_ != nullptr) {
        progress_->erase();
    }
    err_ << "varnelle-cli: " << shown_text(text) << std::endl;
}

void cli_services::report_progress(std::uint64_t done, std::uint64_t total)
{
    if (progress_ != nullptr) {
        progress_->update(done, total);
    }
}

void cli_services::yield_due()
{
    // Throwing unwinds the work under way, so whoever started it must catch command_interrupted.
    if (interrupt_signal() != 0) {
        throw command_interrupted{};
    }
}

}  // namespace varnelle
