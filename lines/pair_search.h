// Where the CR LF pairs of a run of bytes are, sixteen places at a time
// where the processor compares sixteen at once (every x86-64 does). Shared
// by the cipher-line reader and the thread that reads ahead for it; and the
// LFs with no CR before them, which tell a text-mode transfer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace varnelle {

// The CR LF pairs starting in [from, from + 16): bit i set when bytes i and
// i + 1 are CR and LF. Reads 17 bytes.
#if defined(__SSE2__) || defined(_M_X64)
inline unsigned pairs_in_16(const unsigned char* from)
{
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 1));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpeq_epi8(here, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(next, _mm_set1_epi8('\n')))));
}
#else
inline unsigned pairs_in_16(const unsigned char* from)
{
    unsigned found = 0;
    for (unsigned i = 0; i < 16; ++i) {
        found |= static_cast<unsigned>(from[i] == '\r' && from[i + 1] == '\n') << i;
    }
    return found;
}
#endif

// Calls found(i) for the CR of each pair wholly in [0, size) of `bytes`,
// in order. Two pairs never overlap, so each CR is found once.
template <class Found>
void find_pairs(const unsigned char* bytes, std::size_t size, Found&& found)
{
    std::size_t i = 0;
    const auto take = [&](std::uint64_t mask) {
        while (mask != 0) {
            found(i + static_cast<unsigned>(std::countr_zero(mask)));
            mask &= mask - 1;
        }
    };
    // Four sixteens at once while 65 bytes are there, then one while 17.
    while (i + 65 <= size) {
        take(pairs_in_16(bytes + i) | std::uint64_t{pairs_in_16(bytes + i + 16)} << 16 |
             std::uint64_t{pairs_in_16(bytes + i + 32)} << 32 | std::uint64_t{pairs_in_16(bytes + i + 48)} << 48);
        i += 64;
    }
    while (i + 17 <= size) {
        take(pairs_in_16(bytes + i));
        i += 16;
    }
    // A pair found at i - 1 ends at i + 1: the search goes on after it.
    if (i > 0 && bytes[i - 1] == '\r' && i < size && bytes[i] == '\n') {
        i += 1;
    }
    while (i + 1 < size) {
        const auto* cr = static_cast<const unsigned char*>(std::memchr(bytes + i, '\r', size - 1 - i));
        if (cr == nullptr) {
            return;
        }
        i = static_cast<std::size_t>(cr - bytes);
        if (cr[1] == '\n') {
            found(i);
            i += 2;
        } else {
            ++i;
        }
    }
}

// LFs in [0, size) of `bytes` with no CR before them (the first byte's LF
// has none), sixteen at a time where the processor compares sixteen at once.
inline std::uint64_t count_lone_lfs(const unsigned char* bytes, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    std::uint64_t count = bytes[0] == '\n' ? 1 : 0;
    std::size_t i = 1;
#if defined(__SSE2__) || defined(_M_X64)
    // Counted in each of the sixteen byte lanes (a match is -1 there), at
    // most 255 steps before the lanes are added up.
    constexpr std::size_t most_steps = 255;
    while (i + 16 <= size) {
        __m128i lanes = _mm_setzero_si128();
        for (std::size_t step = 0; step < most_steps && i + 16 <= size; ++step, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i - 1));
            lanes = _mm_sub_epi8(lanes, _mm_andnot_si128(_mm_cmpeq_epi8(before, _mm_set1_epi8('\r')),
                                                         _mm_cmpeq_epi8(here, _mm_set1_epi8('\n'))));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i < size; ++i) {
        count += bytes[i] == '\n' && bytes[i - 1] != '\r' ? 1 : 0;
    }
    return count;
}

}  // namespace varnelle
