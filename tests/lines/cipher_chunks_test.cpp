// Decryption framed in chunks on several threads against the one-thread
// streaming of decided pieces (line_decryptor, itself held to the
// line-at-a-time form): the same line ends, bytes, yields and evidence,
// wherever the chunks are cut.
#include "lines/cipher_chunks.h"

#include "engine/block_cipher.h"
#include "lines/line_streams.h"
#include "lines/text_chunks.h"

#include "tests/support/fake_work_control.h"
#include "tests/support/line_end_blocks.h"
#include "tests/support/loaded_workspace.h"
#include "tests/support/memory_source.h"
#include "tests/support/random_bytes.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <string>
#include <vector>

namespace {

using namespace varnelle;
using varnelle::testing::fake_work_control;
using varnelle::testing::line_end_group;
using varnelle::testing::memory_source;
using varnelle::testing::read_bytes;
using varnelle::testing::temp_folder;

constexpr const char* fixture = varnelle::testing::fixture_password;

// The last line gets its CR LF too, so what is joined reads as a finished file; no lines at all
// give an empty string, while one empty line gives a bare CR LF.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// Encrypts on one thread by way of a file, since the encryptor writes to an output_file. The inner
// scope closes the committed output before it is read back, and the folder goes only after the
// bytes are in the returned string.
std::string encrypted(const std::string& text)
{
    temp_folder folder;
    const auto cipher = make_block_cipher(fixture);
    fake_work_control control;
    memory_source source(text);
    {
        output_file output(folder / "text.enc");
        chunked_encryptor encryptor(*cipher, control, output, 1);
        encryptor.run(source, {});
        output.commit();
    }
    return read_bytes(folder / "text.enc");
}

// One cipher line in `every` shortened, by each of `cuts` bytes in turn.
std::string with_lines_cut(const std::string& cipher, std::size_t every, const std::vector<std::size_t>& cuts)
{
    std::string damaged;
    std::size_t line = 0;
    std::size_t damage = 0;
    // Lines are what lies between CR LF pairs in the raw bytes, so a pair that chance put inside a
    // block ends one here too. Without a further pair, `end` is the size: the last substr is then
    // empty, and `from` goes past the end and stops the loop.
    for (std::size_t from = 0; from < cipher.size();) {
        std::size_t end = cipher.find("\r\n", from);
        end = end == std::string::npos ? cipher.size() : end;
        const std::size_t size = end - from;
        const std::size_t cut = cuts[damage % cuts.size()];
        // Lines are counted whether cut or not, and one is cut only if at least a byte of it
        // remains. With `every` 3, the lines at 2, 5, 8 and so on are due. `damage` moves on only
        // after a real cut, so a line too short to be cut leaves its size to the next one due.
        const bool cut_here = line++ % every == every - 1 && size > cut;
        damage += cut_here ? 1 : 0;
        const std::size_t kept = cut_here ? size - cut : size;
        damaged += cipher.substr(from, kept) + cipher.substr(end, 2);
        from = end + 2;
    }
    return damaged;
}

// What one thread makes of a case, which each chunked run is then held to.
struct decrypted {
    std::string bytes;
    std::uint64_t yields = 0;
    text_evidence evidence;
    std::vector<std::string> lines;  // as the reader cut them
};

// Goes through the bytes twice: once through line_decryptor for output, yields and evidence, and
// once through a reader alone, to gather the cut cipher lines that the decryptor consumes without
// showing them.
decrypted by_pieces(const block_cipher& cipher, const std::string& bytes,
                    const cipher_line_reader::limits& limits, std::size_t source_part, const std::string& path)
{
    decrypted result;
    fake_work_control counting;
    {
        memory_source source(bytes, source_part);
        cipher_line_reader reader(source, cipher, limits);
        output_file output(path);
        line_decryptor decryptor(cipher, counting, output, batch_blocks, 1);
        stream_lines(reader, decryptor);
        output.commit();
        result.evidence = decryptor.evidence();
    }
    result.bytes = read_bytes(path);
    result.yields = counting.yields;
    // The first source and reader are used up by now, so the second pass needs its own, with the
    // same limits and read size.
    memory_source source(bytes, source_part);
    cipher_line_reader reader(source, cipher, limits);
    std::string line;
    line_piece piece;
    while (reader.next(piece)) {
        // A line may come in several pieces; it is complete only at the piece that says it ends
        // one.
        line.append(reinterpret_cast<const char*>(piece.data), piece.size);
        if (piece.ends_line) {
            result.lines.push_back(line);
            line.clear();
        }
    }
    return result;
}

// The lines the runs of decided bytes give.
std::vector<std::string> lines_by_runs(cipher_line_reader& reader)
{
    std::vector<std::string> lines;
    std::string line;
    decided_run run;
    while (reader.next_run(run)) {
        // Cuts and run ends are places on one scale, while `data` starts at run.from, so each
        // place has run.from taken off. In a run from 100 with a cut at 108 skipping 2, bytes 0 to
        // 7 of `data` end a line and the next begins at byte 10.
        std::uint64_t from = run.from;
        for (std::size_t i = 0; i < run.cut_count; ++i) {
            line.append(reinterpret_cast<const char*>(run.data + (from - run.from)), run.cuts[i].at - from);
            lines.push_back(line);
            line.clear();
            from = run.cuts[i].at + run.cuts[i].skip;
        }
        // What follows the last cut is the start of a line that goes on in a later run, so `line`
        // is kept from run to run.
        line.append(reinterpret_cast<const char*>(run.data + (from - run.from)), run.to - from);
    }
    // The reader must close even a last line that has no line end with a cut; bytes left here
    // would belong to no line.
    EXPECT_TRUE(line.empty());
    return lines;
}

std::vector<std::string> lines_by_runs(const block_cipher& cipher, const std::string& bytes,
                                       const cipher_line_reader::limits& limits, std::size_t source_part)
{
    memory_source source(bytes, source_part);
    cipher_line_reader reader(source, cipher, limits);
    return lines_by_runs(reader);
}

// Lines and damaged lines must agree however the file is cut. The counts of bytes, trailing blanks
// and places are compared only when `all_of_it` says the whole file fitted in one chunk.
void expect_same_evidence(const text_evidence& chunked, const text_evidence& expected, bool all_of_it)
{
    EXPECT_EQ(chunked.lines, expected.lines);
    EXPECT_EQ(chunked.damaged, expected.damaged);
    if (!all_of_it) {
        return;  // blocks seen in other chunks count again
    }
    EXPECT_EQ(chunked.byte_total, expected.byte_total);
    EXPECT_EQ(chunked.bytes, expected.bytes);
    EXPECT_EQ(chunked.trailing_blanks, expected.trailing_blanks);
    EXPECT_EQ(chunked.places.inside, expected.places.inside);
    EXPECT_EQ(chunked.places.anywhere, expected.places.anywhere);
}

// One file to decrypt. The password is the one to decrypt under, which need not be the one it was
// encrypted with.
struct cipher_case {
    std::string name;
    std::string bytes;
    std::string password = fixture;
    cipher_line_reader::limits limits{};
};

std::string random_line(std::mt19937& random, std::size_t size)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,";
    std::string line;
    for (std::size_t i = 0; i < size; ++i) {
        // Taking the generator's own numbers modulo the size, not through a standard distribution,
        // gives the same text with every standard library.
        line += alphabet[random() % alphabet.size()];
    }
    return line;
}

