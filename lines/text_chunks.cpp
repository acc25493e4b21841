#include "lines/text_chunks.h"

#include "lines/line_end_search.h"
#include "lines/one_group_line.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace varnelle {

namespace {

constexpr std::size_t group = 8;

// Just after the last line end in [first, last) that is certain whatever
// follows `last`, or nullptr. Only a CR as the very last byte is in doubt:
// its LF may be the next byte read. Any other CR found going back has a
// byte after it that is no LF (that LF would have been found first).
const unsigned char* last_certain_line_end(const unsigned char* first, const unsigned char* last)
{
    const unsigned char* p = find_last_line_end(first, last);
    if (p != nullptr && *p == '\r' && p + 1 == last) {
        p = find_last_line_end(first, p);
    }
    return p == nullptr ? nullptr : p + 1;
}

// The line ends of a chunk in order, found 64 bytes at a time: the CR and
// LF bytes of a stretch are kept as a mask while the lines in it are
// framed, so short lines pay no search each.
class line_end_finder {
public:
    explicit line_end_finder(const unsigned char* end) : end_(end) {}

    // The first CR or LF in [p, end), or end.
    const unsigned char* next(const unsigned char* p)
    {
#if defined(__SSE2__) || defined(_M_X64)
        if (p >= base_ && p < window_end_) {
            const std::uint64_t ahead = mask_ >> static_cast<unsigned>(p - base_);
            if (ahead != 0) {
                return p + std::countr_zero(ahead);
            }
            p = window_end_;
        }
        while (end_ - p >= stretch) {
            mask_ = line_ends_in(p);
            base_ = p;
            window_end_ = p + stretch;
            if (mask_ != 0) {
                return p + std::countr_zero(mask_);
            }
            p += stretch;
        }
#endif
        return find_line_end(p, end_);
    }

private:
    static constexpr std::ptrdiff_t stretch = 64;

#if defined(__SSE2__) || defined(_M_X64)
    // Bit i set where p[i] is a CR or an LF.
    static std::uint64_t line_ends_in(const unsigned char* p)
    {
        const __m128i cr16 = _mm_set1_epi8('\r');
        const __m128i lf16 = _mm_set1_epi8('\n');
        std::uint64_t mask = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
            const auto found = static_cast<std::uint32_t>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, cr16), _mm_cmpeq_epi8(bytes, lf16))));
            mask |= std::uint64_t{found} << (16 * part);
        }
        return mask;
    }

    // The stretch of 64 bytes last searched, within the chunk, and its
    // line ends.
    const unsigned char* base_ = nullptr;
    const unsigned char* window_end_ = nullptr;
    std::uint64_t mask_ = 0;
#endif
    const unsigned char* const end_;
};

// A line of one group (1 to 8 bytes) laid into its block with the blanks
// that fill it, as one word: the chunk's input has slack past its end, so
// eight bytes can be read at any line.
void lay_one_group(unsigned char* block, const unsigned char* data, std::size_t size)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t blanks = 0x2020202020202020;
        std::uint64_t word;
        std::memcpy(&word, data, group);
        const std::uint64_t kept = ~std::uint64_t{0} >> (64 - 8 * size);
        word = (word & kept) | (blanks & ~kept);
        std::memcpy(block, &word, group);
    } else {
        lay_one_group_line(block, data, size);
    }
}

// One chunk's lines cut into groups, enciphered a few thousand at a time
// and laid out with a CR LF after each line.
class chunk_framer {
public:
    chunk_framer(text_chunk& chunk, const block_cipher& cipher)
        : chunk_(chunk), cipher_(cipher), blocks_(chunk.blocks.data()),
          line_ends_(chunk.line_ends.data()), out_(chunk.output.data())
    {
    }

