#include "file_io/output_group.h"

#include "file_io/file_error.h"
#include "file_io/platform_files.h"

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

// A file system's flush pays for every unwritten byte on it, the other
// programs' too; each output's own flush pays a journal commit or so
// (about a millisecond). The one flush is chosen where it wins: many
// outputs, and no more of others' unwritten data than the disk writes in
// the time their own flushes would take (about this much each).
constexpr std::size_t fewest_outputs_for_one_flush = 16;
constexpr std::uint64_t bytes_written_in_one_file_flush = std::uint64_t{256} << 10;

bool one_flush_wins(std::size_t outputs, std::uint64_t own_bytes)
{
    if (outputs < fewest_outputs_for_one_flush) {
        return false;
    }
    const std::optional<std::uint64_t> unwritten = platform::unwritten_system_bytes();
    if (!unwritten) {
        return true;
    }
    const std::uint64_t others = *unwritten > own_bytes ? *unwritten - own_bytes : 0;
    return others <= outputs * bytes_written_in_one_file_flush;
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

    // Durable: the file systems, each through its first output where one
    // flush wins; else, or where that fails or cannot be done, each of its
    // outputs alone, so that a failure is told of the files it touched and
    // no others.
    std::vector<std::uint64_t> volumes(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        volumes[i] = outputs[i]->volume();
    }
    for (std::size_t first = 0; first < outputs.size(); ++first) {
        const auto before = volumes.begin() + static_cast<std::ptrdiff_t>(first);
        if (std::find(volumes.begin(), before, volumes[first]) != before) {
            continue;  // that file system is done
        }
        std::size_t on_it = 0;
        std::uint64_t bytes_on_it = 0;
        for (std::size_t i = first; i < outputs.size(); ++i) {
            if (volumes[i] == volumes[first]) {
                ++on_it;
                bytes_on_it += outputs[i]->size();
            }
        }
        // Through the output opened first: the flush reports the failures
        // since its file was opened, and outputs written side by side are
        // not opened in the order they are given.
        std::size_t earliest = first;
        for (std::size_t i = first; i < outputs.size(); ++i) {
            if (volumes[i] == volumes[first] && outputs[i]->opened() < outputs[earliest]->opened()) {
                earliest = i;
            }
        }
        bool whole_system = false;
        try {
            whole_system = one_flush_wins(on_it, bytes_on_it) && outputs[earliest]->sync_file_system();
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
