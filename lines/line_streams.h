// Lines streamed through the cipher in batches: the pieces of each line are
// cut into groups gathered in one buffer of thousands of blocks, which the
// block cipher transforms in one call, and the results go out with their
// line ends. Memory is bounded whatever the length of a line. The bytes are
// exactly those of encrypt_line and decrypt_line, with the same one yield
// per group.
#pragma once

#include "engine/block_cipher.h"
#include "lines/line_reader.h"
#include "file_io/output_file.h"
#include "lines/repeated_blocks.h"
#include "lines/text_evidence.h"
#include "lines/work_control.h"

#include <array>
#include <cstdint>
#include <vector>

namespace varnelle {

inline constexpr std::size_t batch_blocks = 4096;

// The groups of the lines fed in, gathered whole into one batch, with the
// places where lines end. What the batch is turned into is the subclass's.
class block_batch {
public:
    virtual ~block_batch() = default;
    void add(const unsigned char* data, std::size_t size);

protected:
    explicit block_batch(std::size_t capacity);
    void push_partial();  // the gathered part group, which must be full
    void close_line();
    virtual void flush() = 0;

    std::size_t capacity_;
    std::vector<unsigned char> batch_;
    std::size_t blocks_ = 0;
    std::vector<std::size_t> line_ends_;  // after this many blocks of the batch
    std::array<unsigned char, 8> partial_{};
    std::size_t partial_size_ = 0;
};

class line_encryptor final : public block_batch {
public:
    line_encryptor(const block_cipher& cipher, work_control& control, output_file& output,
                   std::size_t batch = batch_blocks);

    void end_line();  // fills the last group with blanks
    // add() and end_line() in one; a line that comes whole goes straight in.
    void add_last(const unsigned char* data, std::size_t size);
    void finish() { flush(); }

private:
    void flush() override;

    const block_cipher& cipher_;
    work_control& control_;
    output_file& output_;
};

class line_decryptor final : public block_batch {
public:
    line_decryptor(const block_cipher& cipher, work_control& control, output_file& output,
                   std::size_t batch = batch_blocks);

    void end_line();  // trims the trailing blanks of a whole line
    // add() and end_line() in one; a whole line that comes whole goes
    // straight in.
    void add_last(const unsigned char* data, std::size_t size);
    void finish() { flush(); }

    // What the whole groups decrypted to, for the wrong-password warning.
    const text_evidence& evidence() const { return evidence_; }

private:
    void flush() override;
    // Writes the decrypted bytes of one line, holding back its trailing blanks.
    void write_text(const unsigned char* bytes, std::size_t size);
    void write_blanks(std::uint64_t count);
    void end_whole_line();
    void count_line(const unsigned char* last_group, std::uint64_t trailing_blanks);
    void sample_bytes(const unsigned char* bytes, std::size_t size);

    const block_cipher& cipher_;
    work_control& control_;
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
    line_piece piece;
    while (input.next(piece)) {
        if (piece.ends_line) {
            codec.add_last(piece.data, piece.size);
        } else {
            codec.add(piece.data, piece.size);
        }
    }
    codec.finish();
}

}  // namespace varnelle
