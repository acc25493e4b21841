#include "commands/run_outputs.h"

#include "file_io/platform_files.h"

namespace varnelle {

std::optional<std::string> run_outputs::clash(const std::string& input, const std::string& output) const
{
    for (const stored& earlier : stored_) {
        // One file under two names (a link, another letter case) is one output.
        if (earlier.output == output || platform::is_same_file(earlier.output, output)) {
            return "The File " + input + " cannot be stored as " + output + ": " + earlier.input +
                   " was stored there earlier in this run. Nothing was changed.";
        }
    }
    return std::nullopt;
}

void run_outputs::add(const std::string& input, const std::string& output)
{
    stored_.push_back({input, output});
}

}  // namespace varnelle
