#include "app/cli/cli_services.h"

#include "app/cli/interrupt.h"
#include "files/shown_text.h"

#include <utility>

namespace varnelle {

cli_services::cli_services(std::ostream& out, std::ostream& err, bool quiet)
    : out_(out), err_(err), quiet_(quiet)
{
    set_yield_stride(1024);
}

void cli_services::choose_next(const std::string& path)
{
    next_file_ = path;
}

std::string cli_services::choose_file()
{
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
    return std::nullopt;
}

void cli_services::show_message(const std::string& text)
{
    if (!quiet_) {
        out_ << shown_text(text) << std::endl;
    }
}

void cli_services::show_warning(const std::string& message, const std::string& warning)
{
    show_message(message);
    err_ << "varnelle-cli: warning: " << shown_text(warning) << std::endl;
}

void cli_services::show_failure(const std::string& text)
{
    err_ << "varnelle-cli: " << shown_text(text) << std::endl;
}

void cli_services::yield_due()
{
    if (interrupt_signal() != 0) {
        throw command_interrupted{};
    }
}

}  // namespace varnelle
