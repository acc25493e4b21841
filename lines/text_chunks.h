// Encryption with the line framing on every thread. The text is cut into
// chunks where a line certainly ends (just after an LF, or after a CR whose
// next byte is read and is no LF), or, inside a line longer than a chunk,
// at one of that line's group boundaries; so every chunk starts on a group
// boundary and frames alone. Any thread cuts a chunk's lines into groups,
// enciphers them and lays them out with their line ends; the chunks are
// written in order. The bytes are those of line_encryptor, with as many
// yields, all on the caller's thread (a chunk's, once it is written).
#pragma once

#include "engine/block_cipher.h"
#include "file_io/aligned_buffer.h"
#include "file_io/byte_source.h"
#include "file_io/output_file.h"
#include "lines/batch_pipeline.h"
#include "lines/work_control.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace varnelle {

// The bytes read for one chunk. Small enough that a chunk is framed and
// enciphered in well under a millisecond (the caller yields as chunks are
// written) and that enough of them are in flight for every core.
inline constexpr std::size_t chunk_read_size = std::size_t{256} << 10;
// Groups framed at once within a chunk, for one cipher call: few enough to
// stay in the core's cache between the framing and the layout.
inline constexpr std::size_t chunk_cipher_blocks = 4096;

struct text_chunk {
    static constexpr std::size_t slack = 16;  // for copies of a whole word
    // Each byte read gives at most five written (a one-character line
    // with a lone line end), and a last line without one at most ten.
    static constexpr std::size_t most_written_per_byte = 5;

    // `read_size`: the bytes of one read, a multiple of 64. What is left
    // after a chunk's last certain line end (at most a read) goes before
    // the next read, so a chunk holds at most two reads.
    explicit text_chunk(std::size_t read_size);

    // What a chunk allocates: two reads of input, room for five bytes
    // written per byte of them, and the groups. Counted as allocated, not as
    // touched: Windows charges a buffer to the commit limit whole.
    static constexpr std::size_t bytes_held(std::size_t read_size)
    {
        return (2 + 2 * most_written_per_byte) * read_size + chunk_cipher_blocks * (8 + sizeof(std::uint32_t));
    }
    // Fifteen chunks of the default read size: one per thread and a spare
    // on most machines, while the process stays well under 64 MiB.
    static constexpr std::size_t most_bytes_in_flight = std::size_t{48} << 20;

    aligned_buffer input;
    std::size_t begin = 0;     // the chunk in `input`
    std::size_t end = 0;
    bool inside_line = false;  // begins in a line an earlier chunk began
    bool last = false;         // ends the input: an unended last line is ended

    aligned_buffer blocks;  // groups being framed
    std::vector<std::uint32_t> line_ends;  // where each line framed in them ends, in groups
    aligned_buffer output;  // what the chunk is written as
    std::size_t written = 0;
    std::uint64_t groups = 0;

    void clear()
    {
        begin = end = 0;
        inside_line = last = false;
        written = 0;
        groups = 0;
    }
};

class chunked_encryptor {
public:
    // `threads`: as for batch_pipeline; `read_size` at least 64 (rounded
    // down to a multiple of 64).
    chunked_encryptor(const block_cipher& cipher, work_control& control, output_file& output,
                      std::size_t threads, std::size_t read_size = chunk_read_size);

    // Encrypts all of `source`; `on_read` (if any) is told the bytes read
    // so far after each read. Throws what the source, output or yields
    // throw, the output then incomplete.
    void run(byte_source& source, const std::function<void(std::uint64_t)>& on_read);

private:
    void encipher(text_chunk& chunk) const;
    void deliver(text_chunk& chunk);
    void yield_written();

    const block_cipher& cipher_;
    work_control& control_;
    output_file& output_;
    std::size_t read_size_;
    aligned_buffer carry_;  // of the chunk handed over, for the next one
    std::atomic<std::uint64_t> groups_written_{0};
    std::uint64_t groups_yielded_ = 0;
    ordered_pipeline<text_chunk> pipeline_;  // last: stopped first
};

}  // namespace varnelle
