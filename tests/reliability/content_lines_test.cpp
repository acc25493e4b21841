// Lines of content other than English prose come back whole from an
// encrypted file, also where one of their cipher blocks begins with CR LF:
// cutting there makes two whole lines as well (the rest of the block joins
// the next line and realigns), so the reader has to tell the readings apart
// by what they decrypt to. Cyrillic in UTF-8 has few printable ASCII bytes,
// records padded with zeros are mostly control bytes; both are content.
#include "engine/block_cipher.h"
#include "lines/cipher_line_reader.h"
#include "commands/file_commands.h"
#include "tests/support/memory_source.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_work_control.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using namespace varnelle;
using namespace varnelle::testing;

constexpr const char* fixture = "fixture1";

// The first group made by `make` (from 0 on) whose cipher block begins with
// CR LF; about one in 65,536 does.
std::string group_ciphering_to_a_line_end(const std::function<std::string(std::uint32_t)>& make)
{
    const std::unique_ptr<block_cipher> cipher = make_block_cipher(fixture);
    for (std::uint32_t n = 0;; ++n) {
        const std::string group = make(n);
        unsigned char block[8];
        std::memcpy(block, group.data(), 8);
        cipher->encrypt_blocks(block, 1);
        if (block[0] == '\r' && block[1] == '\n') {
            return group;
        }
    }
}

std::string cyrillic_letters(std::uint32_t n, int count)
{
    static const std::string alphabet = "абвгдежзийклмнопрстуфхцчшщъыьэюя";  // 2 bytes each
    std::string letters;
    for (int i = 0; i < count; ++i, n /= 32) {
        letters += alphabet.substr(2 * (n % 32), 2);
    }
    return letters;
}

struct content_case {
    std::string name;
    // Line A: three groups, the third ending in a blank, then a group whose
    // cipher begins with CR LF. Line B: any text.
    std::string first_groups;
    std::function<std::string(std::uint32_t)> fourth_group;
    std::string second_line;
};

void PrintTo(const content_case& c, std::ostream* os)
{
    *os << c.name;
}

class content_lines : public ::testing::TestWithParam<content_case> {};

TEST_P(content_lines, come_back_whole_where_a_cipher_block_begins_with_a_line_end)
{
    const content_case& c = GetParam();
    ASSERT_EQ(c.first_groups.size(), 24u);
    ASSERT_EQ(c.first_groups.back(), ' ');
    const std::string first_line = c.first_groups + group_ciphering_to_a_line_end(c.fourth_group);
    const std::string text = first_line + "\r\n" + c.second_line + "\r\n" + "the end\r\n";

    temp_folder folder;
    write_bytes(folder / "notes.txt", text);
    secret_text password{fixture};
    fake_dialogs boxes;
    fake_work_control control;
    boxes.chosen_files = {folder / "notes.txt", folder / "notes.enc"};
    ASSERT_EQ(encrypt_a_file(password, boxes, control).status, command_result::outcome::completed);
    ASSERT_EQ(read_bytes(folder / "notes.enc").substr(24, 2), "\r\n") << "the layout this is about";
    ASSERT_EQ(decrypt_a_file(password, boxes, control).status, command_result::outcome::completed);
    EXPECT_EQ(read_bytes(folder / "notes.dec"), text);
    EXPECT_TRUE(boxes.warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(
    kinds, content_lines,
    ::testing::Values(
        content_case{"cyrillic", "фоысйзснщ пф ",
                     [](std::uint32_t n) { return cyrillic_letters(n, 4); },
                     "хуущфткп пщтязяувч жцр пфтчярзю чсу дслкыыцг хуущфткп пщтязяувч жцр пфтчярз"},
        content_case{"zero_padded_records", std::string("rec00001") + std::string(15, '\0') + " ",
                     [](std::uint32_t n) {
                         // Three bytes of a number, then zeros; no line-end byte.
                         std::string group(8, '\0');
                         for (int i = 0; i < 3; ++i, n >>= 8) {
                             group[static_cast<std::size_t>(i)] =
                                 static_cast<char>((n & 255) == '\n' || (n & 255) == '\r' ? 'x' : n & 255);
                         }
                         return group;
                     },
                     std::string("rec00002") + std::string(32, '\0')}),
    [](const auto& param_info) { return param_info.param.name; });

// A cut that no line end confirms within the reader's hold limit is
// decided by the text that follows: here a long run of one repeated group,
// which read out of step is the same noise block over and over, and must
// count once, not as many times as it repeats. For every printable filling.
TEST(content_lines, a_long_run_of_one_group_after_an_unconfirmed_cut_reads_whole)
{
    const std::unique_ptr<block_cipher> cipher = make_block_cipher(fixture);
    const std::string pair_group =
        group_ciphering_to_a_line_end([](std::uint32_t n) { return cyrillic_letters(n, 4); });
    cipher_line_reader::limits small;
    small.hold_limit = 256;
    small.read_size = 64;
    for (char filling = '!'; filling <= '~'; ++filling) {
        const std::string line = "a heading: " + std::string(5, filling) + pair_group +
                                 std::string(2048, filling);
        std::string encrypted = line + std::string((8 - line.size() % 8) % 8, ' ');
        cipher->encrypt_blocks(reinterpret_cast<unsigned char*>(encrypted.data()), encrypted.size() / 8);
        ASSERT_EQ(encrypted.substr(16, 2), "\r\n");
        encrypted += "\r\n";

        varnelle::testing::memory_source source(encrypted, 64);
        cipher_line_reader reader(source, *cipher, small);
        std::vector<std::size_t> lengths{0};
        line_piece piece;
        while (reader.next(piece)) {
            lengths.back() += piece.size;
            if (piece.ends_line) {
                lengths.push_back(0);
            }
        }
        lengths.pop_back();
        EXPECT_EQ(lengths, std::vector<std::size_t>{encrypted.size() - 2}) << "filled with " << filling;
    }
}

}  // namespace
