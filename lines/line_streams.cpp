/*
 * Gathers the bytes of cipher lines into 8-byte groups and batches, passes each batch through the
 * decrypting stage and writes the text line by line. The feeding side fills the current batch and
 * carries an incomplete group from call to call; a line end travels with the batch as a block
 * count. The delivering side trims trailing blanks, and since a line may span batches it keeps
 * that line's state (held blanks, last group) between deliveries. It also gathers evidence of what
 * the blocks decrypted to. Every line must be ended before finish, which hands over only the whole
 * groups gathered.
 */
#include "lines/line_streams.h"

#include "lines/line_writer.h"
#include "lines/one_group_line.h"
#include "lines/trailing_blanks.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace varnelle {

block_batch::block_batch(work_control& control, std::size_t capacity, std::size_t threads,
                         batch_pipeline::stage encipher, batch_pipeline::stage deliver)
    : control_(control), pipeline_(threads, capacity, std::move(encipher), std::move(deliver))
{
    // Points into the pipeline, so it has to be fetched again after each batch is handed over.
    batch_ = &pipeline_.current();
}

// Tops up the group left by the last call, copies whole groups into the batch and keeps the
// remainder. With 3 bytes held and 15 given, 5 complete the held group, 8 go in whole and 2 are
// kept.
void block_batch::add(const unsigned char* data, std::size_t size)
{
    if (size == 0) {
        return;  // an empty piece may come without a buffer
    }
    if (partial_size > 0) {
        const std::size_t part = std::min(size, group - partial_size);
        std::memcpy(partial.data() + partial_size, data, part);
        partial_size += part;
        data += part;
        size -= part;
        if (partial_size < group) {
            return;
        }
        push_partial();
    }
    const std::size_t capacity = pipeline_.capacity();
    while (size >= group) {
        // Zero when push_partial has just filled the batch: nothing is copied, the batch is
        // flushed below and the loop goes on in the next one.
        const std::size_t count = std::min(size / group, capacity - batch_->blocks);
        std::memcpy(batch_->bytes.data() + batch_->blocks * group, data, count * group);
        batch_->blocks += count;
        data += count * group;
        size -= count * group;
        if (batch_->blocks == capacity) {
            flush();
        }
    }
    std::memcpy(partial.data(), data, size);
    partial_size = size;
}

void block_batch::push_partial()
{
    if (batch_->blocks == pipeline_.capacity()) {
        flush();
    }
    std::memcpy(batch_->bytes.data() + batch_->blocks * group, partial.data(), group);
    ++batch_->blocks;
    partial_size = 0;
}

void block_batch::close_line()
{
    // The end is the number of blocks before it in this batch, so lines of 2, 0 and 3 blocks give
    // 2, 2, 5. It is 0 when all the line's groups left in earlier batches.
    batch_->line_ends.push_back(static_cast<std::uint32_t>(batch_->blocks));
    // Empty lines add no blocks, so without this limit a long run of them would grow the list
    // without bound.
    if (batch_->line_ends.size() == pipeline_.capacity()) {
        flush();
    }
}

void block_batch::flush(std::size_t more)
{
    control_.yield_to_events(batch_->blocks);  // one yield per group
    control_.yield_to_events(more);
    pipeline_.submit();
    batch_ = &pipeline_.current();
}

void block_batch::finish()
{
    control_.yield_to_events(batch_->blocks);
    pipeline_.finish();
    batch_ = &pipeline_.current();
}

line_decryptor::line_decryptor(const block_cipher& cipher, work_control& control,
                               output_file& output, std::size_t batch, std::size_t threads)
    : cipher_(cipher),
      output_(output),
      batches_(
          control, batch, threads,
          [this](cipher_batch& b) { cipher_.decrypt_blocks(b.bytes.data(), b.blocks); },
          [this](cipher_batch& b) { deliver(b); })
{
}

void line_decryptor::sample_bytes(const cipher_batch& batch)
{
    // All of the first bytes and lines, then one batch in so many: the
    // verdict is settled long before, and counting all of a large file
    // would cost a tenth of its time.
    constexpr std::uint64_t counted_whole = std::uint64_t{1} << 20;
    constexpr std::uint64_t then_one_batch_in = 64;
    // Repeated blocks do not add to byte_total, so a repetitive file is counted whole for longer.
    // The batch counter moves only once that phase is over.
    sampling_ = evidence_.byte_total < counted_whole || batches_delivered_++ % then_one_batch_in == 0;
    if (!sampling_) {
        return;
    }
    // Groups inside lines (neither first nor last) show whether each place
    // in a block holds the same kind of text.
    const std::vector<std::uint32_t>& line_ends = batch.line_ends;
    std::size_t next_end = 0;
    // If the first line began in an earlier batch, its first block here is not the line's first;
    // this start matches no block number.
    std::size_t line_start = line_has_groups_ || held_blanks_ > 0 ? std::size_t{1} << 62 : 0;
    for (std::size_t block = 0; block < batch.blocks; ++block) {
        while (next_end < line_ends.size() && line_ends[next_end] <= block) {
            line_start = line_ends[next_end++];
        }
        const unsigned char* const at = batch.bytes.data() + block * group;
        if (seen_blocks_.seen_before(at)) {
            continue;
        }
        for (std::size_t i = 0; i < group; ++i) {
            ++evidence_.bytes[at[i]];
        }
        evidence_.byte_total += group;
        evidence_.places.count_all(at);
        // With line ends 2, 2, 5 only block 3 is inside: 2 starts the last line and 4 ends it.
        const bool inside = block != line_start &&
                            (next_end == line_ends.size() || line_ends[next_end] != block + 1);
        if (inside) {
            evidence_.places.count(at);
        }
    }
}

