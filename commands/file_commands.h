// The two file commands, "Encrypt a File" and "Decrypt a File".
//
// Each asks for a file through the dialog services, makes sure the workspace
// holds an 8-character password, runs the file line by line into its
// companion file, and tells the user where the result went.
#pragma once

#include "engine/cipher_workspace.h"
#include "file_io/byte_source.h"
#include "commands/dialog_services.h"
#include "file_io/output_file.h"
#include "commands/run_outputs.h"

#include <functional>
#include <memory>
#include <string>

namespace varnelle {

struct command_result {
    enum class outcome {
        cancelled,  // no file chosen, or the password question cancelled
        completed,  // output written; the closing message was shown
        failed,     // nothing written; a failure message was shown
    };
    outcome status = outcome::cancelled;
    std::string input_path;
    std::string output_path;
    bool warned = false;  // decrypted text did not look like text
};

struct command_options {
    // Where the output goes instead of the derived companion name (the
    // command-line tool's -o). Empty: the derived name.
    std::string output_path;
    // The outputs stored earlier in the same run, which this command must
    // not replace; the caller adds each completed command's output.
    const run_outputs* earlier_outputs = nullptr;
    // Read instead of the chosen file, whose name then only stands for it
    // in messages (the command-line tool's standard input); nullptr: the file.
    byte_source* input = nullptr;
    // Makes the output instead of a file at output_path, which then only
    // names it (standard output); empty: the file.
    std::function<std::unique_ptr<output_file>()> make_output = nullptr;
};

// Both may throw command_interrupted out of yield_to_events; nothing partial
// is left behind when they do.
command_result encrypt_a_file(cipher_workspace& workspace, dialog_services& services,
                              const command_options& options = {});
command_result decrypt_a_file(cipher_workspace& workspace, dialog_services& services,
                              const command_options& options = {});

}  // namespace varnelle
