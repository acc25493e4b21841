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

// Room for `size` characters in `text`, its content kept. Where it must
// grow, it grows into a new block and the old block is wiped before it is
// given back, as appending past the capacity would not do.
inline void reserve_wiped(std::string& text, std::size_t size)
{
    if (text.capacity() >= size) {
        return;
    }
    std::string grown;
    grown.reserve(size);
    grown.assign(text);
    secure_wipe(text);
    text.swap(grown);
}

}  // namespace varnelle
