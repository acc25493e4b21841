/*
 * Turns the arguments into a request, a text to print or a usage error. parse_command_line first
 * refuses whatever looks like a password, then gives the arguments to command_line_reader. Its
 * constructor makes the one pass, storing what it finds, and result() decides the answer once the
 * pass is over. Long and short options have a reader each, and both hand the options they
 * recognise to apply(), which stores the values. Rules that need the whole line, such as -o with
 * several files, wait for request_problem().
 */
#include "app/cli/cli_options.h"

#include <algorithm>
#include <string_view>

namespace varnelle {

namespace {

constexpr std::string_view program_name = "varnelle-cli";

// Under the version: who holds the copyright and on what terms.
constexpr std::string_view program_licence =
    "Copyright (c) 2026 The Varnelle developers\n"
    "Released under the MIT licence: free to use, copy, change and pass on,\n"
    "with this notice; there is no warranty.\n";

constexpr std::string_view program_help =
    "Encrypts and decrypts text files line by line under an 8-character password.\n"
    "Usage: varnelle-cli [OPTIONS] SUBCOMMAND\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --version                   Display program version information and exit\n"
    "\n"
    "Subcommands:\n"
    "  encrypt                     encrypt each FILE\n"
    "  decrypt                     decrypt each FILE\n"
    "\n"
    "Run 'varnelle-cli encrypt --help' for the options of a subcommand.\n";

// What follows the command's first line in its help; both commands take the
// same options.
constexpr std::string_view command_help_body =
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  -o,--output PATH            the output path (only with one FILE; '-': standard output)\n"
    "  --force                     decrypt: store a result that does not read as text all the same\n"
    "  --password-file PATH        read the password from the first line of PATH ('-': standard input)\n"
    "  -q,--quiet                  no closing messages\n"
    "  -r,--recursive              walk each FILE that is a folder (links to folders are not followed)\n"
    "  --                          end the options: a FILE that begins with '-' goes after it\n"
    "\n"
    "Each FILE is written to a companion file beside it: notes.txt is encrypted\n"
    "to notes.enc, and notes.enc is decrypted to notes.dec. An existing file of\n"
    "that name is replaced. The password (8 characters) is asked for on the\n"
    "terminal, twice when encrypting, unless --password-file gives it.\n"
    "\n"
    "With -r, a FILE that is a folder is walked: encrypt takes every file in it\n"
    "and below it that does not end in .enc, decrypt every file that does.\n"
    "\n"
    "A decryption that does not read as text (the password may be wrong) is\n"
    "not stored, and an existing output stays as it was, unless --force is\n"
    "given; to standard output it has gone out, with a warning.\n"
    "\n"
    "Exit status: 0 when every FILE succeeded, 1 when any failed or did not\n"
    "read as text without --force (the others are still done), 2 for a usage\n"
    "error.\n";

std::string command_help(std::string_view command)
{
    std::string text;
    text.append(command).append(" each FILE\nUsage: varnelle-cli ").append(command);
    text.append(" [OPTIONS] [--] FILE...\n\n"
                "Positionals:\n"
                "  FILE ... REQUIRED           the files, done one after another "
                "('-': standard input, with -o)\n\n");
    text.append(command_help_body);
    return text;
}

parse_result usage_error(const std::string& message)
{
    parse_result result;
    result.exit_status = exit_usage;
    result.err.append(program_name).append(": ").append(message);
    result.err.append("\nrun '").append(program_name).append(" --help' for usage\n");
    return result;
}

parse_result shown(std::string text)
{
    parse_result result;
    // exit_status keeps its default, exit_success: being asked for help or the version is no
    // error.
    result.out = std::move(text);
    return result;
}

// A password typed as an argument would show in the process list and the
// shell's history, and in the error message if we quoted it back; say why
// there is no such option without repeating the argument. It is "-p", also
// run together after the flags -q, -h and -r ("-qp..."), or a long option
// beginning "--password" other than --password-file.
bool looks_like_password_argument(const std::string& arg)
{
    if (arg.starts_with("--password")) {
        // The name must match whole or be followed by '=': "--password-file=p" passes, while
        // "--password-filex" is taken for a password.
        return arg != "--password-file" && !arg.starts_with("--password-file=");
    }
    if (!arg.starts_with("-") || arg.starts_with("--")) {
        return false;
    }
    // The search starts after the dash. "-qpabc" stops at index 2 on 'p' and is refused; "-qopath"
    // stops there on 'o' and is not, as the rest is a path. "-" and "-qr" give npos, which has to
    // be ruled out before indexing.
    const std::size_t after_flags = arg.find_first_not_of("qhr", 1);
    return after_flags != std::string::npos && arg[after_flags] == 'p';
}

enum class option { help, version, quiet, recursive, force, output, password_file };

struct long_option {
    std::string_view name;  // without the dashes
    option which;
    // When true, the value follows '=' or is the next argument; when false, an '=' is a usage
    // error.
    bool takes_path;
};

// Names are compared whole, so "--out" does not stand for "--output". A new entry needs its case
// in spelling() and in apply() too.
constexpr long_option long_options[] = {
    {"help", option::help, false},          {"version", option::version, false},
    {"quiet", option::quiet, false},        {"recursive", option::recursive, false},
    {"force", option::force, false},        {"output", option::output, true},
    {"password-file", option::password_file, true},
};

// How an option is named in messages.
std::string_view spelling(option which)
{
    switch (which) {
    case option::help: return "-h/--help";
    case option::version: return "--version";
    case option::quiet: return "-q/--quiet";
    case option::recursive: return "-r/--recursive";
    case option::force: return "--force";
    case option::output: return "-o/--output";
    case option::password_file: return "--password-file";
    }
    return "";
}

std::string not_an_option(const std::string& arg)
{
    return "'" + arg + "' is not an option; a FILE that begins with '-' goes after '--'";
}

// One pass over the arguments. The first usage error is kept and the rest
// still read, so that --help or --version anywhere before "--" is answered.
class command_line_reader {
public:
    explicit command_line_reader(const std::vector<std::string>& args) : args_(args)
    {
        bool options_ended = false;
        // next_ is a member because separate_path() moves it past the path it takes. For "encrypt
        // -o x a", the "-o" at 1 moves it to 2, and the loop goes on at 3 with "a".
        for (next_ = 0; next_ < args_.size(); ++next_) {
            const std::string& arg = args_[next_];
            // "-" alone names a standard stream, so it is tested before the branches for options.
            // Once the options have ended everything is an operand, even a second "--".
            if (options_ended || arg == "-" || !arg.starts_with("-")) {
                take_operand(arg);
            } else if (arg == "--") {
                options_ended = true;
                if (!command_seen_) {
                    fail("a subcommand is required before '--'; the commands are encrypt and decrypt");
                }
            } else if (arg.starts_with("--")) {
                read_long_option(arg);
            } else {
                read_short_options(arg);
            }
        }
    }

