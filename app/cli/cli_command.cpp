#include "app/cli/cli_command.h"

#include "app/cli/cipher_threads.h"
#include "app/cli/error_terminal.h"
#ifdef _WIN32
#include "app/cli/file_patterns.h"
#endif
#include "app/cli/folder_walk.h"
#include "app/cli/input_checks.h"
#include "app/cli/interrupt.h"
#include "app/cli/password_input.h"
#include "app/cli/standard_input.h"
#include "commands/output_path.h"
#include "commands/shown_text.h"
#include "engine/secret_text.h"
#include "file_io/platform_files.h"
#include "file_io/standard_files.h"

#include <exception>
#include <iostream>
#include <memory>

namespace varnelle {

namespace {

// Prompts as the windows program words its own password question.
constexpr const char* password_prompt = "Enter 8 character Password: ";
constexpr const char* confirm_prompt = "Confirm Password: ";

// Progress only where someone watches it, and only when asked to talk;
// not over a result coming out on the same terminal.
std::unique_ptr<progress_line> progress_for(const cli_request& request, bool to_stream)
{
    if (const auto columns = error_terminal_columns();
        columns && !request.quiet && !(to_stream && output_is_terminal())) {
        return std::make_unique<progress_line>(std::cerr, *columns);
    }
    return nullptr;
}

}  // namespace

std::string run_counts::summary() const
{
    return "Files: " + std::to_string(done) + " done, " + std::to_string(failed) + " failed, " +
           std::to_string(skipped) + " skipped";
}

cli_command::cli_command(const cli_request& request)
    : request_(request),
      to_stream_(request.output == "-"),
      progress_(progress_for(request, to_stream_)),
      // Standard output carries the result itself, and nothing else.
      messages_(to_stream_ ? std::cerr : std::cout, std::cerr, request.quiet, progress_.get()),
      control_(progress_.get())
{
}

int cli_command::run()
{
    // While this thread is the process's only one: the table of open files
    // a run of many notes holds, grown later, would hold every thread of it.
    platform::make_room_for_open_files(transform_run::most_open_files);
    // What fails without a password fails before it is asked for.
    std::vector<std::string> files = files_to_do();
    checked_files checked = check_before_password(request_, std::move(files), messages_, output_unlisted_);
    output_unlisted_.clear();
    counts_.failed += checked.failed;
    if (checked.files.empty()) {
        return finish();
    }
    secret_text password;
    if (!obtain_password(password.text)) {
        return exit_failure;
    }
    return run_files(checked.files, password.text);
}

std::vector<std::string> cli_command::files_to_do()
{
    if (request_.files == std::vector<std::string>{"-"}) {
        return {standard_input_name};
    }
#ifdef _WIN32
    expanded_files expanded = expand_file_patterns(request_.files, request_.recursive);
    for (const std::string& failure : expanded.failures) {
        messages_.show_failure(failure);
    }
    counts_.failed += expanded.failures.size();
    const std::vector<std::string>& named = expanded.files;
    if (!request_.output.empty() && named.size() > 1) {
        messages_.show_failure("-o/--output names the output of one FILE, but " + request_.files.front() +
                               " matches " + std::to_string(named.size()) + " files");
        counts_.failed += named.size();
        return {};
    }
#else
    const std::vector<std::string>& named = request_.files;
#endif
    if (!request_.recursive) {
        return named;
    }
    walked_files walked = walk_folders(named, direction() == transform_direction::encrypt);
    for (const std::string& failure : walked.failures) {
        messages_.show_failure(failure);
    }
    counts_.failed += walked.failures.size();
    counts_.skipped += walked.skipped;
    output_unlisted_ = std::move(walked.output_unlisted);
    return std::move(walked.files);
}

bool cli_command::obtain_password(std::string& password)
{
    // Waiting for a password, an interrupt ends the wait at once.
    watch_interrupts(blocking_reads::interrupted);
    try {
        secret_text line;
        secret_text bytes;
        // "-" on a terminal is someone typing: ask as the terminal question does.
        if (request_.password_file && !(*request_.password_file == "-" && stdin_is_terminal())) {
            const std::string& path = *request_.password_file;
            read_password_file(path, line);
            make_password(line, path == "-" ? "on standard input" : "in '" + path + "'", bytes);
        } else {
            ask_on_terminal(password_prompt, line);
            make_password(line, "typed", bytes);
            if (confirms_typed_password()) {
                secret_text again;
                ask_on_terminal(confirm_prompt, again);
                if (again.text != line.text) {
                    throw password_unavailable("the two passwords typed differ; nothing was encrypted");
                }
            }
        }
        password = bytes.text;
    } catch (const password_interrupted&) {
        return false;
    } catch (const password_unavailable& e) {
        messages_.show_failure(e.what());
        return false;
    }
    // While files are done, reads go on and the next yield sees the interrupt.
    watch_interrupts(blocking_reads::resumed);
    return true;
}

int cli_command::run_files(const std::vector<std::string>& files, const std::string& password)
{
    if (to_stream_) {
        ignore_broken_pipes();
    }
    const bool from_stream = request_.files == std::vector<std::string>{"-"};
    const std::unique_ptr<block_cipher> cipher = make_block_cipher(password);
    // Each file is told of once it is settled: a failure at once, a success
    // once its output is durable and named, which the run does for many
    // files together. Files overlap where there are cores to spare; a
    // stream is read or written by one file at a time, on this thread.
    transform_run run(direction(), *cipher, control_, [this](settled_file& settled) { tell(settled); },
                      cipher_threads_from_environment(), to_stream_ || from_stream);
    run.on_head([&](std::size_t number) {
        if (progress_) {
            progress_->start_file(shown_text(files[number]), number + 1, files.size());
        }
    });
    transform_options options;
    set_options(options);
    std::unique_ptr<standard_input_source> standard_input;
    if (to_stream_) {
        options.make_output = [] {
            return output_file::to_stream(platform::standard_output(standard_output_name), standard_output_name);
        };
    }
    const char* ending = direction() == transform_direction::encrypt ? "enc" : "dec";
    // Stopped by the user: the files complete by then are still put in
    // place and told of, as each would have been alone.
    try {
        for (const std::string& file : files) {
            if (interrupt_signal() != 0) {
                run.stop();
                return exit_failure;
            }
            const std::string output = to_stream_                 ? std::string(standard_output_name)
                                       : !request_.output.empty() ? request_.output
                                                                  : derive_output_path(file, ending);
            try {
                if (from_stream) {
                    standard_input = std::make_unique<standard_input_source>();
                    options.input = standard_input.get();
                }
                run.run(file, output, options);
            } catch (const output_reader_gone&) {
                // Whoever read the result stopped reading (| head): nothing to say.
                return exit_failure;
            } catch (const std::exception& e) {
                messages_.show_failure("'" + file + "': " + e.what());
                ++counts_.failed;
            }
        }
        run.commit();
    } catch (const command_interrupted&) {
        // Stopped, or a wait on standard input interrupted.
        run.stop();
        return exit_failure;
    }
    return finish();
}

void cli_command::tell(const settled_file& settled)
{
    const transform_result& result = settled.result;
    switch (result.status) {
    case transform_result::outcome::cancelled:
        break;
    case transform_result::outcome::failed:
        messages_.show_failure(to_stream_ ? failure_over_stream(result.failure) : result.failure);
        ++counts_.failed;
        break;
    case transform_result::outcome::not_stored:
        tell_not_stored(settled);
        ++counts_.failed;
        break;
    case transform_result::outcome::completed:
        ++counts_.done;
        tell_completed(settled);
        break;
    }
}

void cli_command::tell_completed(const settled_file& settled)
{
    messages_.show_message(closing_message(direction(), settled.input_path, settled.output_path));
}

void cli_command::tell_not_stored(const settled_file& settled)
{
    messages_.show_failure(not_stored_message(settled.input_path, settled.output_path) + ".");
}

int cli_command::finish()
{
    if (request_.recursive) {
        messages_.show_message(counts_.summary());
    }
    return counts_.failed > 0 || counts_.unreadable_sent ? exit_failure : exit_success;
}

}  // namespace varnelle
