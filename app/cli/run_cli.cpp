#include "app/cli/run_cli.h"

#include "app/cli/cipher_threads.h"
#include "app/cli/cli_messages.h"
#include "app/cli/cli_options.h"
#include "app/cli/cli_work_control.h"
#include "app/cli/error_terminal.h"
#ifdef _WIN32
#include "app/cli/file_patterns.h"
#endif
#include "app/cli/folder_walk.h"
#include "app/cli/input_checks.h"
#include "app/cli/interrupt.h"
#include "app/cli/password_input.h"
#include "app/cli/standard_input.h"
#include "commands/shown_text.h"
#include "commands/output_path.h"
#include "commands/transform_file.h"
#include "commands/transform_run.h"
#include "engine/secret_text.h"
#include "file_io/standard_files.h"

#include <exception>
#include <iostream>
#include <memory>
#include <optional>

namespace varnelle {

namespace {

// Prompts as the windows program words its own password question.
constexpr const char* password_prompt = "Enter 8 character Password: ";
constexpr const char* confirm_prompt = "Confirm Password: ";

// Puts the password into `password` from the file or the terminal, or
// throws password_unavailable / password_interrupted.
void obtain_password(const cli_request& request, std::string& password)
{
    secret_text line;
    secret_text bytes;
    // "-" on a terminal is someone typing: ask as the terminal question does.
    if (request.password_file && !(*request.password_file == "-" && stdin_is_terminal())) {
        const std::string& path = *request.password_file;
        read_password_file(path, line);
        make_password(line, path == "-" ? "on standard input" : "in '" + path + "'", bytes);
    } else {
        ask_on_terminal(password_prompt, line);
        make_password(line, "typed", bytes);
        if (request.mode == cli_mode::encrypt) {
            // A typing slip would lock the files away for good.
            secret_text again;
            ask_on_terminal(confirm_prompt, again);
            if (again.text != line.text) {
                throw password_unavailable("the two passwords typed differ; nothing was encrypted");
            }
        }
    }
    password = bytes.text;
}

// What a run did, for the summary that ends a run with -r.
struct run_counts {
    std::size_t done = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
    // Sent to standard output although it does not read as text (no --force).
    bool unreadable_sent = false;

