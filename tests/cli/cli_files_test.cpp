// varnelle-cli doing files: the same commands, output names and messages as
// the windows program, one FILE after another.
#include "tests/cli/scratch_folder.h"
#include "tests/cli/tool_process.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <string>

namespace varnelle::testing {
namespace {

// Eight characters and a line end: the tool refuses a password file whose password has another
// length.
const std::string password_line = "Tr0ub4d!\n";

// The names go in as they are given: a relative input is expected back relative, and a test with
// control characters in a name must spell out the escaped form itself.
std::string encrypted_message(const std::string& input, const std::string& output)
{
    return "The File " + input + " is Encrypted and Stored as " + output + "\n";
}

std::string decrypted_message(const std::string& input, const std::string& output)
{
    return "The File " + input + " is Decrypted and Stored as " + output + "\n";
}

// GoogleTest builds this anew for each test, so no output of one test is seen by another. The
// folder is declared before the password file because members are initialized in that order and
// the file is written into the folder. Listings of the folder therefore include "password".
class cli_files : public ::testing::Test {
protected:
    scratch_folder folder;
    std::string password_file = folder.write("password", password_line);
};

TEST_F(cli_files, encrypts_and_decrypts_back_with_the_companion_names)
{
    // Holds each kind of line end once, CR LF, LF and a lone CR, and a last line without one. The
    // lines are 10, 6, 17 and 4 bytes long, the third counting its three blanks, so in whole
    // groups they take 16, 8, 24 and 8 bytes.
    const std::string notes = folder.write("notes.txt", "first line\r\nsecond\nends in blanks   \rlast");
    const std::string encrypted = folder.path("notes.enc");
    const std::string decrypted = folder.path("notes.dec");

    const tool_result encrypt = run_tool({"encrypt", "--password-file", password_file, notes});
    EXPECT_EQ(encrypt.exit_status, 0) << encrypt.err;
    EXPECT_EQ(encrypt.out, encrypted_message(notes, encrypted));
    EXPECT_EQ(encrypt.err, "");
    // One cipher line per text line: whole 8-byte groups and CR LF.
    EXPECT_EQ(folder.read("notes.enc").size(), (16 + 2) + (8 + 2) + (24 + 2) + (8 + 2));

    const tool_result decrypt = run_tool({"decrypt", "--password-file", password_file, encrypted});
    EXPECT_EQ(decrypt.exit_status, 0) << decrypt.err;
    EXPECT_EQ(decrypt.out, decrypted_message(encrypted, decrypted));
    // The round trip is not byte for byte: every line comes back with CR LF, the unended last one
    // too, and the blanks at the end of the third line are gone, as they cannot be told from the
    // filling of its last group.
    EXPECT_EQ(folder.read("notes.dec"), "first line\r\nsecond\r\nends in blanks\r\nlast\r\n");
}

TEST_F(cli_files, goes_on_after_a_file_that_fails_and_ends_with_status_1)
{
    const std::string first = folder.write("a.txt", "alpha\n");
    const std::string missing = folder.path("missing.txt");
    const std::string last = folder.write("b.txt", "beta\n");

    // The missing file stands between two good ones, so b.enc can only exist if the run went on
    // after the failure.
    const tool_result run = run_tool({"encrypt", "--password-file", password_file, first, missing, last});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, encrypted_message(first, folder.path("a.enc")) +
                           encrypted_message(last, folder.path("b.enc")));
    // Only the prefix and the name are checked here; this test is about going on, not about the
    // wording.
    EXPECT_TRUE(run.err.starts_with("varnelle-cli: ")) << run.err;
    EXPECT_NE(run.err.find(missing), std::string::npos) << run.err;
    // The whole listing is compared, so a temporary file left behind or an output made for the
    // missing input would fail the test too.
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"a.enc", "a.txt", "b.enc", "b.txt", "password"}));
}

