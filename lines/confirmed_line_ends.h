// The leading pairs of a list that end whole lines beyond doubt through the
// pairs after them alone: each of them and the next four end whole lines
// one after the other (every gap between two, less its CR LF, whole
// groups), the fourth after it within a span. Ordinary files are nearly all
// such runs; counted four pairs at a time where the processor compares four
// 32-bit lanes at once (every x86-64 does).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace varnelle {

namespace confirmed_detail {

constexpr std::uint32_t group = 8;
// The next four pairs confirm a line end.
constexpr std::size_t confirming = 4;

// Whether the line after pair `k` (its CR at offsets[k]) ends whole at pair k + 1.
inline bool whole_line_after(const std::uint32_t* offsets, std::size_t k)
{
    return (offsets[k + 1] - offsets[k] - 2) % group == 0;
}

// The first k in [from, end) whose next line is not whole, or end.
inline std::size_t first_not_whole(const std::uint32_t* offsets, std::size_t from, std::size_t end)
{
    std::size_t k = from;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i two = _mm_set1_epi32(2);
    const __m128i in_group = _mm_set1_epi32(group - 1);
    for (; k + 4 <= end; k += 4) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + k));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + k + 1));
        const __m128i rest = _mm_and_si128(_mm_sub_epi32(_mm_sub_epi32(next, here), two), in_group);
        const auto whole = static_cast<unsigned>(
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(rest, _mm_setzero_si128()))));
        if (whole != 0xf) {
            return k + static_cast<std::size_t>(std::countr_one(whole));
        }
    }
#endif
    while (k < end && whole_line_after(offsets, k)) {
        ++k;
    }
    return k;
}

// The first i in [0, end) whose fourth pair after it lies beyond `longest`
// of it, or end; offsets up to end + 3 are read.
inline std::size_t first_too_far(const std::uint32_t* offsets, std::size_t end, std::uint64_t longest)
{
    std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // The spans are differences of offsets into one buffer (far less than
    // 2 GiB), compared as signed lanes.
    const auto most = static_cast<std::int32_t>(
        std::min<std::uint64_t>(longest, std::numeric_limits<std::int32_t>::max()));
    const __m128i limit = _mm_set1_epi32(most);
    for (; i + 4 <= end; i += 4) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + i));
        const __m128i fourth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + i + confirming));
        const auto far = static_cast<unsigned>(
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_sub_epi32(fourth, here), limit))));
        if (far != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(far));
        }
    }
#endif
    while (i < end && offsets[i + confirming] - offsets[i] <= longest) {
        ++i;
    }
    return i;
}

}  // namespace confirmed_detail

// Of the first `count` of `offsets` (CRs of pairs, in order, `known` of
// them listed), how many lead such that each is confirmed by the four after
// it: the lines between it and them whole, the fourth at most `longest`
// after it. The first's own line is the caller's to check.
inline std::size_t confirmed_by_next_four(const std::uint32_t* offsets, std::size_t count, std::size_t known,
                                          std::uint64_t longest)
{
    using namespace confirmed_detail;
    if (known <= confirming || count == 0) {
        return 0;
    }
    // Pair i needs the lines after pairs i to i + 3 whole, the last of
    // which ends at pair i + 4: listed only below `known`.
    const std::size_t chain_end = std::min(known - 1, count + confirming - 1);
    const std::size_t chained = first_not_whole(offsets, 0, chain_end);
    const std::size_t leading = std::min(count, chained >= confirming - 1 ? chained - (confirming - 1) : 0);
    return first_too_far(offsets, leading, longest);
}

}  // namespace varnelle
