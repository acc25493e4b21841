#include "commands/file_commands.h"

#include "engine/block_cipher.h"
#include "engine/secure_wipe.h"
#include "file_io/file_error.h"
#include "lines/line_streams.h"
#include "commands/output_path.h"
#include "file_io/platform_files.h"
#include "commands/text_files.h"

namespace varnelle {

namespace {

enum class direction { encrypt, decrypt };

// Asks until the workspace holds 8 characters; false when the user cancels.
bool ensure_password(cipher_workspace& workspace, dialog_services& services)
{
    while (workspace.password.size() != 8) {
        std::optional<std::string> answer = services.ask_text("Enter 8 character Password");
        if (!answer) {
            return false;
        }
        if (answer->size() == 8) {
            secure_wipe(workspace.password);
            workspace.password.assign(*answer);
        }
        secure_wipe(*answer);
    }
    return true;
}

// Runs the chosen file into the output; the text evidence of a decryption.
text_evidence run_file(cipher_workspace& workspace, dialog_services& services,
                       direction way, const std::string& chosen, const std::string& output,
                       const command_options& options)
{
    const std::unique_ptr<block_cipher> cipher = make_block_cipher(workspace.password);
    text_files files;
    workspace.in_file_no = files.next_free_file_number();
    if (options.input != nullptr) {
        if (way == direction::encrypt) {
            files.open_for_input(workspace.in_file_no, *options.input);
        } else {
            files.open_for_input(workspace.in_file_no, *options.input, *cipher);
        }
    } else if (way == direction::encrypt) {
        files.open_for_input(workspace.in_file_no, chosen);
    } else {
        files.open_for_input(workspace.in_file_no, chosen, *cipher);
    }
    workspace.out_file_no = static_cast<std::int16_t>(files.next_free_file_number());
    if (options.make_output) {
        files.open_for_output(workspace.out_file_no, options.make_output());
    } else {
        // An input read from a stream has no permissions to follow: private.
        files.open_for_output(workspace.out_file_no, output, options.input ? std::string() : chosen);
    }

    line_reader& input = files.input(workspace.in_file_no);
    const std::uint64_t total = files.input_size(workspace.in_file_no);
    input.on_read = [&services, total](std::uint64_t done) {
        services.report_progress(done, total);
    };
    output_file& written = files.output(workspace.out_file_no);
    written.sync_within(services.longest_sync_wait());
    if (way == direction::encrypt) {
        line_encryptor encryptor(*cipher, services, written);
        stream_lines(input, encryptor);
        files.close_file(workspace.out_file_no);
        files.close_file(workspace.in_file_no);
        return {};
    }
    line_decryptor decryptor(*cipher, workspace, services, written);
    stream_lines(input, decryptor);
    text_evidence evidence = decryptor.evidence();
    evidence.line_ends = files.line_ends(workspace.in_file_no);
    files.close_file(workspace.in_file_no);
    files.close_file(workspace.out_file_no);
    return evidence;
}

command_result run_command(cipher_workspace& workspace, dialog_services& services,
                           const command_options& options, direction way)
{
    const bool encrypting = way == direction::encrypt;
    if (!encrypting) {
        services.set_default_extension("*.enc");
    }
    command_result result;
    result.input_path = services.choose_file();
    if (result.input_path.empty()) {
        return result;
    }
    const std::string& chosen = result.input_path;
    result.output_path = options.output_path.empty()
                             ? derive_output_path(chosen, encrypting ? "enc" : "dec")
                             : options.output_path;
    const std::string& output = result.output_path;
    // The chosen file is never opened for writing, whatever name reaches it;
    // and no password is asked for a command that cannot run. A stream is
    // no file to overwrite.
    if (!options.input && !options.make_output && platform::is_same_file(chosen, output)) {
        services.show_failure("The File " + chosen + " cannot be stored as " + output +
                              ": that is the file itself. Nothing was changed.");
        result.status = command_result::outcome::failed;
        return result;
    }
    if (const auto clash = options.earlier_outputs ? options.earlier_outputs->clash(chosen, output)
                                                   : std::nullopt) {
        services.show_failure(*clash);
        result.status = command_result::outcome::failed;
        return result;
    }
    if (!ensure_password(workspace, services)) {
        return result;
    }
    if (workspace.ip_table.empty()) {
        workspace.load_tables();
    }

    text_evidence evidence;
    try {
        evidence = run_file(workspace, services, way, chosen, output, options);
    } catch (const file_error& failure) {
        services.show_failure(failure.what());
        result.status = command_result::outcome::failed;
        return result;
    }

    const std::string message = "The File " + chosen + (encrypting ? " is Encrypted" : " is Decrypted") +
                                " and Stored as " + output;
    if (!encrypting && evidence.looks_like_noise() && !evidence.line_ends.line_ends_changed_to_lf()) {
        result.warned = true;
        services.show_warning(message,
                              "The result does not read as text: the password may not be the "
                              "one this file was encrypted with, or the file may not be an "
                              "encrypted file.");
    } else if (const std::string remarks = encrypting ? std::string() : evidence.remarks();
               !remarks.empty()) {
        services.show_warning(message, remarks);
    } else {
        services.show_message(message);
    }
    result.status = command_result::outcome::completed;
    return result;
}

}  // namespace

command_result encrypt_a_file(cipher_workspace& workspace, dialog_services& services,
                              const command_options& options)
{
    return run_command(workspace, services, options, direction::encrypt);
}

command_result decrypt_a_file(cipher_workspace& workspace, dialog_services& services,
                              const command_options& options)
{
    return run_command(workspace, services, options, direction::decrypt);
}

}  // namespace varnelle
