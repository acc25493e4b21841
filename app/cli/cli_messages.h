// What varnelle-cli tells: closing messages on standard output (standard
// error when standard output carries the result), warnings and failures on
// standard error, each taking the progress line off first.
#pragma once

#include "app/cli/progress_line.h"

#include <ostream>
#include <string>
#include <vector>

namespace varnelle {

class cli_messages {
public:
    // `progress`: where progress shows; nullptr: nowhere.
    cli_messages(std::ostream& out, std::ostream& err, bool quiet, progress_line* progress = nullptr);

    void show_message(const std::string& text);
    // A closing message with its warnings about `file`: each on a line of
    // its own that names the file.
    void show_warning(const std::string& message, const std::string& file,
                      const std::vector<std::string>& warnings);
    void show_failure(const std::string& text);

private:
    void erase_progress();

    std::ostream& out_;
    std::ostream& err_;
    bool quiet_;
    progress_line* progress_;
};

}  // namespace varnelle
