// Replacing an existing output on Windows: in one step over a plain file;
// not at all, with a message saying why, over a read-only file or while
// another program holds the file open.
#include "file_io/platform_files.h"
#include "tests/windows/windows_fixture.h"

#include <gtest/gtest.h>

namespace varnelle::testing {
namespace {

constexpr const char* password = "Replace!";

class ReplaceOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_bytes(folder.path() / "notes.txt", "new figures\r\n");
        write_bytes(output(), "the old output\r\n");
    }
    void TearDown() override { SetFileAttributesW(output().c_str(), FILE_ATTRIBUTE_NORMAL); }

    std::filesystem::path output() const { return folder.path() / "notes.enc"; }

    temp_folder folder;
    command_fixture run{password};
};

TEST_F(ReplaceOutput, ExistingOutputIsReplaced)
{
    const command_result result = run.encrypt(folder / "notes.txt");

    ASSERT_EQ(result.status, command_result::outcome::completed)
        << ::testing::PrintToString(run.boxes.failures);
    EXPECT_EQ(read_bytes(output()), expected_cipher_file(password, {"new figures"}));
    // The new output is a file of its own, not read-only.
    EXPECT_EQ(attributes_of(output()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(utf8_names(folder.path()), (std::vector<std::string>{"notes.enc", "notes.txt"}));
}

TEST_F(ReplaceOutput, OutputOpenInAnotherProgramStaysAsItWas)
{
    // An editor that keeps the file open and does not let it be deleted.
    const HANDLE editor = CreateFileW(output().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(editor, INVALID_HANDLE_VALUE);
    const DWORD attributes_before = attributes_of(output());

    const command_result held = run.encrypt(folder / "notes.txt");
    CloseHandle(editor);

    EXPECT_EQ(held.status, command_result::outcome::failed);
    EXPECT_EQ(run.boxes.failures,
              std::vector<std::string>{"The File " + held.output_path +
                                       " cannot be written: another program has it open; close "
                                       "it there and try again"});
    EXPECT_EQ(read_bytes(output()), "the old output\r\n");
    EXPECT_EQ(attributes_of(output()), attributes_before);
    EXPECT_EQ(utf8_names(folder.path()), (std::vector<std::string>{"notes.enc", "notes.txt"}));

    // Closed there, the same command goes through.
    EXPECT_EQ(run.encrypt(folder / "notes.txt").status, command_result::outcome::completed);
    EXPECT_EQ(read_bytes(output()), expected_cipher_file(password, {"new figures"}));
}

// Marked read-only, it is the user's to unmark: nothing is changed.
TEST_F(ReplaceOutput, ReadOnlyOutputIsRefused)
{
    ASSERT_TRUE(SetFileAttributesW(output().c_str(), FILE_ATTRIBUTE_READONLY));
    const command_result refused = run.encrypt(folder / "notes.txt");

    EXPECT_EQ(refused.status, command_result::outcome::failed);
    EXPECT_EQ(run.boxes.failures,
              std::vector<std::string>{"The File " + refused.output_path +
                                       " is read-only. Nothing was changed."});
    EXPECT_EQ(read_bytes(output()), "the old output\r\n");
    EXPECT_NE(attributes_of(output()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(utf8_names(folder.path()), (std::vector<std::string>{"notes.enc", "notes.txt"}));
}

// A process that is killed has its handles closed by the system: a
// temporary file not yet kept goes with them, and one kept takes its name.
TEST(TemporaryOutput, GoesWithItsHandleUntilItIsKept)
{
    temp_folder folder;
    const std::string output = (folder.path() / "notes.enc").string();
    const unsigned char bytes[] = "cipher bytes\r\n";

    platform::temporary_file dropped = platform::create_temporary_beside(output);
    EXPECT_TRUE(dropped.vanishes_when_closed);
    platform::write_all(dropped.file, bytes, sizeof bytes - 1, output);
    EXPECT_EQ(utf8_names(folder.path()).size(), 1u);
    CloseHandle(dropped.file.release());
    EXPECT_TRUE(utf8_names(folder.path()).empty()) << "the unfinished file is left";

    platform::temporary_file kept = platform::create_temporary_beside(output);
    platform::write_all(kept.file, bytes, sizeof bytes - 1, output);
    platform::sync_all(kept.file, output);
    platform::replace_file(kept, output);
    EXPECT_EQ(utf8_names(folder.path()), std::vector<std::string>{"notes.enc"});
    EXPECT_EQ(read_bytes(folder.path() / "notes.enc"), "cipher bytes\r\n");
}

}  // namespace
}  // namespace varnelle::testing
