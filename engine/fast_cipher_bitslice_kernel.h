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

// Three stages of the transpose on eight words held in registers: words
// first + k * Step, k = 0..7, exchanging groups of 4 Step, 2 Step and Step.
template <class V, int Step>
inline void three_stages(V* m, int first)
{
    V r[8];
    static_for<8>([&](auto k) { r[k] = m[first + Step * k]; });
    static_for<4>([&](auto k) { exchange<4 * Step>(r[k], r[k + 4]); });
    static_for<4>([&](auto k) {
        constexpr int i = (k & 1) | (k & 2) << 1;
        exchange<2 * Step>(r[i], r[i + 2]);
    });
    static_for<4>([&](auto k) { exchange<Step>(r[2 * k], r[2 * k + 1]); });
    static_for<8>([&](auto k) { m[first + Step * k] = r[k]; });
}

// The 64 x 64 bit transpose in each 64-bit lane: afterwards bit i of word b
// is what bit b of word i was, so word b holds bit b of every block. Its own
// inverse. Done three stages at a time, the words of a stage group in
// registers, so each word is loaded and stored twice rather than six times.
template <class V>
inline void transpose(V* m)
{
    for (int first = 0; first < 8; ++first) {
        three_stages<V, 8>(m, first);
    }
    for (int first = 0; first < 64; first += 8) {
        three_stages<V, 1>(m, first);
    }
}

// S-box `Box` with `Keyed` data inputs: E picks them from the right half,
// the sub-key masks are applied, and P routes the outputs into the left half.
template <class V, int Box, int Keyed>
inline void sbox_into(const V* right, V* left, const std::uint64_t* key)
{
    V x[6] = {};
    static_for<Keyed>([&](auto m) {
        constexpr int input = 6 * Box + decltype(m)::value;
        x[decltype(m)::value] = right[ft::e[input] - 1] ^ key[input];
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

template <class V>
void run_pass(const bitslice_keys& keys, unsigned char* data, bool decrypt)
{
    V w[64];
    for (int i = 0; i < 64; ++i) {
        std::memcpy(&w[i], data + sizeof(V) * static_cast<std::size_t>(i), sizeof(V));
    }
    transpose(w);

    // The initial permutation is only a choice of words.
    V a[32];
    V b[32];
    static_for<32>([&](auto i) {
        a[i] = w[ft::le_bit_of_position(ft::ip[i])];
        b[i] = w[ft::le_bit_of_position(ft::ip[32 + i])];
    });
    // The halves take turns in place: a ^= f(b), then b ^= f(a). After an
    // even number of rounds a holds the left half and b the right.
    for (int step = 0; step < 16; step += 2) {
        const int first = decrypt ? 15 - step : step;
        const int second = decrypt ? 14 - step : step + 1;
        feistel_round(b, a, keys.mask[first], keys.keyed[first]);
        feistel_round(a, b, keys.mask[second], keys.keyed[second]);
    }
    // Right half first, then the final permutation, again a choice of words.
    static_for<64>([&](auto i) {
        constexpr int q = ft::ip_inverse[i];
        w[ft::le_bit_of_position(i + 1)] = q <= 32 ? b[q - 1] : a[q - 33];
    });

    transpose(w);
    for (int i = 0; i < 64; ++i) {
        std::memcpy(data + sizeof(V) * static_cast<std::size_t>(i), &w[i], sizeof(V));
    }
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
