// Lines streamed through the cipher in batches: the pieces of each line are
// cut into groups gathered in one buffer of thousands of blocks, which the
// block cipher transforms in one call, and the results go out with their
// line ends. Memory is bounded whatever the length of a line. The bytes are
// exactly those of encrypt_line and decrypt_line, with the same one yield
// per group (on the caller's thread), whatever the number of threads.
#pragma once

#include "engine/block_cipher.h"
#include "lines/batch_pipeline.h"
#include "lines/line_reader.h"
#include "file_io/output_file.h"
#include "lines/repeated_blocks.h"
#include "lines/text_evidence.h"
#include "lines/work_control.h"

#include <array>
#include <cstdint>
#include <vector>

namespace varnelle {

// Blocks gathered for one cipher call. Large enough that handing a batch to
// another thread (and waking it) costs little next to enciphering it: at a
// quarter of this a run of short lines took half as long again. Small
// enough that a batch is gathered in about a millisecond, so the caller's
// yields keep coming.
inline constexpr std::size_t batch_blocks = 65536;

// The groups of the lines fed in, gathered whole into one batch, with the
// places where lines end. A full batch is handed to the pipeline, which
// enciphers it (on another thread where there are several) and delivers it
// in order. A codec holds one as its last member, so that its pipeline is
// stopped, by its own destructor, before anything its stages use goes.
class block_batch {
public:
    // `threads`: the cipher threads (0: one per core, 1: all on the caller's).
    block_batch(work_control& control, std::size_t capacity, std::size_t threads,
                batch_pipeline::stage encipher, batch_pipeline::stage deliver);

    void add(const unsigned char* data, std::size_t size);
    void push_partial();  // the gathered part group, which must be full
    void close_line();
    // Yields once per group of the batch (and `more` times after), then
    // hands it over.
    void flush(std::size_t more = 0);
    void finish();

    cipher_batch& current() { return *batch_; }
    std::size_t capacity() const { return pipeline_.capacity(); }

    // A group begun but not yet full.
    std::array<unsigned char, 8> partial{};
    std::size_t partial_size = 0;

private:
    work_control& control_;
    cipher_batch* batch_ = nullptr;  // the one being gathered
    batch_pipeline pipeline_;        // last: stopped first
};

class line_decryptor final {
public:
    line_decryptor(const block_cipher& cipher, work_control& control, output_file& output,
                   std::size_t batch = batch_blocks, std::size_t threads = 1);

    void end_line();  // trims the trailing blanks of a whole line
    // add() and end_line() in one; a whole line that comes whole goes
    // straight in.
    void add_last(const unsigned char* data, std::size_t size);
    // add() or add_last() for each piece.
    void add_pieces(const line_piece* pieces, std::size_t count);
    void finish() { batches_.finish(); }

    // What the whole groups decrypted to, for the wrong-password warning.
    // Complete once finish() has returned.
    const text_evidence& evidence() const { return evidence_; }

private:
    // Everything below runs in the delivering stage, one batch at a time.
    void deliver(cipher_batch& batch);
    // Writes the decrypted bytes of one line, holding back its trailing blanks.
    void write_text(const unsigned char* bytes, std::size_t size);
    void write_blanks(std::uint64_t count);
    void end_whole_line();
    void end_damaged_line(const cipher_batch& batch);
    void count_line(const unsigned char* last_group, std::uint64_t trailing_blanks);
    void sample_bytes(const cipher_batch& batch);

    const block_cipher& cipher_;
    output_file& output_;
    // Trailing blanks of the line being written, held back as a count until
    // a later byte shows they are inside the line.
    std::uint64_t held_blanks_ = 0;
    bool line_has_groups_ = false;
    std::array<unsigned char, 8> last_group_{};  // of the line being written
    text_evidence evidence_;
    // Blocks and last groups are counted in the evidence once each.
    repeated_blocks seen_blocks_;
    repeated_blocks seen_last_groups_;
    std::uint64_t batches_delivered_ = 0;
    bool sampling_ = true;  // this batch counts in the evidence
    block_batch batches_;   // last: its pipeline stopped before the members above go
};

// Runs every line of `input` through `codec` (line_decryptor, or the
// tests' line_encryptor).
template <class Codec>
void stream_lines(line_reader& input, Codec& codec)
{
    constexpr std::size_t pieces_at_once = 256;
    std::array<line_piece, pieces_at_once> pieces;
    while (const std::size_t count = input.next_pieces(pieces.data(), pieces.size())) {
        codec.add_pieces(pieces.data(), count);
    }
    codec.finish();
}

}  // namespace varnelle