// One seeded generator serves all the cases in turn, so adding a random case or moving one changes
// the text of those after it.
std::vector<cipher_case> cipher_cases()
{
    std::vector<cipher_case> cases;
    std::mt19937 random(3);
    const std::string p0 = line_end_group("pair-at-0");
    const std::vector<std::string> chance_pairs = {
        "Some txt" + p0 + " and more", line_end_group("pair-at-0-filled", true), "",
        line_end_group("pair-at-6") + line_end_group("pair-at-4"), line_end_group("cr-and-lf"),
        line_end_group("cr-last") + line_end_group("lf-first") + " x", p0 + p0, "the end"};
    // Behind a first line of 0 to 9 groups, the pairs cross the chunks' edges.
    for (std::size_t lead = 0; lead < 10; ++lead) {
        // Each lead moves everything behind it on by one 8-byte block. Ten leads move it through
        // 72 bytes, more than the smallest chunk of 64, so a pair meets a chunk's edge at one lead
        // or another.
        std::vector<std::string> lines = {std::string(8 * lead, 'L')};
        lines.insert(lines.end(), chance_pairs.begin(), chance_pairs.end());
        cases.push_back({"chance pairs after " + std::to_string(lead) + " groups", encrypted(joined(lines))});
    }
    // The same cipher bytes as the case with three leading groups, so the loop above must have run
    // first. They decrypt to noise here, and the content gives the reader no help.
    cases.push_back({"chance pairs under a wrong password", cases[3].bytes, "wrong pw"});

    std::string chain = random_line(random, 8 * 2300);
    std::size_t at = 8 * 100;
    for (const char* name : {"pair-at-0", "pair-at-2", "pair-at-4", "pair-at-6"}) {
        // The places are 800, 4960, 9120 and 13280, all multiples of 8, so each group is encrypted
        // as a block of its own and keeps its pair. The 4160 bytes between them are more than a
        // chunk of 4096.
        chain.replace(at, 8, line_end_group(name));
        at += 8 * 520;
    }
    cases.push_back({"a realigning chain longer than a chunk", encrypted(joined({"The first", chain, "last"}))});

    std::vector<std::string> prose;
    for (int line = 0; line < 60; ++line) {
        prose.push_back(random_line(random, random() % 70));
    }
    const std::string prose_cipher = encrypted(joined(prose));
    cases.push_back({"every third line cut by 1, 2 or 5 bytes", with_lines_cut(prose_cipher, 3, {1, 2, 5})});
    cases.push_back({"three bytes before the first line", "xyz" + prose_cipher});

    std::vector<std::string> long_lines;
    for (const std::size_t size : {std::size_t{30000}, std::size_t{40}, std::size_t{0}, std::size_t{25001}}) {
        std::string line = random_line(random, size);
        for (const char* name : {"pair-at-0", "pair-at-4", "pair-at-6", "cr-and-lf"}) {
            // Only the long lines take the groups; for the empty one, the modulo below would
            // divide by zero.
            if (size > 1000) {
                // Picks a group boundary with room for 8 characters: a line of 25001 has 3125
                // whole groups, so the last place is 24992 and the group ends at 25000.
                line.replace(random() % (size / 8) * 8, 8, line_end_group(name));
            }
        }
        long_lines.push_back(line);
    }
    cipher_line_reader::limits near_the_limit;
    near_the_limit.read_size = 4096;
    // Less than the two long lines, so the reader has to decide on pairs in them before it sees
    // where they end.
    near_the_limit.hold_limit = 16384;
    cases.push_back({"doubt held near the hold limit", encrypted(joined(long_lines)), fixture, near_the_limit});

    std::vector<std::string> ones;
    std::vector<std::string> eights;
    for (int line = 0; line < 1500; ++line) {
        ones.push_back(std::string(1, " a"[line % 7 != 0]));
        // Some with blanks at the end, trimmed when decrypted; some all blanks.
        const std::string letters = "abcdefgh";
        eights.push_back(line % 4 == 0 ? letters.substr(0, line % 9) + std::string(8 - line % 9, ' ') : letters);
    }
    cases.push_back({"lines of one character", encrypted(joined(ones))});
    cases.push_back({"lines of eight characters", encrypted(joined(eights))});
    // After a line cut by one byte, every CR falls once on each place of a chunk.
    cases.push_back({"lines of eight after a line cut by one", with_lines_cut(encrypted(joined(eights)), 1500, {1})});
    // A first line of 63 bytes: its CR is the last byte of a chunk whose end
    // is a group boundary of the line, its LF in the next.
    const std::string after_64 = encrypted(joined({std::string(64, 'f'), "and then", "some lines"}));
    cases.push_back({"a first line cut to 63 bytes", after_64.substr(0, 63) + after_64.substr(64)});

    const std::string blanks(1000, ' ');
    // A run of blanks must be kept if something follows it in the line and trimmed if the line
    // ends. A thousand of them fill chunk after chunk of 64, so the answer comes many chunks
    // later.
    cases.push_back({"blanks held across chunks",
                     encrypted(joined({blanks + "x", blanks, "abc" + blanks, blanks + blanks + "y" + blanks, "        ",
                                       "z", blanks}))});

    std::string noise = varnelle::testing::random_bytes(random, 1200);
    // The steps come out as 64 and 65 in turn, so the pairs drift over the edges: those at 63 and
    // 127 straddle a multiple of 64, those at 192 and 256 start on one, and those at 321 and 385
    // start one byte after.
    for (std::size_t place = 63; place + 1 < noise.size(); place += 64 + (place % 3)) {
        noise[place] = '\r';
        noise[place + 1] = '\n';
    }
    // The data ends in a CR, with no byte after it to tell whether it begins a line end.
    noise.back() = '\r';
    cases.push_back({"noise with pairs across chunk edges", noise});

    std::string text_file;
    for (int line = 0; line < 20; ++line) {
        // These lines are 37 to 39 bytes long, so none is a whole number of blocks.
        text_file += "A plain text line, never encrypted: " + std::to_string(line * 7) + "\r\n";
    }
    cases.push_back({"a text file, not cipher lines", text_file});

    cases.push_back({"nothing", ""});
    cases.push_back({"one line end", "\r\n"});
    cases.push_back({"one group and no line end", encrypted("12345678").substr(0, 8)});
    // Thirteen characters encrypt to two blocks; keeping 13 bytes leaves one whole block and 5
    // bytes of the second.
    cases.push_back({"thirteen bytes and no line end", encrypted("a line of 13 ").substr(0, 13)});
    cases.push_back({"whole groups after the last line end", encrypted(joined(prose)) + encrypted("tail end").substr(0, 8)});
    return cases;
}

