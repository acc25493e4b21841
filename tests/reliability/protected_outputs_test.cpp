// Outputs the user protected or linked: a read-only output is refused and
// kept as it is; an output that is a symbolic link is written through, its
// final target replaced in the target's own folder, and the link stays.
#include "commands/file_commands.h"
#include "tests/support/loaded_workspace.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_work_control.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using namespace varnelle;
using namespace varnelle::testing;
namespace fs = std::filesystem;
using outcome = command_result::outcome;

// Runs the encrypt command on real files in a temporary folder, with scripted dialogs, against
// outputs that are read-only, links or a loop of links. Each test lays out notes.enc first, then
// calls encrypt(), then compares the result, the recorded boxes and what is left on disk. The link
// tests also need the expected bytes, which they get from a direct transform before any link
// exists. The boxes are reset at each run, so their records speak of the last run only.
const std::string text = "figures for the year\r\n";
const std::string old_output = "an older output, which must survive";

struct protected_outputs : ::testing::Test {
    // The body runs once every member is constructed, so folder can be used here although it is
    // declared last.
    protected_outputs() { write_bytes(folder / "notes.txt", text); }

    command_result encrypt()
    {
        // Drops the records of an earlier run. Without this, the second mode of the read-only test
        // would find two failures where it expects one.
        boxes = {};
        boxes.chosen_files = {folder / "notes.txt"};
        return encrypt_a_file(password, boxes, control);
    }

    // What encrypting the text gives, from a run into a file of its own.
    std::string encrypted_text()
    {
        const auto cipher = make_block_cipher(password.text);
        // EXPECT and not ASSERT, because an ASSERT macro returns without a value and cannot stand
        // in a function that returns a string.
        EXPECT_EQ(transform_file(transform_direction::encrypt, folder / "notes.txt", folder / "fresh.enc",
                                 *cipher, control)
                      .status,
                  transform_result::outcome::completed);
        const std::string bytes = read_bytes(folder / "fresh.enc");
        fs::remove(folder / "fresh.enc");
        return bytes;
    }

    secret_text password{varnelle::testing::fixture_password};
    fake_dialogs boxes;
    fake_work_control control;
    temp_folder folder;
};

// Root may write any file, so a file is read-only by its mode, as the
// windows' read-only attribute is.
TEST_F(protected_outputs, a_read_only_output_is_refused_and_kept)
{
    for (const fs::perms mode : {fs::perms::owner_read, fs::perms::owner_read | fs::perms::group_read |
                                                            fs::perms::others_read}) {
        write_bytes(folder / "notes.enc", old_output);
        fs::permissions(folder / "notes.enc", mode);
        EXPECT_EQ(encrypt().status, outcome::failed);
        EXPECT_EQ(boxes.failures, std::vector<std::string>{"The File " + (folder / "notes.enc") +
                                                              " is read-only. Nothing was changed."});
        EXPECT_TRUE(boxes.messages.empty());
        EXPECT_EQ(read_bytes(folder / "notes.enc"), old_output);
        EXPECT_EQ(fs::status(folder / "notes.enc").permissions(), mode);
        // An exact list, so a leftover temporary file fails the test too. The extra parentheses
        // keep the macro from splitting its arguments at the comma inside the braces.
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"notes.enc", "notes.txt"}));
        // Adds one bit and keeps the others: 0400 becomes 0600, 0444 becomes 0644. Without it the
        // run after the loop would meet a read-only output again.
        fs::permissions(folder / "notes.enc", fs::perms::owner_write, fs::perm_options::add);
    }
    // Writable again, it is replaced without a question.
    EXPECT_EQ(encrypt().status, outcome::completed);
    // encrypt() leaves no confirm answers waiting, so a question would have been answered with
    // Cancel.
    EXPECT_NE(read_bytes(folder / "notes.enc"), old_output);
}

