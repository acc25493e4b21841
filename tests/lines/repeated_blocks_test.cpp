// The repeated-block table against a plain one: a slot a block, holding the
// latest block of its slot (0 for none), cleared whole when told to forget.
// The wrong-password verdict weighs what it tells apart, so its answers
// must be these exactly, collisions and all.
#include "lines/repeated_blocks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using varnelle::repeated_blocks;

class plain_table {
public:
    void forget() { slots_.assign(repeated_blocks::slot_count, 0); }

    bool seen_before(std::uint64_t block)
    {
        const std::uint64_t kept = block == 0 ? 1 : block;
        std::uint64_t& slot = slots_[(kept * 0x9e3779b97f4a7c15ULL) >> 52];
        const bool seen = slot == kept;
        slot = kept;
        return seen;
    }

private:
    std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(repeated_blocks::slot_count, 0);
};

bool seen_before(repeated_blocks& table, std::uint64_t block)
{
    std::array<unsigned char, 8> bytes;
    std::memcpy(bytes.data(), &block, bytes.size());
    return table.seen_before(bytes.data());
}

// Blocks that share a slot with `block`, found by trying its neighbours.
std::vector<std::uint64_t> sharing_a_slot(std::uint64_t block, std::size_t count)
{
    const auto slot = [](std::uint64_t b) { return (b * 0x9e3779b97f4a7c15ULL) >> 52; };
    std::vector<std::uint64_t> found;
    for (std::uint64_t other = block + 1; found.size() < count; ++other) {
        if (slot(other) == slot(block)) {
            found.push_back(other);
        }
    }
    return found;
}

TEST(repeated_blocks, answers_as_a_plain_table_of_the_latest_block_in_each_slot)
{
    std::mt19937_64 random(20);
    const std::vector<std::uint64_t> rivals = sharing_a_slot(0x2020202065687420ULL, 3);
    struct stream {
        const char* name;
        std::size_t blocks_a_round;
        std::uint64_t (*next)(std::mt19937_64&, const std::vector<std::uint64_t>&);
    };
    const std::vector<stream> streams = {
        // Few values: repeats, and values evicting one another from a slot.
        {"a few hundred values", 3000, +[](std::mt19937_64& r, const std::vector<std::uint64_t>&) -> std::uint64_t {
             return std::uint64_t{r() % 300} * 0x0101010101010101ULL;
         }},
        {"many values, most new", 20000, +[](std::mt19937_64& r, const std::vector<std::uint64_t>&) -> std::uint64_t {
             return r() % 50000;
         }},
        // Rivals for one slot in turn: each evicts the one before.
        {"blocks sharing a slot", 50, +[](std::mt19937_64& r, const std::vector<std::uint64_t>& shared) -> std::uint64_t {
             const std::size_t pick = r() % (shared.size() + 1);
             return pick == shared.size() ? 0x2020202065687420ULL : shared[pick];
         }},
        // The all-zero block and the block 1 answer as one.
        {"zeros and ones", 40, +[](std::mt19937_64& r, const std::vector<std::uint64_t>&) -> std::uint64_t {
             return std::uint64_t{r() % 3};
         }},
    };
    for (const stream& s : streams) {
        SCOPED_TRACE(s.name);
        repeated_blocks table;
        plain_table plain;
        // More rounds than the table marks before it clears its slots.
        const std::size_t rounds = s.blocks_a_round <= 50 ? 9000 : 6;
        std::size_t differing = 0;
        std::size_t repeats = 0;
        for (std::size_t round = 0; round < rounds; ++round) {
            for (std::size_t i = 0; i < s.blocks_a_round; ++i) {
                const std::uint64_t block = s.next(random, rivals);
                const bool expected = plain.seen_before(block);
                repeats += expected ? 1 : 0;
                differing += seen_before(table, block) != expected ? 1 : 0;
            }
            table.forget();
            plain.forget();
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(repeats, 0u);
    }
}

TEST(repeated_blocks, forgets_every_block)
{
    repeated_blocks table;
    for (std::size_t round = 0; round < 2 * 4096 + 3; ++round) {
        ASSERT_FALSE(seen_before(table, 0x6f6c6c6568ULL)) << round;
        ASSERT_TRUE(seen_before(table, 0x6f6c6c6568ULL)) << round;
        table.forget();
    }
}

}  // namespace
