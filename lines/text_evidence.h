// Does decrypted output read as text encrypted under this password?
//
// Under a wrong password (or for a file that was never encrypted) every
// block decrypts to uniformly random bytes. Two signs tell the file's text
// from that noise, weighed with the same model as the line ends
// (text_model): the decrypted bytes as a whole, and the filling of last
// groups. A text line whose length is not a multiple of 8 had its last
// group filled with blanks, so the last groups of whole lines end in
// blanks in a pattern the file keeps (7 lines in 8 of ordinary text), where
// noise ends one in 256 in a blank.
#pragma once

#include "lines/cipher_line_reader.h"
#include "lines/text_model.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace varnelle {

// The highest bit of each place in a block, over the groups inside lines.
// A password with a typo in a key bit that only the first rounds use (the
// sub-keys shrink round by round) gives back the text with a few bits at a
// few places of each block changed at random: text, to the byte statistics.
// But the text's highest bit is the same at every place of a block (none
// set, in ASCII; spread evenly, in other text), and there it is not. (The
// other bits are uneven in real text too: line starts, aligned columns.)
struct block_places {
    std::array<std::uint64_t, 8> bytes{};      // non-blank bytes at each place
    std::array<std::uint64_t, 8> high_bits{};  // of which above 127

    void count(const unsigned char* block)
    {
        for (std::size_t place = 0; place < 8; ++place) {
            const unsigned char b = block[place];
            if (b != ' ') {  // filling, where a line ends early in a group
                ++bytes[place];
                high_bits[place] += b >> 7;
            }
        }
    }

    // Log-odds, in nats, that the highest bit is not the same at every place.
    double uneven_high_bit() const;
    // How far the share of bytes above 127 at one place is from that over
    // all places, at most (0 to 1).
    double widest_high_bit_gap() const;
};

struct text_evidence {
    byte_counts bytes{};          // decrypted bytes of whole groups, or a sample of them
    std::uint64_t byte_total = 0;
    // Whole, non-empty lines by the blanks that end their last group (0 to 8).
    std::array<std::uint64_t, 9> trailing_blanks{};
    std::uint64_t lines = 0;      // whole, non-empty lines
    std::uint64_t damaged = 0;    // lines whose length is not a multiple of 8
    block_places places;
    line_end_facts line_ends;     // from the reader

    // Log-odds, in nats, that the password is the file's.
    double password_log_odds() const;

    // The verdict for the closing message: noise under this password (or
    // text under a password that differs from it in a few key bits), or a
    // file that is mostly not cipher lines at all.
    bool looks_like_noise() const;

    // What else the closing message must say, one sentence each: damage
    // found, lines that may be wrong. Empty when there is nothing to say.
    std::vector<std::string> remarks() const;
};

}  // namespace varnelle
