// Random byte strings over all 256 values, from a seeded engine, so a failing
// case can be run again.
#pragma once

#include <cstddef>
#include <string>

namespace varnelle::testing {

template <typename Engine>
std::string random_bytes(Engine& random, std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += static_cast<char>(random() & 255);
    }
    return bytes;
}

}  // namespace varnelle::testing
