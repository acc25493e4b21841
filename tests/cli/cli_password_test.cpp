// Where the password comes from: a file's first line, standard input, or
// the terminal with echo off; and what is refused.
#include "tests/cli/scratch_folder.h"
#include "tests/cli/shell_run.h"
#include "tests/cli/tool_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace varnelle::testing {
namespace {

const std::string text = "a line of text\nand another\n";

class cli_password : public ::testing::Test {
protected:
    // The cipher bytes of `text` under the password given as `line`.
    std::string encrypt_with_file(const std::string& line)
    {
        const std::string password = folder.write("password", line);
        const tool_result run = run_tool({"encrypt", "-q", "--password-file", password, notes});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        return folder.read("notes.enc");
    }

    std::string encrypt_with_stdin(const std::string& input)
    {
        const tool_result run = run_tool({"encrypt", "-q", "--password-file", "-", notes}, input);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        return folder.read("notes.enc");
    }

    scratch_folder folder;
    std::string notes = folder.write("notes.txt", text);
};

TEST_F(cli_password, the_first_line_of_a_file_or_of_standard_input_without_its_line_end)
{
    const std::string expected = encrypt_with_file("abcdefgh");
    ASSERT_EQ(expected.size(), 2 * (16 + 2));
    for (const char* line : {"abcdefgh\n", "abcdefgh\r\n", "abcdefgh\rsecond line\n"}) {
        EXPECT_EQ(encrypt_with_file(line), expected) << line;
        EXPECT_EQ(encrypt_with_stdin(line), expected) << line;
    }
    EXPECT_NE(encrypt_with_file("abcdefgH\n"), expected);
}

// The windows program takes passwords in Windows-1252; a UTF-8 password
// file or terminal must give the same key for the same characters.
TEST_F(cli_password, characters_beyond_ascii_are_their_windows_1252_bytes)
{
    const std::string expected = encrypt_with_file("p\xE4ssw\xF6rd\n");  // raw single-byte
    EXPECT_EQ(encrypt_with_file("p\xC3\xA4ssw\xC3\xB6rd\n"), expected);                // UTF-8
    EXPECT_EQ(encrypt_with_file("\xEF\xBB\xBFp\xC3\xA4ssw\xC3\xB6rd\r\n"), expected);  // with BOM
    EXPECT_EQ(encrypt_with_file("\xE2\x82\xAC" "1234567"), encrypt_with_file("\x80" "1234567"));  // euro sign
}

// A line that is not UTF-8 as a whole is its bytes, however it begins: here
// with a character (l with stroke) that has no Windows-1252 byte.
TEST_F(cli_password, a_line_that_is_not_utf8_is_taken_byte_for_byte)
{
    const std::string raw = "\xC5\x82\xFF" "abcde";
    const std::string expected = encrypt_with_file(raw + "\n");
    EXPECT_EQ(encrypt_with_stdin(raw + "\n"), expected);
    EXPECT_NE(encrypt_with_file("\xC5\x82\xFF" "abcdX\n"), expected);
    const tool_result back = run_tool({"decrypt", "-q", "--password-file", folder.write("password", raw),
                                       folder.write("again.enc", expected)});
    EXPECT_EQ(back.exit_status, 0) << back.err;
    EXPECT_EQ(folder.read("again.dec"), "a line of text\r\nand another\r\n");
}

struct refused_case {
    std::string name;
    std::string line;
    std::string message;
};

void PrintTo(const refused_case& c, std::ostream* os)
{
    *os << c.name;
}

class cli_refused_password : public ::testing::TestWithParam<refused_case> {};

TEST_P(cli_refused_password, ends_with_status_1_and_writes_nothing)
{
    scratch_folder folder;
    const std::string notes = folder.write("notes.txt", text);
    const std::string password = folder.write("password", GetParam().line);
    for (const char* command : {"encrypt", "decrypt"}) {
        const tool_result run = run_tool({command, "--password-file", password, notes});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("varnelle-cli: the password in '" + password + "' ")) << run.err;
        EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"notes.txt", "password"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, cli_refused_password,
    ::testing::Values(refused_case{"seven", "seven77\n", "not exactly 8 characters"},
                      refused_case{"nine", "ninechars\n", "not exactly 8 characters"},
                      refused_case{"first_line_empty", "\nabcdefgh\n", "not exactly 8 characters"},
                      refused_case{"empty_file", "", "not exactly 8 characters"},
                      refused_case{"one_long_line", std::string(5000, 'x'), "not exactly 8 characters"},
                      // l with stroke: no Windows-1252 byte
                      refused_case{"not_single_byte", "abcdefg\xC5\x82\n", "no single-byte code"}),
    [](const ::testing::TestParamInfo<refused_case>& param_info) { return param_info.param.name; });

TEST(cli_password_source, a_password_file_that_cannot_be_read_is_named)
{
    scratch_folder folder;
    const std::string notes = folder.write("notes.txt", text);
    const std::string missing = folder.path("no-such-file");
    const tool_result run = run_tool({"encrypt", "--password-file", missing, notes});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "varnelle-cli: cannot open the password file '" + missing + "': No such file or directory\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"notes.txt"});
}

// A device has no first line to end (/dev/zero would be read for ever), and
// a folder no line at all: both are refused before anything is read. The
// tool is given a minute, which only a fault takes.
TEST(cli_password_source, a_device_or_a_folder_is_refused_at_once)
{
    scratch_folder folder;
    const std::string notes = shell_word(folder.write("notes.txt", text));
    std::filesystem::create_directory(folder.path("keys"));
    const std::string keys = folder.path("keys");
    const struct {
        std::string line;
        std::string said;
    } cases[] = {
        {"--password-file /dev/zero " + notes,
         "the password file '/dev/zero' is not a file, a pipe or a terminal; give the password in a file"},
        {"--password-file - " + notes + " < /dev/zero",
         "standard input is not a file, a pipe or a terminal; give the password in a file"},
        {"--password-file " + shell_word(keys) + " " + notes,
         "the password file '" + keys + "' is a folder; give the password in a file"},
    };
    for (const auto& c : cases) {
        const shell_result run = run_in_shell("timeout 60 \"$CLI\" encrypt " + c.line + " 2>&1");
        EXPECT_EQ(run.exit_status, 1) << c.line;
        EXPECT_EQ(run.out, "varnelle-cli: " + c.said + "\n");
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"keys", "notes.txt"}));
}