    parse_result result()
    {
        // The order is a ranking: help or version, the first error of the pass, a missing command,
        // then the checks on the whole request. So "encrypt --bad --help" prints help, and "--help
        // encrypt" prints the help of encrypt, since the pass has already set mode_.
        if (shown_ == option::help) {
            return shown(mode_ ? command_help(*mode_ == cli_mode::encrypt ? "encrypt" : "decrypt")
                               : std::string(program_help));
        }
        if (shown_ == option::version) {
            return shown(std::string(program_name) + " " + VARNELLE_VERSION + "\n" + std::string(program_licence));
        }
        if (error_) {
            return usage_error(*error_);
        }
        if (!mode_) {
            return usage_error("a subcommand is required; the commands are encrypt and decrypt");
        }
        // request_problem() words its message by the mode, so the mode is stored before it is
        // called.
        request_.mode = *mode_;
        if (const std::optional<std::string> wrong = request_problem()) {
            return usage_error(*wrong);
        }
        parse_result result;
        // The request is moved out, so result() is good for one call.
        result.request = std::move(request_);
        return result;
    }

private:
    void fail(std::string message)
    {
        // Callers go on after fail() and may still store a value from a faulty line. That does no
        // harm, because result() looks at error_ before it hands out a request.
        if (!error_) {
            error_ = std::move(message);
        }
    }

