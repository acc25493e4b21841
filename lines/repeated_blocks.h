// Blocks seen before. A repeated cipher block is a repeated text block (each
// is enciphered alone), and says nothing new of whether it decrypts to text:
// a run of one group read out of step, or a file of equal lines under a
// wrong password, repeats one noise block, which counted each time would
// pass for a text of eight letters. Remembers the latest block in each of
// `slot_count` places, so it finds every repeat within a stretch and most beyond.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace varnelle {

class repeated_blocks {
public:
    static constexpr std::size_t slot_count = 4096;
    static constexpr std::size_t bytes_held = slot_count * sizeof(std::uint64_t);

    repeated_blocks() : seen_(slot_count, 0) {}

    // Forgets every block, in one step: the slots of an earlier round hold
    // another round's mark and match nothing.
    void forget()
    {
        if (++round_ == rounds) {
            std::fill(seen_.begin(), seen_.end(), 0);
            round_ = 1;
        }
    }

    // True when `block` (8 bytes) was seen before; remembers it. Takes no
    // branch on what the slot held, so a caller can count without one too.
    bool seen_before(const unsigned char* block)
    {
        std::uint64_t bytes;
        std::memcpy(&bytes, block, sizeof bytes);
        // The all-zero block shares its slot and mark with the block 1.
        const std::uint64_t remembered = bytes + (bytes == 0 ? 1 : 0);
        // The product is one-to-one: its top bits pick the slot, the rest
        // tell the block apart from any other of that slot.
        const std::uint64_t spread = remembered * 0x9e3779b97f4a7c15ULL;
        const auto at = static_cast<std::size_t>(spread >> rest_bits);
        const std::uint64_t mark = (spread & rest_mask) | (std::uint64_t{round_} << rest_bits);
        const bool seen = seen_[at] == mark;
        seen_[at] = mark;
        return seen;
    }

private:
    static constexpr unsigned rest_bits = 52;  // below the slot's: 64 - log2(slot_count)
    static constexpr std::uint64_t rest_mask = (std::uint64_t{1} << rest_bits) - 1;
    static constexpr std::uint32_t rounds = 1u << (64 - rest_bits);  // marks a slot's top bits hold

    std::vector<std::uint64_t> seen_;
    std::uint32_t round_ = 1;  // 0: a slot never filled
};

}  // namespace varnelle
