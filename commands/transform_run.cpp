#include "commands/transform_run.h"

#include "file_io/output_group.h"

namespace varnelle {

transform_run::transform_run(transform_direction direction, const block_cipher& cipher,
                             work_control& control, settled_handler on_settled)
    : direction_(direction), cipher_(cipher), control_(control), on_settled_(std::move(on_settled))
{
}

transform_run::~transform_run() = default;

transform_result::outcome transform_run::run(const std::string& input_path, const std::string& output_path,
                                             transform_options options)
{
    return run(direction_, input_path, output_path, std::move(options));
}

transform_result::outcome transform_run::run(transform_direction direction, const std::string& input_path,
                                             const std::string& output_path, transform_options options)
{
    options.earlier_outputs = &outputs_;
    options.leave_unnamed = !options.make_output;
    settled_file file{input_path, output_path,
                      transform_file(direction, input_path, output_path, cipher_, control_, options)};
    const transform_result::outcome status = file.result.status;
    if (status != transform_result::outcome::completed || !file.result.unnamed_output) {
        // An output kept for a question is the run's until it is answered.
        const bool kept = status == transform_result::outcome::not_stored && file.result.unnamed_output;
        if (status == transform_result::outcome::completed || kept) {
            outputs_.add(input_path, output_path);
        }
        on_settled_(file);
        return status;
    }
    // Held as this run's from now: no later file of the run may take it.
    outputs_.add(input_path, output_path);
    waiting_bytes_ += file.result.unnamed_output->size();
    waiting_.push_back(std::move(file));
    if (waiting_.size() >= most_files_in_a_group || waiting_bytes_ >= most_bytes_in_a_group) {
        commit();
    }
    return status;
}

void transform_run::commit()
{
    std::vector<settled_file> group = std::move(waiting_);
    waiting_.clear();
    waiting_bytes_ = 0;
    std::vector<output_file*> outputs;
    std::vector<platform::file_state> identities;
    outputs.reserve(group.size());
    identities.reserve(group.size());
    for (const settled_file& file : group) {
        outputs.push_back(file.result.unnamed_output.get());
        identities.push_back(file.result.unnamed_output->identity());
    }
    const std::vector<std::optional<std::string>> failures = commit_together(outputs);
    for (std::size_t i = 0; i < group.size(); ++i) {
        group[i].result.unnamed_output.reset();
        if (failures[i]) {
            group[i].result.status = transform_result::outcome::failed;
            group[i].result.failure = *failures[i];
        } else {
            // The file now at that name is the run's too.
            outputs_.add(group[i].input_path, group[i].output_path, identities[i]);
        }
        on_settled_(group[i]);
    }
}

void transform_run::store_anyway(settled_file& file)
{
    output_file* const output = file.result.unnamed_output.get();
    const std::vector<std::optional<std::string>> failures = commit_together({&output, 1});
    file.result.unnamed_output.reset();
    if (failures[0]) {
        file.result.status = transform_result::outcome::failed;
        file.result.failure = *failures[0];
        return;
    }
    file.result.status = transform_result::outcome::completed;
    outputs_.add(file.input_path, file.output_path);
}

}  // namespace varnelle
