/*
 * Settles whether a decrypted result that does not read as text may be stored, and words what the
 * user is told of each file. The callback put into the options answers the first question; both
 * tell methods draw their warnings from the same evidence in the settled file.
 */
#include "app/cli/decrypt_command.h"

namespace varnelle {

void decrypt_command::set_options(transform_options& options) const
{
    // Copied, so that the callback holds no reference to this command.
    const bool force = request_.force;
    options.store_unreadable = [force](const text_evidence&) { return force; };
}

void decrypt_command::tell_completed(const settled_file& settled)
{
    const std::string message = closing_message(direction(), settled.input_path, settled.output_path);
    const std::vector<std::string> warnings = closing_warning(direction(), settled.result.evidence);
    if (warnings.empty()) {
        messages_.show_message(message);
    } else {
        messages_.show_warning(message, settled.input_path, warnings);
    }
    // A stream is not held back: its bytes went out as they were made.
    if (!request_.force && looks_like_wrong_password(settled.result.evidence)) {
        // Set but not cleared here, so a later readable file does not undo it.
        counts_.unreadable_sent = true;
    }
}

void decrypt_command::tell_not_stored(const settled_file& settled)
{
    std::string said = not_stored_message(settled.input_path, settled.output_path) + ".";
    for (const std::string& warning : closing_warning(direction(), settled.result.evidence)) {
        said += " " + warning;
    }
    messages_.show_failure(said + " --force stores it anyway.");
}

}  // namespace varnelle