// A first line of a megabyte is refused once it is longer than any
// password can be, not read to its end: what the tool leaves of standard
// input (a file, shared with `wc`) shows how far it read.
TEST(cli_password_source, reads_no_further_than_a_bounded_first_line)
{
    scratch_folder folder;
    const std::string notes = folder.write("notes.txt", text);
    const std::string line = std::string(std::size_t{1} << 20, 'x') + "\nTr0ub4d!\n";
    const std::string password = folder.write("password", line);
    const shell_result run = run_in_shell("( \"$CLI\" encrypt --password-file - " + shell_word(notes) +
                                          " 2>" + shell_word(folder.path("err")) + "; wc -c ) < " +
                                          shell_word(password));
    EXPECT_GT(std::stoul(run.out), line.size() - 8192) << "bytes left unread";
    EXPECT_EQ(folder.read("err"), "varnelle-cli: the password on standard input is not exactly 8 "
                                  "characters; Varnelle passwords are 8 characters long\n");
}

TEST(cli_password_source, without_a_terminal_or_a_password_file_it_says_what_to_do)
{
    scratch_folder folder;
    const std::string notes = folder.write("notes.txt", text);
    const tool_result run = run_tool({"encrypt", notes});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("no terminal"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--password-file"), std::string::npos) << run.err;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"notes.txt"});
}

class cli_terminal : public ::testing::Test {
protected:
    scratch_folder folder;
    std::string notes = folder.write("notes.txt", text);
    const std::string secret = "s3cr3t!X";

    // Answers the encrypt command's two questions, each once it shows.
    static tool_result answer_twice(running_tool& tool, const std::string& first, const std::string& second)
    {
        tool.wait_on_terminal_for("Enter 8 character Password: ");
        tool.type(first + "\n");
        tool.wait_on_terminal_for("Confirm Password: ");
        tool.type(second + "\n");
        return tool.finish();
    }
};

TEST_F(cli_terminal, asks_twice_with_echo_off_when_encrypting_and_once_when_decrypting)
{
    running_tool encrypt({"encrypt", notes}, terminal_use::own_terminal);
    const tool_result encrypted = answer_twice(encrypt, secret, secret);
    EXPECT_EQ(encrypted.exit_status, 0) << encrypted.err;
    EXPECT_EQ(encrypt.terminal_transcript().find(secret), std::string::npos) << encrypt.terminal_transcript();
    EXPECT_EQ(encrypted.out.find(secret), std::string::npos);
    EXPECT_EQ(encrypted.err.find(secret), std::string::npos);

    const std::string encrypted_path = folder.path("notes.enc");
    running_tool decrypt({"decrypt", encrypted_path}, terminal_use::own_terminal);
    decrypt.wait_on_terminal_for("Enter 8 character Password: ");
    decrypt.type(secret + "\n");
    const tool_result decrypted = decrypt.finish();
    EXPECT_EQ(decrypted.exit_status, 0) << decrypted.err;
    EXPECT_EQ(decrypt.terminal_transcript().find("Confirm"), std::string::npos);
    EXPECT_EQ(decrypt.terminal_transcript().find(secret), std::string::npos);
    EXPECT_EQ(folder.read("notes.dec"), "a line of text\r\nand another\r\n");
}

// Standard input that is a terminal would echo a password read from it.
TEST_F(cli_terminal, password_file_dash_on_a_terminal_is_the_question_with_echo_off)
{
    running_tool encrypt({"encrypt", "--password-file", "-", notes}, terminal_use::own_terminal);
    const tool_result run = answer_twice(encrypt, secret, secret);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(encrypt.terminal_transcript().find(secret), std::string::npos) << encrypt.terminal_transcript();
    EXPECT_TRUE(folder.holds("notes.enc"));
}

TEST_F(cli_terminal, two_different_answers_encrypt_nothing)
{
    running_tool encrypt({"encrypt", notes}, terminal_use::own_terminal);
    const tool_result run = answer_twice(encrypt, secret, "s3cr3t!Y");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "varnelle-cli: the two passwords typed differ; nothing was encrypted\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"notes.txt"});
}

}  // namespace
}  // namespace varnelle::testing
