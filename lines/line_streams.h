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
// in order: what a batch is turned into is the subclass's.
class block_batch {
public:
    virtual ~block_batch() = default;
    void add(const unsigned char* data, std::size_t size);

protected:
    // `threads`: the cipher threads (0: one per core, 1: all on the caller's).
    block_batch(work_control& control, std::size_t capacity, std::size_t threads,
                batch_pipeline::stage encipher, batch_pipeline::stage deliver);
    void push_partial();  // the gathered part group, which must be full
    void close_line();
    // Yields once per group of the batch (and `more` times after), then
    // hands it over.
    void flush(std::size_t more = 0);
    void finish_batches();

    work_control& control_;
    batch_pipeline pipeline_;
    cipher_batch* batch_;  // the one being gathered
    std::array<unsigned char, 8> partial_{};
    std::size_t partial_size_ = 0;
};

class line_encryptor final : public block_batch {
public:
    // `threads`: as for block_batch; the bytes are the same for any number.
    line_encryptor(const block_cipher& cipher, work_control& control, output_file& output,
                   std::size_t batch = batch_blocks, std::size_t threads = 1);
    ~line_encryptor() override { pipeline_.stop(); }

    void end_line();  // fills the last group with blanks
    // add() and end_line() in one; a line that comes whole goes straight in.
    void add_last(const unsigned char* data, std::size_t size);
    // add() or add_last() for each piece.
    void add_pieces(const line_piece* pieces, std::size_t count);
    void finish() { finish_batches(); }

private:
    void deliver(cipher_batch& batch);

    const block_cipher& cipher_;
    output_file& output_;
};

class line_decryptor final : public block_batch {
public:
    line_decryptor(const block_cipher& cipher, work_control& control, output_file& output,
                   std::size_t batch = batch_blocks, std::size_t threads = 1);
    ~line_decryptor() override { pipeline_.stop(); }

    void end_line();  // trims the trailing blanks of a whole line
    // add() and end_line() in one; a whole line that comes whole goes
    // straight in.
    void add_last(const unsigned char* data, std::size_t size);
    // add() or add_last() for each piece.
    void add_pieces(const line_piece* pieces, std::size_t count);
    void finish() { finish_batches(); }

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
    std::uint64_t batches_ = 0;
    bool sampling_ = true;  // this batch counts in the evidence
};

// Runs every line of `input` through `codec` (either of the above).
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
