#include "commands/transform_file.h"

#include "commands/text_files.h"
#include "file_io/file_error.h"
#include "file_io/platform_files.h"
#include "lines/line_streams.h"
#include "lines/text_chunks.h"

namespace varnelle {

namespace {

// The lines of the input through the cipher into the output, which is put in
// place at the end (or left unnamed in `result`); the text evidence of a
// decryption, and whether its output was stored.
void run_lines(transform_direction direction, const std::string& input_path,
               const std::string& output_path, const block_cipher& cipher, work_control& control,
               const transform_options& options, transform_result& result)
{
    const bool encrypting = direction == transform_direction::encrypt;
    text_files files;
    const int in_file_no = files.next_free_file_number();
    if (options.input != nullptr) {
        if (encrypting) {
            files.open_for_input(in_file_no, *options.input);
        } else {
            files.open_for_input(in_file_no, *options.input, cipher);
        }
    } else if (encrypting) {
        files.open_for_input(in_file_no, input_path);
    } else {
        files.open_for_input(in_file_no, input_path, cipher);
    }
    const int out_file_no = files.next_free_file_number();
    if (options.make_output) {
        files.open_for_output(out_file_no, options.make_output());
    } else {
        // An input read from a stream has no permissions to follow: private.
        files.open_for_output(out_file_no, output_path, options.input ? std::string() : input_path);
    }

    line_reader& input = files.input(in_file_no);
    const std::uint64_t total = files.input_size(in_file_no);
    input.on_read = [&control, total](std::uint64_t done) { control.report_progress(done, total); };
    output_file& written = files.output(out_file_no);
    written.sync_within(control.longest_sync_wait());
    const auto close_output = [&] {
        if (options.leave_unnamed) {
            result.unnamed_output = files.release_output(out_file_no);
            result.unnamed_output->finish();
        } else {
            files.close_file(out_file_no);
        }
    };
    result.status = transform_result::outcome::completed;
    if (encrypting) {
        const std::size_t threads = options.threads == 0 ? machine_threads() : options.threads;
        if (threads > 1) {
            // The framing on every thread too.
            chunked_encryptor encryptor(cipher, control, written, threads);
            encryptor.run(files.input_bytes(in_file_no), input.on_read);
        } else {
            line_encryptor encryptor(cipher, control, written, batch_blocks, 1);
            stream_lines(input, encryptor);
        }
        close_output();
        files.close_file(in_file_no);
        return;
    }
    line_decryptor decryptor(cipher, control, written, batch_blocks, options.threads);
    stream_lines(input, decryptor);
    result.evidence = decryptor.evidence();
    result.evidence.line_ends = files.line_ends(in_file_no);
    files.close_file(in_file_no);
    // Noise in place of what the user had is lost data: a file's output
    // takes its name only with consent. (A stream's bytes are out already.)
    if (!options.make_output && looks_like_wrong_password(result.evidence)) {
        const bool asked_later = !options.store_unreadable && options.leave_unnamed;
        if (asked_later || !options.store_unreadable || !options.store_unreadable(result.evidence)) {
            result.status = transform_result::outcome::not_stored;
            if (!asked_later) {
                return;  // dropped with `files`
            }
        }
    }
    close_output();
}

}  // namespace

std::optional<std::string> transform_refusal(const std::string& input_path,
                                             const std::string& output_path,
                                             const transform_options& options)
{
    // The input is never opened for writing, whatever name reaches it. A
    // stream is no file to overwrite.
    if (!options.input && !options.make_output && platform::is_same_file(input_path, output_path)) {
        return "The File " + input_path + " cannot be stored as " + output_path +
               ": that is the file itself. Nothing was changed.";
    }
    if (options.earlier_outputs) {
        return options.earlier_outputs->clash(input_path, output_path);
    }
    return std::nullopt;
}

transform_result transform_file(transform_direction direction, const std::string& input_path,
                                const std::string& output_path, const block_cipher& cipher,
                                work_control& control, const transform_options& options)
{
    transform_result result;
    result.status = transform_result::outcome::failed;
    if (auto refusal = transform_refusal(input_path, output_path, options)) {
        result.failure = std::move(*refusal);
        return result;
    }
    try {
        run_lines(direction, input_path, output_path, cipher, control, options, result);
    } catch (const file_error& failure) {
        result.unnamed_output.reset();
        result.status = transform_result::outcome::failed;
        result.failure = failure.what();
        return result;
    } catch (const command_interrupted&) {
        result.unnamed_output.reset();
        result.status = transform_result::outcome::cancelled;
        return result;
    }
    return result;
}

std::string closing_message(transform_direction direction, const std::string& input_path,
                            const std::string& output_path)
{
    const bool encrypting = direction == transform_direction::encrypt;
    return "The File " + input_path + (encrypting ? " is Encrypted" : " is Decrypted") +
           " and Stored as " + output_path;
}

bool looks_like_wrong_password(const text_evidence& evidence)
{
    // CR LF turned into LF on the way (a transfer in text mode) is said by
    // the remarks instead: the bytes then are not noise, only the lines are cut.
    return evidence.looks_like_noise() && !evidence.line_ends.line_ends_changed_to_lf();
}

std::vector<std::string> closing_warning(transform_direction direction, const text_evidence& evidence)
{
    if (direction == transform_direction::encrypt) {
        return {};
    }
    if (looks_like_wrong_password(evidence)) {
        return {"The result does not read as text: the password may not be the one this file "
                "was encrypted with, or the file may not be an encrypted file."};
    }
    return evidence.remarks();
}

std::string not_stored_message(const std::string& input_path, const std::string& output_path)
{
    return "The File " + input_path + " is Decrypted but not Stored as " + output_path;
}

}  // namespace varnelle
