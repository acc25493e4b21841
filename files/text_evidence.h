// Does decrypted output read as text encrypted under this password?
//
// Two signs tell text from the noise a wrong password (or a file that was
// never encrypted) gives. A text line whose length is not a multiple of 8
// had its last group filled with blanks, so the last groups of whole lines
// mostly end in a blank; under a wrong password one in 256 does. And text
// has almost no control bytes, while noise has 30 in every 256.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace varnelle {

// Control bytes that text does not hold. Tab, form feed and escape do turn
// up in real files; CR and LF never in a decrypted line.
inline constexpr std::array<bool, 256> noise_bytes = [] {
    std::array<bool, 256> table{};
    for (int b = 0; b < 32; ++b) {
        table[b] = b != '\t' && b != '\f' && b != 27;
    }
    table[127] = true;
    return table;
}();

inline std::size_t count_noise(const unsigned char* data, std::size_t size)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        count += noise_bytes[data[i]];
    }
    return count;
}

struct text_evidence {
    std::uint64_t bytes = 0;        // decrypted bytes of whole groups
    std::uint64_t noise = 0;        // of which control bytes
    std::uint64_t lines = 0;        // whole, non-empty lines
    std::uint64_t blank_ended = 0;  // of which the last group ends in a blank
    std::uint64_t damaged = 0;      // lines whose length is not a multiple of 8

    // Log-odds, in nats, that the password is the file's. The filling
    // blanks carry the password's sign: text is taken to end half its lines
    // in a blank (lenient to fixed-width records), noise one in 256. Control
    // bytes can only say the content is not text, which under the right
    // password is rare but possible (an encrypted binary file), so they
    // weigh in at most as much as that.
    double password_log_odds() const;

    // The verdict for the closing message: noise under this password, or a
    // file that is mostly not cipher lines at all.
    bool looks_like_noise() const
    {
        return password_log_odds() < -9.0 || (damaged >= 2 && damaged > lines);
    }
};

}  // namespace varnelle
