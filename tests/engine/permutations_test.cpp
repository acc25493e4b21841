// The six table permutations: what they pick, and how they shorten when the
// source is too short.
#include "engine/cipher_workspace.h"

#include <gtest/gtest.h>

#include <string>

namespace varnelle {
namespace {

// A text whose characters name their own positions, so a permutation's
// result shows which positions it picked. Positions 1..64 map to distinct
// bytes.
std::string numbered(int length)
{
    std::string text;
    for (int i = 1; i <= length; ++i) {
        text += static_cast<char>(i);
    }
    return text;
}

// GoogleTest builds a new fixture object for each test, so text one test leaves in the work fields
// never reaches another, and SetUp has the tables loaded before each body runs.
class Permutations : public ::testing::Test {
protected:
    void SetUp() override { ws.load_tables(); }
    cipher_workspace ws;
};

TEST_F(Permutations, ResultLengthsFollowSourceLength)
{
    // Member pointers let one loop drive every permutation, although most replace their source in
    // place while E reads right_half and writes work.
    struct row { const char* name; std::string cipher_workspace::*source; std::string cipher_workspace::*target;
                 void (cipher_workspace::*operation)(); int source_length; std::size_t result_length; };
    // A table entry past the end of the source adds no character, so a length is the number of
    // entries that still fit. PC-2 has 48 entries: from 48 characters it loses 49, 50, 51, 52, 53,
    // 55 and 56, leaving 41, and from 41 it loses six more, leaving 35. E repeats positions, so a
    // 24-character source costs it 12 of its 48 entries.
    const row rows[] = {
        {"ip 64", &cipher_workspace::work, &cipher_workspace::work, &cipher_workspace::ip, 64, 64},
        {"ip 56", &cipher_workspace::work, &cipher_workspace::work, &cipher_workspace::ip, 56, 56},
        {"ip_inverse 64", &cipher_workspace::work, &cipher_workspace::work, &cipher_workspace::ip_inverse, 64, 64},
        {"E 32", &cipher_workspace::right_half, &cipher_workspace::work, &cipher_workspace::Expansion_permutation, 32, 48},
        {"E 24", &cipher_workspace::right_half, &cipher_workspace::work, &cipher_workspace::Expansion_permutation, 24, 36},
        {"PC-1 64", &cipher_workspace::key_bits, &cipher_workspace::key_bits, &cipher_workspace::permuted_choice_1, 64, 56},
        {"PC-2 56", &cipher_workspace::key_bits, &cipher_workspace::key_bits, &cipher_workspace::permuted_choice_2, 56, 48},
        {"PC-2 48", &cipher_workspace::key_bits, &cipher_workspace::key_bits, &cipher_workspace::permuted_choice_2, 48, 41},
        {"PC-2 41", &cipher_workspace::key_bits, &cipher_workspace::key_bits, &cipher_workspace::permuted_choice_2, 41, 35},
        {"PC-2 8", &cipher_workspace::key_bits, &cipher_workspace::key_bits, &cipher_workspace::permuted_choice_2, 8, 8},
        {"P 32", &cipher_workspace::work, &cipher_workspace::work, &cipher_workspace::permutation_P, 32, 32},
    };
    for (const auto& r : rows) {
        ws.*r.source = numbered(r.source_length);
        (ws.*r.operation)();
        EXPECT_EQ((ws.*r.target).size(), r.result_length) << r.name;
    }
}

TEST_F(Permutations, EmptySourceGivesEmptyTarget)
{
    for (auto operation : {&cipher_workspace::ip, &cipher_workspace::ip_inverse, &cipher_workspace::permutation_P}) {
        ws.work.clear();
        (ws.*operation)();
        EXPECT_TRUE(ws.work.empty());
    }
    ws.right_half.clear();
    // Leftover text in work shows that E replaces its target even when it has nothing to pick.
    ws.work.assign(3, '1');
    ws.Expansion_permutation();
    EXPECT_TRUE(ws.work.empty());
    for (auto operation : {&cipher_workspace::permuted_choice_1, &cipher_workspace::permuted_choice_2}) {
        ws.key_bits.clear();
        (ws.*operation)();
        EXPECT_TRUE(ws.key_bits.empty());
    }
}

TEST_F(Permutations, PickInTableOrderFromTheSourceAsItStood)
{
    ws.work = numbered(64);
    ws.ip();
    // IP begins 58, 50, 42, ... and ends with 7.
    EXPECT_EQ(ws.work[0], 58);
    EXPECT_EQ(ws.work[1], 50);
    EXPECT_EQ(ws.work[63], 7);
    // This runs on what ip() left in work: the 58 at index 0 has to return to index 57.
    ws.ip_inverse();
    EXPECT_EQ(ws.work, numbered(64));

    // PC-1 never picks the parity positions 8, 16, ..., 64.
    ws.key_bits = numbered(64);
    ws.permuted_choice_1();
    for (char c : ws.key_bits) {
        EXPECT_NE(c % 8, 0) << int(c);
    }

    // A 56-character block text: IP's entries 57..64 pick nothing and the rest close up.
    ws.work = numbered(56);
    ws.ip();
    // The braces build a string from character codes, here positions 50, 42 and 34; entry 58
    // dropped out, so 50 moves to the front.
    EXPECT_EQ(ws.work.substr(0, 3), std::string({50, 42, 34}));
    EXPECT_EQ(ws.work.find(static_cast<char>(57)), std::string::npos);
}

// Entries are two digits wide, zero-filled, and stored row by row, so an entry starts at 2 * (16 *
// row + column): row 3 column 15 gives 126, row 1 column 13 gives 58.
TEST_F(Permutations, SboxEntriesReadAtTheirCharacters)
{
    EXPECT_EQ(ws.s_boxes[0].substr(0, 2), "14");   // S1 row 0 column 0
    EXPECT_EQ(ws.s_boxes[0].substr(126, 2), "13"); // S1 row 3 column 15
    EXPECT_EQ(ws.s_boxes[0].substr(58, 2), "05");  // S1 row 1 column 13
}

TEST_F(Permutations, LoadTablesLeavesThePasswordAlone)
{
    // The fixture's ws is already loaded, so a separate workspace is needed to set the password
    // before the first load.
    cipher_workspace fresh;
    fresh.password = "kept8chr";
    fresh.load_tables();
    EXPECT_EQ(fresh.password, "kept8chr");
    EXPECT_EQ(fresh.ip_table.substr(0, 16), "5850423426181002");
    // 48 entries of two digits each.
    EXPECT_EQ(fresh.pc2_table.size(), 96u);
}

}  // namespace
}  // namespace varnelle
