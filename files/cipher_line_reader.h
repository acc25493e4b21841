// The line reader for encrypted files (the input of decryption).
//
// A cipher line is whole 8-byte blocks followed by CR LF, and the blocks
// themselves hold any byte, CR LF pairs included (a few times a megabyte).
// So only a CR LF pair can end a line, and not every pair does. Of the ways
// to cut the file at its pairs, the reader takes the one whose lines are
// whole (a multiple of 8 long) wherever possible, deciding each cut from the
// line ends just after it:
//
//  - A pair at a block boundary of the current line is taken as its end,
//    tentatively. Its reading is confirmed when the next line ends whole;
//    when instead a later pair would end the joined line whole (a block
//    that begins with CR LF, so both readings are whole), both readings are
//    decrypted and the one that reads as text wins, the cut if undecided.
//  - A pair 6 bytes into a block is cipher data: cutting there can never be
//    better, since joining realigns at the next line end.
//  - Any other pair is a suspect: the end of a damaged line, or data. When a
//    later pair ends a whole line counted from just after a suspect, the
//    suspect was a line end (that damaged line costs only itself); when it
//    ends one counted from the line's start, the suspects were data. The
//    text test confirms either.
//
// Bytes whose reading is undecided are held back, at most `hold_limit` of
// them; past that the likelier reading is taken, so memory stays bounded
// whatever the input.
#pragma once

#include "engine/block_cipher.h"
#include "files/aligned_buffer.h"
#include "files/byte_source.h"
#include "files/line_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace varnelle {

class cipher_line_reader final : public line_reader {
public:
    struct limits {
        std::size_t read_size = std::size_t{1} << 20;
        std::size_t hold_limit = std::size_t{4} << 20;
        // A confirmed cut is checked by the text test too when the line
        // after it is longer than this: within it, a chance CR LF could
        // pose as the line end.
        std::size_t long_line = 4096;
        std::size_t test_blocks = 16;  // blocks decrypted per reading in a text test
        std::size_t max_suspects = 64;
    };

    // `cipher` (under the password of the file) decides ties; it is shared
    // with the caller, who decrypts the lines with it.
    cipher_line_reader(byte_source& source, block_cipher& cipher);
    cipher_line_reader(byte_source& source, block_cipher& cipher, const limits& limits);

    bool next(line_piece& piece) override;
    bool at_end() override;

private:
    struct cut {
        std::uint64_t at;    // offset of the line end
        std::uint8_t skip;   // 2 for CR LF, 0 for the end of the file
    };
    struct tentative_cut {
        std::uint64_t at;
        bool has_last_group;                 // the line it ends is 8 bytes or more
        std::array<unsigned char, 8> last_group;  // that line's last cipher block
    };

    const unsigned char* at(std::uint64_t offset) const
    {
        return buffer_.data() + (offset - base_);
    }
    std::uint64_t decided() const;
    void advance();
    void compact();
    void on_pair(std::uint64_t pair);
    void at_end_of_input();
    void hold_within_limit();

    void commit(std::uint64_t at, std::uint8_t skip);
    void commit_tentative();
    void drop_tentative();
    void make_tentative(std::uint64_t pair);
    void keep_suspects_after(std::uint64_t line_start);

    // Text tests: a stretch decrypted in the blocks of each reading, and the
    // last groups of the lines it ends. Scores are log-likelihood ratios
    // against noise. The content counts only where it reads as text, since
    // binary content reads as noise in both readings; the filling blanks
    // that end most lines count whatever the content.
    struct reading {
        int noise = 0;      // control bytes
        int high = 0;       // bytes above 127
        int printable = 0;  // printable ASCII
        int repeats = 0;    // pairs of equal bytes within a group
        double ends = 0;    // evidence of the line ends it claims
        std::size_t bytes = 0;
        double content() const;  // the bytes' evidence of text
        double score() const { return std::max(content(), 0.0) + ends; }
    };
    void decrypt_into(reading& into, const unsigned char* blocks, std::size_t count);
    // Evidence that `block` ends a line, against being a group where a blank
    // comes with the chance `blank_otherwise`.
    void last_group_into(reading& into, const unsigned char* block, double blank_otherwise);
    // The tentative cut undone (the line joined through it) against kept.
    std::pair<reading, reading> join_against_cut(std::uint64_t pair, bool joined_line_ends_at_pair);
    // The line cut at a suspect against continued through it, up to `until`.
    std::pair<reading, reading> continue_against_cut_at(std::uint64_t suspect, std::uint64_t until);
    // The first reads as text and the second clearly does not.
    static bool clearly_better(const reading& first, const reading& second);

    byte_source& source_;
    block_cipher& cipher_;
    limits limits_;
    aligned_buffer buffer_;
    std::vector<unsigned char> scratch_;
    std::uint64_t base_ = 0;     // offset of buffer_[0]
    std::uint64_t end_ = 0;      // offset just past the bytes read
    std::uint64_t scanned_ = 0;  // pairs before this have been seen
    std::uint64_t out_ = 0;      // next byte to hand out
    bool exhausted_ = false;
    bool finished_ = false;
    std::vector<cut> cuts_;  // decided, from cuts_[first_cut_] on not yet handed out
    std::size_t first_cut_ = 0;

    std::uint64_t line_start_ = 0;  // the current line's first byte, decided
    std::optional<tentative_cut> tentative_;
    std::vector<std::uint64_t> suspects_;
};

}  // namespace varnelle