TEST(chunked_decryptor, gives_the_line_ends_bytes_yields_and_evidence_of_one_thread_wherever_chunks_are_cut)
{
    temp_folder folder;
    for (const cipher_case& c : cipher_cases()) {
        const auto cipher = make_block_cipher(c.password);
        // Reads of a few bytes: the reader decides as many times as it reads.
        for (const std::size_t source_part : {std::size_t{7}, std::size_t{1} << 20}) {
            const decrypted expected = by_pieces(*cipher, c.bytes, c.limits, source_part, folder / "pieces.dec");
            SCOPED_TRACE(c.name + ", reads of " + std::to_string(source_part));
            // The reader's cuts are checked without a decryptor first, which tells a difference in
            // the reader from one in the chunks.
            EXPECT_EQ(lines_by_runs(*cipher, c.bytes, c.limits, source_part), expected.lines);
            // Each chunk is framed alone, on whatever thread: every size on
            // one thread, the smallest and the largest on four. Small reads
            // make small runs, where the chunks' edges matter most.
            const bool small_reads = source_part < 64;
            for (const std::size_t chunk : {std::size_t{64}, std::size_t{128}, std::size_t{192}, std::size_t{4096},
                                            cipher_chunk_size}) {
                for (const std::size_t threads : {1, 4}) {
                    // Small reads run only chunks of 64 and 192, each on one and on four threads.
                    // Large reads run every size on one thread, but only the smallest and the
                    // largest on four.
                    const bool edge_size = chunk == 64 || chunk == (small_reads ? 192 : cipher_chunk_size);
                    if ((threads > 1 || small_reads) && !edge_size) {
                        continue;
                    }
                    SCOPED_TRACE("chunks of " + std::to_string(chunk) + ", " + std::to_string(threads) + " threads");
                    fake_work_control counting;
                    text_evidence evidence;
                    {
                        memory_source source(c.bytes, source_part);
                        cipher_line_reader reader(source, *cipher, c.limits);
                        output_file output(folder / "chunked.dec");
                        chunked_decryptor decryptor(*cipher, counting, output, threads, chunk);
                        decryptor.run(reader);
                        output.commit();
                        // Taken out before the scope ends, as the decryptor goes with it; the
                        // output is closed there too, before its bytes are read.
                        evidence = decryptor.evidence();
                    }
                    ASSERT_EQ(read_bytes(folder / "chunked.dec"), expected.bytes);
                    EXPECT_EQ(counting.yields, expected.yields);
                    // Only a chunk at least as large as the file sees all its blocks together, so
                    // only then is the full evidence compared.
                    expect_same_evidence(evidence, expected.evidence, chunk >= c.bytes.size());
                }
            }
        }
    }
}

