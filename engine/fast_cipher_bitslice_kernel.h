// The bitsliced kernel, written once for any word type V that has the
// bitwise operators and 64-bit lanes shifted by `>>` and `<<`: a plain
// std::uint64_t (64 blocks a pass) or a GCC vector of them (64 blocks per
// lane). Only the kernel sources include this, each for its own word type
// and instruction set; everything here has internal linkage, so code built
// for AVX2 is never shared with a source built without it.
#pragma once

#include "engine/fast_cipher_bitslice.h"
#include "engine/fast_cipher_sboxes.h"
#include "engine/fast_cipher_tables.h"

#include <bit>
#include <cstring>
#include <utility>

// Block bytes are taken as little-endian 64-bit lanes.
static_assert(std::endian::native == std::endian::little, "the bitsliced kernels assume a little-endian machine");

namespace varnelle {
namespace {

namespace ft = fast_tables;

template <int N, class F>
inline void static_for(F&& f)
{
    [&]<int... I>(std::integer_sequence<int, I...>) {
        (f(std::integral_constant<int, I>{}), ...);
    }(std::make_integer_sequence<int, N>{});
}

// Words a and c exchange their bit groups of size S, in every 64-bit lane:
// the groups at the odd multiples of S in a with those at the even ones in c.
template <int S, class V>
inline void exchange(V& a, V& c)
{
    constexpr std::uint64_t keep = S == 32   ? 0x00000000ffffffffULL
                                   : S == 16 ? 0x0000ffff0000ffffULL
                                   : S == 8  ? 0x00ff00ff00ff00ffULL
                                   : S == 4  ? 0x0f0f0f0f0f0f0f0fULL
                                   : S == 2  ? 0x3333333333333333ULL
                                             : 0x5555555555555555ULL;
    const V t = ((a >> S) ^ c) & keep;
    c ^= t;
    a ^= t << S;
}

// Three stages of the 64 x 64 bit transpose on eight words held in
// registers, k = 0..7: those that differ in k by 4, 2 and 1 exchange their
// groups of 4 Step, 2 Step and Step bits. Two such calls, Step 8 on the words
// j + 8k and Step 1 on the words 8j + k, make the whole transpose: afterwards
// bit i of word b is what bit b of word i was. The stages commute, and the
// transpose is its own inverse.
template <class V, int Step, class Load, class Store>
inline void three_stages(Load load, Store store)
{
    V r[8];
    static_for<8>([&](auto k) { r[decltype(k)::value] = load(k); });
    static_for<4>([&](auto k) {
        constexpr int i = decltype(k)::value;
        exchange<4 * Step>(r[i], r[i + 4]);
    });
    static_for<4>([&](auto k) {
        constexpr int i = (decltype(k)::value & 1) | (decltype(k)::value & 2) << 1;
        exchange<2 * Step>(r[i], r[i + 2]);
    });
    static_for<4>([&](auto k) {
        constexpr int i = 2 * decltype(k)::value;
        exchange<Step>(r[i], r[i + 1]);
    });
    static_for<8>([&](auto k) { store(k, r[decltype(k)::value]); });
}

// The halves live in one array: h[0..31] the left half after the initial
// permutation (position i + 1 at h[i]), h[32..63] the right half.
//
// After the transpose word b holds bit b of each block's little-endian
// 64 bits; in_slot[b] is where the initial permutation puts that bit.
inline constexpr auto in_slot = [] {
    std::array<int, 64> slot{};
    for (int j = 0; j < 64; ++j) {
        slot[static_cast<std::size_t>(ft::le_bit_of_position(ft::ip[static_cast<std::size_t>(j)]))] = j;
    }
    return slot;
}();

// After the rounds the right half comes first and the final permutation
// picks from that: out_slot[b] is the slot of h that becomes word b.
inline constexpr auto out_slot = [] {
    std::array<int, 64> slot{};
    for (int i = 1; i <= 64; ++i) {
        const int q = ft::ip_inverse[static_cast<std::size_t>(i) - 1];
        slot[static_cast<std::size_t>(ft::le_bit_of_position(i))] = q <= 32 ? 32 + q - 1 : q - 33;
    }
    return slot;
}();

// Loads a pass (word i: blocks lanes * i onward, one per 64-bit lane),
// transposes it and sorts the bits into the halves.
template <class V>
inline void load_pass(const unsigned char* data, V* h)
{
    V w[64];
    static_for<8>([&](auto j) {
        three_stages<V, 8>(
            [&](auto k) {
                constexpr int word = decltype(j)::value + 8 * decltype(k)::value;
                V v;
                std::memcpy(&v, data + sizeof(V) * word, sizeof(V));
                return v;
            },
            [&](auto k, const V& v) { w[decltype(j)::value + 8 * decltype(k)::value] = v; });
    });
    static_for<8>([&](auto j) {
        three_stages<V, 1>([&](auto k) { return w[8 * decltype(j)::value + decltype(k)::value]; },
                           [&](auto k, const V& v) {
                               constexpr int slot = in_slot[8 * decltype(j)::value + decltype(k)::value];
                               h[slot] = v;
                           });
    });
}

// The other way: picks the result bits from the halves, transposes them
// back and stores the blocks.
template <class V>
inline void store_pass(const V* h, unsigned char* data)
{
    V w[64];
    static_for<8>([&](auto j) {
        three_stages<V, 8>(
            [&](auto k) {
                constexpr int slot = out_slot[decltype(j)::value + 8 * decltype(k)::value];
                return h[slot];
            },
            [&](auto k, const V& v) { w[decltype(j)::value + 8 * decltype(k)::value] = v; });
    });
    static_for<8>([&](auto j) {
        three_stages<V, 1>([&](auto k) { return w[8 * decltype(j)::value + decltype(k)::value]; },
                           [&](auto k, const V& v) {
                               constexpr int word = 8 * decltype(j)::value + decltype(k)::value;
                               std::memcpy(data + sizeof(V) * word, &v, sizeof(V));
                           });
    });
}

// S-box `Box` with `Keyed` data inputs: E picks them from the right half,
// the sub-key masks are applied, and P routes the outputs into the left half.
template <class V, int Box, int Keyed>
inline void sbox_into(const V* right, V* left, const std::uint64_t* key)
{
    V x[6] = {};
    static_for<Keyed>([&](auto m) {
        constexpr int input = 6 * Box + decltype(m)::value;
        constexpr int source = ft::e[input] - 1;
        x[decltype(m)::value] = right[source] ^ key[input];
    });
    V y[4];
    sbox_circuits::circuit<Box, Keyed>::template run<V>(x, y);
    static_for<4>([&](auto s) {
        constexpr int target = ft::p_target[4 * Box + decltype(s)::value + 1] - 1;
        left[target] ^= y[decltype(s)::value];
    });
}

template <class V, int Box>
inline void sbox_step(int keyed, const V* right, V* left, const std::uint64_t* key)
{
    switch (keyed) {
    case 6: sbox_into<V, Box, 6>(right, left, key); break;
    case 5: sbox_into<V, Box, 5>(right, left, key); break;
    case 4: sbox_into<V, Box, 4>(right, left, key); break;
    case 3: sbox_into<V, Box, 3>(right, left, key); break;
    case 2: sbox_into<V, Box, 2>(right, left, key); break;
    case 1: sbox_into<V, Box, 1>(right, left, key); break;
    default: sbox_into<V, Box, 0>(right, left, key); break;
    }
}

// left ^= f(right) for one round.
template <class V>
void feistel_round(const V* right, V* left, const std::uint64_t* key, const std::uint8_t* keyed)
{
    static_for<8>([&](auto box) {
        constexpr int b = decltype(box)::value;
        sbox_step<V, b>(keyed[b], right, left, key);
    });
}

// A round whose S-boxes' data inputs are known when compiling: those of an
// 8-character password's sub-key `Round`.
template <class V, int Round>
void fixed_round(const V* right, V* left, const std::uint64_t* key)
{
    static_for<8>([&](auto box) {
        constexpr int b = decltype(box)::value;
        sbox_into<V, b, keyed_inputs(eight_character_key_lengths[Round], b)>(right, left, key);
    });
}

// The sixteen rounds on the halves a (left) and b (right); see run_pass.
template <class V>
void all_rounds(const bitslice_keys& keys, V* a, V* b, bool decrypt)
{
    if (keys.eight_character) {
        static_for<8>([&](auto pair) {
            constexpr int step = 2 * decltype(pair)::value;
            if (decrypt) {
                fixed_round<V, 15 - step>(b, a, keys.mask[15 - step]);
                fixed_round<V, 14 - step>(a, b, keys.mask[14 - step]);
            } else {
                fixed_round<V, step>(b, a, keys.mask[step]);
                fixed_round<V, step + 1>(a, b, keys.mask[step + 1]);
            }
        });
        return;
    }
    for (int step = 0; step < 16; step += 2) {
        const int first = decrypt ? 15 - step : step;
        const int second = decrypt ? 14 - step : step + 1;
        feistel_round(b, a, keys.mask[first], keys.keyed[first]);
        feistel_round(a, b, keys.mask[second], keys.keyed[second]);
    }
}

template <class V>
void run_pass(const bitslice_keys& keys, unsigned char* data, bool decrypt)
{
    V h[64];
    load_pass(data, h);
    // The halves take turns in place: left ^= f(right), then right ^=
    // f(left). After an even number of rounds h[0..31] holds the left half
    // and h[32..63] the right, as store_pass expects.
    all_rounds(keys, h, h + 32, decrypt);
    store_pass(h, data);
}

template <class V>
void run_kernel(const bitslice_keys& keys, unsigned char* data, std::size_t passes, bool decrypt)
{
    for (std::size_t p = 0; p < passes; ++p) {
        run_pass<V>(keys, data + 64 * sizeof(V) * p, decrypt);
    }
}

}  // namespace
}  // namespace varnelle
