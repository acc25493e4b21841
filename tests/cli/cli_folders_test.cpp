// varnelle-cli -r: folders walked into the files a command takes, each to
// its companion beside it, and a summary at the end.
#include "tests/cli/scratch_folder.h"
#include "tests/cli/tool_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace varnelle::testing {
namespace {

namespace fs = std::filesystem;

class cli_folders : public ::testing::Test {
protected:
    scratch_folder folder;
    std::string password_file = folder.write("password", "Tr0ub4d!\n");

    std::string write(const std::string& relative, const std::string& bytes)
    {
        fs::create_directories(fs::path(folder.path(relative)).parent_path());
        return folder.write(relative, bytes);
    }

    // Every file and link under `relative`, by its path from there.
    std::set<std::string> tree(const std::string& relative) const
    {
        std::set<std::string> names;
        const fs::path top = folder.path(relative);
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            if (!entry.is_directory() || entry.is_symlink()) {
                names.insert(entry.path().lexically_relative(top).string());
            }
        }
        return names;
    }
};

// The tree: files to take, .enc files of any case to leave, a clash of
// two inputs on one output, and a link to a folder outside it.
TEST_F(cli_folders, encrypt_takes_every_file_not_ending_in_enc_and_sums_up)
{
    write("notes/a.txt", "alpha\n");
    write("notes/old.ENC", "not taken: it ends in .enc\n");
    write("notes/sub/c.md", "c as markdown\n");
    write("notes/sub/c.txt", "c as text: the same output name\n");
    write("notes/sub/d.enc", "not taken either\n");
    write("outside/x.txt", "behind a link\n");
    fs::create_directory_symlink(folder.path("outside"), folder.path("notes/link"));
    const std::string notes = folder.path("notes");

    const tool_result run = run_tool({"encrypt", "-r", "--password-file", password_file, notes});

    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_EQ(run.out, "The File " + notes + "/a.txt is Encrypted and Stored as " + notes + "/a.enc\n" +
                           "The File " + notes + "/sub/c.md is Encrypted and Stored as " + notes +
                           "/sub/c.enc\n" + "Files: 2 done, 1 failed, 3 skipped\n");
    // The later of the two inputs is refused, naming both.
    EXPECT_NE(run.err.find(notes + "/sub/c.txt"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(notes + "/sub/c.md"), std::string::npos) << run.err;
    EXPECT_EQ(tree("notes"), (std::set<std::string>{"a.enc", "a.txt", "link", "old.ENC", "sub/c.enc",
                                                    "sub/c.md", "sub/c.txt", "sub/d.enc"}));
    EXPECT_EQ(tree("outside"), (std::set<std::string>{"x.txt"}));
}

TEST_F(cli_folders, decrypt_takes_every_file_ending_in_enc_in_any_case)
{
    write("notes/one.txt", "first note\n");
    write("notes/deep/two.txt", "second note\r\nof two lines\n");
    const std::string notes = folder.path("notes");
    const tool_result encrypt = run_tool({"encrypt", "-r", "-q", "--password-file", password_file, notes});
    ASSERT_EQ(encrypt.exit_status, 0) << encrypt.err;
    EXPECT_EQ(encrypt.out, "");
    fs::rename(folder.path("notes/deep/two.enc"), folder.path("notes/deep/TWO.ENC"));

    const tool_result decrypt = run_tool({"decrypt", "-r", "--password-file", password_file, notes + "/"});

    EXPECT_EQ(decrypt.exit_status, 0) << decrypt.err;
    EXPECT_TRUE(decrypt.out.ends_with("Files: 2 done, 0 failed, 2 skipped\n")) << decrypt.out;
    EXPECT_EQ(folder.read("notes/one.dec"), "first note\r\n");
    EXPECT_EQ(folder.read("notes/deep/TWO.dec"), "second note\r\nof two lines\r\n");
}

// Nothing to do: no password is asked for, and that is no failure.
TEST_F(cli_folders, a_folder_with_nothing_to_take_needs_no_password)
{
    write("notes/plain.txt", "only text here\n");
    const tool_result run = run_tool({"decrypt", "-r", folder.path("notes")});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "Files: 0 done, 0 failed, 1 skipped\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(tree("notes"), (std::set<std::string>{"plain.txt"}));
}

// A FILE that is not a folder is done as named, whatever its ending.
TEST_F(cli_folders, named_files_are_done_beside_the_folders)
{
    const std::string named = write("named.enc.txt", "named\n");
    write("notes/a.txt", "alpha\n");
    const tool_result run =
        run_tool({"encrypt", "-r", "--password-file", password_file, named, folder.path("notes")});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(run.out.ends_with("Files: 2 done, 0 failed, 0 skipped\n")) << run.out;
    EXPECT_TRUE(folder.holds("named.enc"));
    EXPECT_TRUE(folder.holds("notes/a.enc"));
}

}  // namespace
}  // namespace varnelle::testing
