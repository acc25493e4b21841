/*
 * Writes closing messages to one stream and warnings and failures to the other, each line flushed
 * as it is written. Quiet holds back closing messages only.
 */
#include "app/cli/cli_messages.h"

#include "commands/shown_text.h"

namespace varnelle {

cli_messages::cli_messages(std::ostream& out, std::ostream& err, bool quiet, progress_line* progress)
    : out_(out), err_(err), quiet_(quiet), progress_(progress)
{
}

void cli_messages::erase_progress()
{
    if (progress_ != nullptr) {
        progress_->erase();
    }
}

void cli_messages::show_message(const std::string& text)
{
    erase_progress();
    if (!quiet_) {
        out_ << shown_text(text) << std::endl;
    }
}

void cli_messages::show_warning(const std::string& message, const std::string& file,
                                const std::vector<std::string>& warnings)
{
    // With quiet this prints nothing, but it still takes the progress line off, which the loop
    // below relies on.
    show_message(message);
    for (const std::string& warning : warnings) {
        err_ << "varnelle-cli: warning: '" << shown_text(file) << "': " << shown_text(warning) << std::endl;
    }
}

void cli_messages::show_failure(const std::string& text)
{
    erase_progress();
    err_ << "varnelle-cli: " << shown_text(text) << std::endl;
}

}  // namespace varnelle
