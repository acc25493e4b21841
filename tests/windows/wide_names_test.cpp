// Names outside the ANSI code page: the file layer and varnelle-cli must
// reach them through the wide-character API, from the dialog's UTF-8 and
// from the command line alike.
#include "tests/windows/child_process.h"
#include "tests/windows/windows_fixture.h"

#include <gtest/gtest.h>

namespace varnelle::testing {
namespace {

constexpr const char* password = "Unicode8";

// German, Greek, Cyrillic, Japanese and a character beyond the BMP (a pair
// of UTF-16 units); no single code page holds them all.
const std::string stem = "Grüße Ωμέγα Отчёт 日本語 \xF0\x9F\x94\x91";

TEST(WideNames, FileCommandsReadAndWriteThem)
{
    temp_folder folder;
    const std::string input = utf8(folder.path() / from_utf8(stem + ".txt"));
    write_bytes(from_utf8(input), "geheim\r\n");
    command_fixture run(password);

    const command_result encrypted = run.encrypt(input);
    const command_result decrypted = run.decrypt(encrypted.output_path);

    ASSERT_EQ(decrypted.status, command_result::outcome::completed)
        << ::testing::PrintToString(run.boxes.failures);
    EXPECT_EQ(encrypted.output_path, utf8(folder.path() / from_utf8(stem + ".enc")));
    EXPECT_EQ(utf8_names(folder.path()),
              (std::vector<std::string>{stem + ".dec", stem + ".enc", stem + ".txt"}));
    EXPECT_EQ(read_bytes(from_utf8(encrypted.output_path)), expected_cipher_file(password, {"geheim"}));
    EXPECT_EQ(read_bytes(from_utf8(decrypted.output_path)), "geheim\r\n");
}

TEST(WideNames, CommandLineToolTakesThemAsArguments)
{
    temp_folder folder;
    write_bytes(folder.path() / from_utf8(stem + ".txt"), "geheim\r\n");
    write_bytes(folder.path() / from_utf8("пароль.txt"), std::string(password) + "\r\n");

    const process_result run = run_process(
        command_line(cli_program(), {L"encrypt", L"--password-file", from_utf8("пароль.txt").wstring(),
                                     from_utf8(stem + ".txt").wstring()}),
        folder.path().wstring());

    EXPECT_EQ(run.exit_code, 0u) << run.err;
    EXPECT_EQ(run.out, "The File " + stem + ".txt is Encrypted and Stored as " + stem + ".enc\r\n");
    EXPECT_EQ(read_bytes(folder.path() / from_utf8(stem + ".enc")),
              expected_cipher_file(password, {"geheim"}));
}

}  // namespace
}  // namespace varnelle::testing
