// One file through the cipher, line by line, into its output: the work of
// both file commands, with every argument explicit and no dialog. The
// windows' commands and varnelle-cli both run files through this.
#pragma once

#include "engine/block_cipher.h"
#include "file_io/byte_source.h"
#include "file_io/output_file.h"
#include "file_io/platform_files.h"
#include "lines/text_evidence.h"
#include "lines/work_control.h"
#include "commands/run_outputs.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnelle {

enum class transform_direction { encrypt, decrypt };

// How much of the machine a file may use, decided once its input is open.
struct file_share {
    std::size_t threads = 0;      // as transform_options::threads
    // The text read at once (encrypting) or the cipher bytes of one chunk
    // (decrypting); 0: the usual.
    std::size_t chunk_bytes = 0;
    // Decrypting on several threads: the reads made ahead of the reader at
    // most; 0: the usual.
    std::size_t reads_ahead = 0;
};

struct transform_options {
    // The outputs stored earlier in the same run, which this file must not
    // replace; the caller adds each completed file's output.
    const run_outputs* earlier_outputs = nullptr;
    // Read instead of the input path, which then only names it in messages
    // (standard input); nullptr: the file at the input path.
    byte_source* input = nullptr;
    // Makes the output instead of a file at the output path, which then only
    // names it (standard output); empty: the file.
    std::function<std::unique_ptr<output_file>()> make_output = nullptr;
    // The output is left finished but unnamed, in the result's
    // `unnamed_output`, for commit_together with others (see transform_run).
    bool leave_unnamed = false;
    // Threads for the cipher: 0, one per core of the machine; 1, the
    // caller's alone. The bytes are the same for any number.
    std::size_t threads = 0;
    // Decides the file's share once its input is open and its size known,
    // before its buffers are made (the files of a run at work side by side
    // share the cores and the memory). It may wait for room, and throw
    // command_interrupted. Empty: `threads`, the usual reads.
    std::function<file_share(std::uint64_t input_size)> share_for = nullptr;
    // Asked before a decryption's reader holds more than share_for counted
    // (bytes whose reading is in doubt, held back), by how many bytes: it
    // may wait for room, and throw command_interrupted. Empty: not asked.
    std::function<void(std::size_t more)> grow_share = nullptr;
    // transform_refusal was asked beforehand (a run asks before the file
    // goes to work): not asked again.
    bool refusal_checked = false;
    // What is at the output's name, examined as it was checked
    // (platform::examine_output): not examined again.
    std::optional<platform::output_place> output_examined;
    // A decryption whose result does not read as text (the password is not
    // the file's, or the file was never encrypted) is stored only when this
    // says so, asked once the output is complete and before it takes its
    // name. Empty: it is not stored; with leave_unnamed the output is then
    // kept in the result, for the caller to ask about later. A stream is
    // not asked about: its bytes have gone out as they were made.
    std::function<bool(const text_evidence&)> store_unreadable = nullptr;
};

struct transform_result {
    enum class outcome {
        completed,  // the output is in place
        failed,     // nothing written or changed; `failure` says why
        cancelled,  // stopped by the user through the work control; nothing left behind
        // Decrypted, but the result does not read as text and was not
        // stored: any old output is as it was. With leave_unnamed and no
        // store_unreadable, `unnamed_output` still holds it.
        not_stored,
    };
    outcome status = outcome::cancelled;
    std::string failure;     // names the file and the reason
    text_evidence evidence;  // what the decrypted text showed (decrypting only)
    // With leave_unnamed, a completed file's output: whole, not yet durable
    // or named; dropping it leaves any old output as it was.
    std::unique_ptr<output_file> unnamed_output;
};

// Why the file at `input_path` cannot go to `output_path` at all: the output
// is the input itself, or one this run has already stored. nullopt: it can.
// transform_file checks this first; a caller asks beforehand so as not to
// ask for a password for nothing.
std::optional<std::string> transform_refusal(const std::string& input_path,
                                             const std::string& output_path,
                                             const transform_options& options = {});
// The same, given what is at `output_path` now (nullopt: nothing).
std::optional<std::string> transform_refusal(const std::string& input_path, const std::string& output_path,
                                             const transform_options& options,
                                             const std::optional<platform::file_state>& there);

// Runs the file at `input_path` into `output_path` under `cipher`, unless
// transform_refusal gives a reason not to.
// The output takes its name only when complete and on disk; on failure or
// cancellation any existing file of that name is as it was.
transform_result transform_file(transform_direction direction, const std::string& input_path,
                                const std::string& output_path, const block_cipher& cipher,
                                work_control& control, const transform_options& options = {});

// A file of `input_size` bytes (0: unknown, a stream) is read in pieces no
// larger than it needs, so a small one allocates little: the text read at
// once when encrypting, at most `most` bytes...
std::size_t text_read_for(std::uint64_t input_size, std::size_t most);
// ...and the cipher bytes of one chunk when decrypting, at most `most`: a
// file that fits in one chunk goes in one, as it would with a larger one.
std::size_t cipher_chunk_for(std::uint64_t input_size, std::size_t most);

// What the user is told once a file is done: "The File ... is Encrypted
// and Stored as ...".
std::string closing_message(transform_direction direction, const std::string& input_path,
                            const std::string& output_path);

// The decrypted result does not read as text: a wrong password, or a file
// that is not an encrypted file.
bool looks_like_wrong_password(const text_evidence& evidence);

// What the closing message of a decryption must add, one sentence each: the
// result does not read as text (a wrong password, a file that is not
// encrypted), damage found, lines that may be wrong. Empty: nothing to add.
std::vector<std::string> closing_warning(transform_direction direction, const text_evidence& evidence);

// What the user is told of a decryption that does not read as text and is
// not stored (yet): "The File ... is Decrypted but not Stored as ...".
std::string not_stored_message(const std::string& input_path, const std::string& output_path);

}  // namespace varnelle
