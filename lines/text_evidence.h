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
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace varnelle {

// The bytes at each place of a block. A password with a typo in a key bit
// that only the last rounds use gives back the text with some bits at some
// places of every block changed at random (a sub-key's S-boxes feed fixed
// bits of the block): text, to the byte statistics. But in text a place
// holds the same kinds of byte as the others; where a bit is garbled, the
// two values of every pair that differ in that bit come in a proportion
// nearer to even there than at the other places ('e' and '%', blank and
// '`'). A column of a table also holds its place's own bytes, but in a few
// pairs, not alike in all of them. (The first and last groups of a line are
// left out: line starts and filling are places of their own.)
struct block_places {
    // How often each byte value is at each place: in the groups inside
    // lines, and in every group.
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

    // Control bytes at each place, over every group: text has almost none
    // anywhere, noise-like data as many at every place, a typo's garbled
    // places many more than the rest (a blank with its 0x20 flipped is one).
    std::uint64_t all_bytes(std::size_t place) const;
    std::uint64_t controls(std::size_t place) const;

    // Log-odds, in nats, that control bytes are not as often at every place.
    double uneven_controls() const;
    // The same for bytes with the high bit set.
    double uneven_high_bytes() const;
    // How far the share of control bytes at one place is above that over
    // all places, at most (0 to 1).
    double widest_control_gap() const;

    // Log-odds, in nats, that some bit at some place is changed at random in
    // a share of the bytes, against the place holding text: in each pair of
    // values that differ in that bit, the proportion of the other places,
    // or (a column) one of its own. Exact with no `enough`; else, where it
    // is at most `enough`, exact or an upper bound still below it (the
    // tangent at the least share), and above, a lower bound still above it
    // (the places left unweighed).
    double flipped_bit_log_odds(double enough = std::numeric_limits<double>::infinity()) const;
    // The same for the high bit alone, over every group: line starts and
    // filling are places of their own for the low bits (capitals,
    // indentation, blanks), but the script a letter is in does not depend
    // on where in a line it stands.
    double flipped_high_bit_log_odds(double enough = std::numeric_limits<double>::infinity()) const;

    // Log-odds, in nats, that the four bits one S-box's outputs reach are
    // garbled together (the sum of their places' and bits' odds, in the
    // groups inside lines), in the last round of decryption or the one
    // before it, against text. A typo in a key bit that only those rounds
    // use changes the outputs of the S-boxes it feeds there, and P and the
    // final permutation put each S-box's four outputs at four fixed bits
    // of the block: evidence too weak at each bit alone (a short file)
    // adds up over the four. Exact and bounded as flipped_bit_log_odds.
    double sbox_outputs_log_odds(double enough = std::numeric_limits<double>::infinity()) const;
    // The same for the last round's S-boxes alone, over every group (short
    // lines have few groups inside): their outputs reach the bits 0x40,
    // 0x10, 0x04 and 0x01 of every byte, not the case bit 0x20 that the
    // capitals of line starts make a place of their own.
    double last_round_outputs_log_odds(double enough = std::numeric_limits<double>::infinity()) const;
    // Log-odds, in nats, that the four outputs of one S-box of the round
    // before the last are garbled, over every group, seen also through the
    // last round: those bits are the last round's input, and reach six of
    // its S-boxes, whose outputs they garble in turn (each of the six
    // weighed as garbled or not). A typo in key bits the last two rounds
    // use garbles the bits of the whole block that way, too thinly at any
    // four for a short file. Exact and bounded as flipped_bit_log_odds.
    double through_last_round_log_odds(double enough = std::numeric_limits<double>::infinity()) const;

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
    // Weighs the verdict once, for good: the evidence is complete. Weighing
    // takes a millisecond or two, and a file's verdict is asked for
    // several times, on the thread that tells of it too.
    void judge() { judged_noise = weigh_noise(); }
    std::optional<bool> judged_noise;  // judge()'s verdict

    // What else the closing message must say, one sentence each: damage
    // found, lines that may be wrong. Empty when there is nothing to say.
    std::vector<std::string> remarks() const;

private:
    bool weigh_noise() const;
};

}  // namespace varnelle
