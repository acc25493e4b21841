// Overwrites memory that held a secret before it is released or reused.
#pragma once

#include <cstddef>
#include <string>

namespace varnelle {

// Zeroes `size` bytes through a volatile pointer, so the stores are not
// dropped as dead.
inline void secure_wipe(void* data, std::size_t size)
{
    auto* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = 0;
    }
}

// Zeroes the whole capacity of `text`, then empties it.
inline void secure_wipe(std::string& text)
{
    text.resize(text.capacity());
    secure_wipe(text.data(), text.size());
    text.clear();
}

}  // namespace varnelle
