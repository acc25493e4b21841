#include "app/cli/input_checks.h"

#include "app/cli/standard_input.h"
#include "commands/output_path.h"
#include "commands/transform_file.h"
#include "file_io/byte_source.h"
#include "file_io/file_error.h"
#include "file_io/standard_files.h"

#include "app/cli/cipher_threads.h"
#include "lines/ordered_pipeline.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <thread>

namespace varnelle {

namespace {

bool same_file(const platform::file_state& first, const platform::file_state& second)
{
    return first.volume == second.volume && first.index == second.index;
}

// `cat` refuses the same: appending a file's result to the file itself
// would read what it has just written, and never end on a large file.
std::string result_into_its_input(const std::string& input)
{
    return "The File " + input + " cannot be stored as " + standard_output_name +
           ": standard output goes into that file itself (input file is output file). "
           "Nothing was changed.";
}

// The output is written beside its name and renamed over it, which would
// put a plain file in place of a device, a pipe or a folder (-o /dev/null,
// run as root, would replace the system's /dev/null). Only files are taken.
std::optional<std::string> output_not_replaceable(const std::string& output)
{
    std::error_code error;
    const auto status = std::filesystem::status(output, error);
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) {
        return std::nullopt;
    }
    return "'" + output + "' is not a regular file; -o names a file, which is replaced whole";
}

// What keeps a FILE from starting; nullopt: it may.
std::optional<std::string> problem_with(const std::string& file, const cli_request& request,
                                        const std::optional<platform::file_state>& standard_output_file,
                                        bool output_unlisted)
{
    platform::file_state input;
    try {
        const platform::native_file opened = platform::open_for_reading(file, &input);
    } catch (const file_error& failure) {
        return failure.what();
    }
    if (request.output == "-") {
        if (standard_output_file && same_file(input, *standard_output_file)) {
            return result_into_its_input(file);
        }
        return std::nullopt;
    }
    if (!request.output.empty()) {
        if (auto refusal = output_not_replaceable(request.output)) {
            return refusal;
        }
    }
    if (output_unlisted && request.output.empty()) {
        return std::nullopt;  // nothing there to be the file itself
    }
    const std::string output = !request.output.empty() ? request.output
                               : derive_output_path(file, request.mode == cli_mode::encrypt ? "enc" : "dec");
    return transform_refusal(file, output);
}

// Files are looked at side by side where there are many: each look is a
// few system calls on a file of its own, and 2000 notes looked at one
// after the other held the password back some 17 ms. A thread takes at
// least this many, so that a few files start none.
constexpr std::size_t fewest_files_a_checking_thread = 64;
constexpr std::size_t most_checking_threads = 4;

// The problem with each of `files`, in their order.
std::vector<std::optional<std::string>> problems_with(const std::vector<std::string>& files,
                                                      const cli_request& request,
                                                      const std::optional<platform::file_state>& standard_output_file,
                                                      const std::unordered_set<std::string>& output_unlisted)
{
    std::vector<std::optional<std::string>> problems(files.size());
    const auto look_at = [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            problems[i] = problem_with(files[i], request, standard_output_file, output_unlisted.contains(files[i]));
        }
    };
    const std::size_t cores = cipher_threads_from_environment() != 0 ? cipher_threads_from_environment()
                                                                     : machine_threads();
    const std::size_t threads =
        std::clamp<std::size_t>(files.size() / fewest_files_a_checking_thread, 1, std::min(cores, most_checking_threads));
    if (threads == 1) {
        look_at(0, files.size());
        return problems;
    }
    std::vector<std::exception_ptr> failures(threads);
    {
        std::vector<std::jthread> lookers;
        const std::size_t each = (files.size() + threads - 1) / threads;
        for (std::size_t t = 0; t < threads; ++t) {
            lookers.emplace_back([&, t] {
                try {
                    look_at(std::min(files.size(), t * each), std::min(files.size(), (t + 1) * each));
                } catch (...) {
                    failures[t] = std::current_exception();
                }
            });
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    return problems;
}

}  // namespace

checked_files check_before_password(const cli_request& request, std::vector<std::string> files,
                                    cli_messages& messages, const std::unordered_set<std::string>& output_unlisted)
{
    checked_files checked;
    const auto fail = [&](const std::string& text) {
        messages.show_failure(text);
        checked.failed += files.size();
        return checked;
    };
    std::optional<platform::file_state> standard_output_file;
    if (request.output == "-") {
        try {
            standard_output_file = platform::file_behind(platform::standard_output(standard_output_name));
        } catch (const file_error&) {
            return fail("standard output is closed; with -o - the result goes there");
        }
    }
    if (request.files == std::vector<std::string>{"-"}) {
        try {
            const auto input_file = platform::file_behind(platform::standard_input(standard_input_name));
            if (input_file && standard_output_file && same_file(*input_file, *standard_output_file)) {
                return fail(result_into_its_input(standard_input_name));
            }
        } catch (const file_error&) {
            return fail("standard input is closed; FILE '-' reads from it");
        }
        checked.files = std::move(files);
        return checked;
    }
    const std::vector<std::optional<std::string>> problems =
        problems_with(files, request, standard_output_file, output_unlisted);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (problems[i]) {
            messages.show_failure(*problems[i]);
            ++checked.failed;
        } else {
            checked.files.push_back(std::move(files[i]));
        }
    }
    return checked;
}

std::string failure_over_stream(const std::string& failure)
{
    if (!failure.ends_with(nothing_written)) {
        return failure;
    }
    return failure.substr(0, failure.size() - nothing_written.size()) +
           ". What went to standard output before is not the whole result.";
}

}  // namespace varnelle
