// Proves the table texts are the FIPS PUB 46 tables: standard DES, with the
// standard rotation key schedule (test code only), built on the very same
// texts reproduces published known answers and OpenSSL's DES.
#include "engine/cipher_workspace.h"
#include "tests/support/hex.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace varnelle {
namespace {

// Reads a table text as two-digit decimal numbers without separators: "5804" gives 58 and 4. A
// lone last character is ignored.
std::vector<int> entries(const std::string& table)
{
    std::vector<int> values;
    for (std::size_t i = 0; i + 1 < table.size(); i += 2) {
        values.push_back((table[i] - '0') * 10 + (table[i + 1] - '0'));
    }
    return values;
}

// Bit p (from 1, most significant first) of a value `width` bits wide.
std::uint64_t permute(std::uint64_t in, int in_width, const std::vector<int>& table)
{
    // The first entry picks the most significant bit of the result, whose width is the number of
    // entries. With 64 bits in, entry 58 shifts by 6. Entries must lie in 1 to in_width, or the
    // shift is out of range; EntryCountsAndRanges checks this for the tables.
    std::uint64_t out = 0;
    for (int p : table) {
        out = (out << 1) | ((in >> (in_width - p)) & 1);
    }
    return out;
}

// The constructor copies the tables out of a temporary workspace and derives all sixteen round
// keys, so one object can then encrypt many blocks under its key. Only the tables come from the
// workspace; none of its transforms is used, so the answers judge the tables alone.
class standard_des {
public:
    explicit standard_des(std::uint64_t key)
    {
        cipher_workspace ws;
        ws.load_tables();
        ip_ = entries(ws.ip_table);
        ip_inverse_ = entries(ws.ip_inverse_table);
        e_ = entries(ws.e_table);
        p_ = entries(ws.p_table);
        for (int n = 0; n < 8; ++n) {
            s_[n] = entries(ws.s_boxes[n]);
        }
        const auto pc2 = entries(ws.pc2_table);
        // PC-1 keeps 56 of the 64 key bits. The upper 28 become c and the lower 28 become d, which
        // rotate separately.
        const std::uint64_t cd = permute(key, 64, entries(ws.pc1_table));
        std::uint32_t c = static_cast<std::uint32_t>(cd >> 28);
        std::uint32_t d = static_cast<std::uint32_t>(cd & 0xFFFFFFF);
        // The shifts add up to 28, a full turn of each half.
        static constexpr int shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
        for (int round = 0; round < 16; ++round) {
            for (int s = 0; s < shifts[round]; ++s) {
                // Rotates within 28 bits: the top bit comes back at the bottom, and the mask drops
                // its copy, which a 32-bit variable would otherwise keep.
                c = ((c << 1) | (c >> 27)) & 0xFFFFFFF;
                d = ((d << 1) | (d >> 27)) & 0xFFFFFFF;
            }
            // c is widened before the shift, as 32 bits would lose most of it.
            keys_[round] = permute((std::uint64_t{c} << 28) | d, 56, pc2);
        }
    }

