/*
 * Runs one encryption or decryption from the file dialog to the closing message, both directions
 * through the same body. The choice of file gives the output path, refusals come before the
 * password question, and only then is a cipher made from the password and handed to the transform.
 * The result starts as cancelled, so an early return changes the status only when something else
 * happened.
 */
#include "commands/file_commands.h"

#include "commands/output_path.h"
#include "commands/command_steps.h"

#include <memory>
#include <string_view>

namespace varnelle {

namespace {

command_result run_command(secret_text& password, dialogs& boxes, work_control& control,
                           const command_options& options, transform_direction direction)
{
    const bool encrypting = direction == transform_direction::encrypt;
    if (!encrypting) {
        // Set before the dialog opens, since the dialog shows it; encrypting leaves whatever
        // extension was set earlier.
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
        // Set before the answer is known, so a declined decryption also comes back with warned
        // true.
        result.warned = true;
        return store_anyway(boxes, chosen, output, evidence);
    };
    const std::unique_ptr<block_cipher> cipher = make_block_cipher(password.text);
    const transform_result done = transform_file(direction, chosen, output, *cipher, control, transform);
    switch (done.status) {
    case transform_result::outcome::cancelled:
        // A stop leaves as an exception because a cancelled status in the result stands for a
        // closed dialog or an unanswered password question.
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

}  // namespace

bool names_encrypted_file(const std::string& path)
{
    constexpr std::string_view ending = ".enc";
    if (path.size() < ending.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ending.size(); ++i) {
        // The size check above keeps this index from wrapping: for "A.ENC" it runs from 1 to 4,
        // and the name ".enc" alone passes too.
        const char c = path[path.size() - ending.size() + i];
        // Only A to Z are folded, by hand, so the locale plays no part.
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != ending[i]) {
            return false;
        }
    }
    return true;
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
