// The blanks that end a decrypted line: the filling of its last group,
// which decryption takes off with any the text line itself ended in.
// Shared by the decoders.
#pragma once

#include "file_io/output_file.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnelle {

// The length of `bytes` without its trailing blanks.
inline std::size_t without_trailing_blanks(const unsigned char* bytes, std::size_t size)
{
    if constexpr (std::endian::native == std::endian::little) {
        // Eight at a time: in a word of the last eight bytes, the last byte
        // is the highest.
        constexpr std::uint64_t blanks = 0x2020202020202020;
        while (size >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + size - 8, 8);
            word ^= blanks;
            if (word != 0) {
                return size - static_cast<std::size_t>(std::countl_zero(word)) / 8;
            }
            size -= 8;
        }
    }
    while (size > 0 && bytes[size - 1] == ' ') {
        --size;
    }
    return size;
}

// `count` blanks held back, shown to be inside a line after all.
inline void write_blanks(output_file& output, std::uint64_t count)
{
    constexpr std::size_t at_once = 4096;
    while (count > 0) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(count, at_once));
        std::memset(output.space(part), ' ', part);
        output.advance(part);
        count -= part;
    }
}

}  // namespace varnelle
