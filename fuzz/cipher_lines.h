// Reading an encrypted file's bytes into cipher lines, as the decrypt
// command does, with the reader's limits and the source's chunk size taken
// from the fuzz input so that its buffer boundaries fall everywhere.
#pragma once

#include "lines/cipher_line_reader.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_target.h"
#include "tests/support/memory_source.h"

#include <string>
#include <vector>

namespace varnelle::fuzzing {

struct cipher_reading {
    std::size_t chunk = 1 << 20;
    cipher_line_reader::limits limits;
    bool ask_at_end = false;  // ask at_end() before every line, as read_line's callers do
};

// How sure the reader's content weighing is depends on how much it may see:
// a hold limit of a few blocks makes a wrong reading of content likely, and
// the reader never uses one. Properties that rest on the weighing ask for
// holds of the usual size.
enum class text_tests { any_size, usual_size };

// Two setting bytes.
inline cipher_reading take_cipher_reading(fuzz_input& input, text_tests tests)
{
    cipher_reading reading;
    const std::uint8_t first = input.take_byte();
    const std::uint8_t second = input.take_byte();
    reading.chunk = std::array<std::size_t, 8>{1, 2, 3, 7, 8, 9, 64, 1 << 20}[first & 7];
    reading.limits.read_size = std::array<std::size_t, 4>{1, 13, 64, 4096}[(first >> 3) & 3];
    reading.limits.hold_limit = std::array<std::size_t, 4>{16, 64, 256, 4096}[(first >> 5) & 3];
    reading.ask_at_end = (first & 0x80) != 0;
    reading.limits.weigh_held_from = std::array<std::size_t, 4>{8, 64, 512, 4096}[second & 3];
    reading.limits.weights.line_ends_alone =
        std::array<std::uint64_t, 4>{16, 256, 4096, 65536}[(second >> 2) & 3];
    reading.limits.weights.first_weighing =
        std::array<std::uint64_t, 4>{8, 64, 512, 4096}[(second >> 4) & 3];
    if (tests == text_tests::usual_size) {
        reading.limits.weights = {};
        reading.limits.hold_limit =
            std::array<std::size_t, 4>{4096, 16384, 65536, 1 << 20}[(first >> 5) & 3];
    }
    return reading;
}

// The lines of `bytes`, without their line ends. Checks the reader's own
// promises: at_end() agrees with next(), and a piece with bytes has a buffer.
inline std::vector<std::string> read_cipher_lines(const std::string& bytes, block_cipher& cipher,
                                                  const cipher_reading& how)
{
    testing::memory_source source(bytes, how.chunk);
    cipher_line_reader reader(source, cipher, how.limits);
    std::vector<std::string> lines;
    std::string line;
    bool in_line = false;
    for (;;) {
        const bool said_end = how.ask_at_end && !in_line && reader.at_end();
        line_piece piece;
        const bool got = reader.next(piece);
        if (how.ask_at_end && !in_line) {
            FUZZ_CHECK(said_end == !got);
        }
        if (!got) {
            break;
        }
        FUZZ_CHECK(piece.size == 0 || piece.data != nullptr);
        if (piece.size > 0) {
            line.append(reinterpret_cast<const char*>(piece.data), piece.size);
        }
        in_line = !piece.ends_line;
        if (piece.ends_line) {
            lines.push_back(std::move(line));
            line.clear();
        }
    }
    FUZZ_CHECK(!in_line);
    FUZZ_CHECK(reader.at_end());
    return lines;
}

}  // namespace varnelle::fuzzing
