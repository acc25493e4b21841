// What the windows program takes from its command line: file names only,
// as a file manager gives them ("Open with", a double-click on a .enc file,
// files dropped on the program's icon, "Send to"). They are treated as files
// dropped on the main window once the password is in. Nothing else is read
// from it: an option is refused with the usage.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnelle {

inline constexpr std::string_view windows_program_usage =
    "Usage: varnelle [FILE]...\n\n"
    "Each FILE is encrypted beside itself, or decrypted when its name ends in .enc, "
    "once the password has been typed. The program takes no options.";

struct start_files {
    std::vector<std::string> files;
    // Set when the command line holds anything but file names: the usage,
    // naming what was refused; the program shows it and ends.
    std::optional<std::string> refusal;
};

// `arguments` without the program's own name.
start_files read_command_line(const std::vector<std::string>& arguments);

}  // namespace varnelle
