// One run of varnelle-cli over its files: the checks before the password,
// the password, then each file through the file commands, told of as it
// settles. What differs between encrypting and decrypting is a mode's own
// (encrypt_command, decrypt_command).
#pragma once

#include "app/cli/cli_messages.h"
#include "app/cli/cli_options.h"
#include "app/cli/cli_work_control.h"
#include "app/cli/progress_line.h"
#include "commands/transform_file.h"
#include "commands/transform_run.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace varnelle {

// What a run did, for its exit status and the summary that ends a run with -r.
struct run_counts {
    std::size_t done = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
    // Sent to standard output although it does not read as text (no --force).
    bool unreadable_sent = false;

    std::string summary() const;
};

class cli_command {
public:
    explicit cli_command(const cli_request& request);
    virtual ~cli_command() = default;
    cli_command(const cli_command&) = delete;
    cli_command& operator=(const cli_command&) = delete;

    // The exit status.
    int run();

protected:
    virtual transform_direction direction() const = 0;
    // Whether a typed password is asked for twice.
    virtual bool confirms_typed_password() const { return false; }
    // How the mode's files are run.
    virtual void set_options(transform_options& /*options*/) const {}
    // Tells of a file completed: its closing message by default.
    virtual void tell_completed(const settled_file& settled);
    // Tells of a file whose output was not stored.
    virtual void tell_not_stored(const settled_file& settled);

    const cli_request& request_;
    const bool to_stream_;
    std::unique_ptr<progress_line> progress_;  // before the messages, which take it off first
    cli_messages messages_;
    run_counts counts_;

private:
    // The FILEs, with -r each folder walked; failures told and counted.
    std::vector<std::string> files_to_do();
    // Of the files walked, those whose output was not beside them.
    std::unordered_set<std::string> output_unlisted_;
    // The password into `password`; false when there is none (told).
    bool obtain_password(std::string& password);
    int run_files(const std::vector<std::string>& files, const std::string& password);
    void tell(const settled_file& settled);
    int finish();

    cli_work_control control_;
};

}  // namespace varnelle
