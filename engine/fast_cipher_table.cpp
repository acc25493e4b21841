#include "engine/fast_cipher_table.h"

#include "engine/fast_cipher_tables.h"
#include "engine/secure_wipe.h"

#include <bit>

namespace varnelle {

namespace {

namespace ft = fast_tables;

// Blocks as 64-bit numbers with bit-text position t at bit 64 - t.
std::uint64_t load_block(const unsigned char* bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

void store_block(unsigned char* bytes, std::uint64_t value)
{
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

// A 64-position permutation as sixteen lookups, one per input nibble.
using nibble_tables = std::array<std::array<std::uint64_t, 16>, 16>;

constexpr nibble_tables make_nibble_tables(const std::array<int, 64>& table)
{
    nibble_tables tables{};
    for (int i = 1; i <= 64; ++i) {
        const int source = table[static_cast<std::size_t>(i) - 1];
        const int nibble = (source - 1) / 4;
        const int bit_in_nibble = 3 - (source - 1) % 4;
        for (unsigned v = 0; v < 16; ++v) {
            if ((v >> bit_in_nibble) & 1) {
                tables[static_cast<std::size_t>(nibble)][v] |= std::uint64_t{1} << (64 - i);
            }
        }
    }
    return tables;
}

constexpr nibble_tables ip_tables = make_nibble_tables(ft::ip);
constexpr nibble_tables ip_inverse_tables = make_nibble_tables(ft::ip_inverse);

std::uint64_t permute(const nibble_tables& tables, std::uint64_t value)
{
    std::uint64_t result = 0;
    for (std::size_t q = 0; q < 16; ++q) {
        result |= tables[q][(value >> (60 - 4 * q)) & 15];
    }
    return result;
}

// S-box then P: the 32-bit P output of S-box `box` alone, halves with
// position i at bit 32 - i.
constexpr auto sp_tables = [] {
    std::array<std::array<std::uint32_t, 64>, 8> tables{};
    for (std::size_t box = 0; box < 8; ++box) {
        for (std::size_t x = 0; x < 64; ++x) {
            const unsigned value = ft::s_boxes[box][x];
            for (int s = 0; s < 4; ++s) {
                if ((value >> (3 - s)) & 1) {
                    const int target = ft::p_target[4 * box + static_cast<std::size_t>(s) + 1];
                    tables[box][x] |= std::uint32_t{1} << (32 - target);
                }
            }
        }
    }
    return tables;
}();

// The rotations below take E's input groups straight from the half: group
// `box` is the six positions starting one before 4 * box + 1, wrapping.
constexpr bool e_is_overlapping_groups()
{
    for (int box = 0; box < 8; ++box) {
        for (int m = 0; m < 6; ++m) {
            if (ft::e[static_cast<std::size_t>(6 * box + m)] != (4 * box + m + 31) % 32 + 1) {
                return false;
            }
        }
    }
    return true;
}
static_assert(e_is_overlapping_groups());

std::uint32_t e_group(std::uint32_t half, int box)
{
    return std::rotl(half, (4 * box + 31) % 32) >> 26;
}

}  // namespace

table_rounds::table_rounds(const round_keys& keys)
{
    for (std::size_t n = 0; n < 16; ++n) {
        round_plan& plan = rounds_[n];
        for (int box = 0; box < 8; ++box) {
            const int keyed = keys[n].keyed_inputs(box);
            std::uint8_t key = 0;
            for (int m = 0; m < keyed; ++m) {
                key |= static_cast<std::uint8_t>(keys[n].bits[static_cast<std::size_t>(6 * box + m)] << (5 - m));
            }
            const auto b = static_cast<std::size_t>(box);
            plan.key[b] = key;
            plan.ones[b] = static_cast<std::uint8_t>(ft::constant_input_bits(keyed));
            if (keyed > 0) {
                plan.active = box + 1;
            } else {
                plan.constant ^= sp_tables[b][63];
            }
        }
    }
}

table_rounds::~table_rounds() { secure_wipe(rounds_.data(), sizeof(rounds_)); }

void table_rounds::encrypt(unsigned char* data, std::size_t block_count) const
{
    run<1>(data, block_count);
}

void table_rounds::decrypt(unsigned char* data, std::size_t block_count) const
{
    run<-1>(data, block_count);
}

template <int Direction>
void table_rounds::run(unsigned char* data, std::size_t block_count) const
{
    // Four blocks side by side give the processor independent lookups to
    // overlap; the last few go one by one.
    std::size_t first = 0;
    for (; first + 4 <= block_count; first += 4) {
        run_lanes<Direction, 4>(data + 8 * first);
    }
    for (; first < block_count; ++first) {
        run_lanes<Direction, 1>(data + 8 * first);
    }
}

template <int Direction, std::size_t Lanes>
void table_rounds::run_lanes(unsigned char* data) const
{
    std::uint32_t left[Lanes];
    std::uint32_t right[Lanes];
    for (std::size_t l = 0; l < Lanes; ++l) {
        const std::uint64_t permuted = permute(ip_tables, load_block(data + 8 * l));
        left[l] = static_cast<std::uint32_t>(permuted >> 32);
        right[l] = static_cast<std::uint32_t>(permuted);
    }
    for (int step = 0; step < 16; ++step) {
        const round_plan& plan = rounds_[static_cast<std::size_t>(Direction > 0 ? step : 15 - step)];
        std::uint32_t f[Lanes];
        for (std::size_t l = 0; l < Lanes; ++l) {
            f[l] = left[l] ^ plan.constant;
        }
        for (int box = 0; box < plan.active; ++box) {
            const auto b = static_cast<std::size_t>(box);
            for (std::size_t l = 0; l < Lanes; ++l) {
                const std::uint32_t x = (e_group(right[l], box) ^ plan.key[b]) | plan.ones[b];
                f[l] ^= sp_tables[b][x];
            }
        }
        for (std::size_t l = 0; l < Lanes; ++l) {
            left[l] = right[l];
            right[l] = f[l];
        }
    }
    for (std::size_t l = 0; l < Lanes; ++l) {
        // The halves are exchanged once more before the final permutation.
        const std::uint64_t swapped = std::uint64_t{right[l]} << 32 | left[l];
        store_block(data + 8 * l, permute(ip_inverse_tables, swapped));
    }
}

}  // namespace varnelle
