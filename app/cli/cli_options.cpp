#include "app/cli/cli_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace varnelle {

namespace {

constexpr const char* program_name = "varnelle-cli";

const char* const command_footer =
    "\nEach FILE is written to a companion file beside it: notes.txt is encrypted\n"
    "to notes.enc, and notes.enc is decrypted to notes.dec. An existing file of\n"
    "that name is replaced. The password (8 characters) is asked for on the\n"
    "terminal, twice when encrypting, unless --password-file gives it.\n"
    "\nWith -r, a FILE that is a folder is walked: encrypt takes every file in it\n"
    "and below it that does not end in .enc, decrypt every file that does.\n"
    "\nExit status: 0 when every FILE succeeded, 1 when any failed (the others\n"
    "are still done), 2 for a usage error.";

parse_result usage_error(std::string message)
{
    // CLI11 starts its messages with a capital; names like FILE stay.
    if (message.size() > 1 && !std::isupper(static_cast<unsigned char>(message[1]))) {
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    }
    parse_result result;
    result.exit_status = exit_usage;
    result.err = std::string(program_name) + ": " + message + "\nrun '" + program_name +
                 " --help' for usage\n";
    return result;
}

// Where the short flags (-q, -h, -r) at the start of `arg` end: 1 for "-x...",
// 0 when `arg` does not begin with a dash.
std::size_t short_flags_end(const std::string& arg)
{
    if (!arg.starts_with("-")) {
        return 0;
    }
    return std::min(arg.find_first_not_of("qhr", 1), arg.size());
}

// A password typed as an argument would show in the process list and the
// shell's history, and in the error message if we quoted it back; say why
// there is no such option without repeating the argument.
bool looks_like_password_argument(const std::string& arg)
{
    if (arg.starts_with("--password")) {
        return arg != "--password-file" && !arg.starts_with("--password-file=");
    }
    // Also after flags run together with it: "-qp...".
    const std::size_t end = short_flags_end(arg);
    return end > 0 && !arg.starts_with("--") && end < arg.size() && arg[end] == 'p';
}

// Short options are flags, run together or not, that end the argument or go
// on into -o and its value. CLI11 reads anything else as arguments of its
// own making ("-q--x" as the FILE "---x", "-q0" as the FILE "-0") or drops
// it ("-notes.txt"): a name that begins with a dash belongs after "--".
bool not_a_short_option(const std::string& arg)
{
    const std::size_t end = short_flags_end(arg);
    return end > 0 && !arg.starts_with("--") && end < arg.size() && arg[end] != 'o';
}

void add_file_command(CLI::App& app, const char* name, const char* description, cli_request& request)
{
    CLI::App* command = app.add_subcommand(name, description);
    command->footer(command_footer);
    command->add_option("FILE", request.files,
                        "the files, done one after another ('-': standard input, with -o)")
        ->required()
        ->type_name("");
    command->add_option("-o,--output", request.output,
                        "the output path (only with one FILE; '-': standard output)")
        ->option_text("PATH");
    command->add_option("--password-file", request.password_file,
                        "read the password from the first line of PATH ('-': standard input)")
        ->option_text("PATH");
    command->add_flag("-q,--quiet", request.quiet, "no closing messages");
    command->add_flag("-r,--recursive", request.recursive,
                      "walk each FILE that is a folder (links to folders are not followed)");
    command->callback([&request, name] {
        request.mode = std::string(name) == "encrypt" ? cli_mode::encrypt : cli_mode::decrypt;
    });
}

// CLI11 reads an argument in brackets as a list: "[a,b]" as the two files a
// and b, "[draft]" as the file draft. Such arguments go through it as
// stand-ins, built on a marker no argument holds, and are put back after.
class bracket_stand_ins {
public:
    explicit bracket_stand_ins(const std::vector<std::string>& args)
    {
        const auto holds_marker = [this](const std::string& arg) {
            return arg.find(marker_) != std::string::npos;
        };
        while (std::any_of(args.begin(), args.end(), holds_marker)) {
            marker_ += '\x1d';
        }
        for (const std::string& arg : args) {
            const bool bracketed = arg.size() >= 2 && arg.front() == '[' && arg.back() == ']';
            if (bracketed) {
                originals_.push_back(arg);
                guarded_.push_back(marker_ + std::to_string(originals_.size() - 1) + marker_);
            } else {
                guarded_.push_back(arg);
            }
        }
    }

