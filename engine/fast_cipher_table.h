// The table-driven path of the fast cipher: one 64-bit block at a time,
// a few interleaved, with each S-box and P folded into one lookup table.
// Quick to start on a handful of blocks, so it takes the small batches and
// the tails that the bitsliced path would pad.
#pragma once

#include "engine/fast_cipher_keys.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace varnelle {

class table_rounds {
public:
    explicit table_rounds(const round_keys& keys);
    ~table_rounds();
    table_rounds(const table_rounds&) = delete;
    table_rounds& operator=(const table_rounds&) = delete;

    void encrypt(unsigned char* data, std::size_t block_count) const;
    void decrypt(unsigned char* data, std::size_t block_count) const;

private:
    // One round: the S-boxes that see data come first (a sub-key is cut at
    // its end), the others always see 63 and only add a constant.
    struct round_plan {
        std::array<std::uint8_t, 8> key{};   // sub-key bits per S-box input group
        std::array<std::uint8_t, 8> ones{};  // inputs past the sub-key's end
        int active = 0;                      // S-boxes with at least one data input
        std::uint32_t constant = 0;          // P of the outputs of the others
    };

    template <int Direction>
    void run(unsigned char* data, std::size_t block_count) const;
    template <int Direction, std::size_t Lanes>
    void run_lanes(unsigned char* data) const;

    std::array<round_plan, 16> rounds_;
};

}  // namespace varnelle
