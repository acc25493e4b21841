/*
 * Checks how a text is cut into lines. lines_of drains a reader and joins its pieces, so that each
 * split_case can be compared as whole lines while the source's chunk size and the reader's buffer
 * size vary. Joining hides how long the single pieces were, so the last test drives a reader
 * itself and measures them.
 */
#include "lines/text_line_reader.h"

#include "tests/support/memory_source.h"

#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

namespace {

using varnelle::line_piece;
using varnelle::text_line_reader;
using varnelle::testing::memory_source;

// The lines as the reader gives them, pieces joined.
std::vector<std::string> lines_of(const std::string& bytes, std::size_t chunk,
                                  std::size_t buffer)
{
    memory_source source(bytes, chunk);
    text_line_reader reader(source, buffer);
    std::vector<std::string> lines;
    std::string line;
    line_piece piece;
    while (!reader.at_end()) {
        if (!reader.next(piece)) {
            ADD_FAILURE() << "at_end was false but no piece followed";
            break;
        }
        // Appended by size, not as a C string: the case of all other bytes has a NUL within its
        // line.
        line.append(reinterpret_cast<const char*>(piece.data), piece.size);
        if (piece.ends_line) {
            lines.push_back(line);
            line.clear();
        }
    }
    EXPECT_FALSE(reader.next(piece));
    // Holds for a text without a final line end too: in "one\r\ntwo" the piece that completes
    // "two" must have ends_line set, or "two" would still be here.
    EXPECT_TRUE(line.empty()) << "a line was left without its end";
    return lines;
}

struct split_case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class text_lines : public ::testing::TestWithParam<split_case> {};

TEST_P(text_lines, end_at_cr_lf_lone_cr_and_lone_lf_at_any_buffer_boundary)
{
    const split_case& c = GetParam();
    // Every chunk size puts buffer boundaries everywhere, between CR and LF too.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                              std::size_t{1} << 20}) {
        // Neither size may show in the result, so all 15 pairings expect the same lines.
        for (std::size_t buffer : {std::size_t{1}, std::size_t{4}, std::size_t{1} << 20}) {
            EXPECT_EQ(lines_of(c.bytes, chunk, buffer), c.lines)
                << c.name << ", chunk " << chunk << ", buffer " << buffer;
        }
    }
}

std::string all_bytes_but_line_ends()
{
    std::string bytes;
    // Counted in an int, since an 8-bit char never reaches 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n') {
            bytes += static_cast<char>(b);
        }
    }
    return bytes;
}

// Lines of every length up to 70, ended in turn by CR LF, LF and a lone
// CR: ends at every place of the sixteen bytes compared at once.
split_case every_length()
{
    split_case c{"every length and end", {}, {}};
    const char* const ends[] = {"\r\n", "\n", "\r"};
    for (std::size_t length = 0; length <= 70; ++length) {
        std::string line;
        for (std::size_t i = 0; i < length; ++i) {
            // The first letter moves with the length, "b" then "cd" then "def", so neighbouring
            // lines differ in more than size.
            line += static_cast<char>('a' + (length + i) % 26);
        }
        // A lone CR ends lengths 2, 5, 8 and so on; the line after it is never empty and starts
        // with a letter, so that CR cannot pair with a following LF.
        c.bytes += line + ends[length % 3];
        c.lines.push_back(line);
    }
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    table, text_lines,
    ::testing::Values(
        split_case{"empty file", "", {}},
        split_case{"cr lf", "one\r\ntwo\r\n", {"one", "two"}},
        split_case{"lf", "one\ntwo\n", {"one", "two"}},
        split_case{"cr", "one\rtwo\r", {"one", "two"}},
        split_case{"no final end", "one\r\ntwo", {"one", "two"}},
        split_case{"empty lines", "\r\n\n\r", {"", "", ""}},
        split_case{"lf cr is two ends", "a\n\rb", {"a", "", "b"}},
        split_case{"cr cr lf", "a\r\r\nb", {"a", "", "b"}},
        split_case{"only a line end", "\r\n", {""}},
        split_case{"all other bytes", all_bytes_but_line_ends() + "\r\n",
                   {all_bytes_but_line_ends()}},
        every_length()),
    [](const auto& param_info) {
        std::string name = param_info.param.name;
        for (char& c : name) {
            // gtest takes only letters, digits and underscores in these names, so "cr lf" becomes
            // "cr_lf"; two cases must not become alike this way.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(text_line_reader, hands_out_a_long_line_in_pieces_no_longer_than_its_buffer)
{
    const std::string line(100000, 'x');
    memory_source source(line + "\r\n");
    text_line_reader reader(source, 4096);
    line_piece piece;
    std::size_t total = 0;
    std::size_t pieces = 0;
    while (reader.next(piece)) {
        EXPECT_LE(piece.size, 4096u);
        total += piece.size;
        ++pieces;
        if (piece.ends_line) {
            break;
        }
    }
    EXPECT_EQ(total, line.size());
    // At most 4096 bytes a piece, 100000 bytes take at least 25 pieces.
    EXPECT_GT(pieces, 20u);
    // The CR LF must be used up with the line's last piece: an LF left over would count as one
    // more, empty line.
    EXPECT_TRUE(reader.at_end());
}

}  // namespace
