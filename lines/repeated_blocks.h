// Blocks seen before. A repeated cipher block is a repeated text block (each
// is enciphered alone), and says nothing new of whether it decrypts to text:
// a run of one group read out of step, or a file of equal lines under a
// wrong password, repeats one noise block, which counted each time would
// pass for a text of eight letters. Remembers the latest block in each of
// `slot_count` places, so it finds every repeat within a stretch and most beyond.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace varnelle {

class repeated_blocks {
public:
    static constexpr std::size_t slot_count = 4096;

    repeated_blocks() : seen_(slot_count, 0) {}

    void forget()
    {
        for (const std::size_t slot : used_) {
            seen_[slot] = 0;
        }
        used_.clear();
    }

    // True when `block` (8 bytes) was seen before; remembers it.
    bool seen_before(const unsigned char* block)
    {
        std::uint64_t bytes;
        std::memcpy(&bytes, block, sizeof bytes);
        const std::uint64_t remembered = bytes == 0 ? 1 : bytes;  // 0: an empty slot
        const auto at = static_cast<std::size_t>((remembered * 0x9e3779b97f4a7c15ULL) >> 52);
        std::uint64_t& slot = seen_[at];
        if (slot == remembered) {
            return true;
        }
        if (slot == 0 && used_.size() < slot_count) {
            used_.push_back(at);
        }
        slot = remembered;
        return false;
    }

private:
    std::vector<std::uint64_t> seen_;
    std::vector<std::size_t> used_;  // the slots filled since forget()
};

}  // namespace varnelle
