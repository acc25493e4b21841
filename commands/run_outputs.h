// The outputs one run has stored (one varnelle-cli run, one drop of several
// files on the window), so that a later file of the run never replaces an
// earlier one's output: report.2023.txt and report.2024.txt both make
// report.enc.
#pragma once

#include "file_io/platform_files.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace varnelle {

class run_outputs {
public:
    // The failure to show when `output` is one this run has already stored,
    // naming both inputs; nullopt when it is not. One look at the file
    // system, however many files the run has done.
    std::optional<std::string> clash(const std::string& input, const std::string& output) const;
    // The same, given what is at `output` now (nullopt: nothing).
    std::optional<std::string> clash(const std::string& input, const std::string& output,
                                     const std::optional<platform::file_state>& there) const;

    // `input` was stored as `output`, or is being: called again once the
    // output is in place, it learns the file that now has that name.
    void add(const std::string& input, const std::string& output);
    // The same, with the file now at that name already known.
    void add(const std::string& input, const std::string& output, const platform::file_state& there);
    // The same, given what was at that name when the file was checked
    // (nullopt: nothing), with no look at it now.
    void add(const std::string& input, const std::string& output, const std::optional<platform::file_state>& there);

private:
    using identity = std::pair<std::uint64_t, std::uint64_t>;  // volume, index
    std::map<std::string, std::string> by_name_;  // output name → input
    std::map<identity, std::string> by_file_;     // the file at an output name → input
};

}  // namespace varnelle
