// What varnelle-cli finds out before it asks for the password, so that no
// one types a password for a run that cannot start: each FILE opens for
// reading and is not its own output, standard input and output are open
// where the run uses them, a result on standard output does not go into
// the file it is read from, and -o names a file. Each failure is told
// here, once, and its file is left out of the run.
#pragma once

#include "app/cli/cli_messages.h"
#include "app/cli/cli_options.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace varnelle {

// How standard output is named in messages.
constexpr const char* standard_output_name = "standard output";

struct checked_files {
    std::vector<std::string> files;  // those the run may start, in order
    std::size_t failed = 0;
};

// `files`: the run's files, with -r the folders walked; standard input's
// name alone for FILE "-". `output_unlisted`: files whose output the walk
// did not find beside them (walked_files), whose output is not looked at.
checked_files check_before_password(const cli_request& request, std::vector<std::string> files,
                                    cli_messages& messages,
                                    const std::unordered_set<std::string>& output_unlisted = {});

// A failure told once some of the result may have gone to standard output,
// which nothing can take back: it must not claim that nothing was written.
std::string failure_over_stream(const std::string& failure);

}  // namespace varnelle
