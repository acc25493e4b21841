// Files Windows will not open or replace, and a command stopped midway: a
// message naming the path and the system's reason, and nothing left behind.
#include "tests/windows/windows_fixture.h"

#include <gtest/gtest.h>

namespace varnelle::testing {
namespace {

constexpr const char* password = "Failures";

TEST(WindowsFailures, FilesThatCannotBeUsedAreNamedWithTheReason)
{
    temp_folder folder;
    std::filesystem::create_directory(folder.path() / "notes.d");
    write_bytes(folder.path() / "locked.txt", "kept to itself\r\n");
    write_bytes(folder.path() / "report.txt", "figures\r\n");
    std::filesystem::create_directory(folder.path() / "report.enc");
    // A program that shares its file with no one, as some editors do.
    const HANDLE owner = CreateFileW((folder.path() / "locked.txt").c_str(), GENERIC_READ | GENERIC_WRITE,
                                     0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(owner, INVALID_HANDLE_VALUE);

    struct failing {
        const char* chosen;
        const char* named;   // the file the message is about
        const char* failure;
        const char* reason;  // empty: whatever the system says, as long as it says something
    };
    const failing cases[] = {
        {"missing.txt", "missing.txt", "cannot be opened", ""},
        {"notes.d", "notes.d", "cannot be opened", "it is not a regular file"},
        {"locked.txt", "locked.txt", "cannot be opened", ""},
        {"report.txt", "report.enc", "cannot be written", ""},
    };
    for (const failing& c : cases) {
        SCOPED_TRACE(c.chosen);
        command_fixture run(password);
        EXPECT_EQ(run.encrypt(folder / c.chosen).status, command_result::outcome::failed);
        ASSERT_EQ(run.boxes.failures.size(), 1u);
        const std::string& shown = run.boxes.failures[0];
        const std::string start = "The File " + (folder / c.named) + " " + c.failure + ": ";
        EXPECT_EQ(shown.rfind(start, 0), 0u) << shown;
        if (*c.reason != '\0') {
            EXPECT_EQ(shown, start + c.reason);
        } else {
            EXPECT_GT(shown.size(), start.size() + 3) << shown;
            EXPECT_EQ(shown.find("system error"), std::string::npos) << shown;
        }
        EXPECT_TRUE(run.boxes.messages.empty());
    }
    CloseHandle(owner);
    EXPECT_EQ(utf8_names(folder.path()),
              (std::vector<std::string>{"locked.txt", "notes.d", "report.enc", "report.txt"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "report.enc"));
}

// The temporary file is open, shared with no one, when the command stops;
// it must still go, and the old output stay.
TEST(WindowsFailures, AStoppedCommandLeavesTheOldOutputAndNoTemporaryFile)
{
    temp_folder folder;
    write_bytes(folder.path() / "notes.txt", std::string(100000, 'x') + "\r\n");
    write_bytes(folder.path() / "notes.enc", "the old output");
    command_fixture run(password);
    run.control.interrupt_at_yield = 5000;

    EXPECT_THROW(run.encrypt(folder / "notes.txt"), command_interrupted);

    EXPECT_EQ(read_bytes(folder.path() / "notes.enc"), "the old output");
    EXPECT_EQ(utf8_names(folder.path()), (std::vector<std::string>{"notes.enc", "notes.txt"}));
}

}  // namespace
}  // namespace varnelle::testing
