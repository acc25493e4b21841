// varnelle-cli in a pipe: "-o -" writes the result to standard output and
// nothing to disk, "-" reads the FILE from standard input; the password
// never comes from the data. And the progress line, which shows on a
// terminal only.
#include "tests/cli/scratch_folder.h"
#include "tests/cli/shell_run.h"
#include "tests/cli/tool_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace varnelle::testing {
namespace {

const std::string note = "first line of a note\r\nsecond, a little longer than that\nlast";
const std::string note_decrypted = "first line of a note\r\nsecond, a little longer than that\r\nlast\r\n";

class cli_pipes : public ::testing::Test {
protected:
    scratch_folder folder;
    std::string password_file = folder.write("password", "Tr0ub4d!\n");
    std::string notes = folder.write("notes.txt", note);

    // The note encrypted to a file, as the file path does it.
    std::string encrypted_by_path()
    {
        const tool_result run = run_tool({"encrypt", "-q", "--password-file", password_file, notes});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        return folder.read("notes.enc");
    }
};

TEST_F(cli_pipes, output_to_standard_output_is_the_file_paths_result_and_writes_nothing)
{
    const std::string encrypted = encrypted_by_path();
    const std::string enc = folder.path("notes.enc");
    const std::vector<std::string> before = folder.names();

    const tool_result encrypt = run_tool({"encrypt", "--password-file", password_file, "-o", "-", notes});
    EXPECT_EQ(encrypt.exit_status, 0) << encrypt.err;
    EXPECT_EQ(encrypt.out, encrypted);
    // The closing message goes to standard error, out of the data's way.
    EXPECT_EQ(encrypt.err, "The File " + notes + " is Encrypted and Stored as standard output\n");

    const tool_result decrypt = run_tool({"decrypt", "-q", "--password-file", password_file, "-o", "-", enc});
    EXPECT_EQ(decrypt.exit_status, 0) << decrypt.err;
    EXPECT_EQ(decrypt.out, note_decrypted);
    EXPECT_EQ(decrypt.err, "");
    EXPECT_EQ(folder.names(), before);
}

TEST_F(cli_pipes, input_from_standard_input_gives_the_file_paths_result)
{
    const std::string encrypted = encrypted_by_path();
    const std::string stored = folder.path("stored.enc");

    const tool_result encrypt = run_tool({"encrypt", "--password-file", password_file, "-o", stored, "-"}, note);
    EXPECT_EQ(encrypt.exit_status, 0) << encrypt.err;
    EXPECT_EQ(encrypt.out, "The File standard input is Encrypted and Stored as " + stored + "\n");
    EXPECT_EQ(folder.read("stored.enc"), encrypted);

    // Both ways at once: nothing touches the disk.
    const std::vector<std::string> before = folder.names();
    const tool_result decrypt = run_tool({"decrypt", "-q", "--password-file", password_file, "-o", "-", "-"},
                                         encrypted);
    EXPECT_EQ(decrypt.exit_status, 0) << decrypt.err;
    EXPECT_EQ(decrypt.out, note_decrypted);
    EXPECT_EQ(folder.names(), before);
}

// Standard output that goes into the FILE itself, as `cat` refuses it:
// appended to, the file would be read on into what was just written of it;
// written over, its text would be lost. Known by the file, not its name.
TEST_F(cli_pipes, a_result_on_standard_output_never_goes_into_its_own_input)
{
    const std::string link = folder.path("link.txt");
    std::filesystem::create_hard_link(notes, link);
    const std::string cli = "\"$CLI\" encrypt --password-file " + shell_word(password_file) + " -o - ";
    const std::string into_notes = shell_word(notes);
    const struct {
        std::string line;
        std::string input_named;
    } cases[] = {
        {cli + into_notes + " 2>&1 >> " + into_notes, notes},
        {cli + into_notes + " 2>&1 1<> " + into_notes, notes},
        {cli + shell_word(link) + " 2>&1 >> " + into_notes, link},
        {cli + "- < " + into_notes + " 2>&1 >> " + into_notes, "standard input"},
    };
    for (const auto& c : cases) {
        const shell_result run = run_in_shell(c.line);
        EXPECT_EQ(run.exit_status, 1) << c.line;
        EXPECT_EQ(run.out, "varnelle-cli: The File " + c.input_named +
                               " cannot be stored as standard output: standard output goes into that "
                               "file itself (input file is output file). Nothing was changed.\n");
        EXPECT_EQ(folder.read("notes.txt"), note) << c.line;
    }
}

// What went out on standard output cannot be taken back: a failure after it
// must not say that nothing was written. The input grows once its first
// bytes have come out; the pipe's reader holds back the rest until then.
TEST_F(cli_pipes, a_failure_after_output_streamed_out_does_not_say_nothing_was_written)
{
    std::string text;
    while (text.size() < (std::size_t{32} << 20)) {  // far more than the tool reads ahead
        text += "a line of a large note that grows while it is read\n";
    }
    const std::string large = folder.write("large.txt", text);
    const std::string err = folder.path("err");
    run_in_shell("\"$CLI\" encrypt -q --password-file " + shell_word(password_file) + " -o - " +
                 shell_word(large) + " 2>" + shell_word(err) + " | { head -c 1 >/dev/null; printf x >> " +
                 shell_word(large) + "; cat >/dev/null; }");
    EXPECT_EQ(folder.read("err"), "varnelle-cli: The File " + large +
                                      " changed while it was read. What went to standard output "
                                      "before is not the whole result.\n");
}

// A file of "-" is still a file by its path.
TEST_F(cli_pipes, a_file_named_dash_is_read_as_dot_slash_dash)
{
    folder.write("-", note);
    const tool_result run =
        run_tool({"encrypt", "-q", "--password-file", password_file, "-o", "-", "./-"}, "", folder.path(""));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, encrypted_by_path());
}

