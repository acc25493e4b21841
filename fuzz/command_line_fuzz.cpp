// Any arguments (NUL-separated bytes) for varnelle-cli's parser: nothing
// escapes it, and what it gives is consistent. A request names only files
// that were given, none empty, "-" (standard input) only as the one file
// with -o, and -o only with one file; help and
// version go to standard output, usage errors to standard error with
// status 2. An argument that looks like a password before "--" always gets
// the same refusal, so nothing of it is ever repeated back.
#include "app/cli/cli_options.h"
#include "fuzz/fuzz_target.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace varnelle;

// The tool's rule for an argument that may carry a password: a long option
// beginning "--password" other than --password-file, or -p, also run
// together after the flags -q, -h and -r ("-qp...").
bool looks_like_password(const std::string& arg)
{
    if (arg.starts_with("--password")) {
        return arg != "--password-file" && !arg.starts_with("--password-file=");
    }
    if (!arg.starts_with("-") || arg.starts_with("--")) {
        return false;
    }
    const std::size_t after_flags = arg.find_first_not_of("qhr", 1);
    return after_flags != std::string::npos && arg[after_flags] == 'p';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Arguments from a command line cannot hold NUL, so it separates them.
    std::vector<std::string> args;
    std::string arg;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(std::move(arg));
            arg.clear();
        } else {
            arg.push_back(static_cast<char>(data[i]));
        }
    }
    if (size > 0) {
        args.push_back(std::move(arg));
    }
    if (args.size() > 64) {
        return 0;
    }

    const parse_result result = parse_command_line(args);

    // Refused exactly when an argument looks like one.
    static const parse_result refusal = parse_command_line({"-p"});
    const auto end_of_options = std::find(args.begin(), args.end(), "--");
    if (std::any_of(args.begin(), end_of_options, looks_like_password)) {
        FUZZ_CHECK(!result.request);
        FUZZ_CHECK(result.exit_status == exit_usage);
        FUZZ_CHECK(result.err == refusal.err);
        FUZZ_CHECK(result.out.empty());
    } else {
        FUZZ_CHECK(result.err != refusal.err);
    }

    if (result.request) {
        const cli_request& request = *result.request;
        FUZZ_CHECK(result.exit_status == exit_success);
        FUZZ_CHECK(result.out.empty() && result.err.empty());
        FUZZ_CHECK(!request.files.empty());
        FUZZ_CHECK(request.output.empty() || request.files.size() == 1);
        FUZZ_CHECK(!request.password_file || !request.password_file->empty());
        // Every file was given, in the order given.
        auto next = args.begin();
        for (const std::string& file : request.files) {
            FUZZ_CHECK(!file.empty());
            // "-" is standard input: only as the one file, with an output named.
            FUZZ_CHECK(file != "-" || (request.files.size() == 1 && !request.output.empty()));
            next = std::find(next, args.end(), file);
            FUZZ_CHECK(next != args.end());
            ++next;
        }
    } else if (result.exit_status == exit_usage) {
        FUZZ_CHECK(result.out.empty());
        FUZZ_CHECK(result.err.starts_with("varnelle-cli: "));
    } else {
        FUZZ_CHECK(result.exit_status == exit_success);
        FUZZ_CHECK(!result.out.empty() && result.err.empty());
    }
    return 0;
}
