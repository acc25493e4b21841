// The sixteen sub-keys of one password as bits, derived once.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace varnelle {

// With a sub-key of `length` bits, how many of S-box `box`'s (0-based) six
// inputs depend on the data; the ones after them are 1 whatever the data.
constexpr int keyed_inputs(int length, int box)
{
    const int keyed = length - 6 * box;
    return keyed < 0 ? 0 : keyed > 6 ? 6 : keyed;
}

// The sub-key lengths of every 8-character password: PC-2 keeps fewer
// entries of each shorter text.
inline constexpr std::array<int, 16> eight_character_key_lengths = {48, 41, 35, 30, 26, 22, 19, 17,
                                                                    16, 15, 14, 13, 12, 11, 10, 9};

// One sub-key: `length` bits (48 down to 9 for an 8-character password, fewer
// for shorter ones). A position past `length` makes the first exclusive-or
// give 1 whatever the data.
struct round_key {
    int length = 0;
    std::array<std::uint8_t, 48> bits{};  // 0 or 1; 0 past `length`

    int keyed_inputs(int box) const { return varnelle::keyed_inputs(length, box); }
};

// Sub-key 1 first. Taken from the reference engine's own key schedule, so
// they are its sub-keys for a password of any length.
using round_keys = std::array<round_key, 16>;

round_keys derive_round_keys(const std::string& password);

void wipe(round_keys& keys);

}  // namespace varnelle
