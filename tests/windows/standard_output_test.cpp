// "-o -" on Windows: the result reaches standard output as the bytes of the
// file path's result, LF, CR and Ctrl-Z untouched (no text mode).
#include "tests/windows/child_process.h"
#include "tests/windows/windows_fixture.h"

#include <gtest/gtest.h>

namespace varnelle::testing {
namespace {

// Runs encrypt and decrypt twice each, once into a file and once with -o -, and requires the
// caught output to equal that file. The first encrypt also makes the input of both decrypts, so
// the order of the runs matters.
constexpr const char* password = "Win32Box";

TEST(StandardOutput, CarriesTheResultByteForByte)
{
    temp_folder folder;
    // In text mode the C runtime would write LF as CR LF and could take Ctrl-Z for the end of
    // input. The last line has no line end.
    const std::string text = "a line\nwith a lone LF\r\nCtrl-Z \x1a and \xe9\xff\r\nlast";
    write_bytes(folder.path() / "notes.txt", text);
    write_bytes(folder.path() / "key", std::string(password) + "\r\n");
    const auto run = [&](std::vector<std::wstring> args) {
        return run_process(command_line(cli_program(), args), folder.path().wstring());
    };

    ASSERT_EQ(run({L"encrypt", L"-q", L"--password-file", L"key", L"notes.txt"}).exit_code, 0u);
    const process_result encrypt = run({L"encrypt", L"--password-file", L"key", L"-o", L"-", L"notes.txt"});
    EXPECT_EQ(encrypt.exit_code, 0u) << encrypt.err;
    EXPECT_EQ(encrypt.out, read_bytes(folder.path() / "notes.enc"));
    // The message goes to standard error here, since standard output carries the data.
    EXPECT_EQ(encrypt.err, "The File notes.txt is Encrypted and Stored as standard output\r\n");

    ASSERT_EQ(run({L"decrypt", L"-q", L"--password-file", L"key", L"notes.enc"}).exit_code, 0u);
    const process_result decrypt = run({L"decrypt", L"-q", L"--password-file", L"key", L"-o", L"-", L"notes.enc"});
    EXPECT_EQ(decrypt.exit_code, 0u) << decrypt.err;
    EXPECT_EQ(decrypt.out, read_bytes(folder.path() / "notes.dec"));
}

}  // namespace
}  // namespace varnelle::testing
