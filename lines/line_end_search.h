// Where text lines end in a run of bytes: the first CR or LF going forward,
// the last going back. Sixteen bytes at a time where the processor compares
// sixteen at once (every x86-64 does), else eight or one.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace varnelle {

// The first CR or LF in [p, end), or end.
inline const unsigned char* find_line_end(const unsigned char* p, const unsigned char* end)
{
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i cr16 = _mm_set1_epi8('\r');
    const __m128i lf16 = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, cr16), _mm_cmpeq_epi8(bytes, lf16))));
        if (found != 0) {
            return p + std::countr_zero(found);
        }
        p += 16;
    }
#endif
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t cr = word ^ (ones * '\r');
        const std::uint64_t lf = word ^ (ones * '\n');
        if ((((cr - ones) & ~cr) | ((lf - ones) & ~lf)) & highs) {
            break;  // one of these eight, found below
        }
        p += 8;
    }
    while (p != end && *p != '\r' && *p != '\n') {
        ++p;
    }
    return p;
}

// The last CR or LF in [begin, p), or nullptr.
inline const unsigned char* find_last_line_end(const unsigned char* begin, const unsigned char* p)
{
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i cr16 = _mm_set1_epi8('\r');
    const __m128i lf16 = _mm_set1_epi8('\n');
    while (p - begin >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16));
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, cr16), _mm_cmpeq_epi8(bytes, lf16))));
        if (found != 0) {
            return p - 16 + (31 - std::countl_zero(found));
        }
        p -= 16;
    }
#endif
    while (p != begin) {
        --p;
        if (*p == '\r' || *p == '\n') {
            return p;
        }
    }
    return nullptr;
}

}  // namespace varnelle