// Two names with the same first part make one output name: the second file
// is refused rather than replacing what the first has just stored.
TEST_F(cli_files, never_replaces_an_output_it_stored_earlier_in_the_run)
{
    // The output name is made from the part before the first dot, so both reports lead to
    // report.enc, while other.txt shows that the run goes on after the refusal.
    const std::string first = folder.write("report.2023.txt", "figures of 2023\n");
    const std::string second = folder.write("report.2024.txt", "figures of 2024\n");
    const std::string other = folder.write("other.txt", "other\n");
    // An output from before the run may be replaced. The first report does so without complaint,
    // which shows that the refusal depends on what this run has stored and not on the file being
    // there.
    folder.write("report.enc", "an output from before the run");
    const std::string output = folder.path("report.enc");

    const tool_result run = run_tool({"encrypt", "--password-file", password_file, first, second, other});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, encrypted_message(first, output) + encrypted_message(other, folder.path("other.enc")));
    EXPECT_EQ(run.err, "varnelle-cli: The File " + second + " cannot be stored as " + output + ": " +
                           first + " was stored there earlier in this run. Nothing was changed.\n");

    const tool_result back = run_tool({"decrypt", "--password-file", password_file, output});
    EXPECT_EQ(back.exit_status, 0) << back.err;
    // Reading the stored file back proves which report it holds; the messages alone would not show
    // a silent replacement.
    EXPECT_EQ(folder.read("report.dec"), "figures of 2023\r\n") << "the first file's output stays";

    // A new run replaces it, as any output from before a run.
    const tool_result again = run_tool({"encrypt", "--password-file", password_file, second});
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(run_tool({"decrypt", "--password-file", password_file, output}).exit_status, 0);
    EXPECT_EQ(folder.read("report.dec"), "figures of 2024\r\n");
}

// A line end or an escape sequence in a name would split the message or
// drive the terminal: both are shown escaped.
TEST_F(cli_files, control_characters_in_names_are_shown_escaped)
{
    // The name holds a real line end. The expected message is built from a path with a backslash
    // and an n in its place, which names no file in the folder.
    const std::string notes = folder.write("two\nlines.txt", "text\n");
    const tool_result done = run_tool({"encrypt", "--password-file", password_file, notes});
    EXPECT_EQ(done.exit_status, 0) << done.err;
    EXPECT_EQ(done.out, "The File " + folder.path("two\\nlines.txt") + " is Encrypted and Stored as " +
                            folder.path("two\\nlines.enc") + "\n");
    // Escaping is for display only: the output on disk keeps the real line end in its name.
    EXPECT_TRUE(folder.holds("two\nlines.enc"));

    // ESC has no short escape and is expected as \x1b, while the tab is expected as \t. The file
    // is never made, so this also covers names in failure messages.
    const tool_result missing = run_tool({"encrypt", "--password-file", password_file,
                                          folder.path("\x1b[31mred\t.txt")});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, "varnelle-cli: The File " + folder.path("\\x1b[31mred\\t.txt") +
                               " cannot be opened: No such file or directory\n");
}

// Messages that cannot be written leave the user uninformed: not a success.
TEST_F(cli_files, a_full_standard_output_ends_with_status_1)
{
    const std::string notes = folder.write("notes.txt", "text\n");
    // A shell is needed for the redirections. Every write to /dev/full fails as if the disk were
    // full, and standard error goes to a file so that it can be read afterwards. The single quotes
    // keep the paths whole as long as none contains a single quote.
    const std::string command = std::string("'") + VARNELLE_CLI + "' encrypt --password-file '" +
                                password_file + "' '" + notes + "' >/dev/full 2>'" +
                                folder.path("err") + "'";
    // The result is a wait status, not an exit code: WEXITSTATUS means something only once
    // WIFEXITED holds, hence the ASSERT before it.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(folder.read("err").starts_with("varnelle-cli: standard output cannot be written"))
        << folder.read("err");
    EXPECT_TRUE(folder.holds("notes.enc")) << "the file itself was done";
}