// A file framed alone in chunks of the full size writes their outputs
// mostly from where they are made, beside pieces through the output's
// buffer; a line's blanks held back across a chunk's edge are written before
// them, where the line goes on.
TEST(chunked_decryptor, writes_large_chunks_in_order_after_the_blanks_held_before_them)
{
    temp_folder folder;
    std::mt19937 random(5);
    std::vector<std::string> lines;
    const auto add_prose = [&](std::size_t count) {
        for (std::size_t line = 0; line < count; ++line) {
            // The full stop keeps a line from ending in a blank, which decryption would trim; so
            // the output can be compared with the text itself.
            lines.push_back(random_line(random, 60) + ".");
        }
    };
    add_prose(1500);
    // The blanks are 37500 whole blocks and the "x" starts the next, so no block before it shows
    // that the line goes on.
    lines.push_back(std::string(300000, ' ') + "x");
    add_prose(1500);
    const std::string text = joined(lines);
    const std::string cipher_bytes = encrypted(text);
    const auto cipher = make_block_cipher(fixture);
    for (const std::size_t threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        fake_work_control control;
        {
            memory_source source(cipher_bytes);
            cipher_line_reader reader(source, *cipher);
            output_file output(folder / "large.dec");
            chunked_decryptor decryptor(*cipher, control, output, threads);
            decryptor.run(reader);
            output.commit();
        }
        EXPECT_EQ(read_bytes(folder / "large.dec"), text);
    }
}