    std::string summary() const
    {
        return "Files: " + std::to_string(done) + " done, " + std::to_string(failed) + " failed, " +
               std::to_string(skipped) + " skipped";
    }
};

// The files the run does: the FILEs, with -r each folder walked. A folder
// that cannot be read fails here, before the password is asked for.
std::vector<std::string> files_to_do(const cli_request& request, cli_messages& messages,
                                     run_counts& counts)
{
    if (request.files == std::vector<std::string>{"-"}) {
        return {standard_input_name};
    }
#ifdef _WIN32
    expanded_files expanded = expand_file_patterns(request.files, request.recursive);
    for (const std::string& failure : expanded.failures) {
        messages.show_failure(failure);
    }
    counts.failed += expanded.failures.size();
    const std::vector<std::string>& named = expanded.files;
    if (!request.output.empty() && named.size() > 1) {
        messages.show_failure("-o/--output names the output of one FILE, but " + request.files.front() +
                              " matches " + std::to_string(named.size()) + " files");
        counts.failed += named.size();
        return {};
    }
#else
    const std::vector<std::string>& named = request.files;
#endif
    if (!request.recursive) {
        return named;
    }
    walked_files walked = walk_folders(named, request.mode == cli_mode::encrypt);
    for (const std::string& failure : walked.failures) {
        messages.show_failure(failure);
    }
    counts.failed += walked.failures.size();
    counts.skipped += walked.skipped;
    return std::move(walked.files);
}

}  // namespace

int run_cli(const std::vector<std::string>& args)
{
    const parse_result parsed = parse_command_line(args);
    if (!parsed.request) {
        std::cout << parsed.out << std::flush;
        std::cerr << parsed.err << std::flush;
        return parsed.exit_status;
    }
    const cli_request& request = *parsed.request;

    const bool from_stream = request.files == std::vector<std::string>{"-"};
    const bool to_stream = request.output == "-";

    // Progress only where someone watches it, and only when asked to talk;
    // not over a result coming out on the same terminal.
    std::optional<progress_line> progress;
    if (const auto columns = error_terminal_columns();
        columns && !request.quiet && !(to_stream && output_is_terminal())) {
        progress.emplace(std::cerr, *columns);
    }
    // Standard output carries the result itself, and nothing else.
    cli_messages messages(to_stream ? std::cerr : std::cout, std::cerr, request.quiet,
                          progress ? &*progress : nullptr);
    cli_work_control control(progress ? &*progress : nullptr);

    run_counts counts;
    // What fails without a password fails before it is asked for.
    checked_files checked = check_before_password(request, files_to_do(request, messages, counts), messages);
    counts.failed += checked.failed;
    const std::vector<std::string> files = std::move(checked.files);
    const auto finish = [&] {
        if (request.recursive) {
            messages.show_message(counts.summary());
        }
        return counts.failed > 0 || counts.unreadable_sent ? exit_failure : exit_success;
    };
    if (files.empty()) {
        return finish();
    }

    // Waiting for a password, an interrupt ends the wait at once.
    watch_interrupts(blocking_reads::interrupted);
    secret_text password;
    try {
        obtain_password(request, password.text);
    } catch (const password_interrupted&) {
        return exit_failure;
    } catch (const password_unavailable& e) {
        messages.show_failure(e.what());
        return exit_failure;
    }

    // While files are done, reads go on and the next yield sees the interrupt.
    watch_interrupts(blocking_reads::resumed);
    if (to_stream) {
        ignore_broken_pipes();
    }
    const std::unique_ptr<block_cipher> cipher = make_block_cipher(password.text);
    const transform_direction direction =
        request.mode == cli_mode::encrypt ? transform_direction::encrypt : transform_direction::decrypt;
    // Each file is told of once it is settled: a failure at once, a success
    // once its output is durable and named, which the run does for many
    // files together.
    transform_run run(direction, *cipher, control, [&](settled_file& settled) {
        const transform_result& result = settled.result;
        switch (result.status) {
        case transform_result::outcome::cancelled:
            break;
        case transform_result::outcome::failed:
            messages.show_failure(to_stream ? failure_over_stream(result.failure) : result.failure);
            ++counts.failed;
            break;
        case transform_result::outcome::not_stored: {
            std::string said = not_stored_message(settled.input_path, settled.output_path) + ".";
            for (const std::string& warning : closing_warning(direction, result.evidence)) {
                said += " " + warning;
            }
            messages.show_failure(said + " --force stores it anyway.");
            ++counts.failed;
            break;
        }
        case transform_result::outcome::completed: {
            ++counts.done;
            const std::string message = closing_message(direction, settled.input_path, settled.output_path);
            if (const std::vector<std::string> warnings = closing_warning(direction, result.evidence);
                !warnings.empty()) {
                messages.show_warning(message, settled.input_path, warnings);
            } else {
                messages.show_message(message);
            }
            // A stream is not held back: its bytes went out as they were made.
            counts.unreadable_sent = counts.unreadable_sent || (direction == transform_direction::decrypt &&
                                                                !request.force &&
                                                                looks_like_wrong_password(result.evidence));
            break;
        }
        }
    });
    // Stopped by the user: the files complete by then are still put in
    // place and told of, as each would have been alone.
    const auto stop = [&] {
        run.commit();
        return exit_failure;
    };
    transform_options options;
    options.threads = cipher_threads_from_environment();
    const bool force = request.force;
    options.store_unreadable = [force](const text_evidence&) { return force; };
    std::unique_ptr<standard_input_source> standard_input;
    if (to_stream) {
        options.make_output = [] {
            return output_file::to_stream(platform::standard_output(standard_output_name),
                                          standard_output_name);
        };
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        if (interrupt_signal() != 0) {
            return stop();
        }
        const std::string output = to_stream               ? std::string(standard_output_name)
                                   : !request.output.empty() ? request.output
                                   : derive_output_path(file, direction == transform_direction::encrypt
                                                                  ? "enc"
                                                                  : "dec");
        if (progress) {
            progress->start_file(shown_text(file), i + 1, files.size());
        }
        try {
            if (from_stream) {
                standard_input = std::make_unique<standard_input_source>();
                options.input = standard_input.get();
            }
            if (run.run(file, output, options) == transform_result::outcome::cancelled) {
                return stop();
            }
        } catch (const command_interrupted&) {
            // A wait on standard input was interrupted.
            return stop();
        } catch (const output_reader_gone&) {
            // Whoever read the result stopped reading (| head): nothing to say.
            return exit_failure;
        } catch (const std::exception& e) {
            messages.show_failure("'" + file + "': " + e.what());
            ++counts.failed;
        }
    }
    run.commit();
    return finish();
}

}  // namespace varnelle
