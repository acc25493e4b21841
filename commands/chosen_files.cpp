// Files chosen beforehand (dropped on the window, named on its command
// line), run as one transform_run: see run_chosen_files in file_commands.h.
#include "commands/command_steps.h"
#include "commands/file_commands.h"
#include "commands/output_path.h"
#include "commands/transform_run.h"

#include <memory>
#include <utility>

namespace varnelle {

namespace {

class chosen_files {
public:
    chosen_files(secret_text& password, dialogs& boxes, work_control& control)
        : password_(password), boxes_(boxes), control_(control)
    {
    }

    std::vector<command_result> run(const std::vector<std::string>& paths);

private:
    // false: the password question was cancelled, and the rest are not done.
    bool run_one(const std::string& path);
    // The closing message or failure of each file settled, and the
    // unreadable decryptions held back for their question.
    void tell_settled(std::vector<settled_file> files);
    // Each held decryption asked about on its own, stored only on OK.
    void ask_about_held();
    command_result* result_of(const settled_file& file);

    secret_text& password_;
    dialogs& boxes_;
    work_control& control_;
    std::vector<command_result> results_;
    std::unique_ptr<block_cipher> cipher_;
    std::unique_ptr<transform_run> run_;
    // Filled by the commit, on its thread; shown on this one.
    std::vector<settled_file> settled_;
    // Decryptions that do not read as text, asked about once the rest are done.
    std::vector<settled_file> held_;
};

std::vector<command_result> chosen_files::run(const std::vector<std::string>& paths)
{
    try {
        for (const std::string& path : paths) {
            if (!run_one(path)) {
                break;
            }
        }
        if (run_) {
            apart_from_events([this] { run_->commit(); }, control_);
            tell_settled(std::exchange(settled_, {}));
            ask_about_held();
        }
    } catch (const command_interrupted&) {
        // Quit mid-way: what is complete goes in place, and nothing is shown.
        if (run_) {
            run_->commit();
        }
        throw;
    }
    return std::move(results_);
}

bool chosen_files::run_one(const std::string& path)
{
    const transform_direction direction =
        names_encrypted_file(path) ? transform_direction::decrypt : transform_direction::encrypt;
    if (direction == transform_direction::decrypt) {
        boxes_.set_default_extension("*.enc");
    }
    command_result& result = results_.emplace_back();
    result.input_path = path;
    result.output_path = derive_output_path(path, direction == transform_direction::encrypt ? "enc" : "dec");
    transform_options options;
    options.earlier_outputs = run_ ? &run_->outputs() : nullptr;
    if (const auto refusal = transform_refusal(path, result.output_path, options)) {
        boxes_.show_failure(*refusal);
        result.status = command_result::outcome::failed;
        return true;
    }
    if (!ensure_password(password_, boxes_)) {
        results_.pop_back();
        return false;
    }
    if (!run_) {
        cipher_ = make_block_cipher(password_.text);
        run_ = std::make_unique<transform_run>(direction, *cipher_, control_,
                                               [this](settled_file& file) { settled_.push_back(std::move(file)); });
    }
    // Held until the commit: the run's files are told of together.
    result.status = command_result::outcome::completed;
    if (run_->run(direction, path, result.output_path) == transform_result::outcome::cancelled) {
        results_.pop_back();
        throw command_interrupted{};
    }
    // A failure is settled at once.
    tell_settled(std::exchange(settled_, {}));
    return true;
}

command_result* chosen_files::result_of(const settled_file& file)
{
    for (command_result& result : results_) {
        if (result.input_path == file.input_path && result.status == command_result::outcome::completed) {
            return &result;
        }
    }
    return nullptr;
}

void chosen_files::tell_settled(std::vector<settled_file> files)
{
    for (settled_file& file : files) {
        command_result* const result = result_of(file);
        if (result == nullptr) {
            continue;
        }
        switch (file.result.status) {
        case transform_result::outcome::completed: {
            const transform_direction direction = names_encrypted_file(file.input_path)
                                                      ? transform_direction::decrypt
                                                      : transform_direction::encrypt;
            result->warned = tell_completed(boxes_, direction, file.input_path, file.output_path, file.result.evidence);
            break;
        }
        case transform_result::outcome::not_stored:
            result->warned = true;
            held_.push_back(std::move(file));
            break;
        default:
            boxes_.show_failure(file.result.failure);
            result->status = command_result::outcome::failed;
            break;
        }
    }
}

void chosen_files::ask_about_held()
{
    for (settled_file& file : held_) {
        command_result* const result = result_of(file);
        if (!store_anyway(boxes_, file.input_path, file.output_path, file.result.evidence)) {
            result->status = command_result::outcome::not_stored;
            continue;
        }
        apart_from_events([&] { run_->store_anyway(file); }, control_);
        if (file.result.status == transform_result::outcome::completed) {
            boxes_.show_message(closing_message(transform_direction::decrypt, file.input_path, file.output_path));
        } else {
            boxes_.show_failure(file.result.failure);
            result->status = command_result::outcome::failed;
        }
    }
    held_.clear();
}

}  // namespace

std::vector<command_result> run_chosen_files(secret_text& password, dialogs& boxes, work_control& control,
                                             const std::vector<std::string>& paths)
{
    return chosen_files(password, boxes, control).run(paths);
}

}  // namespace varnelle
