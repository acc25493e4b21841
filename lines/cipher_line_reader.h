// The line reader for encrypted files (the input of decryption).
//
// A cipher line is whole 8-byte blocks followed by CR LF, and the blocks
// themselves hold any byte, CR LF pairs included (a few times a megabyte).
// So only a CR LF pair can end a line, and not every pair does: the reader
// finds the pairs and line_end_lattice decides which of them end lines,
// from the line ends themselves and, where those leave doubt, from how well
// each reading's blocks decrypt to this file's text (text_model, learnt from
// the lines decided so far).
//
// Bytes whose reading is undecided are held back, at most `hold_limit` of
// them; past that the reading the evidence held favours is taken, so memory
// stays bounded whatever the input.
#pragma once

#include "engine/block_cipher.h"
#include "file_io/aligned_buffer.h"
#include "file_io/byte_source.h"
#include "lines/line_end_lattice.h"
#include "lines/line_reader.h"
#include "lines/read_ahead.h"
#include "lines/repeated_blocks.h"
#include "lines/text_model.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace varnelle {

// What the reader saw of the file's line ends, for the closing message.
struct line_end_facts {
    std::uint64_t pairs = 0;           // CR LF pairs in the file
    std::uint64_t doubtful = 0;        // line ends the content could not decide
    std::uint64_t first_bytes = 0;     // bytes of the first read
    std::uint64_t first_lone_lfs = 0;  // LFs without a CR before them in it
    // Most of the first pairs end no whole line after the one before: not
    // cipher lines at all (a text file, say), read the simple way.
    bool not_cipher_lines = false;

    // The file's CR LF line ends were turned into LF (a text-mode
    // transfer): LF far more often than in cipher bytes, and few pairs.
    bool line_ends_changed_to_lf() const
    {
        constexpr std::uint64_t least_bytes = 64;
        return first_bytes >= least_bytes && first_lone_lfs > 2 * (first_bytes / 256) + 8 &&
               first_lone_lfs > 4 * pairs;
    }
};

// Decided bytes handed out many lines at once: bytes [from, to) of the file,
// and the line ends decided in them, in order. A line end's `at` is its CR
// (or the end of the file), its `skip` bytes are in the run and belong to no
// line. Bytes after the last line end begin a line the next run goes on with.
struct decided_run {
    const unsigned char* data = nullptr;  // the byte at `from`
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    const decided_cut* cuts = nullptr;
    std::size_t cut_count = 0;
};

class cipher_line_reader final : public line_reader, private stretch_judge {
public:
    struct limits {
        std::size_t read_size = std::size_t{1} << 20;
        std::size_t hold_limit = std::size_t{16} << 20;
        // Held bytes in doubt are weighed by their content first at this
        // many, then at each doubling.
        std::size_t weigh_held_from = 4096;
        line_end_lattice::weights weights;
        // Asked before the buffer grows past what it starts with
        // (`bytes_at_start`), by how many bytes: it may wait for the room,
        // or throw. The buffer grows as bytes in doubt are held, up to
        // hold_limit and a read; the bytes read and decided are the same.
        std::function<void(std::size_t more)> before_growing = nullptr;
    };
    // What the reader starts with, for a source of `source_size` bytes (0:
    // unknown): its buffer of two reads (or the whole source if smaller,
    // with what is kept before the next byte handed out), room for the
    // pairs of a read of the shortest lines and for the line ends decided
    // before they are handed out. Denser pairs ask before_growing first.
    static std::size_t bytes_at_start(const limits& bounds, std::uint64_t source_size);

    // `cipher` (under the password of the file) decrypts the readings in
    // question and the lines the text is learnt from.
    cipher_line_reader(byte_source& source, const block_cipher& cipher);
    cipher_line_reader(byte_source& source, const block_cipher& cipher, const limits& limits);

    bool next(line_piece& piece) override;
    std::size_t next_pieces(line_piece* pieces, std::size_t most) override;
    bool at_end() override;
    // The next run of decided bytes, what next() would give piece by piece;
    // false once nothing is left. Valid until the next call of any of these.
    bool next_run(decided_run& run);
    // Reads a large file ahead on a thread of its own, which finds its
    // pairs too (read_ahead.h): the same bytes, pairs and decisions. Before
    // the first read only; nothing for a stream or a small file. `reads`
    // ahead at most (fewer: less memory, where several files share it), one
    // for a file of at most `one_read_ahead_up_to` reads.
    void read_ahead_on_a_thread(std::size_t reads = reads_ahead);
    static constexpr std::size_t reads_ahead = 3;
    static constexpr std::size_t one_read_ahead_up_to = 64;
    // Reading ahead pays from so many cipher threads on: with fewer, the
    // cipher's threads are what the file waits for, and the reading thread
    // takes a core from them (on 2 and 4 cores a decryption took 0.67-1.05x
    // the time without it, on 8 0.97-1.13x, on 13 1-character lines 1.24x).
    static constexpr std::size_t fewest_threads_reading_ahead = 5;
    // Line ends decided and not yet handed out, at most (and what one
    // decision of the lattice adds: the pairs it holds in doubt).
    static constexpr std::size_t most_cuts_waiting = 4096;
    // What reading ahead allocates: each read's bytes and (in the worst
    // case, a pair at every other byte) its pairs.
    static constexpr std::size_t bytes_read_ahead(const limits& bounds, std::size_t reads = reads_ahead)
    {
        return reads * (bounds.read_size + bounds.read_size / 2 * sizeof(std::int32_t));
    }

