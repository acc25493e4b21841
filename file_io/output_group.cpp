#include "file_io/output_group.h"

#include "file_io/file_error.h"

#include <algorithm>
#include <cstdint>

namespace varnelle {

namespace {

// The folder part of a path, with its separator; "" for a bare name.
std::string folder_of(const std::string& path)
{
    const auto separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace

std::vector<std::optional<std::string>> commit_together(std::span<output_file* const> outputs)
{
    std::vector<std::optional<std::string>> failures(outputs.size());
    const auto each = [&](std::size_t i, auto step) {
        if (failures[i]) {
            return;
        }
        try {
            step(*outputs[i]);
        } catch (const file_error& failure) {
            failures[i] = failure.what();
        }
    };

    // Durable: the file systems, each through its first output; where that
    // fails or cannot be done, each of its outputs alone, so that a failure
    // is told of the files it touched and no others.
    std::vector<std::uint64_t> volumes(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        volumes[i] = outputs[i]->volume();
    }
    for (std::size_t first = 0; first < outputs.size(); ++first) {
        const auto before = volumes.begin() + static_cast<std::ptrdiff_t>(first);
        if (std::find(volumes.begin(), before, volumes[first]) != before) {
            continue;  // that file system is done
        }
        bool whole_system = false;
        try {
            whole_system = outputs[first]->sync_file_system();
        } catch (const file_error&) {
            whole_system = false;
        }
        for (std::size_t i = first; i < outputs.size(); ++i) {
            if (volumes[i] == volumes[first] && !whole_system) {
                each(i, [](output_file& output) { output.make_durable(); });
            }
        }
    }

    std::vector<std::string> folders;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        each(i, [&](output_file& output) {
            output.put_in_place();
            std::string folder = folder_of(output.target());
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                folders.push_back(std::move(folder));
            }
        });
    }
    for (const std::string& folder : folders) {
        platform::sync_folder_of(folder + ".");
    }
    return failures;
}

}  // namespace varnelle
