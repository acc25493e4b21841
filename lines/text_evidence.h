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

// Each bit of each place in a block, over the groups inside lines. A
// password with a typo in a key bit that only some rounds use gives back the
// text with some bits at some places of every block changed at random (a
// sub-key's S-boxes feed fixed bits of the block): text, to the byte
// statistics. But in text each bit is set about as often at every place of
// a block (the highest none in ASCII; a letter's 0x40 and 0x20 mostly), and
// a garbled place has it set half the time. A wrong password shows there
// too: noise deciphered from ASCII text under another key keeps the highest
// bit clear at some places. (The first and last groups of a line are left
// out: line starts and filling are places of their own.)
struct block_places {
    // How often each byte value is at each place: in the groups inside
    // lines, and in every group. (Counting values costs one step a byte;
    // the bits are read from them once, for the verdict.)
    std::array<std::array<std::uint32_t, 256>, 8> inside{};
    std::array<std::array<std::uint32_t, 256>, 8> anywhere{};

    void count(const unsigned char* block)
    {
        for (std::size_t place = 0; place < 8; ++place) {
            ++inside[place][block[place]];
        }
    }
    void count_all(const unsigned char* block)
    {
        for (std::size_t place = 0; place < 8; ++place) {
            ++anywhere[place][block[place]];
        }
    }

    // Bytes inside lines at `place`, blanks and digits left out (a blank is
    // filling where a line ends early in a group; digits make columns of
    // numbers among letters), and of them those with `bit` set.
    std::uint64_t bytes(std::size_t place) const;
    std::uint64_t ones(std::size_t place, std::size_t bit) const;
    // Control bytes at each place, over every group: text has almost none
    // anywhere, noise-like data as many at every place, a typo's garbled
    // places many more than the rest (a blank with its 0x20 flipped is one).
    std::uint64_t all_bytes(std::size_t place) const;
    std::uint64_t controls(std::size_t place) const;

    // Log-odds, in nats, that control bytes are not as often at every place.
    double uneven_controls() const;
    // How far the share of control bytes at one place is above that over
    // all places, at most (0 to 1).
    double widest_control_gap() const;

    // Log-odds, in nats, that `bit` is not set as often at every place.
    double uneven(std::size_t bit) const;
    // How far the share of bytes with `bit` set is at one place from that
    // over all places, at most (0 to 1); and how much nearer to half it is
    // there than at the middle place, at most (0 to 0.5): a place garbled
    // at random has it set half the time.
    double widest_gap(std::size_t bit) const;
    double widest_gap_towards_half(std::size_t bit) const;
    // Some bit at some place is set as if at random, beyond doubt.
    bool garbled() const;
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
