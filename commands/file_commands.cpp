#include "commands/file_commands.h"

#include "commands/output_path.h"
#include "commands/transform_run.h"
#include "engine/secure_wipe.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string_view>

namespace varnelle {

namespace {

// Asks until the password holds 8 characters; false when the user cancels.
bool ensure_password(secret_text& password, dialogs& boxes)
{
    while (password.text.size() != 8) {
        std::optional<std::string> answer = boxes.ask_text("Enter 8 character Password");
        if (!answer) {
            return false;
        }
        if (answer->size() == 8) {
            secure_wipe(password.text);
            password.text.assign(*answer);
        }
        secure_wipe(*answer);
    }
    return true;
}

// The question before a decryption that does not read as text is stored.
constexpr const char* store_anyway_question = "Store it anyway?";

// The closing message of a completed file, with its warnings if any; whether
// it warned of a wrong password.
bool tell_completed(dialogs& boxes, transform_direction direction, const std::string& input,
                    const std::string& output, const text_evidence& evidence)
{
    const std::string message = closing_message(direction, input, output);
    if (const std::vector<std::string> warnings = closing_warning(direction, evidence); !warnings.empty()) {
        boxes.show_warning(message, warnings);
    } else {
        boxes.show_message(message);
    }
    return direction == transform_direction::decrypt && looks_like_wrong_password(evidence);
}

// Asks whether a decryption that does not read as text is stored anyway.
bool store_anyway(dialogs& boxes, const std::string& input, const std::string& output,
                  const text_evidence& evidence)
{
    return boxes.confirm(not_stored_message(input, output),
                         closing_warning(transform_direction::decrypt, evidence), store_anyway_question);
}

command_result run_command(secret_text& password, dialogs& boxes, work_control& control,
                           const command_options& options, transform_direction direction)
{
    const bool encrypting = direction == transform_direction::encrypt;
    if (!encrypting) {
        boxes.set_default_extension("*.enc");
    }
    command_result result;
    result.input_path = boxes.choose_file();
    if (result.input_path.empty()) {
        return result;
    }
    const std::string& chosen = result.input_path;
    result.output_path = derive_output_path(chosen, encrypting ? "enc" : "dec");
    const std::string& output = result.output_path;
    transform_options transform;
    transform.earlier_outputs = options.earlier_outputs;
    // No password is asked for a command that cannot run.
    if (const auto refusal = transform_refusal(chosen, output, transform)) {
        boxes.show_failure(*refusal);
        result.status = command_result::outcome::failed;
        return result;
    }
    if (!ensure_password(password, boxes)) {
        return result;
    }

    // Asked before the output takes its name; once stored, the closing
    // message need not warn again.
    transform.store_unreadable = [&](const text_evidence& evidence) {
        result.warned = true;
        return store_anyway(boxes, chosen, output, evidence);
    };
    const std::unique_ptr<block_cipher> cipher = make_block_cipher(password.text);
    const transform_result done = transform_file(direction, chosen, output, *cipher, control, transform);
    switch (done.status) {
    case transform_result::outcome::cancelled:
        throw command_interrupted{};
    case transform_result::outcome::failed:
        boxes.show_failure(done.failure);
        result.status = command_result::outcome::failed;
        return result;
    case transform_result::outcome::not_stored:
        result.status = command_result::outcome::not_stored;
        return result;
    case transform_result::outcome::completed:
        break;
    }

    if (result.warned) {
        boxes.show_message(closing_message(direction, chosen, output));
    } else {
        result.warned = tell_completed(boxes, direction, chosen, output, done.evidence);
    }
    result.status = command_result::outcome::completed;
    return result;
}

// How often the event loop runs while a group of outputs is made durable
// on a thread of its own.
constexpr std::chrono::milliseconds commit_poll{2};
// Yields handed over at each poll: enough for any work control's stride
// to reach its yield_due.
constexpr std::size_t yields_per_commit_poll = 4096;

// Work that makes outputs durable (a syncfs can take longer than a window
// may wait) on a thread of its own, the events handled meanwhile. A stop
// does not break it off halfway: the files go in place first.
void apart_from_events(const std::function<void()>& work, work_control& control)
{
    std::future<void> done = std::async(std::launch::async, work);
    try {
        while (done.wait_for(commit_poll) != std::future_status::ready) {
            control.yield_to_events(yields_per_commit_poll);
        }
    } catch (const command_interrupted&) {
        done.get();
        throw;
    }
    done.get();
}

}  // namespace

bool names_encrypted_file(const std::string& path)
{
    constexpr std::string_view ending = ".enc";
    if (path.size() < ending.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ending.size(); ++i) {
        const char c = path[path.size() - ending.size() + i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != ending[i]) {
            return false;
        }
    }
    return true;
}

std::vector<command_result> run_chosen_files(secret_text& password, dialogs& boxes, work_control& control,
                                             const std::vector<std::string>& paths)
{
    std::vector<command_result> results;
    std::unique_ptr<block_cipher> cipher;
    std::unique_ptr<transform_run> run;
    // Filled by the commit, on its thread; shown on this one.
    std::vector<settled_file> settled;
    // Decryptions that do not read as text, asked about once the rest are done.
    std::vector<settled_file> held;
    const auto result_of = [&results](const settled_file& file) -> command_result* {
        for (command_result& result : results) {
            if (result.input_path == file.input_path && result.status == command_result::outcome::completed) {
                return &result;
            }
        }
        return nullptr;
    };
    const auto tell_settled = [&](std::vector<settled_file> files) {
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
                result->warned =
                    tell_completed(boxes, direction, file.input_path, file.output_path, file.result.evidence);
                break;
            }
            case transform_result::outcome::not_stored:
                result->warned = true;
                held.push_back(std::move(file));
                break;
            default:
                boxes.show_failure(file.result.failure);
                result->status = command_result::outcome::failed;
                break;
            }
        }
    };
    const auto ask_about_held = [&] {
        for (settled_file& file : held) {
            command_result* const result = result_of(file);
            if (!store_anyway(boxes, file.input_path, file.output_path, file.result.evidence)) {
                result->status = command_result::outcome::not_stored;
                continue;
            }
            apart_from_events([&] { run->store_anyway(file); }, control);
            if (file.result.status == transform_result::outcome::completed) {
                boxes.show_message(closing_message(transform_direction::decrypt, file.input_path, file.output_path));
            } else {
                boxes.show_failure(file.result.failure);
                result->status = command_result::outcome::failed;
            }
        }
        held.clear();
    };
    try {
        for (const std::string& path : paths) {
            const transform_direction direction =
                names_encrypted_file(path) ? transform_direction::decrypt : transform_direction::encrypt;
            if (direction == transform_direction::decrypt) {
                boxes.set_default_extension("*.enc");
            }
            command_result& result = results.emplace_back();
            result.input_path = path;
            result.output_path = derive_output_path(path, direction == transform_direction::encrypt ? "enc" : "dec");
            transform_options options;
            options.earlier_outputs = run ? &run->outputs() : nullptr;
            if (const auto refusal = transform_refusal(path, result.output_path, options)) {
                boxes.show_failure(*refusal);
                result.status = command_result::outcome::failed;
                continue;
            }
            if (!ensure_password(password, boxes)) {
                results.pop_back();
                break;
            }
            if (!run) {
                cipher = make_block_cipher(password.text);
                run = std::make_unique<transform_run>(direction, *cipher, control,
                                                      [&settled](settled_file& file) { settled.push_back(std::move(file)); });
            }
            // Held until the commit: the run's files are told of together.
            result.status = command_result::outcome::completed;
            if (run->run(direction, path, result.output_path) == transform_result::outcome::cancelled) {
                results.pop_back();
                throw command_interrupted{};
            }
            // A failure is settled at once.
            tell_settled(std::exchange(settled, {}));
        }
        if (run) {
            apart_from_events([&run] { run->commit(); }, control);
            tell_settled(std::exchange(settled, {}));
            ask_about_held();
        }
    } catch (const command_interrupted&) {
        // Quit mid-way: what is complete goes in place, and nothing is shown.
        if (run) {
            run->commit();
        }
        throw;
    }
    return results;
}

command_result encrypt_a_file(secret_text& password, dialogs& boxes, work_control& control,
                              const command_options& options)
{
    return run_command(password, boxes, control, options, transform_direction::encrypt);
}

command_result decrypt_a_file(secret_text& password, dialogs& boxes, work_control& control,
                              const command_options& options)
{
    return run_command(password, boxes, control, options, transform_direction::decrypt);
}

}  // namespace varnelle
