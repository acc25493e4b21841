// encrypt and decrypt of one block: inverse of each other, always 8
// characters out, and independent of whatever an earlier call left behind.
#include "engine/cipher_workspace.h"
#include "tests/support/hex.h"
#include "tests/support/random_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace varnelle {
namespace {

using testing::random_bytes;
using testing::to_hex;

// Each test gets a fresh workspace with its tables loaded, but the calls within one test share it,
// so whatever one transform leaves behind is there when the next begins.
class BlockTransform : public ::testing::Test {
protected:
    void SetUp() override { ws.load_tables(); }

    // Takes the transform as a member pointer so that both directions go through the same steps.
    // The block goes in and comes out through block_text, which the transform overwrites.
    std::string run(void (cipher_workspace::*transform)(), const std::string& password,
                    const std::string& block)
    {
        ws.password = password;
        ws.block_text = block;
        (ws.*transform)();
        return ws.block_text;
    }

    cipher_workspace ws;
    // The fixed seed repeats the same passwords and blocks on every run, so a failure can be
    // reproduced.
    std::mt19937_64 random{99};
};

TEST_F(BlockTransform, DecryptUndoesEncryptOverAllByteValues)
{
    for (int trial = 0; trial < 300; ++trial) {
        const std::string password = random_bytes(random, 8);
        std::string block = random_bytes(random, 8);
        // Plants each byte value at least once, whatever the generator gives: trial 65 puts 65 at
        // index 1, and trial 256 starts again with 0 at index 0.
        block[static_cast<std::size_t>(trial % 8)] = static_cast<char>(trial % 256);
        const std::string cipher = run(&cipher_workspace::encrypt, password, block);
        ASSERT_EQ(cipher.size(), 8u);
        ASSERT_EQ(run(&cipher_workspace::decrypt, password, cipher), block)
            << "password " << to_hex(password) << " block " << to_hex(block);
    }
}

TEST_F(BlockTransform, ShortBlocksAndOddPasswordsStillGiveEightCharacters)
{
    // Only the size is checked here: a block of fewer than eight characters cannot equal the eight
    // that come out.
    for (std::size_t length = 0; length <= 7; ++length) {
        EXPECT_EQ(run(&cipher_workspace::decrypt, "abcdefgh", random_bytes(random, length)).size(), 8u)
            << "block of " << length;
    }
    for (std::size_t length : {0, 1, 3, 7, 9, 16}) {
        const std::string password = random_bytes(random, length);
        const std::string block = random_bytes(random, 8);
        const std::string cipher = run(&cipher_workspace::encrypt, password, block);
        EXPECT_EQ(cipher.size(), 8u) << "password of " << length;
        EXPECT_EQ(run(&cipher_workspace::decrypt, password, cipher), block) << "password of " << length;
    }
}

TEST_F(BlockTransform, PasswordCharactersAfterTheEighthDoNotCount)
{
    EXPECT_EQ(run(&cipher_workspace::encrypt, "abcdefghXYZ", "Hello wo"),
              run(&cipher_workspace::encrypt, "abcdefgh", "Hello wo"));
}

TEST_F(BlockTransform, ResultDependsOnlyOnPasswordAndBlock)
{
    const std::string expected = run(&cipher_workspace::encrypt, "abcdefgh", "Hello wo");
    cipher_workspace dirty;
    dirty.load_tables();
    // Leftovers of an earlier call: bit texts of the wrong length and counters stopped midway. A
    // transform that read one before setting it would differ from the run on the new workspace.
    for (std::string* field : {&dirty.source_text, &dirty.bit_text, &dirty.piece, &dirty.work,
                               &dirty.left_half, &dirty.right_half, &dirty.key_bits, &dirty.group_bits,
                               &dirty.round_output}) {
        *field = "0110";
    }
    dirty.sub_keys.fill("1111");
    dirty.loop_index = 7;
    dirty.sbox_no = 3;
    dirty.round_no = 5;
    dirty.password = "abcdefgh";
    dirty.block_text = "Hello wo";
    dirty.encrypt();
    EXPECT_EQ(to_hex(dirty.block_text), to_hex(expected));
}

TEST_F(BlockTransform, WorkspaceAfterEncryptAndDecrypt)
{
    const std::string block = "Hello wo";
    run(&cipher_workspace::encrypt, "abcdefgh", block);
    // From here the fields left behind are pinned too. bit_text holds the last character's code in
    // decimal, not bits, and the counters stand one past 16 rounds, 8 boxes and 64 bits.
    EXPECT_EQ(ws.piece, ws.block_text);
    EXPECT_EQ(ws.bit_text, std::to_string(static_cast<unsigned char>(ws.block_text[7])));
    EXPECT_EQ(ws.work.size(), 64u);
    EXPECT_EQ(ws.group_bits, ws.work.substr(56, 8));
    EXPECT_EQ(ws.source_text, block);
    EXPECT_EQ(ws.key_bits, ws.sub_keys[15]);
    // ip() leaves its result in work, so it runs on a copy and ws keeps its state for the checks
    // that follow.
    EXPECT_EQ(ws.left_half + ws.right_half, [&] { cipher_workspace c = ws; c.ip(); return c.work; }());
    EXPECT_EQ(ws.round_no, 17);
    EXPECT_EQ(ws.sbox_no, 9);
    EXPECT_EQ(ws.loop_index, 65);

    // The block passed is ws.block_text itself, by reference, so run assigns the string to itself,
    // which std::string allows.
    run(&cipher_workspace::decrypt, "abcdefgh", ws.block_text);
    EXPECT_EQ(ws.block_text, block);
    EXPECT_EQ(ws.round_no, 0);
}

TEST_F(BlockTransform, WipeClearsSecrets)
{
    run(&cipher_workspace::encrypt, "abcdefgh", "Hello wo");
    ws.wipe();
    EXPECT_TRUE(ws.password.empty());
    EXPECT_TRUE(ws.key_bits.empty());
    for (const auto& key : ws.sub_keys) {
        EXPECT_TRUE(key.empty());
    }
    // The tables hold no secret and outlast the wipe.
    EXPECT_FALSE(ws.ip_table.empty());
}

}  // namespace
}  // namespace varnelle
