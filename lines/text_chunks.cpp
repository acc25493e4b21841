#include "lines/text_chunks.h"

#include "lines/line_end_search.h"
#include "lines/one_group_line.h"

#include <algorithm>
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

// One chunk's lines cut into groups, enciphered a few thousand at a time
// and laid out with a CR LF after each line.
class chunk_framer {
public:
    chunk_framer(text_chunk& chunk, const block_cipher& cipher)
        : chunk_(chunk), cipher_(cipher), blocks_(chunk.blocks.data()),
          out_(chunk.output.data())
    {
        chunk_.line_ends.clear();
    }

    void frame()
    {
        const unsigned char* p = chunk_.input.data() + chunk_.begin;
        const unsigned char* const end = chunk_.input.data() + chunk_.end;
        if (p == end && chunk_.last && chunk_.inside_line) {
            close_line();  // a last line of whole groups, cut after its last
        }
        while (p != end) {
            const unsigned char* const q = find_line_end(p, end);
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
    void add_line(const unsigned char* data, std::size_t size)
    {
        if (size - 1 < group && count_ < chunk_cipher_blocks) {
            lay_one_group_line(blocks_ + count_ * group, data, size);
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
        if (chunk_.line_ends.size() == chunk_cipher_blocks) {
            lay_out();
        }
        chunk_.line_ends.push_back(static_cast<std::uint32_t>(count_));
    }

    // Enciphers the groups framed and writes them out, each line with its
    // CR LF; a line still open goes on in the next groups.
    void lay_out()
    {
        cipher_.encrypt_blocks(blocks_, count_);
        std::size_t from = 0;
        for (const std::uint32_t end : chunk_.line_ends) {
            const std::size_t size = (end - from) * group;
            // A short line as one word: both buffers have the slack.
            std::memcpy(out_, blocks_ + from * group, std::max(size, text_chunk::slack));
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
        chunk_.line_ends.clear();
    }

    text_chunk& chunk_;
    const block_cipher& cipher_;
    unsigned char* const blocks_;
    unsigned char* out_;
    std::size_t count_ = 0;  // groups framed in blocks_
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
    line_ends.reserve(chunk_cipher_blocks);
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
