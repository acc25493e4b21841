// Several files in one run (varnelle-cli's list, a folder with -r, several
// files dropped on a window) with one flush for many: each file's output is
// left complete but unnamed, and a group of them is made durable and named
// together (commit_together) once the group is full and at the end. Each
// file is told of once its fate is settled: a failure at once, a success
// only when its output is on the disk under its name.
#pragma once

#include "commands/run_outputs.h"
#include "commands/transform_file.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varnelle {

struct settled_file {
    std::string input_path;
    std::string output_path;
    // completed: durable and in place; failed: `failure` says why.
    transform_result result;
};

class transform_run {
public:
    // A group is committed once it holds this many outputs (each an open
    // file) or this many bytes of them, whichever comes first: the open
    // files stay well under the usual limit of 1024, and a failure of the
    // disk costs at most that much work to be done again.
    static constexpr std::size_t most_files_in_a_group = 256;
    static constexpr std::uint64_t most_bytes_in_a_group = std::uint64_t{256} << 20;

    using settled_handler = std::function<void(settled_file&)>;

    // `cipher` and `control` must outlive the run.
    transform_run(transform_direction direction, const block_cipher& cipher, work_control& control,
                  settled_handler on_settled);
    // Drops the outputs not yet committed: old outputs stay as they were.
    ~transform_run();
    transform_run(const transform_run&) = delete;
    transform_run& operator=(const transform_run&) = delete;

    // Runs one file, which may not replace an output this run made
    // (`options.earlier_outputs` is the run's own). A completed file waits
    // for its group's commit, which may come now; one that failed or was
    // cancelled is told of at once, and so is one not stored, whose output
    // (kept when `options` asks no one about it) the handler may take to
    // store_anyway later. An output of the caller's making (a
    // stream) is not held back.
    transform_result::outcome run(const std::string& input_path, const std::string& output_path,
                                  transform_options options = {});
    // The same in the direction given for this file alone (files dropped on
    // a window: some encrypted, some decrypted, one flush for all).
    transform_result::outcome run(transform_direction direction, const std::string& input_path,
                                  const std::string& output_path, transform_options options = {});

    // Makes the files waiting durable and named, and tells of each.
    void commit();

    // A file settled as not_stored with its output kept (its result does
    // not read as text), which the user says to store anyway: made durable
    // and named on its own. Its result becomes completed, or failed with
    // the reason; it is not told of again.
    void store_anyway(settled_file& file);

    // The outputs this run made or holds.
    const run_outputs& outputs() const { return outputs_; }

private:
    transform_direction direction_;
    const block_cipher& cipher_;
    work_control& control_;
    settled_handler on_settled_;
    run_outputs outputs_;
    std::vector<settled_file> waiting_;
    std::uint64_t waiting_bytes_ = 0;
};

}  // namespace varnelle
