// The two file commands of the windows, "Encrypt a File" and "Decrypt a
// File".
//
// Each asks for a file in the open-file dialog, makes sure the password
// holds 8 characters (asking for one when it does not), runs the file line by
// line into its companion file, and tells the user where the result went. A
// decryption that does not read as text is stored only when the user says
// so ("Store it anyway?", before the output takes its name).
#pragma once

#include "commands/dialogs.h"
#include "commands/transform_file.h"
#include "engine/secret_text.h"
#include "lines/work_control.h"

#include <string>
#include <vector>

namespace varnelle {

struct command_result {
    enum class outcome {
        cancelled,  // no file chosen, or the password question cancelled
        completed,  // output written; the closing message was shown
        failed,     // nothing written; a failure message was shown
        // Decrypted, but the result does not read as text and the user
        // said not to store it: nothing written.
        not_stored,
    };
    outcome status = outcome::cancelled;
    std::string input_path;
    std::string output_path;
    bool warned = false;  // decrypted text did not look like text (stored or not)
};

struct command_options {
    // The outputs stored earlier in the same run (several files dropped on
    // the window), which this command must not replace; the caller adds each
    // completed command's output.
    const run_outputs* earlier_outputs = nullptr;
};

// `password` is the program's: the question's answer stays in it for later
// commands. Both may throw command_interrupted when the user stops the work;
// nothing partial is left behind when they do.
command_result encrypt_a_file(secret_text& password, dialogs& boxes, work_control& control,
                              const command_options& options = {});
command_result decrypt_a_file(secret_text& password, dialogs& boxes, work_control& control,
                              const command_options& options = {});

// Files chosen beforehand (dropped on the window), each as if chosen in the
// open-file dialog: a name ending ".enc", in any letter case, is decrypted,
// any other encrypted; no two replace each other's output. The password is
// asked for once, when needed; cancelling it leaves the files not yet done.
// All outputs are made durable together, off this thread while `control`
// keeps the events going, and each file's closing message or failure is
// shown once its output is in place. Then each decryption that does not
// read as text is asked about on its own, and stored only on OK. A stop (command_interrupted) still
// puts the files complete by then in place, silently, and is thrown on.
std::vector<command_result> run_chosen_files(secret_text& password, dialogs& boxes, work_control& control,
                                             const std::vector<std::string>& paths);

// Whether a chosen file is taken for an encrypted one: its name ends ".enc".
bool names_encrypted_file(const std::string& path);

}  // namespace varnelle
