// Where the CR LF pairs of a run of bytes are, sixteen places at a time
// where the processor compares sixteen at once (every x86-64 does). Shared
// by the cipher-line reader and the thread that reads ahead for it; and the
// LFs with no CR before them, which tell a text-mode transfer.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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

namespace pair_search_detail {

// The search: each step's pairs as a mask (bit j: a pair at `at` + j) to
// `masks`, those of the last bytes one by one to `one`, in order.
template <class Masks, class One>
void search(const unsigned char* bytes, std::size_t size, Masks&& masks, One&& one)
{
    std::size_t i = 0;
    // Four sixteens at once while 65 bytes are there, then one while 17.
    while (i + 65 <= size) {
        masks(pairs_in_16(bytes + i) | std::uint64_t{pairs_in_16(bytes + i + 16)} << 16 |
                  std::uint64_t{pairs_in_16(bytes + i + 32)} << 32 | std::uint64_t{pairs_in_16(bytes + i + 48)} << 48,
              i);
        i += 64;
    }
    while (i + 17 <= size) {
        masks(std::uint64_t{pairs_in_16(bytes + i)}, i);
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
            one(i);
            i += 2;
        } else {
            ++i;
        }
    }
}

}  // namespace pair_search_detail

// Calls found(i) for the CR of each pair wholly in [0, size) of `bytes`,
// in order. Two pairs never overlap, so each CR is found once.
template <class Found>
void find_pairs(const unsigned char* bytes, std::size_t size, Found&& found)
{
    pair_search_detail::search(
        bytes, size,
        [&](std::uint64_t mask, std::size_t at) {
            while (mask != 0) {
                found(at + static_cast<unsigned>(std::countr_zero(mask)));
                mask &= mask - 1;
            }
        },
        found);
}

// The bits set in `mask`, with no call: the processors every x86-64 build
// runs on have no instruction for it, and std::popcount calls the
// compiler's library.
constexpr std::size_t bits_set(std::uint64_t mask)
{
    mask -= (mask >> 1) & 0x5555555555555555;
    mask = (mask & 0x3333333333333333) + ((mask >> 2) & 0x3333333333333333);
    mask = (mask + (mask >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return static_cast<std::size_t>((mask * 0x0101010101010101) >> 56);
}

// What find_pairs_into may write past the last pair it finds.
inline constexpr std::size_t pairs_written_past = 8;
// The room find_pairs_into needs for `size` bytes.
constexpr std::size_t pairs_room(std::size_t size)
{
    return size / 2 + 1 + pairs_written_past;
}

// Stores `first` + i for the CR i of each pair wholly in [0, size) of
// `bytes` from `out` on, in order, and returns how many. A step's pairs are
// stored eight at a time whatever their number, then its count added: the
// shortest lines' pairs, six or seven a step, cost no call and no check of
// the room each. `out` has room for pairs_room(size).
template <class Offset>
std::size_t find_pairs_into(const unsigned char* bytes, std::size_t size, Offset first, Offset* out)
{
    std::size_t count = 0;
    const auto store = [&](std::uint64_t mask, std::size_t at) {
        if (mask == 0) {
            return;
        }
        const std::size_t found = bits_set(mask);
        Offset* into = out + count;
        const Offset from = static_cast<Offset>(first + static_cast<Offset>(at));
        const auto eight = [&] {
            for (std::size_t j = 0; j < 8; ++j) {
                // Past the last pair this stores a place of no pair (64).
                *into++ = static_cast<Offset>(from + static_cast<Offset>(std::countr_zero(mask)));
                mask &= mask - 1;
            }
        };
        eight();
        while (mask != 0) {
            eight();
        }
        count += found;
    };
    pair_search_detail::search(bytes, size, store, [&](std::size_t i) {
        out[count++] = static_cast<Offset>(first + static_cast<Offset>(i));
    });
    return count;
}

// Appends `first` + i for the CR i of each pair wholly in [0, size) of
// `bytes` to `pairs`, in order, a slice of the bytes at a time, calling
// make_room(n) before the list is n long (it reserves the room, or throws).
template <class Offset, class Room>
void append_pairs(const unsigned char* bytes, std::size_t size, Offset first, std::vector<Offset>& pairs,
                  Room&& make_room)
{
    constexpr std::size_t slice = 4096;
    std::array<Offset, pairs_room(slice + 1)> found;
    for (std::size_t from = 0; from < size; from += slice) {
        // One byte more: a pair across the slices' edge is this slice's.
        const std::size_t part = std::min(size - from, slice + 1);
        const std::size_t count =
            find_pairs_into(bytes + from, part, static_cast<Offset>(first + static_cast<Offset>(from)), found.data());
        if (count > 0) {
            make_room(pairs.size() + count);
            pairs.insert(pairs.end(), found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count));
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