TEST_F(cli_files, output_option_names_the_output)
{
    const std::string notes = folder.write("notes.txt", "some text\n");
    const std::string chosen = folder.path("elsewhere.bin");

    const tool_result encrypt = run_tool({"encrypt", "--password-file", password_file, "-o", chosen, notes});
    EXPECT_EQ(encrypt.exit_status, 0) << encrypt.err;
    EXPECT_EQ(encrypt.out, encrypted_message(notes, chosen));
    // The chosen name takes the place of the companion name; it is not a second copy.
    EXPECT_FALSE(folder.holds("notes.enc"));

    const std::string back = folder.path("back.txt");
    // Uses the long form, --output, where the encryption above used -o, so both spellings are
    // covered.
    const tool_result decrypt = run_tool({"decrypt", "--output", back, "--password-file", password_file, chosen});
    EXPECT_EQ(decrypt.exit_status, 0) << decrypt.err;
    EXPECT_EQ(folder.read("back.txt"), "some text\r\n");
}

// Renaming over a device, a pipe or a folder would put a plain file in its
// place; run as root, -o /dev/null would replace the system's.
TEST_F(cli_files, output_option_refuses_anything_but_a_file)
{
    const std::string notes = folder.write("notes.txt", "some text\n");
    const std::string pipe = folder.path("pipe");
    // Nobody reads from this pipe, so a tool that opened it for writing in the usual way would
    // block instead of failing. ASSERT, because the loop below means nothing without the pipe.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directory(folder.path("folder"));

    for (const std::string& output : {pipe, folder.path("folder")}) {
        const tool_result run = run_tool({"encrypt", "--password-file", password_file, "-o", output, notes});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.err, "varnelle-cli: '" + output + "' is not a regular file; -o names a file, which is replaced whole\n");
    }
    // Beyond the message, both targets must be what they were: the pipe still a pipe, the folder
    // still empty, and no notes.enc or temporary file beside them.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path("folder")));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"folder", "notes.txt", "password", "pipe"}));
}

TEST_F(cli_files, quiet_leaves_out_the_closing_messages)
{
    const std::string notes = folder.write("notes.txt", "some text\n");
    const tool_result run = run_tool({"encrypt", "-q", "--password-file", password_file, notes});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // Only the messages are left out; the work is done all the same.
    EXPECT_TRUE(folder.holds("notes.enc"));
}

TEST_F(cli_files, takes_file_names_that_start_with_a_dash_after_a_double_dash)
{
    // The name starts with a real option, -q, so without the double dash it would be read as
    // options. The tool runs inside the scratch folder because a full path would start with a
    // slash and test nothing.
    folder.write("-q.txt", "dashing\n");
    const tool_result run =
        run_tool({"encrypt", "--password-file", password_file, "--", "-q.txt"}, {}, folder.path(""));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, encrypted_message("-q.txt", "-q.enc"));
    EXPECT_TRUE(folder.holds("-q.enc"));
}

// The shell has expanded the patterns before the tool starts: a "*" that
// reaches it is a character of the name (Windows programs expand their own).
TEST_F(cli_files, a_star_on_linux_is_a_character_of_the_name)
{
    // Were the star expanded, other.txt would match as well and other.enc would appear in the
    // listing below.
    folder.write("*.txt", "starred\n");
    folder.write("other.txt", "plain\n");
    const tool_result run = run_tool({"encrypt", "--password-file", password_file, "*.txt"}, {}, folder.path(""));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, encrypted_message("*.txt", "*.enc"));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"*.enc", "*.txt", "other.txt", "password"}));
}