    void frame()
    {
        const unsigned char* p = chunk_.input.data() + chunk_.begin;
        const unsigned char* const end = chunk_.input.data() + chunk_.end;
        if (p == end && chunk_.last && chunk_.inside_line) {
            close_line();  // a last line of whole groups, cut after its last
        }
        line_end_finder line_ends(end);
        while (p != end) {
            p = add_one_group_lines(p, end, line_ends);
            if (p == end) {
                break;
            }
            const unsigned char* const q = line_ends.next(p);
            const auto size = static_cast<std::size_t>(q - p);
            if (q == end) {
                // The chunk ends in this line: cut on a group boundary, or
                // the input's unended last line.
                std::size_t rest = size;
                add_groups(p, rest);
                if (chunk_.last) {
                    end_line(p, rest);
                }
                break;
            }
            add_line(p, size);
            p = q + 1;
            if (*q == '\r' && p != end && *p == '\n') {
                ++p;
            }
        }
        lay_out();
        chunk_.written = static_cast<std::size_t>(out_ - chunk_.output.data());
    }

private:
    // Lines of one group in a row, the commonest short lines, framed with
    // the counts in locals, up to a line of another length, the chunk's
    // last line or a full batch; gives where they stop.
    const unsigned char* add_one_group_lines(const unsigned char* p, const unsigned char* const end,
                                             line_end_finder& line_ends)
    {
        std::size_t count = count_;
        std::size_t lines = lines_;
        while (count < chunk_cipher_blocks && lines < chunk_cipher_blocks) {
            const unsigned char* const q = line_ends.next(p);
            const auto size = static_cast<std::size_t>(q - p);
            if (q == end || size - 1 >= group) {
                break;
            }
            lay_one_group(blocks_ + count * group, p, size);
            ++count;
            line_ends_[lines++] = static_cast<std::uint32_t>(count);
            p = q + 1;
            if (*q == '\r' && p != end && *p == '\n') {
                ++p;
            }
        }
        count_ = count;
        lines_ = lines;
        return p;
    }

    void add_line(const unsigned char* data, std::size_t size)
    {
        if (size - 1 < group && count_ < chunk_cipher_blocks) {
            lay_one_group(blocks_ + count_ * group, data, size);
            ++count_;
            close_line();
            return;
        }
        add_groups(data, size);
        end_line(data, size);
    }

    // The whole groups of `size` bytes at `data`; both are left at the rest.
    void add_groups(const unsigned char*& data, std::size_t& size)
    {
        while (size >= group) {
            if (count_ == chunk_cipher_blocks) {
                lay_out();
            }
            const std::size_t count = std::min(size / group, chunk_cipher_blocks - count_);
            std::memcpy(blocks_ + count_ * group, data, count * group);
            count_ += count;
            data += count * group;
            size -= count * group;
        }
    }

    // The last `size` (under a group) bytes of a line, filled with blanks.
    void end_line(const unsigned char* data, std::size_t size)
    {
        if (size > 0) {
            if (count_ == chunk_cipher_blocks) {
                lay_out();
            }
            unsigned char* const at = blocks_ + count_ * group;
            std::memset(at, ' ', group);
            std::memcpy(at, data, size);
            ++count_;
        }
        close_line();
    }

    void close_line()
    {
        if (lines_ == chunk_cipher_blocks) {
            lay_out();
        }
        line_ends_[lines_++] = static_cast<std::uint32_t>(count_);
    }

    // Enciphers the groups framed and writes them out, each line with its
    // CR LF; a line still open goes on in the next groups.
    void lay_out()
    {
        cipher_.encrypt_blocks(blocks_, count_);
        std::size_t from = 0;
        for (std::size_t line = 0; line < lines_; ++line) {
            const std::uint32_t end = line_ends_[line];
            const std::size_t size = (end - from) * group;
            // A short line as one word of a fixed size, with no call: both
            // buffers have the slack.
            if (size <= text_chunk::slack) {
                std::memcpy(out_, blocks_ + from * group, text_chunk::slack);
            } else {
                std::memcpy(out_, blocks_ + from * group, size);
            }
            out_[size] = '\r';
            out_[size + 1] = '\n';
            out_ += size + 2;
            from = end;
        }
        const std::size_t rest = (count_ - from) * group;
        std::memcpy(out_, blocks_ + from * group, rest);
        out_ += rest;
        chunk_.groups += count_;
        count_ = 0;
        lines_ = 0;
    }

