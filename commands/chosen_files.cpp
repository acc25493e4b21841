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
    // The result of `path`, its direction and output name set.
    command_result& result_for(const std::string& path);
    // Refused before any file needs the password: told at once, nothing asked.
    bool refused_at_once(const std::string& path);
    // Hands the file to the run; its outcome comes when it settles.
    void hand_over(const std::string& path);
    // The closing message or failure of each file settled, and the
    // unreadable decryptions held back for their question.
    void tell_settled(std::vector<settled_file> files);
    void tell(settled_file& file);
    // Each held decryption asked about on its own, stored only on OK.
    void ask_about_held();
    command_result& result_of(const settled_file& file) { return results_[first_handed_over_ + file.number]; }

    secret_text& password_;
    dialogs& boxes_;
    work_control& control_;
    std::vector<command_result> results_;
    std::size_t first_handed_over_ = 0;  // results_ before it were refused at once
    std::unique_ptr<block_cipher> cipher_;
    std::unique_ptr<transform_run> run_;
    // Filled as the files settle; shown once all are in place.
    std::vector<settled_file> settled_;
    // Decryptions that do not read as text, asked about once the rest are done.
    std::vector<settled_file> held_;
};

transform_direction direction_of(const std::string& path)
{
    return names_encrypted_file(path) ? transform_direction::decrypt : transform_direction::encrypt;
}

std::vector<command_result> chosen_files::run(const std::vector<std::string>& paths)
{
    std::size_t next = 0;
    while (next < paths.size() && refused_at_once(paths[next])) {
        ++next;
    }
    if (next == paths.size() || !ensure_password(password_, boxes_)) {
        return std::move(results_);
    }
    cipher_ = make_block_cipher(password_.text);
    // A failure is told of at once; the rest once all are in place.
    run_ = std::make_unique<transform_run>(direction_of(paths[next]), *cipher_, control_, [this](settled_file& file) {
        if (file.result.status == transform_result::outcome::failed) {
            tell(file);
        } else {
            settled_.push_back(std::move(file));
        }
    });
    first_handed_over_ = results_.size();
    for (; next < paths.size(); ++next) {
        hand_over(paths[next]);
    }
    // Quit mid-way: what is complete goes in place, and nothing is shown.
    run_->commit();
    tell_settled(std::exchange(settled_, {}));
    ask_about_held();
    return std::move(results_);
}

command_result& chosen_files::result_for(const std::string& path)
{
    const transform_direction direction = direction_of(path);
    if (direction == transform_direction::decrypt) {
        boxes_.set_default_extension("*.enc");
    }
    command_result& result = results_.emplace_back();
    result.input_path = path;
    result.output_path = derive_output_path(path, direction == transform_direction::encrypt ? "enc" : "dec");
    return result;
}

bool chosen_files::refused_at_once(const std::string& path)
{
    command_result& result = result_for(path);
    if (const auto refusal = transform_refusal(path, result.output_path)) {
        boxes_.show_failure(*refusal);
        result.status = command_result::outcome::failed;
        return true;
    }
    results_.pop_back();
    return false;
}

void chosen_files::hand_over(const std::string& path)
{
    command_result& result = result_for(path);
    // Held until the commit: the run's files are told of together.
    result.status = command_result::outcome::completed;
    run_->run(direction_of(path), path, result.output_path);
}

void chosen_files::tell_settled(std::vector<settled_file> files)
{
    for (settled_file& file : files) {
        tell(file);
    }
}

void chosen_files::tell(settled_file& file)
{
    {
        command_result& result = result_of(file);
        switch (file.result.status) {
        case transform_result::outcome::completed:
            result.warned = tell_completed(boxes_, direction_of(file.input_path), file.input_path, file.output_path,
                                           file.result.evidence);
            break;
        case transform_result::outcome::not_stored:
            result.warned = true;
            held_.push_back(std::move(file));
            break;
        default:
            boxes_.show_failure(file.result.failure);
            result.status = command_result::outcome::failed;
            break;
        }
    }
}

void chosen_files::ask_about_held()
{
    for (settled_file& file : held_) {
        command_result& result = result_of(file);
        if (!store_anyway(boxes_, file.input_path, file.output_path, file.result.evidence)) {
            result.status = command_result::outcome::not_stored;
            continue;
        }
        apart_from_events([&] { run_->store_anyway(file); }, control_);
        if (file.result.status == transform_result::outcome::completed) {
            boxes_.show_message(closing_message(transform_direction::decrypt, file.input_path, file.output_path));
        } else {
            boxes_.show_failure(file.result.failure);
            result.status = command_result::outcome::failed;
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