void line_decryptor::count_line(const unsigned char* last_group, std::uint64_t trailing_blanks)
{
    ++evidence_.lines;
    if (sampling_ && !seen_last_groups_.seen_before(last_group)) {
        // Index 8 takes every line whose last group is all blank, however many blanks precede it.
        ++evidence_.trailing_blanks[std::min<std::uint64_t>(trailing_blanks, group)];
    }
}

void line_decryptor::end_line()
{
    if (batches_.partial_size == 0) {
        batches_.close_line();
        return;
    }
    // A damaged line: its short last group is decrypted as it is, after the
    // batch, and the line is written untrimmed.
    batches_.current().short_group = batches_.partial;
    // A nonzero short_size tells deliver that the batch closes with a damaged line. A batch has
    // room for one short group, so it is flushed at once, with one more yield for the group its
    // block count leaves out.
    batches_.current().short_size = batches_.partial_size;
    batches_.partial_size = 0;
    batches_.flush(1);
}

void line_decryptor::end_damaged_line(const cipher_batch& batch)
{
    const std::string_view short_group(reinterpret_cast<const char*>(batch.short_group.data()),
                                       batch.short_size);
    const std::string text = cipher_.decrypt_short_block(short_group);
    // The line goes out untrimmed, so blanks held from its whole groups must come before the short
    // group.
    write_blanks(held_blanks_);
    held_blanks_ = 0;
    output_.write(text);
    output_.write(line_end, sizeof line_end);
    line_has_groups_ = false;
    ++evidence_.damaged;
}

void line_decryptor::add_pieces(const line_piece* pieces, std::size_t count)
{
    for (const line_piece* piece = pieces; piece != pieces + count; ++piece) {
        if (piece->ends_line) {
            add_last(piece->data, piece->size);
        } else {
            batches_.add(piece->data, piece->size);
        }
    }
}

void line_decryptor::add_last(const unsigned char* data, std::size_t size)
{
    if (size == group && batches_.partial_size == 0 && batches_.current().blocks < batches_.capacity()) {
        // A line of one block, copied in one fixed step.
        std::memcpy(batches_.current().bytes.data() + batches_.current().blocks * group, data, group);
        ++batches_.current().blocks;
        batches_.close_line();
        return;
    }
    // Whatever does not fit whole in the batch takes the general path, which can split a line over
    // batches.
    if (batches_.partial_size > 0 || size % group != 0 ||
        size / group > batches_.capacity() - batches_.current().blocks) {
        batches_.add(data, size);
        end_line();
        return;
    }
    // An empty line may come without a buffer, so only its end is recorded.
    if (size > 0) {
        std::memcpy(batches_.current().bytes.data() + batches_.current().blocks * group, data, size);
        batches_.current().blocks += size / group;
    }
    batches_.close_line();
}

void line_decryptor::deliver(cipher_batch& batch)
{
    // Must run first: it reads the line state as the previous batch left it, and sets sampling_
    // for count_line.
    sample_bytes(batch);

    const unsigned char* const bytes = batch.bytes.data();
    const std::vector<std::uint32_t>& line_ends = batch.line_ends;
    std::size_t from = 0;
    std::size_t next = 0;
    if (!line_ends.empty() && (line_has_groups_ || held_blanks_ > 0)) {
        // The end of a line begun in an earlier batch.
        from = line_ends[next++];
        write_text(bytes, from * group);
        end_whole_line();
    }
    {
        // Lines wholly in this batch: trimmed and written with their ends.
        line_writer lines(output_);
        for (; next < line_ends.size(); ++next) {
            const unsigned char* const line = bytes + from * group;
            const std::size_t size = (line_ends[next] - from) * group;
            from = line_ends[next];
            const std::size_t kept = without_trailing_blanks(line, size);
            // An empty line has no last group to look at.
            if (size > 0) {
                count_line(line + size - group, size - kept);
            }
            lines.line(line, kept);
        }
    }
    // What follows the last line end belongs to a line still open, or to the damaged line closed
    // just below.
    write_text(bytes + from * group, (batch.blocks - from) * group);
    if (batch.short_size > 0) {
        end_damaged_line(batch);
    }
}

void line_decryptor::write_text(const unsigned char* bytes, std::size_t size)
{
    if (size == 0) {
        return;
    }
    line_has_groups_ = true;
    // Kept as a copy because the line's end may come in a later batch, when these bytes are gone.
    std::memcpy(last_group_.data(), bytes + size - group, group);
    const std::size_t kept = without_trailing_blanks(bytes, size);
    // All blank so far, so only the count grows: 14 held and 8 more make 22, written only if text
    // follows in the line.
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
        // Counted before the reset below, while held_blanks_ is still the line's number of
        // trailing blanks.
        count_line(last_group_.data(), held_blanks_);
    }
    held_blanks_ = 0;  // trimmed
    line_has_groups_ = false;
    output_.write(line_end, sizeof line_end);
}

void line_decryptor::write_blanks(std::uint64_t count)
{
    varnelle::write_blanks(output_, count);
}

}  // namespace varnelle