// The reader of the result stops (| head): status 1, not a word, no file.
TEST_F(cli_pipes, a_closed_pipe_ends_quietly_with_status_1)
{
    std::string big;
    while (big.size() < (std::size_t{3} << 20)) {  // more than the tool's buffer and the pipe's
        big += "a line of a large note, long enough to fill the pipe quickly\n";
    }
    const std::string large = folder.write("large.txt", big);
    const std::vector<std::string> before = folder.names();

    running_tool tool({"encrypt", "--password-file", password_file, "-o", "-", large});
    tool.close_output();
    const tool_result run = tool.finish();
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder.names(), before);
}

// The data comes through standard input; the password is typed on the
// terminal, never read from the data.
TEST_F(cli_pipes, with_the_data_on_standard_input_the_password_is_typed_on_the_terminal)
{
    const std::string stored = folder.path("stored.enc");
    running_tool tool({"encrypt", "-q", "-o", stored, "-"}, terminal_use::controlling_only);
    tool.wait_on_terminal_for("Enter 8 character Password: ");
    tool.type("Tr0ub4d!\n");
    tool.wait_on_terminal_for("Confirm Password: ");
    tool.type("Tr0ub4d!\n");
    tool.write_input(note);
    const tool_result run = tool.finish();
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(folder.read("stored.enc"), encrypted_by_path());
}

TEST_F(cli_pipes, a_result_on_a_terminal_shows_there)
{
    const std::string enc = folder.path("notes.enc");
    encrypted_by_path();
    running_tool tool({"decrypt", "-q", "--password-file", password_file, "-o", "-", enc},
                      terminal_use::standard_output);
    const tool_result run = tool.finish();
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // The terminal shows each line end as it was, its LF as CR LF.
    EXPECT_EQ(tool.terminal_transcript(),
              "first line of a note\r\r\nsecond, a little longer than that\r\r\nlast\r\r\n");
}

// Feeds standard input until `done` says to stop, a line every few
// milliseconds: a slow producer, as a file that takes its time is, without
// filling the disk with what a fast one would pour out in that time.
template <class Done>
void feed_until(running_tool& tool, Done done)
{
    const std::string line = std::string(64 * 1024, 'x') + "\n";
    while (!done()) {
        tool.write_input(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    tool.close_input();
}

TEST_F(cli_pipes, progress_shows_on_a_terminal_and_is_erased_at_the_end)
{
    const std::string stored = folder.path("stored.enc");
    running_tool tool({"encrypt", "--password-file", password_file, "-o", stored, "-"},
                      terminal_use::standard_error);
    const auto start = std::chrono::steady_clock::now();
    feed_until(tool, [&] {
        return tool.poll_terminal().find(" MiB/s") != std::string::npos ||
               std::chrono::steady_clock::now() - start > std::chrono::seconds(30);  // it never will
    });
    const tool_result run = tool.finish();
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::string& shown = tool.terminal_transcript();
    EXPECT_TRUE(shown.starts_with("\rstandard input  ")) << shown;
    // Erased: blanks over the line, back to its start.
    EXPECT_TRUE(shown.ends_with(" \r")) << shown;
    EXPECT_EQ(run.out, "The File standard input is Encrypted and Stored as " + stored + "\n");
}

TEST_F(cli_pipes, progress_never_shows_when_standard_error_is_not_a_terminal)
{
    const std::string stored = folder.path("stored.enc");
    running_tool tool({"encrypt", "--password-file", password_file, "-o", stored, "-"},
                      terminal_use::controlling_only);
    // Well past the half second after which a terminal would show it.
    const auto start = std::chrono::steady_clock::now();
    feed_until(tool, [&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(1); });
    const tool_result run = tool.finish();
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(tool.terminal_transcript(), "");
}

}  // namespace
}  // namespace varnelle::testing
