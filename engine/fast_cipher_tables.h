// The cipher tables as numbers, read at compile time from the table texts,
// for the fast cipher paths. Positions stay 1-based, as in the texts.
#pragma once

#include "engine/table_texts.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace varnelle::fast_tables {

template <std::size_t N>
constexpr std::array<int, N> read_table(std::string_view text)
{
    std::array<int, N> entries{};
    for (std::size_t n = 0; n < N; ++n) {
        entries[n] = (text[2 * n] - '0') * 10 + (text[2 * n + 1] - '0');
    }
    return entries;
}

inline constexpr auto ip = read_table<64>(table_texts::ip);
inline constexpr auto ip_inverse = read_table<64>(table_texts::ip_inverse);
inline constexpr auto e = read_table<48>(table_texts::e);
inline constexpr auto p = read_table<32>(table_texts::p);

// S-box `box` (0 for S1) indexed by its 6-bit input as a number, the first
// input bit as the most significant: row from bits 1 and 6, column from 2-5.
inline constexpr auto s_boxes = [] {
    std::array<std::array<std::uint8_t, 64>, 8> boxes{};
    for (std::size_t box = 0; box < 8; ++box) {
        const auto entries = read_table<64>(table_texts::s_boxes[box]);
        for (unsigned x = 0; x < 64; ++x) {
            const unsigned row = ((x >> 4) & 2) | (x & 1);
            const unsigned column = (x >> 1) & 15;
            boxes[box][x] = static_cast<std::uint8_t>(entries[16 * row + column]);
        }
    }
    return boxes;
}();

// Where P puts the S-box output bit at round-output position `q`: the
// position i (1-based) with p[i] == q. P is a bijection of 1..32.
inline constexpr auto p_target = [] {
    std::array<int, 33> target{};
    for (int i = 1; i <= 32; ++i) {
        target[static_cast<std::size_t>(p[static_cast<std::size_t>(i) - 1])] = i;
    }
    return target;
}();

// The bit of a block loaded little-endian into 64 bits that holds bit-text
// position t (1-based): character (t-1)/8, most significant bit first.
constexpr int le_bit_of_position(int t)
{
    return 8 * ((t - 1) / 8) + 7 - (t - 1) % 8;
}

// Inputs past a sub-key's end read "1" whatever the data, so an S-box whose
// first `keyed` inputs come from the data (and the rest are 1) is this
// function of those `keyed` bits, given as a 6-bit input with the missing
// bits already set.
constexpr unsigned constant_input_bits(int keyed)
{
    return (1u << (6 - keyed)) - 1u;
}

}  // namespace varnelle::fast_tables
