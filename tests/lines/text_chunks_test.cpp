// Encryption framed in chunks on several threads against the one-thread
// streaming (itself checked against the line-at-a-time form): the chunks'
// cuts must fall on line ends that are certain, or on a long line's group
// boundary, whatever the line ends around them.
#include "lines/text_chunks.h"

#include "engine/block_cipher.h"
#include "lines/line_encryptor.h"
#include "lines/text_line_reader.h"

#include "tests/support/fake_work_control.h"
#include "tests/support/hex.h"
#include "tests/support/loaded_workspace.h"
#include "tests/support/memory_source.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace varnelle;
using varnelle::testing::fake_work_control;
using varnelle::testing::memory_source;
using varnelle::testing::read_bytes;
using varnelle::testing::temp_folder;

// The smallest read: a chunk is 64 bytes read after what was carried over.
constexpr std::size_t read_size = 64;

struct encrypted {
    std::string bytes;
    std::uint64_t yields = 0;
};

encrypted one_thread(const block_cipher& cipher, const std::string& text, const std::string& path)
{
    fake_work_control counting;
    {
        memory_source source(text);
        text_line_reader reader(source);
        output_file output(path);
        line_encryptor encryptor(cipher, counting, output, batch_blocks, 1);
        stream_lines(reader, encryptor);
        output.commit();
    }
    return {read_bytes(path), counting.yields};
}

// Lines of 0 to 9 characters, each length with each line end, three times
// over: the line ends of a chunk are found 64 bytes at a time, and so they
// fall at every place of those stretches.
std::string short_lines()
{
    std::string text;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t length = 0; length <= 9; ++length) {
            for (const char* end : {"\r\n", "\r", "\n"}) {
                text += std::string(length, static_cast<char>('a' + length)) + end;
            }
        }
    }
    return text;
}

// Texts whose line ends fall on both sides of every cut: each is tried
// behind 0 to 17 bytes of a first line, so the cuts move across them.
std::vector<std::pair<std::string, std::string>> edge_texts()
{
    const std::string a63(63, 'a');
    const std::string x(1000, 'x');
    return {
        {"CR LF at the end of a read", a63 + "\r\n" + a63 + "\r\n" + a63 + "\r\nend\r\n"},
        {"lone CR at the end of a read", a63 + "\r" + a63 + "\rb" + a63 + "\r\r\n"},
        {"lone LF at the end of a read", a63 + "\n" + a63 + "\n\n" + a63 + "\n"},
        {"no line end at all", x},
        {"one line with a CR LF after groups", std::string(128, 'y') + "\r\n"},
        {"a line of whole reads without an end", std::string(4 * read_size, 'z')},
        {"a long line ended by a lone CR", x + "\r" + x},
        {"CRs inside a long line", x + "\r" + a63 + "\r\r" + x + "\r"},
        {"a last line without an end", a63 + "\r\n" + a63 + "\n" + "the last"},
        {"empty lines", std::string(200, '\n') + "\r\n\r\n\r\r\r\n\n\r" + std::string(150, '\r')},
        {"lines of 1 to 9 characters",
         "1\n22\r\n333\r4444\n55555\r\n666666\r7777777\n88888888\r\n999999999\r"},
        {"nothing", ""},
        {"short lines of every length with every line end, across many stretches of 64 bytes",
         short_lines()},
    };
}

TEST(chunked_encryptor, writes_the_bytes_and_yields_of_one_thread_wherever_chunks_are_cut)
{
    temp_folder folder;
    const auto cipher = make_block_cipher(varnelle::testing::fixture_password);
    for (const auto& [name, body] : edge_texts()) {
        for (std::size_t lead = 0; lead < 18; ++lead) {
            const std::string text = std::string(lead, 'p') + (lead > 0 ? "\n" : "") + body;
            const encrypted expected = one_thread(*cipher, text, folder / "one.enc");
            // A source that hands out 5 bytes a read makes a read of a
            // chunk take many calls.
            for (const std::size_t source_part : {std::size_t{5}, std::size_t{1} << 20}) {
                for (const std::size_t threads : {1, 2, 4}) {
                    SCOPED_TRACE(name + ", after " + std::to_string(lead) + " bytes, " +
                                 std::to_string(threads) + " threads, reads of " +
                                 std::to_string(source_part));
                    fake_work_control counting;
                    memory_source source(text, source_part);
                    {
                        output_file output(folder / "chunked.enc");
                        chunked_encryptor encryptor(*cipher, counting, output, threads, read_size);
                        encryptor.run(source, [&](std::uint64_t done) {
                            counting.report_progress(done, text.size());
                        });
                        output.commit();
                    }
                    ASSERT_EQ(varnelle::testing::to_hex(read_bytes(folder / "chunked.enc")),
                              varnelle::testing::to_hex(expected.bytes));
                    EXPECT_EQ(counting.yields, expected.yields);
                    EXPECT_EQ(counting.last_done, text.size());
                }
            }
        }
    }
}

// A stop with chunks in flight comes out of the yield it was asked at and
// leaves no output.
TEST(chunked_encryptor, a_stop_with_chunks_in_flight_leaves_nothing_behind)
{
    temp_folder folder;
    const auto cipher = make_block_cipher(varnelle::testing::fixture_password);
    std::string text;
    for (int line = 0; text.size() < (std::size_t{1} << 20); ++line) {
        text += std::string(static_cast<std::size_t>(line % 23), 'q') + (line % 3 ? "\n" : "\r\n");
    }
    for (const std::size_t threads : {2, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        fake_work_control stopping;
        stopping.interrupt_at_yield = 5000;
        memory_source source(text);
        const auto run = [&] {
            output_file output(folder / "stopped.enc");
            chunked_encryptor encryptor(*cipher, stopping, output, threads, 4096);
            encryptor.run(source, {});
            output.commit();
        };
        EXPECT_THROW(run(), command_interrupted);
        EXPECT_EQ(stopping.yields, 5000u);
        EXPECT_TRUE(folder.names().empty());
    }
}

}  // namespace
