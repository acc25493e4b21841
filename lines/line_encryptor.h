// Text lines streamed through the cipher in batches, framed on the caller's
// thread: the tests' independent reference for the program's one encoder
// (chunked_encryptor, lines/text_chunks.h), which frames on every thread.
// Both must write the same bytes with the same yields.
#pragma once

#include "lines/line_streams.h"

namespace varnelle {

class line_encryptor final {
public:
    // `threads`: as for block_batch; the bytes are the same for any number.
    line_encryptor(const block_cipher& cipher, work_control& control, output_file& output,
                   std::size_t batch = batch_blocks, std::size_t threads = 1);

    void end_line();  // fills the last group with blanks
    // add() and end_line() in one; a line that comes whole goes straight in.
    void add_last(const unsigned char* data, std::size_t size);
    // add() or add_last() for each piece.
    void add_pieces(const line_piece* pieces, std::size_t count);
    void finish() { batches_.finish(); }

private:
    void deliver(cipher_batch& batch);

    const block_cipher& cipher_;
    output_file& output_;
    block_batch batches_;  // last: its pipeline stopped before the members above go
};

}  // namespace varnelle
