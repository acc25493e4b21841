#include "ui/logic/command_line.h"

namespace varnelle {

start_files read_command_line(const std::vector<std::string>& arguments)
{
    start_files start;
    for (const std::string& argument : arguments) {
        // A file manager gives whole paths; a leading dash is an option
        // ("--help", "-", "--"), which this program has none of.
        if (argument.starts_with('-')) {
            start.files.clear();
            start.refusal = "Varnelle does not take \"" + argument + "\".\n\n" + std::string(windows_program_usage);
            return start;
        }
        if (!argument.empty()) {
            start.files.push_back(argument);
        }
    }
    return start;
}

}  // namespace varnelle