    void take_operand(const std::string& arg)
    {
        if (command_seen_) {
            request_.files.push_back(arg);
            return;
        }
        // Set even when the word turns out to be no command, so that the operands after it count
        // as files instead of being tried as commands in turn.
        command_seen_ = true;
        if (arg == "encrypt") {
            mode_ = cli_mode::encrypt;
        } else if (arg == "decrypt") {
            mode_ = cli_mode::decrypt;
        } else {
            fail("'" + arg + "' is not a command; the commands are encrypt and decrypt");
        }
    }

    // "--name" or "--name=value".
    void read_long_option(const std::string& arg)
    {
        // The first '=' splits the argument. In "--output=a=b" it is at 8, so the name is the 6
        // characters from index 2 and the path is "a=b".
        const std::size_t equals = arg.find('=');
        const std::string_view name = std::string_view(arg).substr(2, equals - 2);  // npos - 2: to the end
        const auto known = std::find_if(std::begin(long_options), std::end(long_options),
                                        [name](const long_option& o) { return o.name == name; });
        if (known == std::end(long_options)) {
            fail(not_an_option(arg));
        } else if (!known->takes_path && equals != std::string::npos) {
            fail(std::string(spelling(known->which)) + " takes no value, but was given '" + arg + "'");
        } else if (known->takes_path && equals != std::string::npos) {
            // An empty value, as in "--output=", is passed on as it is; request_problem() refuses
            // it.
            apply(known->which, arg.substr(equals + 1));
        } else if (known->takes_path) {
            apply(known->which, separate_path(known->which));
        } else {
            apply(known->which, {});
        }
    }

    // Flags run together ("-qr"), the last of them maybe -o with its path
    // joined on ("-qoPATH") or in the next argument.
    void read_short_options(const std::string& arg)
    {
        // In "-qrofile" the flags at 1 and 2 are applied, then the 'o' at 3 takes "file" as its
        // path. The return there keeps the letters of the path from being read as flags.
        for (std::size_t at = 1; at < arg.size(); ++at) {
            switch (arg[at]) {
            case 'q': apply(option::quiet, {}); break;
            case 'r': apply(option::recursive, {}); break;
            case 'h': apply(option::help, {}); break;
            case 'o':
                apply(option::output, at + 1 < arg.size() ? arg.substr(at + 1) : separate_path(option::output));
                return;
            default: fail(not_an_option(arg)); return;
            }
        }
    }

    // The path of an option given as the next argument. "--" still ends the
    // options, and another option there means the path was left out; a path
    // that begins with '-' is written "./-x" (or joined on: --output=-x).
    std::string separate_path(option which)
    {
        const bool present = next_ + 1 < args_.size() && args_[next_ + 1] != "--";
        if (!present) {
            fail(std::string(spelling(which)) + " needs a PATH");
            return {};
        }
        const std::string& path = args_[next_ + 1];
        // next_ stays where it is on this refusal, so the loop reads the refused argument as an
        // option of its own: "-o --help" still prints help.
        if (path != "-" && path.starts_with("-")) {
            fail(std::string(spelling(which)) + " needs a PATH, and '" + path +
                 "' is not one (a PATH that begins with '-' is written ./" + path + ")");
            return {};
        }
        ++next_;
        return path;
    }

