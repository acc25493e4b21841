// The cipher's batches through the ordered pipeline (lines/ordered_pipeline.h):
// blocks gathered by the caller, enciphered on any thread, delivered (written
// out) in order.
#pragma once

#include "file_io/aligned_buffer.h"
#include "lines/ordered_pipeline.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnelle {

struct cipher_batch {
    // Bytes past the last block, so that a short line is copied out as a
    // whole word.
    static constexpr std::size_t slack = 16;

    explicit cipher_batch(std::size_t capacity);

    static constexpr std::size_t bytes_held(std::size_t capacity)
    {
        return capacity * (8 + sizeof(std::uint32_t));
    }
    // However many threads: the batches in flight hold at most this much.
    // It is also how far the gathering may run on past a failed write.
    static constexpr std::size_t most_bytes_in_flight = std::size_t{8} << 20;

    aligned_buffer bytes;                  // room for `capacity` blocks of 8, and the slack
    std::size_t blocks = 0;                // blocks gathered
    std::vector<std::uint32_t> line_ends;  // after this many blocks of the batch
    // A damaged line ends after the blocks, with this short last group.
    std::array<unsigned char, 8> short_group{};
    std::size_t short_size = 0;

    void clear()
    {
        blocks = 0;
        line_ends.clear();
        short_size = 0;
    }
};

using batch_pipeline = ordered_pipeline<cipher_batch>;

}  // namespace varnelle
