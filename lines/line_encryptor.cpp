/*
 * Lays lines as blank-filled groups into the current batch, has the batches encrypted, and writes
 * them out again as lines. Line ends travel beside the bytes as block counts, so a line may run on
 * from one batch into the next.
 */
#include "lines/line_encryptor.h"

#include "lines/line_writer.h"
#include "lines/one_group_line.h"

#include <algorithm>
#include <cstring>

namespace varnelle {

// Both callbacks hold `this`, so the object must stay where it was built.
line_encryptor::line_encryptor(const block_cipher& cipher, work_control& control,
                               output_file& output, std::size_t batch, std::size_t threads)
    : cipher_(cipher),
      output_(output),
      batches_(
          control, batch, threads,
          [this](cipher_batch& b) { cipher_.encrypt_blocks(b.bytes.data(), b.blocks); },
          [this](cipher_batch& b) { deliver(b); })
{
}

void line_encryptor::end_line()
{
    if (batches_.partial_size > 0) {
        std::fill(batches_.partial.begin() + static_cast<std::ptrdiff_t>(batches_.partial_size), batches_.partial.end(),
                  ' ');
        batches_.partial_size = group;
        batches_.push_partial();
    }
    batches_.close_line();
}

void line_encryptor::add_pieces(const line_piece* pieces, std::size_t count)
{
    for (const line_piece* piece = pieces; piece != pieces + count; ++piece) {
        if (piece->ends_line) {
            add_last(piece->data, piece->size);
        } else {
            batches_.add(piece->data, piece->size);
        }
    }
}

void line_encryptor::add_last(const unsigned char* data, std::size_t size)
{
    // For an empty line size - 1 wraps to the largest value and fails this test; it then ends
    // below with no groups.
    if (size - 1 < group && batches_.partial_size == 0 && batches_.current().blocks < batches_.capacity()) {
        lay_one_group_line(batches_.current().bytes.data() + batches_.current().blocks * group, data, size);
        ++batches_.current().blocks;
        batches_.close_line();
        return;
    }
    const std::size_t groups = (size + group - 1) / group;
    // A line already begun, or too long for the room left in the batch, goes through add().
    if (batches_.partial_size > 0 || groups > batches_.capacity() - batches_.current().blocks) {
        batches_.add(data, size);
        end_line();
        return;
    }
    if (groups > 0) {
        unsigned char* const at = batches_.current().bytes.data() + batches_.current().blocks * group;
        // Blanks first, since they would wipe text already copied: with groups of 8, 13 bytes
        // leave 3 blanks.
        std::memset(at + (groups - 1) * group, ' ', group);  // the filling, where it stays
        std::memcpy(at, data, size);
        batches_.current().blocks += groups;
    }
    batches_.close_line();
}

void line_encryptor::deliver(cipher_batch& batch)
{
    const unsigned char* const bytes = batch.bytes.data();
    std::size_t from = 0;
    {
        line_writer lines(output_);
        // Ends 2, 2 and 5 in a batch of 6 blocks give lines of 2, 0 and 3 blocks; the sixth block
        // is written after the loop without an end.
        for (const std::uint32_t end : batch.line_ends) {
            lines.line(bytes + from * group, (end - from) * group);
            from = end;
        }
    }
    output_.write(bytes + from * group, (batch.blocks - from) * group);
}

}  // namespace varnelle
