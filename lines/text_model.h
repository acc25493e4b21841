// What this file's text looks like, against the noise that a wrong reading
// or a wrong password decrypts to.
//
// Decryption under the right password in the right block alignment gives
// the file's own text; anything else (a line read two bytes out of step, a
// wrong password, a file that was never encrypted) gives uniformly random
// bytes. So a reading is judged by how likely its decrypted bytes are under
// the byte statistics of the file's own text, against 1/256 each. The
// statistics are a Dirichlet-multinomial: counts learnt from text already
// read, on a neutral prior, that go on learning from the bytes judged. So
// the first lines of a file, before anything is learnt, are judged by how
// much their own bytes repeat, and any language, alphabet or format counts
// as text once the file has shown it.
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
    // Pseudo-count of each byte value before anything is learnt: the
    // neutral (Jeffreys) prior, the same for all 256.
    static constexpr double prior_count = 0.5;
    // The learnt counts weigh as this many bytes at most, so that a byte the
    // text has not shown yet stays possible in it (a rare letter), while
    // noise, whose bytes are mostly unseen, still scores far below text.
    static constexpr double most_weight = 65536.0;

    text_model();

    // Learns the bytes counted in `counts` (all the text learnt so far).
    void learn(const byte_counts& counts);

    // Log-likelihood ratio, in nats, of bytes with these counts (`total` of
    // them) being text of this file rather than noise. Positive for text,
    // about zero or below for noise.
    double evidence(const byte_counts& counts, std::uint64_t total) const;

private:
    std::array<double, 256> pseudo_counts_;
    std::array<double, 256> log_pseudo_counts_;
    double pseudo_total_;
};

}  // namespace varnelle
