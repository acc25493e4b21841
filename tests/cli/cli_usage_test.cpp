// The command line itself: help, version, usage errors (status 2, a
// message on standard error naming the problem, nothing read or written),
// and the spellings of names and options it takes.
#include "tests/cli/scratch_folder.h"
#include "tests/cli/tool_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace varnelle::testing {
namespace {

TEST(cli_usage, help_and_version_go_to_standard_output)
{
    // The help texts are searched for words they must contain, so their layout may change freely;
    // the version text below is compared whole, down to its last line end.
    const tool_result help = run_tool({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("encrypt"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("decrypt"), std::string::npos) << help.out;

    const tool_result command_help = run_tool({"encrypt", "--help"});
    EXPECT_EQ(command_help.exit_status, 0);
    EXPECT_NE(command_help.out.find("--password-file"), std::string::npos) << command_help.out;

    const tool_result version = run_tool({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    // VARNELLE_VERSION is a string literal that the compiler joins to its neighbours, so this test
    // has to be built with the same definition as the tool, or the first line differs.
    EXPECT_EQ(version.out, "varnelle-cli " VARNELLE_VERSION "\n"
                           "Copyright (c) 2026 The Varnelle developers\n"
                           "Released under the MIT licence: free to use, copy, change and pass on,\n"
                           "with this notice; there is no warranty.\n");
}

// One wrong command line and the complaint it must bring. A placeholder counts only as a whole
// argument: "@" becomes the path of notes.txt and "@p" that of the password file, while "x@" would
// reach the tool as it stands.
struct usage_case {
    std::string name;
    std::vector<std::string> args;  // "@" stands for an existing text file
    std::string message;            // part of what standard error must say
};

// GoogleTest finds this through the parameter's namespace and uses it in its messages; without it
// a usage_case would be printed as a dump of its bytes. It has to stay in the namespace of the
// struct.
void PrintTo(const usage_case& c, std::ostream* os)
{
    *os << c.name;
}

class cli_usage_error : public ::testing::TestWithParam<usage_case> {};

TEST_P(cli_usage_error, ends_with_status_2_and_touches_nothing)
{
    // Both files exist before the tool runs, so a case that names them is refused for its command
    // line and not for a file that is missing.
    scratch_folder folder;
    const std::string notes = folder.write("notes.txt", "text\n");
    const std::string password = folder.write("password", "Tr0ub4d!\n");
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        // {"encrypt", "--bogus", "@"} becomes encrypt, --bogus and the full path of notes.txt.
        args.push_back(arg == "@" ? notes : arg == "@p" ? password : arg);
    }

    const tool_result run = run_tool(args);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("varnelle-cli: ")) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // Whatever the mistake, the message must also point the user to --help.
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    // The names are compared in order, so the expected ones stand sorted; an output written beside
    // the input, such as notes.enc, would be one name too many.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"notes.txt", "password"}));
}

// The function at the end makes each case's name the last part of its test's name, so names must
// be unique in this list and hold only letters, digits and underscores. A new case needs an entry
// here and no other code.
INSTANTIATE_TEST_SUITE_P(
    cases, cli_usage_error,
    ::testing::Values(
        usage_case{"no_command", {}, "a subcommand is required"},
        usage_case{"unknown_command", {"scramble", "@"}, "'scramble' is not a command"},
        usage_case{"no_file", {"encrypt", "--password-file", "@p"}, "FILE is required"},
        usage_case{"unknown_option", {"encrypt", "--bogus", "@"}, "--bogus"},
        usage_case{"output_with_two_files", {"encrypt", "-o", "out.enc", "@", "@"},
                   "-o/--output names the output of one FILE, but 2 were given"},
        usage_case{"output_with_recursive", {"encrypt", "-r", "-o", "out.enc", "@"},
                   "with -r/--recursive each file goes to its companion"},
        usage_case{"empty_output", {"encrypt", "--password-file", "@p", "-o", "", "@"},
                   "-o/--output is the empty text"},
        usage_case{"empty_file_name", {"encrypt", "--password-file", "@p", ""}, "a FILE is the empty text"},
        usage_case{"stdin_without_output", {"encrypt", "--password-file", "@p", "-"},
                   "name the output with -o PATH"},
        usage_case{"stdin_with_other_files", {"encrypt", "--password-file", "@p", "-o", "-", "-", "@"},
                   "which is one FILE; it cannot go with others"},
        usage_case{"password_and_file_both_from_stdin", {"encrypt", "--password-file", "-", "-o", "x.enc", "-"},
                   "cannot both read standard input"},
        usage_case{"empty_password_file", {"encrypt", "--password-file", "", "@"},
                   "--password-file is the empty text"},
        usage_case{"two_password_files", {"decrypt", "--password-file", "@p", "--password-file", "@p", "@"},
                   "--password-file"},
        usage_case{"name_beginning_with_a_dash", {"encrypt", "--password-file", "@p", "-notes.txt"},
                   "a FILE that begins with '-' goes after '--'"},
        usage_case{"output_path_left_out", {"encrypt", "--password-file", "@p", "@", "-o"},
                   "-o/--output needs a PATH"},
        // "-o -q FILE" is a forgotten PATH far more often than an output named -q.
        usage_case{"option_where_the_output_path_goes", {"encrypt", "-o", "-q", "--password-file", "@p", "@"},
                   "is written ./-q"},
        usage_case{"option_before_the_command", {"-q", "encrypt", "--password-file", "@p", "@"},
                   "goes after the command"},
        usage_case{"flag_given_a_value", {"encrypt", "--quiet=yes", "--password-file", "@p", "@"},
                   "takes no value"}),
    [](const ::testing::TestParamInfo<usage_case>& test) { return test.param.name; });

// A password on the command line would be in the process list and the
// shell's history; it is refused, and never repeated in the message.
TEST(cli_usage, refuses_a_password_argument_without_repeating_it)
{
    scratch_folder folder;
    const std::string notes = folder.write("notes.txt", "text\n");
    // Four spellings of the argument: joined by "=", as the word after it, run together with -p,
    // and at the end of a group, where -qrpHunter22 spells -q, -r and -p with its value.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"encrypt", "--password=Hunter22", notes},
             {"encrypt", "--password", "Hunter22", notes},
             {"decrypt", notes, "-pHunter22"},
             {"encrypt", "-qrpHunter22", notes},
             // Before --help and other mistakes too: the refusal is the one answer.
             {"encrypt", "--help", "--bogus", "--password=Hunter22"},
         }) {
        const tool_result run = run_tool(args);
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_NE(run.err.find("never taken as an argument"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Hunter22"), std::string::npos) << run.err;
        // Had the tool gone ahead and encrypted, notes.enc would stand beside notes.txt.
        EXPECT_EQ(folder.names(), std::vector<std::string>{"notes.txt"});
    }
}

struct accepted_case {
    std::string name;
    std::vector<std::string> args;  // run in the folder; "%" stands for its absolute path and '/'
    std::string output;             // the file it writes there
    // Set for the cases that pass -q: standard output must then stay empty, where it otherwise
    // names the output.
    bool quiet;
};

void PrintTo(const accepted_case& c, std::ostream* os)
{
    *os << c.name;
}

class cli_accepted : public ::testing::TestWithParam<accepted_case> {};

// Names that a general-purpose parser could take for something else are
// files, and the output goes where the options say.
TEST_P(cli_accepted, writes_the_named_output)
{
    scratch_folder folder;
    // All three inputs are there in every case, so taking the wrong one, say notes.txt in place of
    // "[a,b]", shows as a different output name in the list at the end.
    const std::vector<std::string> inputs{"notes.txt", "[a,b]", "-notes.txt"};
    for (const std::string& name : inputs) {
        folder.write(name, "text\n");
    }
    folder.write("password", "Tr0ub4d!\n");
    std::vector<std::string> args;
    // Taken by value, because the replacement changes the text and the parameter itself is const.
    for (std::string arg : GetParam().args) {
        // Only the first '%' of an argument is replaced. path("") ends in '/', so in a folder
        // /tmp/x the argument "%notes.txt" becomes "/tmp/x/notes.txt".
        if (const std::size_t at = arg.find('%'); at != std::string::npos) {
            arg.replace(at, 1, folder.path(""));
        }
        args.push_back(arg);
    }

    // The tool runs inside the folder, so relative names such as "chosen.enc" are found and
    // written where names() looks afterwards.
    const tool_result run = run_tool(args, {}, folder.path(""));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (GetParam().quiet) {
        EXPECT_EQ(run.out, "");
    } else {
        // A search and not a comparison, since the message may give the output with its whole
        // path, as it can for the absolute_path case.
        EXPECT_NE(run.out.find(GetParam().output), std::string::npos) << run.out;
    }
    // The output's place in the order depends on the case: "chosen.enc" falls between "[a,b]" and
    // "notes.txt", "-notes.enc" comes first. Hence the sort. The full list also proves that the
    // inputs are kept and that no other file is left behind.
    std::vector<std::string> expected{"-notes.txt", "[a,b]", "notes.txt", "password", GetParam().output};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.names(), expected);
}

// The expected names show how an output is named without -o: notes.txt gives notes.enc, its
// extension replaced, while "[a,b]" has none and gets .enc added. In "-qochosen.enc" the rest of
// the word after the o is the path; in "-qo" the path is the next argument.
INSTANTIATE_TEST_SUITE_P(
    cases, cli_accepted,
    ::testing::Values(
        // The Windows build once took "/path" for an option of its own.
        accepted_case{"absolute_path", {"encrypt", "--password-file", "%password", "%notes.txt"},
                      "notes.enc", false},
        accepted_case{"output_joined_by_equals",
                      {"encrypt", "--password-file=password", "--output=chosen.enc", "notes.txt"},
                      "chosen.enc", false},
        accepted_case{"output_run_together_with_a_flag",
                      {"encrypt", "-qochosen.enc", "--password-file", "password", "notes.txt"},
                      "chosen.enc", true},
        accepted_case{"flags_run_together_then_output",
                      {"encrypt", "-qo", "chosen.enc", "--password-file", "password", "notes.txt"},
                      "chosen.enc", true},
        accepted_case{"bracketed_name_is_one_file", {"encrypt", "--password-file", "password", "[a,b]"},
                      "[a,b].enc", false},
        accepted_case{"name_beginning_with_a_dash_after_double_dash",
                      {"encrypt", "--password-file", "password", "--", "-notes.txt"}, "-notes.enc", false}),
    [](const ::testing::TestParamInfo<accepted_case>& test) { return test.param.name; });

}  // namespace
}  // namespace varnelle::testing
