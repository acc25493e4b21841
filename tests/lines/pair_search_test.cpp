// The byte searches the cipher-line reader makes sixteen at a time, held to
// the plain reading of what they find, across the sixteen-byte steps.
#include "lines/pair_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace varnelle {
namespace {

std::uint64_t lone_lfs_one_by_one(const std::string& text)
{
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        count += text[i] == '\n' && (i == 0 || text[i - 1] != '\r') ? 1 : 0;
    }
    return count;
}

std::vector<std::size_t> pairs_one_by_one(const std::string& text)
{
    std::vector<std::size_t> pairs;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n') {
            pairs.push_back(i++);
        }
    }
    return pairs;
}

const unsigned char* bytes_of(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(pair_search, finds_what_a_byte_by_byte_reading_finds)
{
    std::vector<std::string> texts = {"", "\n", "\r", "\r\n", "\n\n\r\n\r\r\n", std::string(15, 'a') + "\r\n",
                                      std::string(16, 'a') + "\n", std::string(16, '\r') + "\n" + std::string(31, '\n'),
                                      // more in each sixteen-byte lane than a byte counts
                                      std::string(16 * 300 + 5, '\n')};
    // Line ends and lone CRs and LFs thick enough to fall on every step's edge.
    std::mt19937 random(20);
    const std::string alphabet = "\r\n\r\nab";
    for (std::size_t size = 1; size < 200; size += 7) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) {
            text += alphabet[random() % alphabet.size()];
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        EXPECT_EQ(count_lone_lfs(bytes_of(text), text.size()), lone_lfs_one_by_one(text)) << text.size();
        std::vector<std::size_t> found;
        find_pairs(bytes_of(text), text.size(), [&](std::size_t at) { found.push_back(at); });
        EXPECT_EQ(found, pairs_one_by_one(text)) << text.size();
        // Stored eight at a time, from an offset of the caller's.
        std::vector<std::uint32_t> stored(pairs_room(text.size()));
        stored.resize(find_pairs_into(bytes_of(text), text.size(), std::uint32_t{5}, stored.data()));
        std::vector<std::uint32_t> expected;
        for (const std::size_t at : pairs_one_by_one(text)) {
            expected.push_back(static_cast<std::uint32_t>(at + 5));
        }
        EXPECT_EQ(stored, expected) << text.size();
    }
}

TEST(pair_search, appends_the_pairs_across_its_slices_edges)
{
    // Dense pairs over several slices, and pairs just before, across and
    // just after the edges of the 4096-byte slices.
    std::mt19937 random(21);
    const std::string alphabet = "\r\n\r\nab";
    std::string dense;
    for (std::size_t i = 0; i < 3 * 4096 + 77; ++i) {
        dense += alphabet[random() % alphabet.size()];
    }
    std::vector<std::string> texts = {dense};
    for (const std::size_t at : {4094, 4095, 4096, 8191}) {
        std::string text(3 * 4096, 'a');
        text.replace(at, 2, "\r\n");
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        std::vector<std::int32_t> pairs = {-1};  // one there before
        std::size_t most_asked = 0;
        append_pairs(bytes_of(text), text.size(), std::int32_t{-3}, pairs, [&](std::size_t count) {
            most_asked = std::max(most_asked, count);
        });
        std::vector<std::int32_t> expected = {-1};
        for (const std::size_t at : pairs_one_by_one(text)) {
            expected.push_back(static_cast<std::int32_t>(at) - 3);
        }
        EXPECT_EQ(pairs, expected);
        EXPECT_EQ(most_asked, expected.size());  // asked for room before it grew
    }
}

}  // namespace
}  // namespace varnelle
