#include "commands/file_commands.h"

#include "commands/output_path.h"
#include "engine/secure_wipe.h"

#include <memory>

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

    const std::unique_ptr<block_cipher> cipher = make_block_cipher(password.text);
    const transform_result done = transform_file(direction, chosen, output, *cipher, control, transform);
    switch (done.status) {
    case transform_result::outcome::cancelled:
        throw command_interrupted{};
    case transform_result::outcome::failed:
        boxes.show_failure(done.failure);
        result.status = command_result::outcome::failed;
        return result;
    case transform_result::outcome::completed:
        break;
    }

    const std::string message = closing_message(direction, chosen, output);
    result.warned = !encrypting && looks_like_wrong_password(done.evidence);
    if (const std::string warning = closing_warning(direction, done.evidence); !warning.empty()) {
        boxes.show_warning(message, warning);
    } else {
        boxes.show_message(message);
    }
    result.status = command_result::outcome::completed;
    return result;
}

}  // namespace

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
