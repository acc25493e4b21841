#include "files/text_evidence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The vector count against the table it must agree with: each byte value
// alone, then mixed bytes at every alignment and across the points where
// its byte counters are summed (every 4080 bytes).
TEST(count_noise, counts_the_control_bytes_of_the_table_at_any_offset_and_length)
{
    for (int b = 0; b < 256; ++b) {
        const std::string run(5000, static_cast<char>(b));  // past one counter sum
        EXPECT_EQ(varnelle::count_noise(reinterpret_cast<const unsigned char*>(run.data()), run.size()),
                  varnelle::noise_bytes[b] ? run.size() : 0u)
            << "byte " << b;
    }
    std::string bytes;
    std::uint32_t state = 12345;
    for (int i = 0; i < 10240; ++i) {
        state = state * 1103515245 + 12345;
        bytes += static_cast<char>(state >> 24);
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (const std::size_t size : {0, 1, 15, 16, 17, 31, 256, 4079, 4080, 4081, 8191, 10000}) {
            std::size_t expected = 0;
            for (std::size_t i = 0; i < size; ++i) {
                expected += varnelle::noise_bytes[data[offset + i]];
            }
            EXPECT_EQ(varnelle::count_noise(data + offset, size), expected)
                << "offset " << offset << ", size " << size;
        }
    }
}

}  // namespace
