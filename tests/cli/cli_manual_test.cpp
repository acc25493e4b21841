// What varnelle-cli(1) says the tool does, tried on the tool: the companion
// names the manual gives, a PATH joined on to its option, what the text
// shows through the cipher, a changed line. (Its other rules have tests of
// their own beside the code: see the closing notes of each.)
#include "tests/cli/scratch_folder.h"
#include "tests/cli/tool_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace varnelle::testing {
namespace {

// The manual as a reader sees it, on one line, each run of blanks one blank.
std::string manual_text()
{
    std::FILE* groff = ::popen("groff -man -Tascii -rLL=2000n -rHY=0 -P-cbou " VARNELLE_MANUAL " 2>/dev/null", "r");
    std::string text;
    char c = 0;
    bool blank = false;
    while (groff != nullptr && (c = static_cast<char>(std::fgetc(groff))) != EOF) {
        const bool is_blank = c == ' ' || c == '\n' || c == '\t';
        if (!is_blank || !blank) {
            text += is_blank ? ' ' : c;
        }
        blank = is_blank;
    }
    if (groff != nullptr) {
        ::pclose(groff);
    }
    return text;
}

class cli_manual : public ::testing::Test {
protected:
    scratch_folder folder;
    std::string password_file = folder.write("password", "Tr0ub4d!\n");
};

TEST_F(cli_manual, every_companion_name_it_gives_is_the_one_made)
{
    const std::string manual = manual_text();
    ASSERT_NE(manual.find("companion name"), std::string::npos) << "groff did not render " VARNELLE_MANUAL;
    std::filesystem::create_directory(folder.path("my.docs"));
    const struct {
        const char* command;
        std::string file;
        std::string output;
        bool an_example_there;  // else it follows from the rule's words
    } cases[] = {
        {"encrypt", "notes.txt", "notes.enc", true},
        {"encrypt", "archive.tar.gz", "archive.enc", true},
        {"encrypt", "notes.", "notes.enc", true},
        {"encrypt", "notes", "notes.enc", true},
        {"encrypt", ".profile", ".profile.enc", true},
        {"encrypt", ".notes.txt", ".notes.enc", true},
        {"encrypt", "my.docs/notes", "my.docs/notes.enc", true},
        {"decrypt", "notes.enc", "notes.dec", true},
        {"encrypt", "my.d\\notes", "my.d\\notes.enc", false},  // "after the last / or \"
    };
    for (const auto& c : cases) {
        if (c.an_example_there) {
            EXPECT_NE(manual.find(" " + c.file + " becomes " + c.output), std::string::npos)
                << "the manual does not say that " << c.file << " becomes " << c.output;
        }
        const std::string file = folder.write(c.file, "a line\n");
        std::filesystem::remove(folder.path(c.output));
        const tool_result run = run_tool({c.command, "-q", "--password-file", password_file, file});
        EXPECT_EQ(run.exit_status, 0) << c.file << ": " << run.err;
        EXPECT_TRUE(folder.holds(c.output)) << c.file << " did not become " << c.output;
        std::filesystem::remove(file);
    }
}

TEST_F(cli_manual, a_path_is_joined_on_to_its_option_or_follows_it)
{
    const std::string notes = folder.write("notes.txt", "a line\n");
    const std::vector<std::vector<std::string>> forms = {
        {"-o", folder.path("a.enc"), "--password-file", password_file},
        {"--output=" + folder.path("a.enc"), "--password-file=" + password_file},
        {"-qo" + folder.path("a.enc"), "--password-file", password_file},
    };
    std::string first;
    for (std::vector<std::string> args : forms) {
        args.insert(args.begin(), "encrypt");
        args.push_back(notes);
        const tool_result run = run_tool(args);
        EXPECT_EQ(run.exit_status, 0) << args[1] << ": " << run.err;
        const std::string encrypted = folder.read("a.enc");
        EXPECT_EQ(encrypted, first.empty() ? encrypted : first) << args[1];
        first = encrypted;
        std::filesystem::remove(folder.path("a.enc"));
    }
}

// "Equal groups give equal cipher groups wherever they stand, and the length
// of every line, to 8 characters, shows."
TEST_F(cli_manual, equal_groups_give_equal_cipher_groups_and_line_lengths_show)
{
    const std::string notes = folder.write("notes.txt", "abcdefghabcdefgh\nabcdefgh\nabc\n\n");
    const tool_result run = run_tool({"encrypt", "-q", "--password-file", password_file, notes});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string encrypted = folder.read("notes.enc");
    ASSERT_EQ(encrypted.size(), 16 + 2 + 8 + 2 + 8 + 2 + 2);
    EXPECT_EQ(encrypted.substr(0, 8), encrypted.substr(8, 8));
    EXPECT_EQ(encrypted.substr(0, 8), encrypted.substr(18, 8));
    EXPECT_NE(encrypted.substr(0, 8), encrypted.substr(28, 8));
}

// "A changed line decrypts to other text without any error": the others
// come back as they were.
TEST_F(cli_manual, a_changed_line_decrypts_to_other_text_without_an_error)
{
    const std::string notes = folder.write("notes.txt", "first line\nsecond line\nthird line\n");
    ASSERT_EQ(run_tool({"encrypt", "-q", "--password-file", password_file, notes}).exit_status, 0);
    std::string encrypted = folder.read("notes.enc");
    encrypted[16 + 2 + 3] = static_cast<char>(encrypted[16 + 2 + 3] ^ 0x10);  // in the second line
    const std::string changed = folder.write("changed.enc", encrypted);
    const tool_result run = run_tool({"decrypt", "-q", "--password-file", password_file, changed});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::string decrypted = folder.read("changed.dec");
    EXPECT_TRUE(decrypted.starts_with("first line\r\n")) << decrypted;
    EXPECT_TRUE(decrypted.ends_with("\r\nthird line\r\n")) << decrypted;
    EXPECT_EQ(decrypted.find("second line"), std::string::npos) << decrypted;
}

}  // namespace
}  // namespace varnelle::testing
