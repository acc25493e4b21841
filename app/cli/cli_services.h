// The dialog services of varnelle-cli: the "dialog" hands out the files
// named on the command line, messages go to standard output, warnings and
// failures to standard error, progress to the progress line (on a terminal,
// when there is one), and the yield is where an interrupt is seen.
#pragma once

#include "app/cli/progress_line.h"
#include "commands/dialog_services.h"

#include <ostream>
#include <string>

namespace varnelle {

class cli_services : public dialog_services {
public:
    // `progress`: where progress shows; nullptr: nowhere.
    cli_services(std::ostream& out, std::ostream& err, bool quiet, progress_line* progress = nullptr);

    // The file the next command's choose_file gives, once only: the
    // `number`th of the `count` files of the run.
    void choose_next(const std::string& path, std::size_t number = 1, std::size_t count = 1);

    std::string choose_file() override;
    void set_default_extension(const std::string& extension) override;
    std::string default_extension() const override;
    // The password is in the workspace before any command runs; should a
    // command still ask, the question is cancelled (a terminal prompt here
    // would put a second, unconfirmed password in play).
    std::optional<std::string> ask_text(const std::string& prompt) override;
    void show_message(const std::string& text) override;
    void show_warning(const std::string& message, const std::string& warning) override;
    void show_failure(const std::string& text) override;
    void report_progress(std::uint64_t done, std::uint64_t total) override;

private:
    // Sees an interrupt; every 1024 groups, a few microseconds of work.
    void yield_due() override;

    std::ostream& out_;
    std::ostream& err_;
    bool quiet_;
    progress_line* progress_;
    std::string next_file_;
    std::string default_extension_;
};

}  // namespace varnelle
