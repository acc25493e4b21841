#include "lines/line_streams.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace varnelle {

namespace {

constexpr std::size_t group = 8;
constexpr unsigned char line_end[] = {'\r', '\n'};

// `size` bytes and a line end, in one step where the buffer takes them.
void write_line(output_file& output, const unsigned char* bytes, std::size_t size)
{
    if (size + sizeof line_end > output_file::buffer_size) {
        output.write(bytes, size);
        output.write(line_end, sizeof line_end);
        return;
    }
    unsigned char* const into = output.space(size + sizeof line_end);
    std::memcpy(into, bytes, size);
    std::memcpy(into + size, line_end, sizeof line_end);
    output.advance(size + sizeof line_end);
}

// The length of `bytes` without its trailing blanks.
std::size_t without_trailing_blanks(const unsigned char* bytes, std::size_t size)
{
    if constexpr (std::endian::native == std::endian::little) {
        // Eight at a time: in a word of the last eight bytes, the last byte
        // is the highest.
        constexpr std::uint64_t blanks = 0x2020202020202020;
        while (size >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + size - 8, 8);
            word ^= blanks;
            if (word != 0) {
                return size - static_cast<std::size_t>(std::countl_zero(word)) / 8;
            }
            size -= 8;
        }
    }
    while (size > 0 && bytes[size - 1] == ' ') {
        --size;
    }
    return size;
}

}  // namespace

block_batch::block_batch(std::size_t capacity) : capacity_(capacity), batch_(capacity * group)
{
    line_ends_.reserve(capacity);
}

void block_batch::add(const unsigned char* data, std::size_t size)
{
    if (size == 0) {
        return;  // an empty piece may come without a buffer
    }
    if (partial_size_ > 0) {
        const std::size_t part = std::min(size, group - partial_size_);
        std::memcpy(partial_.data() + partial_size_, data, part);
        partial_size_ += part;
        data += part;
        size -= part;
        if (partial_size_ < group) {
            return;
        }
        push_partial();
    }
    while (size >= group) {
        const std::size_t count = std::min(size / group, capacity_ - blocks_);
        std::memcpy(batch_.data() + blocks_ * group, data, count * group);
        blocks_ += count;
        data += count * group;
        size -= count * group;
        if (blocks_ == capacity_) {
            flush();
        }
    }
    std::memcpy(partial_.data(), data, size);
    partial_size_ = size;
}

void block_batch::push_partial()
{
    if (blocks_ == capacity_) {
        flush();
    }
    std::memcpy(batch_.data() + blocks_ * group, partial_.data(), group);
    ++blocks_;
    partial_size_ = 0;
}

void block_batch::close_line()
{
    line_ends_.push_back(blocks_);
    if (line_ends_.size() == capacity_) {
        flush();
    }
}

line_encryptor::line_encryptor(const block_cipher& cipher, work_control& control,
                               output_file& output, std::size_t batch)
    : block_batch(batch), cipher_(cipher), control_(control), output_(output)
{
}

void line_encryptor::end_line()
{
    if (partial_size_ > 0) {
        std::fill(partial_.begin() + static_cast<std::ptrdiff_t>(partial_size_), partial_.end(),
                  ' ');
        partial_size_ = group;
        push_partial();
    }
    close_line();
}

void line_encryptor::add_last(const unsigned char* data, std::size_t size)
{
    const std::size_t groups = (size + group - 1) / group;
    if (partial_size_ > 0 || groups > capacity_ - blocks_) {
        add(data, size);
        end_line();
        return;
    }
    if (groups > 0) {
        unsigned char* const at = batch_.data() + blocks_ * group;
        std::memset(at + (groups - 1) * group, ' ', group);  // the filling, where it stays
        std::memcpy(at, data, size);
        blocks_ += groups;
    }
    close_line();
}

void line_encryptor::flush()
{
    control_.yield_to_events(blocks_);  // one yield per group
    if (blocks_ > 0) {
        cipher_.encrypt_blocks(batch_.data(), blocks_);
    }
    std::size_t from = 0;
    for (const std::size_t end : line_ends_) {
        write_line(output_, batch_.data() + from * group, (end - from) * group);
        from = end;
    }
    output_.write(batch_.data() + from * group, (blocks_ - from) * group);
    blocks_ = 0;
    line_ends_.clear();
}

line_decryptor::line_decryptor(const block_cipher& cipher, work_control& control,
                               output_file& output, std::size_t batch)
    : block_batch(batch), cipher_(cipher), control_(control), output_(output)
{
}