    line_end_facts facts() const;
    // The input's size, 0 where it is not known (a stream).
    std::uint64_t input_size() const { return source_.size(); }

private:
    const unsigned char* at(std::uint64_t offset) const
    {
        return buffer_.data() + (offset - base_);
    }
    std::uint64_t decided() const;
    // The next piece of what is decided; false when there is none yet.
    bool take_piece(line_piece& piece);
    bool take_run(decided_run& run);
    void advance();
    // The decisions after the pairs of a read are taken: the hold limit and
    // the file's end.
    void end_step();
    void compact();
    void take_room_at_start();  // what bytes_at_start() counts
    // Room for `held` bytes in buffer_: grown, asking limits_ first.
    void make_room(std::size_t held);
    // Room for `count` pairs in pairs_: grown, asking limits_ first.
    void make_room_for_pairs(std::size_t count);
    std::uint64_t pair_at(std::size_t i) const { return pairs_base_ + pairs_[i]; }
    void scan();
    // Both false when left part way (line ends wait to be handed out):
    // called again, they go on where they were.
    bool take_pairs(bool all);
    // Counts the pairs from pairs_[first] on, found last, and judges the file by them.
    void count_pairs_from(std::size_t first);
    void judge_file_by(std::uint64_t pair);
    bool keep_doubt_within_limits();
    void take_decided();  // learns the lines decided since last time
    void next_cut();
    void learn_first_lines();
    void learn_line(std::uint64_t start, std::uint64_t end);
    // The whole blocks of [from, end) (a multiple of a block) put by to be learnt.
    void gather_to_learn(std::uint64_t from, std::uint64_t end);
    void learn_gathered();
    void bring_model_up_to_date();
    content_weight content_evidence(const std::vector<line_stretch>& stretches, std::size_t context) override;

    byte_source& source_;
    const block_cipher& cipher_;
    text_model model_;
    byte_counts learnt_{};
    std::vector<unsigned char> learning_;  // blocks of decided lines, to be learnt
    std::size_t learning_count_ = 0;
    std::uint64_t learnt_total_ = 0;
    std::uint64_t learnt_when_modelled_ = 0;
    std::uint64_t learnt_until_ = 0;  // lines before this were learnt first
    std::uint64_t lines_decided_ = 0;
    std::uint64_t decided_line_start_ = 0;
    limits limits_;
    line_end_lattice lattice_;
    aligned_buffer buffer_;
    std::size_t most_held_;  // what buffer_ may grow to
    std::vector<unsigned char> scratch_;
    repeated_blocks seen_blocks_;
    std::uint64_t base_ = 0;     // offset of buffer_[0]
    std::uint64_t end_ = 0;      // offset just past the bytes read
    std::uint64_t scanned_ = 0;  // pairs before this have been found
    std::uint64_t out_ = 0;      // next byte to hand out
    bool exhausted_ = false;
    bool finished_ = false;
    // Where advance() is in a read's decisions: they are taken in parts of
    // at most most_cuts_waiting line ends, each handed out before the next.
    enum class step { reading, taking, taking_in_doubt, settling };
    step step_ = step::reading;
    bool full_ = false;      // no room left to read
    bool take_all_ = false;  // every pair found is taken
    bool run_cut_short_ = false;
    // Of the line ends decided (lattice_.decided()), those from first_cut_
    // on are not handed out yet, and those from learnt_cuts_ on not learnt.
    std::size_t first_cut_ = 0;
    std::size_t learnt_cuts_ = 0;
    // Pairs found and not yet given to the lattice, from pairs_[first_pair_]
    // on: offsets from pairs_base_ (the buffer's start as of the last read).
    std::vector<std::uint32_t> pairs_;
    std::uint64_t pairs_base_ = 0;
    std::size_t first_pair_ = 0;
    std::uint64_t end_after_last_pair_ = 0;
    std::uint64_t pairs_judged_ = 0;  // of the first pairs, for not_cipher_lines
    std::uint64_t not_ending_whole_ = 0;
    std::uint64_t next_weighing_ = 0;
    line_end_facts facts_;
    // Read ahead, the pairs of a read are put after pairs_ by the read,
    // from pairs_read_from_ on; one whose LF is not read yet is held.
    static constexpr std::uint64_t no_pair = ~std::uint64_t{0};
    std::size_t pairs_read_from_ = 0;
    std::uint64_t held_pair_ = no_pair;
    std::unique_ptr<read_ahead> ahead_;  // last: its thread stopped first
};

}  // namespace varnelle
