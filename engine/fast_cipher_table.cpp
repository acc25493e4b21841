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

// A permutation of 64 positions as sixteen lookups, one per input nibble:
// output position i takes source position sources[i - 1], or nothing (0)
// where that is 0.
using nibble_tables = std::array<std::array<std::uint64_t, 16>, 16>;

template <std::size_t Outputs>
constexpr nibble_tables make_nibble_tables(const std::array<int, Outputs>& sources)
{
    nibble_tables tables{};
    for (std::size_t i = 1; i <= Outputs; ++i) {
        const int source = sources[i - 1];
        if (source == 0) {
            continue;
        }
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

// A permutation applied to a text of `length` positions, as the reference
// does it: the entries that pick past its end give nothing and the rest
// close up.
template <std::size_t Entries>
constexpr std::array<int, Entries> closed_up(const std::array<int, Entries>& table, int length)
{
    std::array<int, Entries> kept{};
    std::size_t count = 0;
    for (const int source : table) {
        if (source <= length) {
            kept[count++] = source;
        }
    }
    return kept;
}

// IP of a block of 0 to 8 bytes, by its size.
constexpr auto closed_ip_tables = [] {
    std::array<nibble_tables, 9> tables{};
    for (std::size_t size = 0; size < tables.size(); ++size) {
        tables[size] = make_nibble_tables(closed_up(ft::ip, 8 * static_cast<int>(size)));
    }
    return tables;
}();

// E of a half of 0, 8, 16, 24 or 32 positions (by its length / 8), the half
// taken as the first 32 positions of a 64-position word; and how many
// positions each gives.
constexpr auto closed_e_tables = [] {
    std::array<nibble_tables, 5> tables{};
    for (std::size_t bytes = 0; bytes < tables.size(); ++bytes) {
        tables[bytes] = make_nibble_tables(closed_up(ft::e, 8 * static_cast<int>(bytes)));
    }
    return tables;
}();

constexpr auto closed_e_lengths = [] {
    std::array<int, 5> lengths{};
    for (std::size_t bytes = 0; bytes < lengths.size(); ++bytes) {
        for (const int source : ft::e) {
            lengths[bytes] += source <= 8 * static_cast<int>(bytes) ? 1 : 0;
        }
    }
    return lengths;
}();

// The first `count` positions of a word, as ones.
template <typename Word>
constexpr Word leading_ones(int count)
{
    constexpr int bits = 8 * static_cast<int>(sizeof(Word));
    return count == 0 ? Word{0} : static_cast<Word>(~Word{0} << (bits - count));
}

std::uint64_t permute(const nibble_tables& tables, std::uint64_t value)
{
    std::uint64_t result = 0;
    for (std::size_t q = 0; q < 16; ++q) {
        result |= tables[q][(value >> (60 - 4 * q)) & 15];
    }
    return result;
}

// The halves are exchanged once more before the final permutation.
void store_result(unsigned char* bytes, std::uint32_t left, std::uint32_t right)
{
    store_block(bytes, permute(ip_inverse_tables, std::uint64_t{right} << 32 | left));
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
    run_rounds<Direction, Lanes>(left, right, 0);
    for (std::size_t l = 0; l < Lanes; ++l) {
        store_result(data + 8 * l, left[l], right[l]);
    }
}

template <int Direction, std::size_t Lanes>
void table_rounds::run_rounds(std::uint32_t* left, std::uint32_t* right, int first_step) const
{
    for (int step = first_step; step < 16; ++step) {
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
}

void table_rounds::decrypt_short(const unsigned char* bytes, std::size_t size, unsigned char* result) const
{
    const std::size_t held = size < 8 ? size : 8;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < held; ++i) {
        value |= std::uint64_t{bytes[i]} << (56 - 8 * i);
    }
    const std::uint64_t permuted = permute(closed_ip_tables[held], value);
    // The first 32 positions IP kept are the left half, the rest the right.
    int left_length = 8 * static_cast<int>(held) < 32 ? 8 * static_cast<int>(held) : 32;
    int right_length = 8 * static_cast<int>(held) - left_length;
    std::uint32_t left = static_cast<std::uint32_t>(permuted >> 32);
    std::uint32_t right = static_cast<std::uint32_t>(permuted);
    // Decryption's first two rounds, the only ones a half can be short in:
    // each round's output is whole, so after two both halves are.
    for (int step = 0; step < 2; ++step) {
        const round_plan& plan = rounds_[static_cast<std::size_t>(15 - step)];
        const std::uint32_t output = short_round_output(plan, right, right_length);
        const auto present = leading_ones<std::uint32_t>(left_length);
        const std::uint32_t next = ((left ^ output) & present) | ~present;
        left = right;
        left_length = right_length;
        right = next;
        right_length = 32;
    }
    run_rounds<-1, 1>(&left, &right, 2);
    store_result(result, left, right);
}

// A round's S-box and P output from a right half of `right_length`
// positions (0 to 32, whole bytes): E of it closes up, and each S-box input
// is the exclusive-or where both E and the sub-key give a position, 1 where
// one of them does, 0 where neither.
std::uint32_t table_rounds::short_round_output(const round_plan& plan, std::uint32_t right, int right_length)
{
    const auto bytes = static_cast<std::size_t>(right_length / 8);
    const std::uint64_t data = permute(closed_e_tables[bytes], std::uint64_t{right} << 32);
    const auto data_present = leading_ones<std::uint64_t>(closed_e_lengths[bytes]);
    std::uint32_t output = 0;
    for (std::size_t box = 0; box < 8; ++box) {
        const int shift = 58 - 6 * static_cast<int>(box);
        const auto group = static_cast<unsigned>(data >> shift) & 63u;
        const auto group_present = static_cast<unsigned>(data_present >> shift) & 63u;
        const unsigned key_present = 63u & ~unsigned{plan.ones[box]};
        output ^= sp_tables[box][(group ^ plan.key[box]) | (group_present ^ key_present)];
    }
    return output;
}

}  // namespace varnelle