TEST_F(protected_outputs, a_link_to_a_read_only_file_is_refused)
{
    write_bytes(folder / "kept.enc", old_output);
    fs::permissions(folder / "kept.enc", fs::perms::owner_read);
    fs::create_symlink("kept.enc", folder / "notes.enc");
    EXPECT_EQ(encrypt().status, outcome::failed);
    // The refusal comes from the mode of kept.enc, but the message names notes.enc, the output
    // path itself.
    EXPECT_EQ(boxes.failures, std::vector<std::string>{"The File " + (folder / "notes.enc") +
                                                          " is read-only. Nothing was changed."});
    EXPECT_EQ(read_bytes(folder / "kept.enc"), old_output);
    EXPECT_TRUE(fs::is_symlink(folder / "notes.enc"));
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. As make is a plain function pointer, its lambdas cannot capture anything.
struct link_case {
    const char* name;
    // Makes notes.enc a link; gives the final target, relative to the folder.
    std::string (*make)(const fs::path& folder);
};

void PrintTo(const link_case& c, std::ostream* os)
{
    *os << c.name;
}

// Takes WithParamInterface and not TestWithParam, which would bring in a second ::testing::Test
// base beside the fixture's.
class output_links : public protected_outputs, public ::testing::WithParamInterface<link_case> {};

TEST_P(output_links, are_written_through_and_stay_links)
{
    const std::string expected = encrypted_text();
    const std::string target = GetParam().make(folder.path());
    // Called before and after the run. It records each link's own stored text, not the resolved
    // path, so a link that was redirected or replaced by a plain file shows up as a difference.
    const auto links_before = [&] {
        std::vector<std::string> links;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            if (entry.is_symlink()) {
                links.push_back(entry.path().string() + " -> " + fs::read_symlink(entry.path()).string());
            }
        }
        return links;
    };
    const auto before = links_before();

    const command_result result = encrypt();
    ASSERT_EQ(result.status, outcome::completed) << ::testing::PrintToString(boxes.failures);
    EXPECT_EQ(boxes.messages, std::vector<std::string>{"The File " + (folder / "notes.txt") +
                                                          " is Encrypted and Stored as " +
                                                          (folder / "notes.enc")});
    EXPECT_EQ(links_before(), before) << "the links stay as they were";
    // symlink_status does not follow links, so this holds only if the target itself is a regular
    // file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / target)));
    EXPECT_EQ(read_bytes(folder / target), expected);
    // Nothing else beside the target: its temporary file was in its folder.
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".varnelle-"), std::string::npos)
            << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    outputs, output_links,
    ::testing::Values(
        link_case{"to_a_file_beside_it",
                  [](const fs::path& folder) {
                      write_bytes(folder / "kept.bin", old_output);
                      fs::create_symlink("kept.bin", folder / "notes.enc");
                      return std::string("kept.bin");
                  }},
        link_case{"to_a_file_in_another_folder_by_a_full_path",
                  [](const fs::path& folder) {
                      fs::create_directory(folder / "elsewhere");
                      write_bytes(folder / "elsewhere/kept.bin", old_output);
                      fs::create_symlink(folder / "elsewhere/kept.bin", folder / "notes.enc");
                      return std::string("elsewhere/kept.bin");
                  }},
        link_case{"through_a_chain_of_relative_links",
                  [](const fs::path& folder) {
                      fs::create_directories(folder / "a/b");
                      write_bytes(folder / "a/b/kept.bin", old_output);
                      // A relative link is resolved from the folder that holds it: "b/kept.bin" in
                      // a/second means a/b/kept.bin. Resolved from the folder of notes.enc it
                      // would give b/kept.bin, which does not exist.
                      fs::create_symlink("b/kept.bin", folder / "a/second");
                      fs::create_symlink("a/second", folder / "notes.enc");
                      return std::string("a/b/kept.bin");
                  }},
        link_case{"to_a_file_not_there_yet",
                  [](const fs::path& folder) {
                      fs::create_directory(folder / "elsewhere");
                      // The link dangles: its folder exists but new.bin does not, so the run has
                      // to create the file there.
                      fs::create_symlink("elsewhere/new.bin", folder / "notes.enc");
                      return std::string("elsewhere/new.bin");
                  }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(protected_outputs, a_loop_of_links_is_refused)
{
    // Creating a link does not check its target, so loop.enc can point to notes.enc before that
    // exists.
    fs::create_symlink("notes.enc", folder / "loop.enc");
    fs::create_symlink("loop.enc", folder / "notes.enc");
    EXPECT_EQ(encrypt().status, outcome::failed);
    ASSERT_EQ(boxes.failures.size(), 1u);
    // This is the C library's text for ELOOP, so the check depends on that wording.
    EXPECT_NE(boxes.failures[0].find("Too many levels of symbolic links"), std::string::npos)
        << boxes.failures[0];
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"loop.enc", "notes.enc", "notes.txt"}));
}

}  // namespace
