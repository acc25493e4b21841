// Any arguments (NUL-separated bytes) for varnelle-cli's parser: nothing
// escapes it, and it does what the grammar says. The expectation is worked
// out here apart from the parser, in another shape (short options read by a
// table of states, long ones looked up by their whole spelling, the checks
// on a request stated as one list), so that one mistake is unlikely to be in
// both:
//   - an argument before the first "--" that looks like a password gets the
//     one refusal, whatever else the line holds, and nothing else gets it;
//   - otherwise -h/--help or --version before "--" shows its text;
//   - otherwise a line the grammar allows gives exactly its request, and any
//     other line a usage error on standard error, with status 2.
#include "app/cli/cli_options.h"
#include "fuzz/fuzz_target.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace varnelle;

// Reading a short-option argument after its dash, a character at a time.
enum class kind { dash, flag, o, p, other };
enum state { lone_dash, flags, path_follows, password, not_short };

kind kind_of(char c)
{
    switch (c) {
    case '-': return kind::dash;
    case 'q': case 'r': case 'h': return kind::flag;
    case 'o': return kind::o;
    case 'p': return kind::p;
    default: return kind::other;
    }
}

// Only lone_dash and flags read on; the others end the reading. (An
// argument that begins "--" is a long option, never read here.)
constexpr std::array<std::array<state, 5>, 2> moves{{
    //                dash       flag   o             p         other
    /* lone_dash */ {not_short, flags, path_follows, password, not_short},
    /* flags     */ {not_short, flags, path_follows, password, not_short},
}};

struct short_reading {
    state end = lone_dash;
    std::string letters;  // the flags read, in order
    std::size_t path_at = 0;  // path_follows: where a joined path starts
};

short_reading read_short(const std::string& arg)
{
    short_reading reading;
    std::size_t at = 1;
    while (at < arg.size() && (reading.end == lone_dash || reading.end == flags)) {
        const char c = arg[at++];
        reading.end = moves[reading.end][static_cast<std::size_t>(kind_of(c))];
        if (reading.end == flags) {
            reading.letters += c;
        }
    }
    reading.path_at = at;
    return reading;
}

// Every spelling of a long option: its whole text when it takes no path,
// its text up to and with '=' when the path is joined on.
struct long_spelling {
    std::string_view text;
    char letter;       // as the short flag, or 'v' for --version, 'f' for --password-file, 'F' for --force
    bool path_joined;  // the path follows in the same argument
    bool path_next;    // the path is the next argument
};
constexpr long_spelling long_spellings[] = {
    {"--quiet", 'q', false, false},          {"--recursive", 'r', false, false},
    {"--help", 'h', false, false},           {"--version", 'v', false, false},
    {"--force", 'F', false, false},
    {"--output", 'o', false, true},          {"--output=", 'o', true, false},
    {"--password-file", 'f', false, true},   {"--password-file=", 'f', true, false},
};

const long_spelling* spelling_of(const std::string& arg)
{
    for (const long_spelling& s : long_spellings) {
        if (s.path_joined ? arg.starts_with(s.text) : arg == s.text) {
            return &s;
        }
    }
    return nullptr;
}

bool looks_like_password(const std::string& arg)
{
    if (arg.starts_with("--")) {
        const long_spelling* s = spelling_of(arg);
        return arg.starts_with("--password") && (s == nullptr || s->letter != 'f');
    }
    return arg.starts_with("-") && read_short(arg).end == password;
}

struct expectation {
    bool refused = false;
    char shows = 0;  // 'h' or 'v', whichever came first
    bool allowed = true;
    std::optional<cli_mode> mode;
    cli_request request;
    int outputs = 0;
    int password_files = 0;
};

