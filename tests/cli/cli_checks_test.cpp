// What fails without the password fails before it is asked for, each
// failure told once: a FILE that cannot be read, a FILE that is its own
// output, a closed standard input or output.
#include "tests/cli/scratch_folder.h"
#include "tests/cli/shell_run.h"
#include "tests/cli/tool_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace varnelle::testing {
namespace {

class cli_checks : public ::testing::Test {
protected:
    scratch_folder folder;
    std::string notes = folder.write("notes.txt", "a note\n");
};

// The password file's one line is too short: a run that reached it would
// say so. These say only what is wrong with the FILE.
TEST_F(cli_checks, a_file_that_cannot_start_is_told_without_reading_the_password)
{
    const std::string short_password = folder.write("password", "short\n");
    std::filesystem::create_directory(folder.path("folder"));
    const std::string missing = folder.path("missing.enc");
    const std::string own_output = folder.write("own.enc", "");
    const struct {
        std::string command;
        std::string file;
        std::string said;
    } cases[] = {
        {"decrypt", missing, "The File " + missing + " cannot be opened: No such file or directory"},
        {"encrypt", folder.path("folder"),
         "The File " + folder.path("folder") + " cannot be opened: it is not a regular file"},
        {"encrypt", own_output,
         "The File " + own_output + " cannot be stored as " + own_output +
             ": that is the file itself. Nothing was changed."},
    };
    for (const auto& c : cases) {
        const tool_result run = run_tool({c.command, "--password-file", short_password, c.file});
        EXPECT_EQ(run.exit_status, 1) << c.file;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "varnelle-cli: " + c.said + "\n");
    }
}

// A walked folder's file is looked at only where its output is beside it
// in the listing: one there that is the file itself is still told before
// the password, and the others go on.
TEST_F(cli_checks, a_walked_file_that_is_its_own_output_is_told_without_reading_the_password)
{
    const std::string short_password = folder.write("password", "short\n");
    std::filesystem::create_directory(folder.path("walked"));
    const std::string own = folder.write("walked/own.txt", "a note\n");
    std::filesystem::create_symlink("own.txt", folder.path("walked/own.enc"));
    const tool_result run = run_tool({"encrypt", "-r", "--password-file", short_password, folder.path("walked")});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "Files: 0 done, 1 failed, 1 skipped\n");
    EXPECT_EQ(run.err, "varnelle-cli: The File " + own + " cannot be stored as " + folder.path("walked/own.enc") +
                           ": that is the file itself. Nothing was changed.\n");
}

// Many FILEs are looked at side by side; their failures are told in the
// order of the command line all the same, each once.
TEST_F(cli_checks, the_failures_of_many_files_are_told_in_their_order)
{
    const std::string short_password = folder.write("password", "short\n");
    std::vector<std::string> arguments{"encrypt", "--password-file", short_password};
    std::string said;
    for (int i = 0; i < 300; ++i) {
        const std::string name = std::string("n").append(std::to_string(1000 + i)).append(".txt");
        if (i == 0 || i == 150 || i == 299) {
            arguments.push_back(folder.path(name));
            said += "varnelle-cli: The File " + arguments.back() + " cannot be opened: No such file or directory\n";
        } else {
            arguments.push_back(folder.write(name, "a note\n"));
        }
    }
    const tool_result run = run_tool(arguments);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, said + "varnelle-cli: the password in '" + short_password +
                           "' is not exactly 8 characters; Varnelle passwords are 8 characters long\n");
}

// With other files to do, the failure comes before the question, and is not
// told again when the others are done.
TEST_F(cli_checks, the_failures_come_before_the_question_and_only_once)
{
    const std::string missing = folder.path("missing.txt");
    const std::string said = "varnelle-cli: The File " + missing + " cannot be opened: No such file or directory";
    running_tool tool({"encrypt", missing, notes}, terminal_use::standard_error);
    const std::string shown = tool.wait_on_terminal_for("Enter 8 character Password: ");
    EXPECT_NE(shown.find(said), std::string::npos) << shown;
    tool.type("Tr0ub4d!\n");
    tool.wait_on_terminal_for("Confirm Password: ");
    tool.type("Tr0ub4d!\n");
    const tool_result run = tool.finish();
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "The File " + notes + " is Encrypted and Stored as " + folder.path("notes.enc") + "\n");
    const std::string& transcript = tool.terminal_transcript();
    EXPECT_EQ(transcript.find(said), transcript.rfind(said)) << transcript;
}

TEST_F(cli_checks, a_closed_standard_stream_is_named_plainly)
{
    const std::string password = shell_word(folder.write("password", "Tr0ub4d!\n"));
    const struct {
        std::string line;
        std::string said;
    } cases[] = {
        {"encrypt --password-file " + password + " -o " + shell_word(folder.path("out.enc")) + " - 2>&1 <&-",
         "standard input is closed; FILE '-' reads from it"},
        {"encrypt --password-file " + password + " -o - " + shell_word(notes) + " 2>&1 >&-",
         "standard output is closed; with -o - the result goes there"},
    };
    for (const auto& c : cases) {
        const shell_result run = run_in_shell("\"$CLI\" " + c.line);
        EXPECT_EQ(run.exit_status, 1) << c.line;
        EXPECT_EQ(run.out, "varnelle-cli: " + c.said + "\n");
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"notes.txt", "password"}));
}

}  // namespace
}  // namespace varnelle::testing
