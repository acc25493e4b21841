// The outputs one run has stored (one varnelle-cli run, one drop of several
// files on the window), so that a later file of the run never replaces an
// earlier one's output: report.2023.txt and report.2024.txt both make
// report.enc.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace varnelle {

class run_outputs {
public:
    // The failure to show when `output` is one this run has already stored,
    // naming both inputs; nullopt when it is not.
    std::optional<std::string> clash(const std::string& input, const std::string& output) const;

    // `input` was stored as `output`.
    void add(const std::string& input, const std::string& output);

private:
    struct stored {
        std::string input;
        std::string output;
    };
    std::vector<stored> stored_;
};

}  // namespace varnelle