expectation expect(const std::vector<std::string>& args)
{
    expectation e;
    const auto end_of_options = std::find(args.begin(), args.end(), "--");
    e.refused = std::any_of(args.begin(), end_of_options, looks_like_password);

    bool command_seen = false;
    // An option's letter, and its path when it takes one.
    const auto take = [&](char letter, const std::optional<std::string>& path) {
        if (letter == 'h' || letter == 'v') {
            e.shows = e.shows != 0 ? e.shows : letter;
            return;
        }
        e.allowed = e.allowed && command_seen && (letter == 'q' || letter == 'r' || letter == 'F' || path);
        if (letter == 'q') {
            e.request.quiet = true;
        } else if (letter == 'F') {
            e.request.force = true;
        } else if (letter == 'r') {
            e.request.recursive = true;
        } else if (letter == 'o' && path) {
            ++e.outputs;
            e.request.output = *path;
        } else if (letter == 'f' && path) {
            ++e.password_files;
            e.request.password_file = *path;
        }
    };
    // A path in the next argument: there, not "--", and not an option.
    const auto next_path = [&](std::size_t& i) -> std::optional<std::string> {
        if (i + 1 >= args.size() || args[i + 1] == "--" ||
            (args[i + 1].starts_with("-") && args[i + 1] != "-")) {
            return std::nullopt;
        }
        return args[++i];
    };

    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool option = !options_ended && arg.size() > 1 && arg[0] == '-';
        if (option && arg == "--") {
            options_ended = true;
            e.allowed = e.allowed && command_seen;
        } else if (!option && !command_seen) {
            command_seen = true;
            if (arg == "encrypt" || arg == "decrypt") {
                e.mode = arg == "encrypt" ? cli_mode::encrypt : cli_mode::decrypt;
            } else {
                e.allowed = false;
            }
        } else if (!option) {
            e.request.files.push_back(arg);
        } else if (arg[1] == '-') {
            const long_spelling* s = spelling_of(arg);
            if (s == nullptr) {
                e.allowed = false;
            } else if (s->path_joined) {
                take(s->letter, arg.substr(s->text.size()));
            } else {
                take(s->letter, s->path_next ? next_path(i) : std::nullopt);
            }
        } else {
            const short_reading reading = read_short(arg);
            for (const char letter : reading.letters) {
                take(letter, std::nullopt);
            }
            if (reading.end == path_follows && reading.path_at < arg.size()) {
                take('o', arg.substr(reading.path_at));
            } else if (reading.end == path_follows) {
                take('o', next_path(i));
            } else if (reading.end != flags) {
                e.allowed = false;
            }
        }
    }

    // The checks on a request, all at once.
    const cli_request& r = e.request;
    const auto& files = r.files;
    const bool reads_standard_input = std::find(files.begin(), files.end(), "-") != files.end();
    e.allowed = e.allowed && e.mode && !files.empty() && e.outputs <= 1 && e.password_files <= 1 &&
                std::none_of(files.begin(), files.end(), [](const std::string& f) { return f.empty(); }) &&
                (!reads_standard_input || (files.size() == 1 && !r.output.empty() && r.password_file != "-")) &&
                (r.output.empty() || (files.size() == 1 && !r.recursive)) &&
                (e.outputs == 0 || !r.output.empty()) && (!r.password_file || !r.password_file->empty());
    if (e.mode) {
        e.request.mode = *e.mode;
    }
    return e;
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
    const expectation expected = expect(args);

    static const parse_result refusal = parse_command_line({"-p"});
    FUZZ_CHECK(refusal.exit_status == exit_usage && !refusal.err.empty());
    if (expected.refused) {
        FUZZ_CHECK(!result.request);
        FUZZ_CHECK(result.exit_status == exit_usage);
        FUZZ_CHECK(result.err == refusal.err);
        FUZZ_CHECK(result.out.empty());
        return 0;
    }
    FUZZ_CHECK(result.err != refusal.err);

    if (expected.shows != 0) {
        FUZZ_CHECK(!result.request);
        FUZZ_CHECK(result.exit_status == exit_success);
        FUZZ_CHECK(result.err.empty() && result.out.ends_with('\n'));
        if (expected.shows == 'v') {
            FUZZ_CHECK(result.out.starts_with("varnelle-cli ") &&
                       result.out.find("MIT licence") != std::string::npos);
        } else {
            // A command's help when one is named, with its options.
            FUZZ_CHECK(result.out.find("Usage: varnelle-cli") != std::string::npos);
            FUZZ_CHECK((result.out.find("--password-file") != std::string::npos) == expected.mode.has_value());
        }
    } else if (expected.allowed) {
        FUZZ_CHECK(result.request.has_value());
        FUZZ_CHECK(result.exit_status == exit_success);
        FUZZ_CHECK(result.out.empty() && result.err.empty());
        const cli_request& got = *result.request;
        const cli_request& want = expected.request;
        FUZZ_CHECK(got.mode == want.mode);
        FUZZ_CHECK(got.files == want.files);
        FUZZ_CHECK(got.output == want.output);
        FUZZ_CHECK(got.password_file == want.password_file);
        FUZZ_CHECK(got.quiet == want.quiet && got.recursive == want.recursive && got.force == want.force);
    } else {
        FUZZ_CHECK(!result.request);
        FUZZ_CHECK(result.exit_status == exit_usage);
        FUZZ_CHECK(result.out.empty());
        FUZZ_CHECK(result.err.starts_with("varnelle-cli: "));
        FUZZ_CHECK(result.err.ends_with("\nrun 'varnelle-cli --help' for usage\n"));
    }
    return 0;
}
