// The password question of varnelle-cli in a Windows console: what is typed
// is not shown, and each typed character becomes its single-byte code.
#include "tests/windows/child_process.h"
#include "tests/windows/windows_fixture.h"

#include <gtest/gtest.h>

namespace varnelle::testing {
namespace {

struct typing_case {
    const char* typed;     // UTF-8, as the console receives keys
    const char* password;  // the bytes the cipher must use
};

class PasswordConsole : public ::testing::TestWithParam<typing_case> {};

TEST_P(PasswordConsole, AskedTwiceWithNothingShown)
{
    if (!console_session::available()) {
        GTEST_SKIP() << "this system has no pseudo consoles";
    }
    temp_folder folder;
    write_bytes(folder.path() / "notes.txt", "typed at the console\r\n");
    const std::string typed = GetParam().typed;

    console_session console(command_line(cli_program(), {L"encrypt", L"notes.txt"}),
                            folder.path().wstring());
    ASSERT_TRUE(console.wait_for("Enter 8 character Password:")) << console.shown();
    console.type(typed + "\r");
    ASSERT_TRUE(console.wait_for("Confirm Password:")) << console.shown();
    console.type(typed + "\r");
    const DWORD exit_code = console.finish();

    EXPECT_EQ(exit_code, 0u) << console.shown();
    EXPECT_EQ(console.shown().find(typed), std::string::npos) << console.shown();
    EXPECT_EQ(read_bytes(folder.path() / "notes.enc"),
              expected_cipher_file(GetParam().password, {"typed at the console"}));
}

INSTANTIATE_TEST_SUITE_P(WindowsConsole, PasswordConsole,
                         ::testing::Values(typing_case{"Secret12", "Secret12"},
                                           // é is 0xE9 in Windows-1252.
                                           typing_case{"Clé-1234", "Cl\xE9-1234"}));

// A device never ends a first line: NUL, the console's device names, a port.
TEST(PasswordFile, ADeviceIsRefused)
{
    temp_folder folder;
    write_bytes(folder.path() / "notes.txt", "a line\r\n");
    const process_result run = run_process(
        command_line(cli_program(), {L"encrypt", L"--password-file", L"NUL", L"notes.txt"}), folder.path().wstring());
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(run.err, "varnelle-cli: the password file 'NUL' is not a file, a pipe or a terminal; "
                       "give the password in a file\r\n");
    EXPECT_EQ(utf8_names(folder.path()), std::vector<std::string>{"notes.txt"});
}

}  // namespace
}  // namespace varnelle::testing