    std::uint64_t encrypt(std::uint64_t block) const
    {
        const std::uint64_t permuted = permute(block, 64, ip_);
        std::uint32_t left = static_cast<std::uint32_t>(permuted >> 32);
        std::uint32_t right = static_cast<std::uint32_t>(permuted);
        for (int round = 0; round < 16; ++round) {
            const std::uint64_t mixed = permute(right, 32, e_) ^ keys_[round];
            std::uint32_t sboxed = 0;
            for (int n = 0; n < 8; ++n) {
                // Box 0 takes the top six of the 48 bits (shift 42), box 7 the lowest six (shift
                // 0).
                const unsigned six = (mixed >> (42 - 6 * n)) & 63;
                // The outer two bits choose the row and the inner four the column. For 101101 the
                // row is 11, or 3, and the column 0110, or 6, so the entry read is 16 * 3 + 6 =
                // 54.
                const unsigned row = ((six >> 4) & 2) | (six & 1);
                const unsigned column = (six >> 1) & 15;
                sboxed = (sboxed << 4) | static_cast<std::uint32_t>(s_[n][16 * row + column]);
            }
            const std::uint32_t f = static_cast<std::uint32_t>(permute(sboxed, 32, p_));
            const std::uint32_t next = left ^ f;
            left = right;
            right = next;
        }
        // The right half goes first, which undoes the swap made by the last round.
        return permute((std::uint64_t{right} << 32) | left, 64, ip_inverse_);
    }

private:
    std::vector<int> ip_, ip_inverse_, e_, p_;
    std::array<std::vector<int>, 8> s_;
    std::array<std::uint64_t, 16> keys_{};
};

std::uint64_t hex64(const char* hex) { return std::strtoull(hex, nullptr, 16); }

TEST(DesTables, EntryCountsAndRanges)
{
    cipher_workspace ws;
    ws.load_tables();
    struct row { const std::string* table; std::size_t count; int high; };
    // The last number of each row is the width of the input that table picks from. The E table has
    // 48 entries but only 32 input bits, so some bits are used twice.
    for (auto [table, count, high] : {row{&ws.ip_table, 64, 64}, row{&ws.ip_inverse_table, 64, 64},
                                      row{&ws.e_table, 48, 32}, row{&ws.p_table, 32, 32},
                                      row{&ws.pc1_table, 56, 64}, row{&ws.pc2_table, 48, 56}}) {
        const auto values = entries(*table);
        ASSERT_EQ(values.size(), count);
        for (int v : values) {
            EXPECT_GE(v, 1);
            EXPECT_LE(v, high);
        }
    }
    for (const auto& sbox : ws.s_boxes) {
        const auto values = entries(sbox);
        ASSERT_EQ(values.size(), 64u);
        // Every row of an S-box is a permutation of 0..15.
        for (int row = 0; row < 4; ++row) {
            std::array<int, 16> seen{};
            for (int c = 0; c < 16; ++c) {
                ++seen[static_cast<std::size_t>(values[static_cast<std::size_t>(16 * row + c)])];
            }
            EXPECT_EQ(seen, (std::array<int, 16>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
        }
    }
}

// Catches what counts and ranges cannot, such as two entries exchanged: the key goes through PC-1
// and PC-2, the block through the other tables.
TEST(DesTables, PublishedKnownAnswers)
{
    struct kat { const char* key; const char* plain; const char* cipher; };
    const kat cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"},
        {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
        {"3000000000000000", "1000000000000001", "958E6E627A05557B"},
        {"1111111111111111", "1111111111111111", "F40379AB9E0EC533"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(standard_des(hex64(c.key)).encrypt(hex64(c.plain)), hex64(c.cipher))
            << "key " << c.key << " plaintext " << c.plain;
    }
}

// Most significant byte first, the order in which the hex key and the blocks are read as numbers.
std::string bytes_of(std::uint64_t value)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (56 - 8 * i));
    }
    return bytes;
}

TEST(DesTables, MatchesOpenssl)
{
    if (std::system("openssl version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "openssl is not on PATH; the comparison with OpenSSL's DES is skipped";
    }
    // The process id keeps test processes running at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("varnelle-des-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::mt19937_64 random(20261222);
    constexpr int keys = 40;
    constexpr int blocks_per_key = 8;
    for (int k = 0; k < keys; ++k) {
        const std::uint64_t key = random();
        std::string plain;
        std::vector<std::uint64_t> blocks;
        for (int b = 0; b < blocks_per_key; ++b) {
            blocks.push_back(random());
            plain += bytes_of(blocks.back());
        }
        // The unnamed stream is closed at the end of this statement, so the whole input is on disk
        // before openssl opens it.
        std::ofstream(dir / "in", std::ios::binary) << plain;
        // ECB encrypts each block by itself, as the loop below does. Without -nopad, openssl would
        // add a padding block to the 64 bytes and the lengths would differ. OpenSSL 3 keeps single
        // DES in its legacy provider.
        const std::string command = "openssl enc -des-ecb -nopad -provider legacy -provider default -K " +
                                    testing::to_hex(bytes_of(key)) + " -in '" + (dir / "in").string() +
                                    "' -out '" + (dir / "out").string() + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            // GTEST_SKIP returns from the test, so the folder has to go first.
            std::filesystem::remove_all(dir);
            GTEST_SKIP() << "this openssl has no DES (legacy provider missing)";
        }
        std::ifstream in(dir / "out", std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(in)), {});
        std::string ours;
        const standard_des des(key);
        for (std::uint64_t block : blocks) {
            ours += bytes_of(des.encrypt(block));
        }
        ASSERT_EQ(testing::to_hex(ours), testing::to_hex(expected)) << "key " << testing::to_hex(bytes_of(key));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace varnelle
