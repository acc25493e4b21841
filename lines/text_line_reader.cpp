#include "lines/text_line_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace varnelle {

namespace {

// The first CR or LF in [p, end), or end; sixteen bytes at a time where the
// processor compares sixteen at once (every x86-64 does), else eight.
const unsigned char* find_line_end(const unsigned char* p, const unsigned char* end)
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

}  // namespace

text_line_reader::text_line_reader(byte_source& source, std::size_t buffer)
    : source_(source), buffer_(buffer)
{
}

bool text_line_reader::fill()
{
    if (begin_ < end_) {
        return true;
    }
    while (!exhausted_) {
        begin_ = 0;
        end_ = source_.read(buffer_.data(), buffer_.size());
        if (end_ == 0) {
            exhausted_ = true;
            break;
        }
        count_read(end_);
        if (skip_lf_) {
            skip_lf_ = false;
            if (buffer_[0] == '\n') {
                begin_ = 1;
            }
        }
        if (begin_ < end_) {
            return true;
        }
    }
    return false;
}

bool text_line_reader::next(line_piece& piece)
{
    if (!fill()) {
        if (!line_open_) {
            return false;
        }
        line_open_ = false;
        piece = {nullptr, 0, true};
        return true;
    }
    take_piece(piece);
    return true;
}

std::size_t text_line_reader::next_pieces(line_piece* pieces, std::size_t most)
{
    if (most == 0 || !next(pieces[0])) {
        return 0;
    }
    // More from the same buffer, read no further.
    std::size_t count = 1;
    while (count < most && pieces[count - 1].ends_line && begin_ < end_) {
        take_piece(pieces[count++]);
    }
    return count;
}

void text_line_reader::take_piece(line_piece& piece)
{
    const unsigned char* const first = buffer_.data() + begin_;
    const unsigned char* const last = buffer_.data() + end_;
    const unsigned char* const p = find_line_end(first, last);
    piece.data = first;
    piece.size = static_cast<std::size_t>(p - first);
    if (p == last) {
        piece.ends_line = false;
        line_open_ = true;
        begin_ = end_;
        return;
    }
    piece.ends_line = true;
    line_open_ = false;
    begin_ = static_cast<std::size_t>(p - buffer_.data()) + 1;
    if (*p == '\r') {
        if (begin_ < end_) {
            if (buffer_[begin_] == '\n') {
                ++begin_;
            }
        } else {
            skip_lf_ = true;  // the partner, if any, is in the next buffer
        }
    }
}

bool text_line_reader::at_end() { return !line_open_ && !fill(); }

}  // namespace varnelle
