// The progress line as the terminal receives it: nothing for a quick file,
// then one line rewritten in place, erased when the file is done.
#include "app/cli/progress_line.h"
#include "tests/cli/fake_clock.h"

#include <gtest/gtest.h>

#include <sstream>

namespace varnelle::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t mib = 1024 * 1024;

class progress : public ::testing::Test {
protected:
    fake_clock clock;
    std::ostringstream terminal;
    progress_line line{terminal, 80, clock.reader()};
};

TEST_F(progress, shows_only_once_a_file_has_taken_half_a_second)
{
    line.start_file("notes.txt", 1, 1);
    clock.advance(400ms);
    line.update(40 * mib, 100 * mib);
    EXPECT_EQ(terminal.str(), "");

    clock.advance(100ms);  // 50 MiB in half a second: 100 MiB/s, half a second left
    line.update(50 * mib, 100 * mib);
    EXPECT_EQ(terminal.str(), "\rnotes.txt  50%  100.0 MiB/s  0:01 left");
}

TEST_F(progress, is_rewritten_in_place_and_erased_before_the_next_file)
{
    line.start_file("a-long-name.txt", 3, 120);
    clock.advance(1s);
    line.update(10 * mib, 36600 * mib);
    const std::string first = "\ra-long-name.txt  0%  10.0 MiB/s  1:00:59 left  file 3 of 120";
    EXPECT_EQ(terminal.str(), first);

    clock.advance(59s);
    line.update(600 * mib, 36600 * mib);
    const std::string second = "\ra-long-name.txt  1%  10.0 MiB/s  1:00:00 left  file 3 of 120";
    EXPECT_EQ(terminal.str(), first + second);

    line.start_file("b.txt", 4, 120);
    EXPECT_EQ(terminal.str(), first + second + "\r" + std::string(second.size() - 1, ' ') + "\r");
    line.erase();  // nothing shows any more: nothing to erase
    EXPECT_EQ(terminal.str(), first + second + "\r" + std::string(second.size() - 1, ' ') + "\r");
}

TEST_F(progress, a_shorter_line_blanks_out_the_rest_of_the_longer_one)
{
    line.start_file("notes.txt", 1, 1);
    clock.advance(1s);
    line.update(1000 * mib, 1000 * mib);  // "1000.0 MiB/s"
    terminal.str("");
    clock.advance(1s);
    line.update(1000 * mib, 1000 * mib);  // "500.0 MiB/s": one character less
    EXPECT_EQ(terminal.str(), "\rnotes.txt  100%  500.0 MiB/s  0:00 left \b");
}

TEST_F(progress, of_a_stream_of_unknown_length_shows_what_was_read)
{
    line.start_file("standard input", 1, 1);
    clock.advance(2s);
    line.update(3 * mib, 0);
    EXPECT_EQ(terminal.str(), "\rstandard input  3.0 MiB  1.5 MiB/s");
}

TEST_F(progress, a_long_name_is_shortened_from_its_start_to_fit_the_row)
{
    progress_line narrow(terminal, 39, clock.reader());
    narrow.start_file("/home/someone/notes/2024/\xc3\xa9\xc3\xa9t.txt", 1, 1);
    clock.advance(1s);
    narrow.update(1 * mib, 2 * mib);
    // 38 columns at most: 8 bytes of the name, cut back to where a character starts.
    EXPECT_EQ(terminal.str(), "\r...\xc3\xa9t.txt  50%  1.0 MiB/s  0:01 left");
}

}  // namespace
}  // namespace varnelle::testing
