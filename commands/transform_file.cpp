/*
 * Runs one file through the cipher and reports how it went as a result rather than an exception,
 * for the failures it expects. transform_file first asks whether the output may be written at all,
 * then hands over to encrypt_lines or decrypt_lines. Both open the input, settle the file's share
 * of threads and memory from its size, make the output, run the chunked worker and close the
 * output. Decryption also judges the text it produced before the output may take its name. The
 * message functions at the end only turn paths and evidence into words.
 */
#include "commands/transform_file.h"

#include "commands/command_inputs.h"
#include "file_io/file_error.h"
#include "file_io/platform_files.h"
#include "lines/cipher_chunks.h"
#include "lines/text_chunks.h"

#include <algorithm>

namespace varnelle {

namespace {

// The output of one file: the caller's (a stream) or one written beside its
// name, no more open than the input (one read from a stream has no
// permissions to follow: private).
std::unique_ptr<output_file> open_output(const std::string& input_path, const std::string& output_path,
                                         const platform::native_file* input, const transform_options& options,
                                         work_control& control)
{
    // With a stream as input, the path given for permissions is left empty, because input_path is
    // then only a name for messages.
    std::unique_ptr<output_file> output =
        options.make_output
            ? options.make_output()
            : std::make_unique<output_file>(output_path, options.input ? std::string() : input_path, input,
                                            options.output_examined ? &*options.output_examined : nullptr);
    output->sync_within(control.longest_sync_wait());
    return output;
}

file_share share_given(const transform_options& options, std::uint64_t input_size)
{
    // share_for may wait for room or throw command_interrupted, so both callers ask it before they
    // make an output. A chunk size of 0 in the share means the usual one.
    return options.share_for ? options.share_for(input_size) : file_share{options.threads, 0};
}

// The output complete: put in place, or left finished but unnamed in
// `result` for the caller to commit with others.
void close_output(std::unique_ptr<output_file> output, const transform_options& options,
                  transform_result& result)
{
    // Ownership decides what happens next: a finished output moves into the result, while a
    // committed one is released when this function returns.
    if (options.leave_unnamed) {
        output->finish();
        result.unnamed_output = std::move(output);
    } else {
        output->commit();
    }
}

// The order matters: the input is opened first, so one that cannot be opened fails before any
// output exists, and its size is needed for both the share and the read size.
void encrypt_lines(const std::string& input_path, const std::string& output_path, const block_cipher& cipher,
                   work_control& control, const transform_options& options, transform_result& result)
{
    text_input input = options.input ? text_input(*options.input) : text_input(input_path);
    const std::uint64_t total = input.size();
    const file_share share = share_given(options, total);
    std::unique_ptr<output_file> output = open_output(input_path, output_path, input.file(), options, control);
    chunked_encryptor encryptor(cipher, control, *output, share.threads,
                                text_read_for(total, share.chunk_bytes != 0 ? share.chunk_bytes : chunk_read_size));
    encryptor.run(input.bytes(), [&control, total](std::uint64_t done) { control.report_progress(done, total); });
    close_output(std::move(output), options, result);
}

void decrypt_lines(const std::string& input_path, const std::string& output_path, const block_cipher& cipher,
                   work_control& control, const transform_options& options, transform_result& result)
{
    // grow_share goes in with the input, since it is the reader that may come to hold more bytes
    // than the share counted.
    encrypted_input input = options.input ? encrypted_input(*options.input, cipher, options.grow_share)
                                          : encrypted_input(input_path, cipher, options.grow_share);
    const std::uint64_t total = input.size();
    const file_share share = share_given(options, total);
    std::unique_ptr<output_file> output = open_output(input_path, output_path, input.file(), options, control);
    input.lines().on_read = [&control, total](std::uint64_t done) { control.report_progress(done, total); };
    // With reads_ahead at 0, or too few threads, the reader is left as it was constructed.
    if (share.reads_ahead != 0 && share.threads >= cipher_line_reader::fewest_threads_reading_ahead) {
        input.lines().read_ahead_on_a_thread(share.reads_ahead);
    }
    {
        // The decryptor lives only in this block, so it is gone before the output it refers to is
        // closed or dropped. Its evidence is copied out first.
        chunked_decryptor decryptor(
            cipher, control, *output, share.threads,
            cipher_chunk_for(total, share.chunk_bytes != 0 ? share.chunk_bytes : cipher_chunk_size));
        decryptor.run(input.lines());
        result.evidence = decryptor.evidence();
    }
    // Line ends are seen by the reader, not the decryptor. They are filled in before judge() and
    // before the password test below, which reads them.
    result.evidence.line_ends = input.line_ends();
    result.evidence.judge();
    // Noise in place of what the user had is lost data: a file's output
    // takes its name only with consent. (A stream's bytes are out already.)
    if (!options.make_output && looks_like_wrong_password(result.evidence)) {
        // Without store_unreadable, leave_unnamed decides: set, the status becomes not_stored but
        // the output is still finished and kept in the result; unset, it is dropped. With
        // store_unreadable, a yes leaves the status completed and closes the output as usual, and
        // a no drops it even under leave_unnamed.
        const bool asked_later = !options.store_unreadable && options.leave_unnamed;
        if (asked_later || !options.store_unreadable || !options.store_unreadable(result.evidence)) {
            result.status = transform_result::outcome::not_stored;
            if (!asked_later) {
                return;  // the output dropped, any old one as it was
            }
        }
    }
    close_output(std::move(output), options, result);
}

}  // namespace

std::size_t text_read_for(std::uint64_t input_size, std::size_t most)
{
    if (input_size == 0) {
        return most;
    }
    // Rounds up to the next multiple of the alignment strictly above the size. Were the alignment
    // 4096, 10000 bytes would give 12288, and so would exactly 8192. `most` caps the result, so
    // the cast cannot lose bits.
    const std::uint64_t whole = (input_size / aligned_buffer::alignment + 1) * aligned_buffer::alignment;
    return static_cast<std::size_t>(std::min<std::uint64_t>(most, whole));
}

std::size_t cipher_chunk_for(std::uint64_t input_size, std::size_t most)
{
    return text_read_for(input_size, most);
}

std::optional<std::string> transform_refusal(const std::string& input_path,
                                             const std::string& output_path,
                                             const transform_options& options)
{
    // One look at the output's name serves both checks; a new output (the
    // usual case) needs no look at the input.
    return transform_refusal(input_path, output_path, options,
                             options.make_output ? std::nullopt : platform::state_at(output_path));
}

std::optional<std::string> transform_refusal(const std::string& input_path, const std::string& output_path,
                                             const transform_options& options,
                                             const std::optional<platform::file_state>& there)
{
    // The input is never opened for writing, whatever name reaches it. A
    // stream is no file to overwrite.
    if (there && !options.input) {
        // Volume and index are compared, not paths, so another spelling of the name or a hard link
        // to the input is caught too. An input with no state is not refused here; opening it
        // reports the failure.
        const std::optional<platform::file_state> input = platform::state_at(input_path);
        if (input && input->volume == there->volume && input->index == there->index) {
            return "The File " + input_path + " cannot be stored as " + output_path +
                   ": that is the file itself. Nothing was changed.";
        }
    }
    if (options.earlier_outputs) {
        return options.earlier_outputs->clash(input_path, output_path, there);
    }
    return std::nullopt;
}

transform_result transform_file(transform_direction direction, const std::string& input_path,
                                const std::string& output_path, const block_cipher& cipher,
                                work_control& control, const transform_options& options)
{
    transform_result result;
    // Set for the refusal below, since a new result starts out as cancelled.
    result.status = transform_result::outcome::failed;
    if (!options.refusal_checked) {
        if (auto refusal = transform_refusal(input_path, output_path, options)) {
            result.failure = std::move(*refusal);
            return result;
        }
    }
    try {
        // Set before the work, not after it, because decrypt_lines may change it to not_stored.
        result.status = transform_result::outcome::completed;
        if (direction == transform_direction::encrypt) {
            encrypt_lines(input_path, output_path, cipher, control, options, result);
        } else {
            decrypt_lines(input_path, output_path, cipher, control, options, result);
        }
    } catch (const file_error& failure) {
        // A failed or cancelled result carries no output, so a caller cannot commit one by
        // mistake. Other exceptions, such as std::bad_alloc, pass through to the caller;
        // transform_run::work_on catches those.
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
    // This warning replaces the remarks instead of joining them: remarks on single lines mean
    // little when the whole text is noise.
    if (looks_like_wrong_password(evidence)) {
        return {"The result does not read as text: the password may not be the one this file "
                "was encrypted with, or the file may not be an encrypted file."};
    }
    return evidence.remarks();
}

// Serves both for an output already dropped and for one still kept in the result until the user
// answers.
std::string not_stored_message(const std::string& input_path, const std::string& output_path)
{
    return "The File " + input_path + " is Decrypted but not Stored as " + output_path;
}

}  // namespace varnelle
