// The table-driven path of the fast cipher: one 64-bit block at a time,
// a few interleaved, with each S-box and P folded into one lookup table.
// Quick to start on a handful of blocks, so it takes the small batches and
// the tails that the bitsliced path would pad, and the short blocks.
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

    // A block of `size` bytes, fewer than 8 (the last group of a damaged
    // line), decrypted as the reference engine does it: its bit text is
    // 8 * size long, so IP keeps only the positions it holds and closes up,
    // the halves are short until the second round has refilled both, and a
    // position missing on one side of an exclusive-or reads 1 (0 where both
    // miss). Only the first 8 of more bytes count, as there. The 8 result
    // bytes go to `result`.
    void decrypt_short(const unsigned char* bytes, std::size_t size, unsigned char* result) const;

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
    template <int Direction, std::size_t Lanes>
    void run_rounds(std::uint32_t* left, std::uint32_t* right, int first_step) const;
    static std::uint32_t short_round_output(const round_plan& plan, std::uint32_t right, int right_length);

    std::array<round_plan, 16> rounds_;
};

}  // namespace varnelle
