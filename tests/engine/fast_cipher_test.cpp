// The fast cipher against the reference engine, block for block, on every
// path this machine runs: random passwords and blocks over all byte values,
// both directions, every lane of a pass, and batches with tails; and short
// blocks of every length.
#include "engine/block_cipher.h"
#include "engine/fast_cipher.h"
#include "engine/fast_cipher_sboxes.h"
#include "engine/fast_cipher_tables.h"
#include "tests/support/hex.h"
#include "tests/support/random_bytes.h"
#include "tests/support/vector_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace varnelle {
namespace {

using testing::random_bytes;
using testing::to_hex;

// A pool of blocks with the reference engine's answers in both directions.
struct reference_answers {
    std::string password;
    std::vector<std::string> blocks;
    std::vector<std::string> encrypted;
    std::vector<std::string> decrypted;
};

reference_answers answer_pool(const std::string& password, std::size_t pool_size, std::mt19937& random)
{
    reference_answers answers{password, {}, {}, {}};
    answers.blocks = {std::string(8, '\0'), std::string(8, '\xff')};
    while (answers.blocks.size() < pool_size) {
        answers.blocks.push_back(random_bytes(random, 8));
    }
    auto reference = make_reference_cipher(password);
    for (const std::string& block : answers.blocks) {
        std::string e = block;
        std::string d = block;
        reference->encrypt_blocks(reinterpret_cast<unsigned char*>(e.data()), 1);
        reference->decrypt_blocks(reinterpret_cast<unsigned char*>(d.data()), 1);
        answers.encrypted.push_back(e);
        answers.decrypted.push_back(d);
    }
    return answers;
}

// Runs a batch of `count` pool blocks (lane i holds block (i + offset) mod
// pool size) through `path` and reports the first block that differs.
::testing::AssertionResult batch_matches(const fast_cipher_path& path, const reference_answers& answers,
                                         std::size_t count, std::size_t offset, bool encrypt)
{
    const std::size_t pool = answers.blocks.size();
    std::string batch;
    for (std::size_t i = 0; i < count; ++i) {
        batch += answers.blocks[(i + offset) % pool];
    }
    auto cipher = path.make(answers.password);
    auto* data = reinterpret_cast<unsigned char*>(batch.data());
    if (encrypt) {
        cipher->encrypt_blocks(data, count);
    } else {
        cipher->decrypt_blocks(data, count);
    }
    const auto& expected = encrypt ? answers.encrypted : answers.decrypted;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t k = (i + offset) % pool;
        const std::string got = batch.substr(8 * i, 8);
        if (got != expected[k]) {
            return ::testing::AssertionFailure()
                   << path.name << (encrypt ? " encrypt" : " decrypt") << " password "
                   << to_hex(answers.password) << " block " << to_hex(answers.blocks[k]) << ": reference "
                   << to_hex(expected[k]) << ", fast " << to_hex(got) << " (lane " << i << " of a batch of "
                   << count << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

class FastCipher : public ::testing::TestWithParam<fast_cipher_path> {};

TEST_P(FastCipher, EightCharacterPasswordsMatchTheReference)
{
    const fast_cipher_path& path = GetParam();
    const std::size_t lanes = path.lanes;
    const std::size_t sizes[] = {0, 1, lanes - 1, lanes, lanes + 1, 3 * lanes + lanes / 2 + 1};
    // The reference is slow; its answers are made once for all paths.
    static const std::vector<reference_answers> pools = [] {
        std::mt19937 random(20240511);
        std::vector<reference_answers> made;
        for (int trial = 0; trial < 5; ++trial) {
            // A pool size prime to the lane count puts every block in many lanes.
            made.push_back(answer_pool(random_bytes(random, 8), 37, random));
        }
        return made;
    }();
    for (std::size_t trial = 0; trial < pools.size(); ++trial) {
        const auto& answers = pools[trial];
        for (std::size_t count : sizes) {
            for (bool encrypt : {true, false}) {
                ASSERT_TRUE(batch_matches(path, answers, count, trial * 7, encrypt));
            }
        }
    }
}

TEST_P(FastCipher, OtherPasswordLengthsMatchTheReference)
{
    const fast_cipher_path& path = GetParam();
    static const std::vector<reference_answers> pools = [] {
        std::mt19937 random(77);
        std::vector<reference_answers> made;
        for (std::size_t length : {0, 1, 5, 7, 9, 16}) {
            made.push_back(answer_pool(random_bytes(random, length), 13, random));
        }
        return made;
    }();
    for (const auto& answers : pools) {
        const std::size_t length = answers.password.size();
        for (std::size_t count : {std::size_t{1}, path.lanes + 3}) {
            for (bool encrypt : {true, false}) {
                ASSERT_TRUE(batch_matches(path, answers, count, length, encrypt)) << "password length " << length;
            }
        }
    }
}

// Short blocks: for each password, blocks of every length from 0 to 8 (a
// damaged line's last group has 1 to 7 bytes; the reference takes an empty
// one too, and 8 is a whole block) with the reference engine's answers.
struct short_answers {
    std::string password;
    std::vector<std::string> blocks;
    std::vector<std::string> decrypted;
};

short_answers short_pool(const std::string& password, std::vector<std::string> blocks)
{
    const auto reference = make_reference_cipher(password);
    short_answers answers{password, std::move(blocks), {}};
    for (const std::string& block : answers.blocks) {
        answers.decrypted.push_back(reference->decrypt_short_block(block));
    }
    return answers;
}

// One test for every path (the reference's answers are slow, and each test
// of a path is a program run of its own).
TEST(ShortBlocks, EveryLengthOnEveryPathMatchesTheReference)
{
    std::mt19937 random(2026);
    std::vector<short_answers> pools;
    // Under one password, block i is i % 9 bytes long and holds i + 97 j
    // at place j (97 is odd), so every place meets nearly every byte value.
    std::vector<std::string> sweep;
    for (unsigned i = 0; i < 256; ++i) {
        std::string block;
        for (unsigned j = 0; j < i % 9; ++j) {
            block += static_cast<char>((i + 97 * j) & 255);
        }
        sweep.push_back(block);
    }
    pools.push_back(short_pool(random_bytes(random, 8), sweep));
    // Many passwords, 8 characters long and of other lengths, each with
    // blocks of every length: of 0x00, of 0xff and random.
    for (std::size_t length : {8, 8, 8, 8, 8, 0, 1, 7, 9}) {
        std::vector<std::string> blocks;
        for (std::size_t size = 0; size <= 8; ++size) {
            blocks.push_back(std::string(size, '\0'));
            blocks.push_back(std::string(size, '\xff'));
            blocks.push_back(random_bytes(random, size));
        }
        pools.push_back(short_pool(random_bytes(random, length), blocks));
    }
    for (const fast_cipher_path& path : fast_cipher_paths()) {
        for (const auto& answers : pools) {
            const auto cipher = path.make(answers.password);
            for (std::size_t i = 0; i < answers.blocks.size(); ++i) {
                const std::string& block = answers.blocks[i];
                ASSERT_EQ(to_hex(cipher->decrypt_short_block(block)), to_hex(answers.decrypted[i]))
                    << path.name << " password " << to_hex(answers.password) << " short block " << to_hex(block);
            }
        }
    }
}

// The fixed answers of the vector files, for every row the fast cipher can
// take (an 8-byte block in every lane, or a short one to decrypt; the
// password of any length).
TEST_P(FastCipher, KnownAnswerFiles)
{
    const fast_cipher_path& path = GetParam();
    int checked = 0;
    int short_checked = 0;
    for (const char* name : {"blocks-sample.tsv", "engine-vectors.tsv"}) {
        for (const auto& row : testing::read_vector_file(std::string(VARNELLE_TEST_DATA) + "/" + name)) {
            if (row.block.size() < 8 && row.op == "decrypt") {
                EXPECT_EQ(to_hex(path.make(row.password)->decrypt_short_block(row.block)), to_hex(row.result))
                    << name << " line " << row.line;
                ++short_checked;
                continue;
            }
            if (row.block.size() != 8) {
                continue;
            }
            const reference_answers answers{row.password, {row.block}, {row.result}, {row.result}};
            ASSERT_TRUE(batch_matches(path, answers, path.lanes + 1, 0, row.op == "encrypt"))
                << name << " line " << row.line;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_GT(short_checked, 20);
}

INSTANTIATE_TEST_SUITE_P(Paths, FastCipher, ::testing::ValuesIn(fast_cipher_paths()),
                         [](const auto& param_info) {
                             std::string name = param_info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Each S-box circuit, full and reduced, on all 64 inputs at once: bit m of
// input word i is bit i of the 6-bit input m, so bit m of each output word
// must be that output bit of the table entry for m (with the inputs past the
// data set to 1).
template <int Box, int Keyed>
void expect_circuit_is_table()
{
    std::uint64_t x[6] = {};
    for (int i = 0; i < 6; ++i) {
        for (unsigned m = 0; m < 64; ++m) {
            x[i] |= std::uint64_t{(m >> (5 - i)) & 1} << m;
        }
    }
    std::uint64_t y[4];
    sbox_circuits::circuit<Box, Keyed>::template run<std::uint64_t>(x, y);
    for (unsigned m = 0; m < 64; ++m) {
        const unsigned value = fast_tables::s_boxes[Box][m | fast_tables::constant_input_bits(Keyed)];
        for (int bit = 0; bit < 4; ++bit) {
            ASSERT_EQ((y[bit] >> m) & 1, (value >> (3 - bit)) & 1)
                << "S" << Box + 1 << " with " << Keyed << " data inputs, input " << m << ", output bit " << bit;
        }
    }
}

TEST(SboxCircuits, EveryCircuitIsItsTable)
{
    [&]<int... Job>(std::integer_sequence<int, Job...>) {
        (expect_circuit_is_table<Job / 7, Job % 7>(), ...);
    }(std::make_integer_sequence<int, 56>{});
}

// What the file commands get.
TEST(BlockCipherFactory, GivesTheKnownAnswer)
{
    std::string block = "Hello wo";
    make_block_cipher("abcdefgh")->encrypt_blocks(reinterpret_cast<unsigned char*>(block.data()), 1);
    EXPECT_EQ(to_hex(block), "15dd841e723afe13");
}

// One cipher shared by several threads at once, as a file's work shares it:
// every thread's blocks and short blocks (of every length, each call
// another) are those it gets alone.
TEST(BlockCipherFactory, EveryCipherGivesEachThreadItsOwnResults)
{
    constexpr std::size_t threads = 4;
    constexpr std::size_t blocks_per_call = 3;
    constexpr std::size_t calls = 14;
    auto short_input = [](const std::string& input, std::size_t call) {
        return std::string_view(input).substr(call % 8, 1 + call % 7);
    };
    for (const bool reference : {true, false}) {
        SCOPED_TRACE(reference ? "reference" : "fastest");
        const std::unique_ptr<block_cipher> shared =
            reference ? make_reference_cipher("p4ssw0rd") : make_block_cipher("p4ssw0rd");
        const std::unique_ptr<block_cipher> alone = make_reference_cipher("p4ssw0rd");
        std::vector<std::string> inputs(threads);
        std::vector<std::string> results(threads);
        std::vector<std::vector<std::string>> short_results(threads, std::vector<std::string>(calls));
        std::mt19937 random(5);
        for (std::string& input : inputs) {
            input = testing::random_bytes(random, 8 * blocks_per_call);
        }
        std::vector<std::thread> running;
        for (std::size_t t = 0; t < threads; ++t) {
            running.emplace_back([&, t] {
                for (std::size_t call = 0; call < calls; ++call) {
                    std::string blocks = inputs[t];
                    shared->encrypt_blocks(reinterpret_cast<unsigned char*>(blocks.data()), blocks_per_call);
                    results[t] = blocks;
                    short_results[t][call] = shared->decrypt_short_block(short_input(inputs[t], call));
                }
            });
        }
        for (std::thread& thread : running) {
            thread.join();
        }
        for (std::size_t t = 0; t < threads; ++t) {
            std::string expected = inputs[t];
            alone->encrypt_blocks(reinterpret_cast<unsigned char*>(expected.data()), blocks_per_call);
            EXPECT_EQ(to_hex(results[t]), to_hex(expected)) << "thread " << t;
            for (std::size_t call = 0; call < calls; ++call) {
                const std::string expected_short = alone->decrypt_short_block(short_input(inputs[t], call));
                EXPECT_EQ(to_hex(short_results[t][call]), to_hex(expected_short)) << "thread " << t << ", call " << call;
            }
        }
    }
}

}  // namespace
}  // namespace varnelle