    void apply(option which, std::string path)
    {
        // These two return before the check for a command, so "varnelle-cli --version" works
        // alone. value_or keeps the earlier one: "--version --help" prints the version.
        if (which == option::help || which == option::version) {
            shown_ = shown_.value_or(which);
            return;
        }
        if (!command_seen_) {
            fail(std::string(spelling(which)) + " goes after the command: varnelle-cli encrypt|decrypt [OPTIONS] FILE...");
        }
        switch (which) {
        case option::quiet: request_.quiet = true; break;
        case option::recursive: request_.recursive = true; break;
        case option::force: request_.force = true; break;
        case option::output:
            if (output_given_) {
                fail("-o/--output is given twice; give it once");
            }
            output_given_ = true;
            request_.output = std::move(path);
            break;
        case option::password_file:
            if (request_.password_file) {
                fail("--password-file is given twice; give it once");
            }
            request_.password_file = std::move(path);
            break;
        // Help and version, which have already returned above.
        default: break;
        }
    }

    // What is wrong with a request whose arguments were all read well.
    std::optional<std::string> request_problem() const
    {
        const std::vector<std::string>& files = request_.files;
        if (files.empty()) {
            return "FILE is required; name the files to " +
                   std::string(request_.mode == cli_mode::encrypt ? "encrypt" : "decrypt");
        }
        if (std::find(files.begin(), files.end(), "") != files.end()) {
            return "a FILE is the empty text; name a file";
        }
        // These checks come before the general ones on -o so that their messages can explain
        // standard input. "-" with -r is refused either way: without -o here, and with it by the
        // check on -r below.
        if (std::find(files.begin(), files.end(), "-") != files.end()) {
            if (files.size() != 1) {
                return "FILE '-' reads standard input, which is one FILE; it cannot go with "
                       "others (for a file named '-', write ./-)";
            }
            if (request_.output.empty()) {
                return "FILE '-' reads standard input, which has no name to derive the "
                       "output's from; name the output with -o PATH ('-o -': standard output)";
            }
            // An optional without a value equals no text, so this is false when --password-file
            // was not given.
            if (request_.password_file == "-") {
                return "FILE '-' and --password-file '-' cannot both read standard input; "
                       "give the password with --password-file PATH, or type it when asked";
            }
        }
        // This counts the FILEs as typed. On Windows one of them may be a pattern that matches
        // several files, so cli_command::files_to_do() counts again after expanding it.
        if (!request_.output.empty() && files.size() != 1) {
            return "-o/--output names the output of one FILE, but " + std::to_string(files.size()) +
                   " were given";
        }
        if (!request_.output.empty() && request_.recursive) {
            return "-o/--output names the output of one file; with -r/--recursive "
                   "each file goes to its companion beside it";
        }
        if (output_given_ && request_.output.empty()) {
            return "-o/--output is the empty text; name the output file";
        }
        if (request_.password_file && request_.password_file->empty()) {
            return "--password-file is the empty text; name the file, or '-' for standard input";
        }
        return std::nullopt;
    }

    // Held by reference: the caller's arguments must outlive the reader.
    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
    // True after the first operand, right or wrong, while mode_ is set only by a known command.
    bool command_seen_ = false;
    std::optional<cli_mode> mode_;
    std::optional<option> shown_;  // help or version, whichever came first
    std::optional<std::string> error_;
    // An empty request_.output cannot tell "-o ''" from no -o at all; this can, both for the empty
    // path and for an -o given twice. password_file is optional and needs no such flag.
    bool output_given_ = false;
    cli_request request_;
};

}  // namespace

parse_result parse_command_line(const std::vector<std::string>& args)
{
    // Before anything else, even --help: the refusal is the same whatever
    // else the line holds.
    const auto end_of_options = std::find(args.begin(), args.end(), "--");
    // Only what comes before "--" is looked at, so a file named "-p" can be given after it. The
    // reader ends the options at the same place, since separate_path() does not take "--" as a
    // path.
    if (std::any_of(args.begin(), end_of_options, looks_like_password_argument)) {
        return usage_error(
            "the password is never taken as an argument (others could read it in the process "
            "list or the shell history); give it with --password-file PATH, or type it when asked");
    }
    return command_line_reader(args).result();
}

}  // namespace varnelle