// Noise in place of the user's own decrypted file is lost data: a result
// that does not read as text is stored only with --force. To standard
// output it has gone out already; the warning and the status say so.
TEST_F(cli_files, a_wrong_password_stores_nothing_without_force_and_says_so_for_that_file)
{
    // Forty lines of 73 characters and a line end, 2960 bytes: plenty of ordinary text for the
    // tool to tell a right result from noise.
    std::string prose;
    for (int i = 0; i < 40; ++i) {
        prose += "It was a bright cold day in April, and the clocks were striking thirteen.\n";
    }
    const std::string notes = folder.write("notes.txt", prose);
    ASSERT_EQ(run_tool({"encrypt", "-q", "--password-file", password_file, notes}).exit_status, 0);
    // Also eight characters long, so it is accepted as a password and the failure can only come
    // from what the decryption yields.
    const std::string other_password = folder.write("other", "12345678\n");
    const std::string encrypted = folder.path("notes.enc");
    const std::string decrypted = folder.path("notes.dec");
    const std::string not_text = "The result does not read as text";

    // The user's edited notes.dec stays byte for byte; with none, none is made.
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an existing output" : "with no output");
        if (existing) {
            folder.write("notes.dec", "my edited notes\r\n");
        } else {
            // The first pass left its edited notes.dec in place, so it has to go before the case
            // without an output can be tried.
            std::filesystem::remove(decrypted);
        }
        const tool_result run = run_tool({"decrypt", "--password-file", other_password, encrypted});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "varnelle-cli: The File " + encrypted + " is Decrypted but not Stored as " + decrypted +
                               ". " + not_text + ": the password may not be the one this file was encrypted with, "
                               "or the file may not be an encrypted file. --force stores it anyway.\n");
        // Covers both passes: the existing output is still there in the first, and none has been
        // made in the second.
        EXPECT_EQ(folder.holds("notes.dec"), existing);
        if (existing) {
            EXPECT_EQ(folder.read("notes.dec"), "my edited notes\r\n");
        }
    }

    // With --force the same finding becomes a warning: the result is stored, the usual message is
    // printed and the status is 0.
    const tool_result forced = run_tool({"decrypt", "--force", "--password-file", other_password, encrypted});
    EXPECT_EQ(forced.exit_status, 0) << forced.err;
    EXPECT_EQ(forced.out, decrypted_message(encrypted, decrypted));
    EXPECT_TRUE(forced.err.starts_with("varnelle-cli: warning: '" + encrypted + "': " + not_text)) << forced.err;
    EXPECT_NE(folder.read("notes.dec"), prose);

    const tool_result streamed = run_tool({"decrypt", "-o", "-", "--password-file", other_password, encrypted});
    EXPECT_EQ(streamed.exit_status, 1);
    // The encrypted lines are 80 bytes each, 73 rounded up to whole groups, so noise normally
    // comes out longer than the text. An empty or cut output would fall below the 2960 bytes.
    EXPECT_GE(streamed.out.size(), prose.size()) << "the bytes went out as they were made";
    EXPECT_NE(streamed.err.find("varnelle-cli: warning: '" + encrypted + "': " + not_text), std::string::npos)
        << streamed.err;
}

// Several remarks about one file: a line each, each naming the file.
TEST_F(cli_files, each_warning_is_a_line_of_its_own_naming_its_file)
{
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "line " + std::to_string(i) + " of a file that two cuts damage\n";
    }
    const std::string notes = folder.write("notes.txt", text);
    ASSERT_EQ(run_tool({"encrypt", "-q", "--password-file", password_file, notes}).exit_status, 0);
    std::string cipher = folder.read("notes.enc");
    // Two lines each lose their last 3 bytes; the next turns to LF alone.
    for (const int line : {5, 20}) {
        std::size_t end = 0;
        for (int i = 0; i <= line; ++i) {
            end = cipher.find("\r\n", end + (i > 0 ? 2 : 0));
        }
        // Removes the 3 bytes before the CR LF and leaves the pair itself, so the lines can still
        // be counted for the second cut. Both chosen lines, of 37 and 38 characters, take 40 bytes
        // encrypted; 37 are left, which is no multiple of 8.
        cipher.erase(end - 3, 3);
    }
    const std::string encrypted = folder.write("notes.enc", cipher);
    const tool_result run = run_tool({"decrypt", "--password-file", password_file, encrypted});
    // Damage is only warned about: the result is stored and the run counts as a success, unlike
    // one that does not read as text.
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "varnelle-cli: warning: '" + encrypted +
                           "': 2 lines are not a whole number of 8-byte blocks: the file was cut or changed, and "
                           "those lines are not the text.\n");
    // Looks for a backslash and an n as two characters, the form a line end takes when it is
    // escaped for display: remarks joined into one message would show it.
    EXPECT_EQ(run.err.find("\\n"), std::string::npos);
}

}  // namespace
}  // namespace varnelle::testing
