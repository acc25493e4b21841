// "varnelle-cli encrypt *.txt" typed in cmd: the program expands * and ? in
// its FILE arguments itself, as the system's tools do; hidden files and
// (without -r) folders are left out, and a pattern nothing matches is named
// in the failure.
#include "tests/windows/child_process.h"
#include "tests/windows/windows_fixture.h"

#include <gtest/gtest.h>

namespace varnelle::testing {
namespace {

// Runs varnelle-cli as a child process in a scratch folder and checks which files its patterns
// reach. The fixture lays out the same files before each test, run() puts the encrypt command and
// the key file ahead of a test's own arguments, and the tests judge the exit code, the output
// streams and the names left in the folder.
constexpr const char* password = "Win32Box";

class FilePatterns : public ::testing::Test {
protected:
    FilePatterns()
    {
        // b.txt is made before a.txt, so the order the tests expect is not the order of creation.
        for (const char* name : {"b.txt", "a.txt", "notes.log", "hidden.txt", "sub\\c.txt"}) {
            std::filesystem::create_directories((folder.path() / name).parent_path());
            write_bytes(folder.path() / name, "a line\r\n");
        }
        SetFileAttributesW((folder.path() / "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
        std::filesystem::create_directory(folder.path() / "folder.txt");
        write_bytes(folder.path() / "key", std::string(password) + "\r\n");
    }

    process_result run(const std::vector<std::wstring>& args)
    {
        std::vector<std::wstring> all = {L"encrypt", L"--password-file", L"key"};
        all.insert(all.end(), args.begin(), args.end());
        // Relative names, the key's included, resolve because the child works in the scratch
        // folder; its messages therefore show a.txt without a path.
        return run_process(command_line(cli_program(), all), folder.path().wstring());
    }

    temp_folder folder;
};

TEST_F(FilePatterns, StarAndQuestionMarkMatchTheFilesInNameOrder)
{
    const process_result result = run({L"*.txt", L"sub\\?.txt"});
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    EXPECT_EQ(result.out, "The File a.txt is Encrypted and Stored as a.enc\r\n"
                          "The File b.txt is Encrypted and Stored as b.enc\r\n"
                          "The File sub\\c.txt is Encrypted and Stored as sub\\c.enc\r\n");
    EXPECT_EQ(utf8_names(folder.path()),
              (std::vector<std::string>{"a.enc", "a.txt", "b.enc", "b.txt", "folder.txt", "hidden.txt", "key",
                                        "notes.log", "sub"}));
}

TEST_F(FilePatterns, APatternThatMatchesNothingIsNamed)
{
    // The pattern without a match comes first, so notes.log also shows that the command goes on
    // after a failure, while the exit code still reports it.
    const process_result result = run({L"*.none", L"notes.log"});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.err, "varnelle-cli: The File *.none cannot be opened: no file matches this name\r\n");
    EXPECT_EQ(result.out, "The File notes.log is Encrypted and Stored as notes.enc\r\n");
}

TEST_F(FilePatterns, OutputOptionTakesAPatternOfOneFileOnly)
{
    EXPECT_EQ(run({L"-o", L"one.enc", L"n*.log"}).exit_code, 0u);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "one.enc"));
    // ? stands for one character, so ?.txt fits a.txt and b.txt but not hidden.txt; hence the 2 in
    // the message.
    const process_result two = run({L"-o", L"two.enc", L"?.txt"});
    EXPECT_EQ(two.exit_code, 1u);
    EXPECT_EQ(two.err, "varnelle-cli: -o/--output names the output of one FILE, but ?.txt matches 2 files\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "two.enc"));
}

}  // namespace
}  // namespace varnelle::testing
