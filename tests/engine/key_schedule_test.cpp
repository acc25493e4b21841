// Sub-keys come from PC-2 applied again and again, not from DES rotation.
#include "engine/cipher_workspace.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace varnelle {
namespace {

TEST(KeySchedule, SubKeysShrinkAndKeepTheirPositions)
{
    cipher_workspace ws;
    ws.load_tables();
    // The PC-1 output as characters naming their positions 1..56.
    std::string pc1_output;
    for (int i = 1; i <= 56; ++i) {
        pc1_output += static_cast<char>(i);
    }
    ws.key_bits = pc1_output;
    ws.generate_sub_keys();

    const std::size_t lengths[16] = {48, 41, 35, 30, 26, 22, 19, 17, 16, 15, 14, 13, 12, 11, 10, 9};
    for (std::size_t n = 0; n < 16; ++n) {
        EXPECT_EQ(ws.sub_keys[n].size(), lengths[n]) << "sub-key " << n + 1;
    }
    EXPECT_EQ(ws.sub_keys[15], std::string({14, 24, 1, 52, 4, 55, 30, 47, 19}));
    EXPECT_EQ(ws.key_bits, ws.sub_keys[15]);
    EXPECT_EQ(ws.sub_keys[0].substr(0, 4), std::string({14, 17, 11, 24}));
}

// As the manual says: PC-1 leaves out the lowest bit of each character, and
// 8 more of its 56 reach no sub-key; 16 bits of 64 count for nothing, so
// 65536 passwords give each key.
TEST(KeySchedule, AtMost48PasswordBitsReachAnySubKey)
{
    cipher_workspace ws;
    ws.load_tables();
    std::string pc1_output;
    for (int i = 1; i <= 56; ++i) {
        pc1_output += static_cast<char>(i);
    }
    ws.key_bits = pc1_output;
    ws.generate_sub_keys();
    std::set<char> reached;
    for (const std::string& key : ws.sub_keys) {
        reached.insert(key.begin(), key.end());
    }
    EXPECT_EQ(reached.size(), 48u);
}

TEST(KeySchedule, SameLengthsForEveryEightCharacterPassword)
{
    std::mt19937 random(7);
    cipher_workspace ws;
    ws.load_tables();
    for (int trial = 0; trial < 20; ++trial) {
        ws.password.clear();
        for (int i = 0; i < 8; ++i) {
            ws.password += static_cast<char>(random() & 255);
        }
        ws.block_text = "12345678";
        ws.encrypt();
        std::size_t expected = 48;
        for (const auto& key : ws.sub_keys) {
            EXPECT_LE(key.size(), expected);
            expected = key.size();
            EXPECT_EQ(key.find_first_not_of("01"), std::string::npos);
        }
        EXPECT_EQ(ws.sub_keys[15].size(), 9u);
    }
}

}  // namespace
}  // namespace varnelle
