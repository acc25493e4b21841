// Decryption with the line framing on every thread. The caller's thread
// reads the cipher lines and decides where they end (cipher_line_reader);
// the decided bytes go in chunks, each with its line ends, cut only on a
// group boundary of the line it ends in, so that every chunk frames alone.
// Any thread decrypts a chunk's groups, trims its lines' trailing blanks and
// lays them out with their CR LF, counting what the wrong-password verdict
// weighs; the chunks are written in order, where the blanks of a line held
// back at one chunk's end are settled by the next. The bytes are those of
// line_decryptor, with as many yields, all on the caller's thread (a
// chunk's, once it is written).
#pragma once

#include "engine/block_cipher.h"
#include "file_io/aligned_buffer.h"
#include "file_io/output_file.h"
#include "lines/cipher_line_reader.h"
#include "lines/ordered_pipeline.h"
#include "lines/repeated_blocks.h"
#include "lines/text_evidence.h"
#include "lines/work_control.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace varnelle {

// Cipher bytes of one chunk. Small enough that a chunk is decrypted in well
// under a millisecond and that enough are in flight for every core.
inline constexpr std::size_t cipher_chunk_size = std::size_t{256} << 10;
// Files of at most this many chunks are framed on the caller's thread alone
// (2 MiB of the default size, as far as a file is not read ahead either).
inline constexpr std::size_t most_chunks_framed_alone = 8;
// Line ends of one chunk at most: a chunk of the shortest lines is cut
// before its bytes are full (a line end takes at least its CR LF).
inline constexpr std::size_t most_chunk_line_ends = std::size_t{32} << 10;
// Groups decrypted at once within a chunk: few enough to stay in the core's
// cache between the decryption and the layout.
inline constexpr std::size_t chunk_decipher_blocks = 4096;

struct cipher_chunk {
    static constexpr std::size_t slack = 16;  // for copies of a whole word
    // Each byte read gives at most 10/3 written: a damaged line of one byte
    // is decrypted as a group of eight, with its CR LF.
    static constexpr std::size_t most_written_per_byte = 4;

    explicit cipher_chunk(std::size_t size);

    // What a chunk allocates (counted as allocated, not as touched: Windows
    // charges a buffer to the commit limit whole).
    static constexpr std::size_t bytes_held(std::size_t size)
    {
        return (1 + most_written_per_byte) * size + most_chunk_line_ends * sizeof(std::uint32_t) +
               chunk_decipher_blocks * (8 + sizeof(std::uint32_t)) + sizeof(text_evidence) +
               2 * repeated_blocks::bytes_held;
    }
    // Twenty chunks of the default size: one per thread and a few spare on
    // most machines, beside the reader's buffer, well under 64 MiB.
    static constexpr std::size_t most_bytes_in_flight = std::size_t{32} << 20;

    // Given by the caller.
    aligned_buffer input;                // the chunk's cipher bytes
    std::size_t size = 0;
    std::vector<std::uint32_t> line_ends;  // the CR of each (or the end of the file)
    bool ends_without_pair = false;      // the last line end is the file's end
    bool inside_line = false;            // begins in a line an earlier chunk began
    bool sampled = false;                // its bytes count in the evidence

    // Found by the framing.
    aligned_buffer output;  // the decrypted lines
    aligned_buffer blocks;  // groups being decrypted
    std::vector<std::uint32_t> block_line_ends;
    std::size_t written = 0;
    std::uint64_t groups = 0;  // the yields it is worth
    // Of the line an earlier chunk began: whether text of it here shows the
    // blanks held back before to be inside it, and, if it ends here, how.
    bool head_flushes = false;
    bool head_ends_whole = false;
    bool head_ends_damaged = false;
    bool head_groups = false;  // groups of it here
    std::uint64_t head_blanks = 0;  // trailing blanks of it here when it ended
    std::array<unsigned char, 8> head_last_group{};
    // Of the line open at the chunk's end (the head, if nothing ends here).
    std::uint64_t tail_blanks = 0;  // held back, not written
    bool tail_groups = false;
    std::array<unsigned char, 8> tail_last_group{};
    text_evidence evidence;  // of the lines wholly in the chunk
    // The blocks and last groups seen, made where the chunk is first framed
    // sampled: past a file's first MiB most chunks are not, and the tables'
    // fresh pages (16 of them) cost the thread that made the chunk.
    struct seen_tables {
        repeated_blocks blocks;
        repeated_blocks last_groups;
    };
    std::unique_ptr<seen_tables> seen;

    void clear();
};

class chunked_decryptor {
public:
    // `threads`: as for batch_pipeline (one for a file of a few chunks);
    // `chunk_size` at least 64.
    chunked_decryptor(const block_cipher& cipher, work_control& control, output_file& output,
                      std::size_t threads, std::size_t chunk_size = cipher_chunk_size);

    // Decrypts every line of `reader` (on several threads, a large file is
    // read ahead on one more). Throws what the reader, output or
    // yields throw, the output then incomplete.
    void run(cipher_line_reader& reader);

    // What the whole groups decrypted to, for the wrong-password warning.
    // Complete once run() has returned.
    const text_evidence& evidence() const { return evidence_; }

private:
    void add(const decided_run& run);
    // Hands the current chunk over, ending it at `end` (a group boundary of
    // its last line); the bytes after go first into the next.
    void hand_over(std::uint64_t end);
    void frame(cipher_chunk& chunk) const;
    void deliver(cipher_chunk& chunk);
    void count_line(const unsigned char* last_group, std::uint64_t trailing_blanks, bool sampled);
    void yield_written();

    const block_cipher& cipher_;
    work_control& control_;
    output_file& output_;
    std::size_t chunk_size_;
    std::size_t threads_;
    std::uint64_t chunk_from_ = 0;  // the file offset of the current chunk
    std::uint64_t line_start_ = 0;  // of the line being read
    std::uint64_t chunks_sampled_after_ = 0;
    bool written_in_place_ = false;  // output_file::write_in_place
    // The line being written, as the chunks delivered so far leave it.
    std::uint64_t held_blanks_ = 0;
    bool line_has_groups_ = false;
    std::array<unsigned char, 8> last_group_{};
    text_evidence evidence_;
    repeated_blocks seen_last_groups_;
    std::atomic<std::uint64_t> groups_written_{0};
    std::uint64_t groups_yielded_ = 0;
    std::optional<ordered_pipeline<cipher_chunk>> pipeline_;  // last: stopped first
};

}  // namespace varnelle
