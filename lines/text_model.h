// What this file's text looks like, against the noise that a wrong reading
// or a wrong password decrypts to.
//
// Decryption under the right password in the right block alignment gives
// the file's own text; anything else (a line read two bytes out of step, a
// wrong password, a file that was never encrypted) gives uniformly random
// bytes. So a reading is judged by how likely its decrypted bytes are under
// the byte statistics of the file's own text, against 1/256 each. The
// statistics are a Dirichlet-multinomial: counts learnt from text already
// read, that go on learning from the bytes judged, on a prior of what any
// text in a single-byte character set is like, blended with the file's own
// counts by kind of byte (letters, blanks, punctuation, the upper half,
// control bytes). A byte the file has not shown yet is as likely as its
// kind is in the file: a rare letter stays possible, a control byte in
// prose does not. So any language, alphabet or format counts as text once
// the file has shown it, and a file of a few short lines, which shows
// little, is still judged surely: a block of noise is unlike any text from
// the first block on. The file's model starts from a prior of Latin text;
// whether a whole decryption reads as text at all (text_evidence) is also
// weighed under priors of other scripts, whose letters a line or two has
// too few of to teach.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace varnelle {

using byte_counts = std::array<std::uint64_t, 256>;

// Adds the bytes of `data` to `counts`.
void count_bytes(byte_counts& counts, const unsigned char* data, std::size_t size);

class text_model {
public:
    // The kinds of byte, and how much of any text each is before the file
    // shows its own: letters and digits, blank and tab, ASCII punctuation,
    // letters of the upper half (most single-byte character sets put their
    // letters at 0xC0 to 0xFF), its other printable bytes, its first 32
    // (punctuation in Windows-1252, UTF-8's continuation bytes), control
    // bytes.
    enum byte_kind : std::uint8_t { letter, blank, punctuation, upper_letter, upper_sign, upper_control, control };
    static constexpr std::size_t kinds = 7;
    using kind_shares = std::array<double, kinds>;
    static constexpr kind_shares prior_share = {0.65, 0.15, 0.08, 0.06, 0.02, 0.02, 0.02};
    // The prior share of the kinds weighs as this many bytes against the
    // file's own counts of them.
    static constexpr double kind_weight = 4.0;
    // Each kind's share is spread over its byte values as this many bytes
    // against the file's own counts of each value.
    static constexpr double byte_weight = 8.0;

    // What text in some script is like before the file shows its own.
    struct prior {
        kind_shares share;
        double byte_weight;
    };
    // Latin scripts: the prior a file's own text model starts from.
    static constexpr prior latin_text = {prior_share, byte_weight};
    // Single-byte character sets whose letters are all in the upper half
    // (Greek, Cyrillic, Hebrew, Arabic, Thai...): ISO-8859-5 puts capitals
    // at 0xB0 to 0xBF, the Greek sets accented ones.
    static constexpr prior upper_half_text = {{0.05, 0.15, 0.07, 0.60, 0.10, 0.01, 0.02}, byte_weight};
    // Scripts in UTF-8's multi-byte sequences: a lead byte (0xC2 to 0xF4)
    // before one to three continuation bytes (0x80 to 0xBF), which are most
    // of such text; few blanks in Chinese and Japanese. Weighed as more
    // bytes: its letters are spread over fewer byte values than the kinds
    // say, so the prior is surer of them.
    static constexpr prior multi_byte_text = {{0.03, 0.06, 0.03, 0.25, 0.31, 0.31, 0.01}, 12.0};

    static byte_kind kind_of(unsigned char b);
    // The learnt counts weigh as this many bytes at most, so that a byte the
    // text has not shown yet stays possible in it (a rare letter), while
    // noise, whose bytes are mostly unseen, still scores far below text.
    static constexpr double most_weight = 65536.0;

    text_model() : text_model(latin_text) {}
    explicit text_model(const prior& before_any);

    // Learns the bytes counted in `counts` (all the text learnt so far).
    void learn(const byte_counts& counts);

    // Log-likelihood ratio, in nats, of bytes with these counts (`total` of
    // them) being text of this file rather than noise. Positive for text,
    // about zero or below for noise.
    double evidence(const byte_counts& counts, std::uint64_t total) const;

    // What a byte of noise scores on average, in nats (below zero: the
    // further, the more surely this model tells its text from noise).
    double noise_per_byte() const { return noise_per_byte_; }

private:
    prior prior_;
    std::array<double, 256> pseudo_counts_;
    std::array<double, 256> log_pseudo_counts_;
    double pseudo_total_;
    double noise_per_byte_;
};

}  // namespace varnelle
