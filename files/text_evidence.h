// Does decrypted output read as text encrypted under this password?
//
// Two signs tell text from the noise a wrong password (or a file that was
// never encrypted) gives. A text line whose length is not a multiple of 8
// had its last group filled with blanks, so the last groups of whole lines
// mostly end in a blank; under a wrong password one in 256 does. And text
// has almost no control bytes, while noise has 30 in every 256.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace varnelle {

// Control bytes that text does not hold. Tab, form feed and escape do turn
// up in real files; CR and LF never in a decrypted line.
inline constexpr std::array<bool, 256> noise_bytes = [] {
    std::array<bool, 256> table{};
    for (int b = 0; b < 32; ++b) {
        table[b] = b != '\t' && b != '\f' && b != 27;
    }
    table[127] = true;
    return table;
}();

// The control bytes of `data` (of noise_bytes). Decryption counts 16 MiB of
// every file, so sixteen bytes a step where the processor can.
inline std::size_t count_noise(const unsigned char* data, std::size_t size)
{
    std::size_t count = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i highest_control = _mm_set1_epi8(31);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i form_feed = _mm_set1_epi8('\f');
    const __m128i escape = _mm_set1_epi8(27);
    const __m128i del = _mm_set1_epi8(127);
    while (size >= 16) {
        // Byte counters, summed before any can pass 255.
        const std::size_t steps = std::min<std::size_t>(size / 16, 255);
        __m128i counts = _mm_setzero_si128();
        for (std::size_t step = 0; step < steps; ++step, data += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
            const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(b, highest_control), b);
            const __m128i kept = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(b, tab), _mm_cmpeq_epi8(b, form_feed)),
                _mm_cmpeq_epi8(b, escape));
            const __m128i noise =
                _mm_or_si128(_mm_andnot_si128(kept, control), _mm_cmpeq_epi8(b, del));
            counts = _mm_sub_epi8(counts, noise);  // a match is -1
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
        size -= steps * 16;
    }
#endif
    for (std::size_t i = 0; i < size; ++i) {
        count += noise_bytes[data[i]];
    }
    return count;
}

struct text_evidence {
    std::uint64_t bytes = 0;        // decrypted bytes of whole groups
    std::uint64_t noise = 0;        // of which control bytes
    std::uint64_t lines = 0;        // whole, non-empty lines
    std::uint64_t blank_ended = 0;  // of which the last group ends in a blank
    std::uint64_t damaged = 0;      // lines whose length is not a multiple of 8

    // Log-odds, in nats, that the password is the file's. The filling
    // blanks carry the password's sign: text is taken to end half its lines
    // in a blank (lenient to fixed-width records), noise one in 256. Control
    // bytes can only say the content is not text, which under the right
    // password is rare but possible (an encrypted binary file), so they
    // weigh in at most as much as that.
    double password_log_odds() const;

    // The verdict for the closing message: noise under this password, or a
    // file that is mostly not cipher lines at all.
    bool looks_like_noise() const
    {
        return password_log_odds() < -9.0 || (damaged >= 2 && damaged > lines);
    }
};

}  // namespace varnelle