    text_chunk& chunk_;
    const block_cipher& cipher_;
    unsigned char* const blocks_;
    std::uint32_t* const line_ends_;  // of the lines framed in blocks_
    unsigned char* out_;
    std::size_t count_ = 0;  // groups framed in blocks_
    std::size_t lines_ = 0;  // lines closed in them
};

std::size_t whole_alignments(std::size_t size)
{
    return std::max(size, aligned_buffer::alignment) / aligned_buffer::alignment *
           aligned_buffer::alignment;
}

}  // namespace

text_chunk::text_chunk(std::size_t read_size)
    : input(2 * read_size + aligned_buffer::alignment + slack),
      blocks(chunk_cipher_blocks * group + slack),
      output(most_written_per_byte * 2 * read_size + 2 * group + slack + 2)
{
    line_ends.resize(chunk_cipher_blocks);
}

chunked_encryptor::chunked_encryptor(const block_cipher& cipher, work_control& control,
                                     output_file& output, std::size_t threads,
                                     std::size_t read_size)
    : cipher_(cipher),
      control_(control),
      output_(output),
      read_size_(whole_alignments(read_size)),
      carry_(read_size_),
      pipeline_(
          threads, read_size_, [this](text_chunk& chunk) { encipher(chunk); },
          [this](text_chunk& chunk) { deliver(chunk); })
{
}

void chunked_encryptor::encipher(text_chunk& chunk) const
{
    chunk_framer(chunk, cipher_).frame();
}

void chunked_encryptor::deliver(text_chunk& chunk)
{
    output_.write(chunk.output.data(), chunk.written);
    groups_written_.fetch_add(chunk.groups, std::memory_order_relaxed);
}

void chunked_encryptor::yield_written()
{
    const std::uint64_t written = groups_written_.load(std::memory_order_relaxed);
    const std::uint64_t due = written - groups_yielded_;
    groups_yielded_ = written;
    control_.yield_to_events(static_cast<std::size_t>(due));  // one yield per group
}

void chunked_encryptor::run(byte_source& source,
                            const std::function<void(std::uint64_t)>& on_read)
{
    std::uint64_t read_total = 0;
    std::size_t carried = 0;
    bool inside_line = false;
    for (;;) {
        text_chunk& chunk = pipeline_.current();
        // Read where the file's position falls on the buffer's alignment,
        // which the system copies fastest; what was carried goes before it.
        const std::size_t at =
            read_size_ + static_cast<std::size_t>(read_total % aligned_buffer::alignment);
        unsigned char* const bytes = chunk.input.data();
        std::memcpy(bytes + at - carried, carry_.data(), carried);
        std::size_t got = 0;
        bool at_end = false;
        while (got < read_size_) {
            const std::size_t part = source.read(bytes + at + got, read_size_ - got);
            if (part == 0) {
                at_end = true;
                break;
            }
            got += part;
            read_total += part;
            if (on_read) {
                on_read(read_total);
            }
        }
        chunk.begin = at - carried;
        chunk.end = at + got;
        chunk.inside_line = inside_line;
        if (at_end) {
            chunk.last = true;
            pipeline_.finish();
            yield_written();
            return;
        }
        const unsigned char* const first = bytes + chunk.begin;
        const unsigned char* const last = bytes + chunk.end;
        const unsigned char* cut = last_certain_line_end(first, last);
        inside_line = cut == nullptr;
        if (inside_line) {
            // No line ends here for certain: the chunk ends on a group
            // boundary of its one line (it starts on one), before a CR
            // that may be the first of a CR LF. It is at least a read long.
            cut = first + static_cast<std::size_t>(last - first) / group * group;
            if (cut == last && last[-1] == '\r') {
                cut -= group;
            }
        }
        carried = static_cast<std::size_t>(last - cut);
        std::memcpy(carry_.data(), cut, carried);
        chunk.end = static_cast<std::size_t>(cut - bytes);
        pipeline_.submit();
        yield_written();
    }
}

}  // namespace varnelle