void line_decryptor::sample_bytes(const unsigned char* bytes, std::size_t size)
{
    // All of the first bytes and lines, then one batch in so many: the
    // verdict is settled long before, and counting all of a large file
    // would cost a tenth of its time.
    constexpr std::uint64_t counted_whole = std::uint64_t{1} << 20;
    constexpr std::uint64_t then_one_batch_in = 64;
    sampling_ = evidence_.byte_total < counted_whole || batches_++ % then_one_batch_in == 0;
    if (!sampling_) {
        return;
    }
    // Groups inside lines (neither first nor last) show whether each place
    // in a block holds the same kind of text.
    std::size_t next_end = 0;
    std::size_t line_start = line_has_groups_ || held_blanks_ > 0 ? std::size_t{1} << 62 : 0;
    for (std::size_t block = 0; block * group + group <= size; ++block) {
        while (next_end < line_ends_.size() && line_ends_[next_end] <= block) {
            line_start = line_ends_[next_end++];
        }
        const unsigned char* const at = bytes + block * group;
        if (seen_blocks_.seen_before(at)) {
            continue;
        }
        for (std::size_t i = 0; i < group; ++i) {
            ++evidence_.bytes[at[i]];
        }
        evidence_.byte_total += group;
        const bool inside = block != line_start &&
                            (next_end == line_ends_.size() || line_ends_[next_end] != block + 1);
        if (inside) {
            evidence_.places.count(at);
        }
    }
}

void line_decryptor::count_line(const unsigned char* last_group, std::uint64_t trailing_blanks)
{
    ++evidence_.lines;
    if (sampling_ && !seen_last_groups_.seen_before(last_group)) {
        ++evidence_.trailing_blanks[std::min<std::uint64_t>(trailing_blanks, group)];
    }
}

void line_decryptor::end_line()
{
    if (partial_size_ == 0) {
        close_line();
        return;
    }
    // A damaged line: its short last group is decrypted as it is, and the
    // line is written untrimmed.
    flush();
    const std::string_view short_group(reinterpret_cast<const char*>(partial_.data()), partial_size_);
    partial_size_ = 0;
    control_.yield_to_events();
    const std::string text = cipher_.decrypt_short_block(short_group);
    write_blanks(held_blanks_);
    held_blanks_ = 0;
    output_.write(text);
    output_.write(line_end, sizeof line_end);
    line_has_groups_ = false;
    ++evidence_.damaged;
}

void line_decryptor::add_last(const unsigned char* data, std::size_t size)
{
    if (partial_size_ > 0 || size % group != 0 || size / group > capacity_ - blocks_) {
        add(data, size);
        end_line();
        return;
    }
    if (size > 0) {
        std::memcpy(batch_.data() + blocks_ * group, data, size);
        blocks_ += size / group;
    }
    close_line();
}

void line_decryptor::flush()
{
    control_.yield_to_events(blocks_);  // one yield per group
    if (blocks_ > 0) {
        cipher_.decrypt_blocks(batch_.data(), blocks_);
    }
    sample_bytes(batch_.data(), blocks_ * group);

    std::size_t from = 0;
    for (const std::size_t end : line_ends_) {
        const unsigned char* const bytes = batch_.data() + from * group;
        const std::size_t size = (end - from) * group;
        from = end;
        if (line_has_groups_ || held_blanks_ > 0) {
            // The end of a line begun in an earlier batch.
            write_text(bytes, size);
            end_whole_line();
            continue;
        }
        // A line wholly in this batch: trimmed and written with its end.
        const std::size_t kept = without_trailing_blanks(bytes, size);
        if (size > 0) {
            count_line(bytes + size - group, size - kept);
        }
        write_line(output_, bytes, kept);
    }
    write_text(batch_.data() + from * group, (blocks_ - from) * group);
    blocks_ = 0;
    line_ends_.clear();
}

void line_decryptor::write_text(const unsigned char* bytes, std::size_t size)
{
    if (size == 0) {
        return;
    }
    line_has_groups_ = true;
    std::memcpy(last_group_.data(), bytes + size - group, group);
    const std::size_t kept = without_trailing_blanks(bytes, size);
    if (kept == 0) {
        held_blanks_ += size;
        return;
    }
    write_blanks(held_blanks_);
    output_.write(bytes, kept);
    held_blanks_ = size - kept;
}

void line_decryptor::end_whole_line()
{
    if (line_has_groups_) {
        count_line(last_group_.data(), held_blanks_);
    }
    held_blanks_ = 0;  // trimmed
    line_has_groups_ = false;
    output_.write(line_end, sizeof line_end);
}

void line_decryptor::write_blanks(std::uint64_t count)
{
    while (count > 0) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(count, 4096));
        std::memset(output_.space(part), ' ', part);
        output_.advance(part);
        count -= part;
    }
}

}  // namespace varnelle