    const std::vector<std::string>& guarded() const { return guarded_; }

    // `text` with every stand-in in it replaced by its argument.
    std::string restore(std::string text) const
    {
        for (std::size_t at = text.find(marker_); at != std::string::npos; at = text.find(marker_, at)) {
            const std::size_t digits = at + marker_.size();
            const std::size_t close = text.find(marker_, digits);
            if (close == std::string::npos) {
                break;
            }
            const std::string& original = originals_.at(std::stoul(text.substr(digits, close - digits)));
            text.replace(at, close + marker_.size() - at, original);
            at += original.size();
        }
        return text;
    }

private:
    std::string marker_ = "\x1d";
    std::vector<std::string> originals_;
    std::vector<std::string> guarded_;
};

}  // namespace

parse_result parse_command_line(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        if (looks_like_password_argument(arg)) {
            return usage_error(
                "the password is never taken as an argument (others could read it in the process "
                "list or the shell history); give it with --password-file PATH, or type it when asked");
        }
    }
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        if (not_a_short_option(arg)) {
            return usage_error("'" + arg + "' is not an option; a FILE that begins with '-' goes after '--'");
        }
    }

    if (!args.empty() && !args[0].starts_with("-") && args[0] != "encrypt" && args[0] != "decrypt") {
        return usage_error("'" + args[0] + "' is not a command; the commands are encrypt and decrypt");
    }

    cli_request request;
    CLI::App app("Encrypts and decrypts text files line by line under an 8-character password.",
                 program_name);
    app.set_version_flag("--version", std::string(program_name) + " " + VARNELLE_VERSION);
    app.require_subcommand(1, 1);
    add_file_command(app, "encrypt", "encrypt each FILE", request);
    add_file_command(app, "decrypt", "decrypt each FILE", request);

    // CLI11 takes the arguments last first.
    const bracket_stand_ins stand_ins(args);
    std::vector<std::string> reversed(stand_ins.guarded().rbegin(), stand_ins.guarded().rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() != 0) {
            return usage_error(stand_ins.restore(e.what()));
        }
        std::ostringstream out;
        std::ostringstream err;
        app.exit(e, out, err);
        parse_result result;
        result.out = out.str() + err.str();
        if (!result.out.ends_with('\n')) {
            result.out += '\n';
        }
        return result;
    }

    for (std::string& file : request.files) {
        file = stand_ins.restore(std::move(file));
    }
    request.output = stand_ins.restore(std::move(request.output));
    if (request.password_file) {
        *request.password_file = stand_ins.restore(std::move(*request.password_file));
    }

    if (std::any_of(request.files.begin(), request.files.end(),
                    [](const std::string& file) { return file.empty(); })) {
        return usage_error("a FILE is the empty text; name a file");
    }
    if (std::find(request.files.begin(), request.files.end(), "-") != request.files.end()) {
        if (request.files.size() != 1) {
            return usage_error("FILE '-' reads standard input, which is one FILE; it cannot go with "
                               "others (for a file named '-', write ./-)");
        }
        if (request.output.empty()) {
            return usage_error("FILE '-' reads standard input, which has no name to derive the "
                               "output's from; name the output with -o PATH ('-o -': standard output)");
        }
        if (request.password_file == "-") {
            return usage_error("FILE '-' and --password-file '-' cannot both read standard input; "
                               "give the password with --password-file PATH, or type it when asked");
        }
    }
    if (!request.output.empty() && request.files.size() != 1) {
        return usage_error("-o/--output names the output of one FILE, but " +
                           std::to_string(request.files.size()) + " were given");
    }
    if (!request.output.empty() && request.recursive) {
        return usage_error("-o/--output names the output of one file; with -r/--recursive "
                           "each file goes to its companion beside it");
    }
    if (app.get_subcommands().front()->count("--output") != 0 && request.output.empty()) {
        return usage_error("-o/--output is the empty text; name the output file");
    }
    if (request.password_file && request.password_file->empty()) {
        return usage_error("--password-file is the empty text; name the file, or '-' for standard input");
    }

    parse_result result;
    result.request = std::move(request);
    return result;
}

}  // namespace varnelle
