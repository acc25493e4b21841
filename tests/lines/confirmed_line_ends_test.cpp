// The count of pairs the next four confirm, four lanes at a time, held to
// the plain reading of the rule over lists with chance pairs at every
// offset, gaps near the span, and lists shorter than a confirmation.
#include "lines/confirmed_line_ends.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace varnelle {
namespace {

std::size_t confirmed_one_by_one(const std::vector<std::uint32_t>& offsets, std::size_t count, std::uint64_t longest)
{
    std::size_t i = 0;
    for (; i < count && i + 4 < offsets.size(); ++i) {
        bool whole = true;
        for (std::size_t k = i; k < i + 4; ++k) {
            whole = whole && (offsets[k + 1] - offsets[k] - 2) % 8 == 0;
        }
        if (!whole || offsets[i + 4] - offsets[i] > longest) {
            break;
        }
    }
    return i;
}

TEST(confirmed_line_ends, counts_what_the_rule_read_pair_by_pair_counts)
{
    std::mt19937 random(20);
    for (int list = 0; list < 2000; ++list) {
        // Lines of one to a few groups, now and then a pair at another
        // offset (cipher data) or a line long enough to pass the span.
        const std::size_t size = random() % 90;
        const unsigned chance_in = 2 + random() % 60;
        std::vector<std::uint32_t> offsets;
        std::uint32_t at = 1000;
        for (std::size_t i = 0; i < size; ++i) {
            at += random() % chance_in == 0 ? 2 + random() % 8 : 10 + 8 * (random() % 4);
            if (random() % 50 == 0) {
                at += 8 * 200;
            }
            offsets.push_back(at);
        }
        const std::uint64_t longest = random() % 3 == 0 ? 4096 : 40 + 8 * (random() % 20);
        for (std::size_t count = 0; count <= size; count += 1 + random() % 7) {
            EXPECT_EQ(confirmed_by_next_four(offsets.data(), count, offsets.size(), longest),
                      confirmed_one_by_one(offsets, count, longest))
                << list << " " << count;
        }
    }
}

}  // namespace
}  // namespace varnelle