// A file read ahead on a thread of its own, which finds the pairs too,
// reads in the same reads: the same line ends, bytes and yields. (Reads of
// 256 bytes, so that even small files are read ahead.)
TEST(chunked_decryptor, reads_a_file_ahead_to_the_same_line_ends_and_bytes)
{
    temp_folder folder;
    for (cipher_case c : cipher_cases()) {
        // A case that sets its own read size keeps it; its hold limit was chosen to go with it.
        if (c.limits.read_size == cipher_line_reader::limits{}.read_size) {
            c.limits.read_size = 256;
        }
        if (c.bytes.size() <= 2 * c.limits.read_size) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const auto cipher = make_block_cipher(c.password);
        // The source offers up to 1 MiB at a time, so the limits' read size alone sets the reads,
        // as it does for the file.
        const decrypted expected = by_pieces(*cipher, c.bytes, c.limits, std::size_t{1} << 20, folder / "pieces.dec");
        varnelle::testing::write_bytes(folder / "file.enc", c.bytes);
        {
            file_source source(folder / "file.enc");
            cipher_line_reader reader(source, *cipher, c.limits);
            // Asked for before the first run is taken. The source is declared before the reader
            // and so outlives it, which matters while another thread reads from it.
            reader.read_ahead_on_a_thread();
            EXPECT_EQ(lines_by_runs(reader), expected.lines);
        }
        // Read ahead by the decryptor itself on as many threads as that takes.
        for (const auto& [chunk, threads] : {std::pair{std::size_t{192}, cipher_line_reader::fewest_threads_reading_ahead},
                                             std::pair{cipher_chunk_size, cipher_line_reader::fewest_threads_reading_ahead + 1}}) {
            {
                SCOPED_TRACE("chunks of " + std::to_string(chunk) + ", " + std::to_string(threads) + " threads");
                fake_work_control counting;
                {
                    file_source source(folder / "file.enc");
                    cipher_line_reader reader(source, *cipher, c.limits);
                    output_file output(folder / "chunked.dec");
                    chunked_decryptor decryptor(*cipher, counting, output, threads, chunk);
                    decryptor.run(reader);
                    output.commit();
                    // Only the line count is compared, as the other counts can differ with the
                    // chunks.
                    EXPECT_EQ(decryptor.evidence().lines, expected.evidence.lines);
                }
                ASSERT_EQ(read_bytes(folder / "chunked.dec"), expected.bytes);
                EXPECT_EQ(counting.yields, expected.yields);
            }
        }
    }
}

// A stop with chunks in flight comes out of the yield it was asked at and
// leaves no output.
TEST(chunked_decryptor, a_stop_with_chunks_in_flight_leaves_nothing_behind)
{
    temp_folder folder;
    const auto cipher = make_block_cipher(fixture);
    std::string text;
    // About 80,000 lines of 0 to 22 characters. The file must be long enough for 5000 yields, or
    // the run would finish and nothing would be thrown.
    for (int line = 0; text.size() < (std::size_t{1} << 20); ++line) {
        text += std::string(static_cast<std::size_t>(line % 23), 'q') + "\r\n";
    }
    const std::string bytes = encrypted(text);
    for (const std::size_t threads : {2, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        fake_work_control stopping;
        stopping.interrupt_at_yield = 5000;
        memory_source source(bytes);
        // In a function of its own, so that the exception has destroyed the decryptor, the output
        // and the reader before the folder is looked at; commit is not reached.
        const auto run = [&] {
            cipher_line_reader reader(source, *cipher);
            output_file output(folder / "stopped.dec");
            chunked_decryptor decryptor(*cipher, stopping, output, threads, 4096);
            decryptor.run(reader);
            output.commit();
        };
        EXPECT_THROW(run(), command_interrupted);
        // Chunks still in flight at the stop must not yield again while the run is taken down.
        EXPECT_EQ(stopping.yields, 5000u);
        EXPECT_TRUE(folder.names().empty());
    }
}

}  // namespace
