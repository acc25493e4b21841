// FILE arguments with * and ? on Windows: cmd hands them over as typed, and
// each program expands its own, as the system's tools do (dir, copy, type).
// Linux shells have expanded them before the program starts, so there a
// "*" is a character of a name. Windows only.
#pragma once

#include <string>
#include <vector>

namespace varnelle {

struct expanded_files {
    std::vector<std::string> files;     // in order, each pattern by its matches
    std::vector<std::string> failures;  // a pattern nothing matched, for the user
};

// A pattern's * and ? stand in its last part only, as in the system's
// tools; it matches the files there (folders too with `folders`, for -r)
// that are neither hidden nor system files, in name order, each spelled
// with the pattern's folder. Other arguments pass as they are.
expanded_files expand_file_patterns(const std::vector<std::string>& named, bool folders);

}  // namespace varnelle
