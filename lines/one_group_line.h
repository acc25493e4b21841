// A line of one group (1 to 8 bytes), the commonest short line, laid into
// its block with the blanks that fill it: copied in fixed sizes, with no
// call, where a copy of its length would cost a call per line.
#pragma once

#include <cstddef>
#include <cstring>

namespace varnelle {

inline void lay_one_group_line(unsigned char* block, const unsigned char* data, std::size_t size)
{
    std::memset(block, ' ', 8);
    if (size >= 4) {
        std::memcpy(block, data, 4);
        std::memcpy(block + size - 4, data + size - 4, 4);
    } else {
        block[0] = data[0];
        block[size / 2] = data[size / 2];
        block[size - 1] = data[size - 1];
    }
}

}  // namespace varnelle
