// Files are bytes on Windows too: nothing in the way turns LF into CR LF on
// writing, drops a CR or stops at byte 26 (Ctrl-Z) on reading, as the C
// runtime's text mode would.
#include "tests/windows/windows_fixture.h"

#include <gtest/gtest.h>

namespace varnelle::testing {
namespace {

constexpr const char* password = "Win32Box";

// The first group of `prefix` and a counter whose cipher block holds `wanted`
// (when given) and, unless `cr_allowed`, no CR: a CR ends a cipher line when
// it is read back.
std::string find_group(const std::string& prefix, std::optional<unsigned char> wanted,
                       bool cr_allowed = false)
{
    const auto cipher = make_reference_cipher(password);
    for (unsigned n = 0; n < 1000000; ++n) {
        std::string group = prefix + std::to_string(n);
        group.resize(8, '_');
        std::string block = group;
        cipher->encrypt_blocks(reinterpret_cast<unsigned char*>(block.data()), 1);
        const bool has_wanted = !wanted || block.find(static_cast<char>(*wanted)) != std::string::npos;
        const bool has_cr = block.find('\r') != std::string::npos;
        if (has_wanted && (cr_allowed || !has_cr)) {
            return group;
        }
    }
    throw std::runtime_error("no such group");
}

TEST(BinaryFiles, CipherLinesHoldEveryByteAndEndInOneCrLf)
{
    // Cipher blocks holding LF, CR and Ctrl-Z, each written as it is.
    const std::vector<std::string> lines = {find_group("lf", '\n') + find_group("cr", '\r', true),
                                            find_group("sub", 26), ""};
    temp_folder folder;
    write_bytes(folder / "notes.txt", lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
    command_fixture run(password);

    ASSERT_EQ(run.encrypt(folder / "notes.txt").status, command_result::outcome::completed);

    EXPECT_EQ(read_bytes(folder / "notes.enc"), expected_cipher_file(password, lines));
}

TEST(BinaryFiles, LfAndCtrlZInCipherLinesAndHighBytesInTextComeBack)
{
    // Text with Ctrl-Z and bytes above 127; cipher lines with LF and Ctrl-Z.
    const std::string text = find_group("lf", '\n') + find_group("sub", 26) + "\r\n" +
                             find_group("\x1a\x80\xe9\xff", std::nullopt) + "\r\n";
    temp_folder folder;
    write_bytes(folder / "notes.txt", text);
    command_fixture run(password);

    ASSERT_EQ(run.encrypt(folder / "notes.txt").status, command_result::outcome::completed);
    ASSERT_EQ(run.decrypt(folder / "notes.enc").status, command_result::outcome::completed);

    EXPECT_EQ(read_bytes(folder / "notes.dec"), text);
    EXPECT_TRUE(run.boxes.failures.empty());
}

}  // namespace
}  // namespace varnelle::testing
