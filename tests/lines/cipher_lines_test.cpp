// Encrypted files whose cipher bytes hold line-end bytes: the careful reader
// must cut them where the lines really end, so every line decrypts whole.
#include "lines/cipher_line_reader.h"
#include "commands/file_commands.h"
#include "lines/line_codec.h"

#include "tests/support/memory_source.h"
#include "tests/support/loaded_workspace.h"
#include "tests/support/command_files.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_work_control.h"
#include "tests/support/temp_folder.h"
#include "tests/support/hex.h"
#include "tests/support/line_end_blocks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <random>
#include <sstream>

namespace {

using namespace varnelle;
using varnelle::testing::read_bytes;
using varnelle::testing::fake_dialogs;
using varnelle::testing::fake_work_control;
using varnelle::testing::temp_folder;
using varnelle::testing::write_bytes;

constexpr const char* fixture = varnelle::testing::fixture_password;

const std::map<std::string, varnelle::testing::line_end_block>& groups()
{
    return varnelle::testing::line_end_blocks();
}

std::string group_text(const std::string& name, bool trim_filling = false)
{
    return varnelle::testing::line_end_group(name, trim_filling);
}

TEST(line_end_blocks, encrypt_as_recorded)
{
    cipher_workspace workspace = varnelle::testing::loaded_workspace();
    ASSERT_EQ(groups().size(), 11u);
    for (const auto& [name, group] : groups()) {
        workspace.password = group.password;
        workspace.block_text = group.text;
        workspace.encrypt();
        EXPECT_EQ(workspace.block_text, group.cipher) << name;
    }
    // What each row is for.
    EXPECT_EQ(groups().at("pair-at-0").cipher.substr(0, 2), "\r\n");
    EXPECT_EQ(groups().at("pair-at-0-filled").cipher.substr(0, 2), "\r\n");
    EXPECT_EQ(groups().at("pair-at-4").cipher.substr(4, 2), "\r\n");
    EXPECT_EQ(groups().at("pair-at-6").cipher.substr(6, 2), "\r\n");
    EXPECT_EQ(groups().at("cr-last").cipher[7], '\r');
    EXPECT_EQ(groups().at("lf-first").cipher[0], '\n');
    EXPECT_EQ(groups().at("pair-at-2").cipher.substr(2, 2), "\r\n");
    EXPECT_EQ(groups().at("accented-pair-at-0").cipher.substr(0, 2), "\r\n");
    EXPECT_EQ(groups().at("accented-pair-at-6").cipher.substr(6, 2), "\r\n");
    EXPECT_EQ(groups().at("eight-byte-line").cipher.substr(0, 2), "\r\n");
    for (const char* name : {"accented-pair-at-0", "accented-pair-at-6"}) {
        const std::string& text = groups().at(name).text;
        EXPECT_GE(std::count_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xc0; }), 3)
            << name;
    }
    const std::string apart = groups().at("cr-and-lf").cipher;
    EXPECT_NE(apart.find('\r'), std::string::npos);
    EXPECT_NE(apart.find('\n'), std::string::npos);
    EXPECT_EQ(apart.find("\r\n"), std::string::npos);
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// The lines the careful reader cuts from `bytes`.
std::vector<std::string> cut_lines(const std::string& bytes, block_cipher& cipher,
                                   const cipher_line_reader::limits& limits = {})
{
    varnelle::testing::memory_source source(bytes, 4096);
    cipher_line_reader reader(source, cipher, limits);
    std::vector<std::string> lines;
    std::string line;
    line_piece piece;
    while (reader.next(piece)) {
        line.append(reinterpret_cast<const char*>(piece.data), piece.size);
        if (piece.ends_line) {
            lines.push_back(line);
            line.clear();
        }
    }
    EXPECT_TRUE(reader.at_end());
    return lines;
}

struct cipher_lines : ::testing::Test, varnelle::testing::command_files {
    // Encrypts the text with the command, then decrypts it with the command
    // under `decrypt_password`, stored even if it does not read as text; the
    // decrypted bytes.
    std::string round_trip(const std::string& text, const std::string& decrypt_password = fixture)
    {
        encrypt(text, "text");
        last = decrypt("text", decrypt_password);
        return read_bytes(folder / "text.dec");
    }

    // The cipher lines encrypt_line gives for `lines`, which the reader must cut out.
    std::vector<std::string> expected_cuts(const std::vector<std::string>& lines)
    {
        std::vector<std::string> cuts;
        for (const std::string& line : lines) {
            cuts.push_back(encrypt_line(workspace, control, line));
        }
        return cuts;
    }

    // The reference engine, for the cipher lines a reader must find.
    cipher_workspace workspace = varnelle::testing::loaded_workspace();
    command_result last;
};

struct line_end_case {
    const char* name;
    std::vector<std::string> lines;
};

std::vector<line_end_case> line_end_cases()
{
    const std::string p0 = group_text("pair-at-0");
    const std::string p0_filled = group_text("pair-at-0-filled", true);
    return {
        {"cr and lf apart in a block", {"First line", group_text("cr-and-lf") + " and more", "last"}},
        {"a pair inside a block", {"Before it", "12345678" + group_text("pair-at-4") + " tail", "after"}},
        {"a pair across two blocks", {"Before", group_text("cr-last") + group_text("lf-first") + " x", "after"}},
        {"a pair 6 into a block", {"Before", group_text("pair-at-6") + " tail end", "after"}},
        {"a block beginning with cr lf", {"Before", "Some txt" + p0 + " and the rest of it", "after"}},
        {"that block first in its line", {"Before", p0 + " rest", "after"}},
        {"that block alone in its line", {"Before", p0, "after"}},
        {"that block as a filled last group", {"Before", "Lead txt" + p0_filled, "after"}},
        {"that block in the last line", {"Before", "Some txt" + p0 + " end"}},
        {"a filled last group in the last line", {"Before", "Lead txt" + p0_filled}},
        {"then an empty line", {"Some txt" + p0 + " x", "", "after"}},
        {"a filled last group, then an empty line", {"Lead txt" + p0_filled, "", "z"}},
        {"a filled last group, then a line of 6", {p0_filled, "six ch", "after"}},
        {"several in one file",
         {"Some txt" + p0 + " and more", p0_filled, "", group_text("pair-at-6") + group_text("pair-at-4"),
          group_text("cr-and-lf"), p0 + p0 + p0_filled, "the end"}},
    };
}

TEST_F(cipher_lines, are_cut_where_the_lines_end_and_decrypt_whole)
{
    const auto cipher = make_block_cipher(fixture);
    for (const line_end_case& c : line_end_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(round_trip(joined(c.lines)), joined(c.lines));
        EXPECT_FALSE(last.warned);
        EXPECT_EQ(cut_lines(read_bytes(folder / "text.enc"), *cipher), expected_cuts(c.lines));
    }
}

// Under a wrong password everything decrypts to noise, so only the line
// ends can decide: the lines are whole and as many as were written, though
// where two whole readings differ only in content (the pair 6 into the
// block after a line end) either may be taken.
TEST_F(cipher_lines, keep_their_structure_under_a_wrong_password)
{
    const std::vector<std::string> lines = {
        "First line", group_text("cr-and-lf") + " and more", "12345678" + group_text("pair-at-4"),
        group_text("cr-last") + group_text("lf-first"), group_text("pair-at-6") + " tail", "last"};
    const std::string decrypted = round_trip(joined(lines), "wrong pw");
    EXPECT_TRUE(last.warned);
    const auto wrong = make_block_cipher("wrong pw");
    const std::vector<std::string> cut = cut_lines(read_bytes(folder / "text.enc"), *wrong);
    const std::vector<std::string> expected = expected_cuts(lines);
    ASSERT_EQ(cut.size(), expected.size());
    for (std::size_t i = 0; i < cut.size(); ++i) {
        EXPECT_EQ(cut[i].size() % 8, 0u) << "line " << i;
        if (i < 3) {
            EXPECT_EQ(cut[i], expected[i]);
        }
    }
    std::size_t line_ends = 0;
    for (std::size_t at = decrypted.find("\r\n"); at != std::string::npos;
         at = decrypted.find("\r\n", at + 2)) {
        ++line_ends;
    }
    EXPECT_GE(line_ends, lines.size()) << "one output line per cipher line at least";
}

// A cipher line cut or lengthened by an edit: that line comes back as
// noise, and every other line whole.
TEST_F(cipher_lines, a_damaged_line_costs_only_itself)
{
    const std::vector<std::string> lines = {"The first line of text", "The second, damaged one here",
                                            "The third line", "A fourth", "The fifth and last line"};
    const std::vector<std::string> cuts = expected_cuts(lines);
    const auto cipher = make_block_cipher(fixture);
    for (int removed = 1; removed <= 7; ++removed) {
        if (removed == 2) {
            continue;  // a line 6 into a block joins the next; below
        }
        SCOPED_TRACE("bytes removed: " + std::to_string(removed));
        std::string damaged;
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            damaged += (i == 1 ? cuts[i].substr(0, cuts[i].size() - removed) : cuts[i]) + "\r\n";
        }
        write_bytes(folder / "damaged.enc", damaged);
        boxes.chosen_files = {folder / "damaged.enc"};
        ASSERT_EQ(decrypt_a_file(password, boxes, control).status, command_result::outcome::completed);
        std::vector<std::string> back;
        std::stringstream text(read_bytes(folder / "damaged.dec"));
        for (std::string line; std::getline(text, line, '\n');) {
            back.push_back(line.substr(0, line.size() - 1));
        }
        ASSERT_EQ(back.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i != 1) {
                EXPECT_EQ(back[i], lines[i]);
            }
        }
        // A short line is decrypted untrimmed, 8 characters per group.
        EXPECT_EQ(back[1].size(), (cuts[1].size() - removed + 7) / 8 * 8);
    }
}

// A damaged line 6 into a block, followed by a whole line, is read as one
// whole line: that has fewer broken lines than cutting it. The following
// line's text still comes back, at the end of the joined line.
TEST_F(cipher_lines, a_damaged_line_6_into_a_block_joins_the_next)
{
    const std::vector<std::string> lines = {"The first line of text", "The second, damaged one here",
                                            "The third line", "The last"};
    const std::vector<std::string> cuts = expected_cuts(lines);
    write_bytes(folder / "damaged.enc", cuts[0] + "\r\n" + cuts[1].substr(0, cuts[1].size() - 2) +
                                            "\r\n" + cuts[2] + "\r\n" + cuts[3] + "\r\n");
    boxes.chosen_files = {folder / "damaged.enc"};
    decrypt_a_file(password, boxes, control);
    const std::string back = read_bytes(folder / "damaged.dec");
    EXPECT_EQ(back.substr(0, lines[0].size() + 2), lines[0] + "\r\n");
    EXPECT_NE(back.find(lines[2] + "\r\n" + lines[3] + "\r\n"), std::string::npos);
    EXPECT_EQ(back.find(lines[2]), back.size() - lines[2].size() - lines[3].size() - 4);
}

// Random text lines, long and short, with the chance pairs their cipher
// holds; read with a small hold limit, so that long lines are decided
// before their end is seen.
TEST_F(cipher_lines, long_lines_with_chance_pairs_come_back_whole_in_bounded_memory)
{
    std::mt19937 random(11);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,";
    std::vector<std::string> lines;
    for (const std::size_t length : {std::size_t{300000}, std::size_t{40}, std::size_t{0},
                                     std::size_t{250001}, std::size_t{17}}) {
        std::string line;
        for (std::size_t i = 0; i < length; ++i) {
            line += alphabet[random() % alphabet.size()];
        }
        // The special groups, each a group boundary apart from the start.
        if (length > 100000) {
            for (const char* name : {"pair-at-0", "pair-at-4", "pair-at-6", "cr-and-lf"}) {
                const std::size_t at = random() % (length / 8) * 8;
                line.replace(at, 8, group_text(name));
            }
        }
        lines.push_back(line);
    }
    const std::string text = joined(lines);
    EXPECT_EQ(round_trip(text), text);

    const std::string encrypted = read_bytes(folder / "text.enc");
    std::size_t pairs = 0;
    for (std::size_t at = encrypted.find("\r\n"); at != std::string::npos;
         at = encrypted.find("\r\n", at + 2)) {
        ++pairs;
    }
    EXPECT_GT(pairs, lines.size() + 4) << "the cipher holds chance pairs";

    const auto cipher = make_block_cipher(fixture);
    cipher_line_reader::limits small;
    small.read_size = 4096;
    small.hold_limit = 16384;
    const std::vector<std::string> cut = cut_lines(encrypted, *cipher, small);
    ASSERT_EQ(cut.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(cut[i].size(), (lines[i].size() + 7) / 8 * 8) << "line " << i;
    }

    // In reads smaller than the doubt held, the buffer starts with two and
    // grows as doubt is held, asking first, never past the hold limit and
    // a read; the lines are the same.
    cipher_line_reader::limits growing = small;
    growing.read_size = 512;
    std::size_t grown = 0;
    growing.before_growing = [&grown](std::size_t more) { grown += more; };
    EXPECT_EQ(cut_lines(encrypted, *cipher, growing), cut);
    EXPECT_GT(grown, 0u);
    EXPECT_LE(2 * growing.read_size + grown, growing.hold_limit + growing.read_size + 4096);
    // What the ask throws (a run stopped while the file waits for room)
    // comes out of the reader.
    struct stopped {};
    growing.before_growing = [](std::size_t) { throw stopped{}; };
    EXPECT_THROW(cut_lines(encrypted, *cipher, growing), stopped);
}

// A line of one group whose cipher block begins with CR LF, found by a
// user: cut there, it would be an empty line and six bytes after which the
// file's last CR LF is inside a line, which no file this program writes has.
TEST_F(cipher_lines, an_eight_byte_line_whose_block_begins_with_a_line_end_comes_back)
{
    const std::string line = group_text("eight-byte-line");
    password.text = groups().at("eight-byte-line").password;
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{line}, {"Before it", line}, {line, "after it"}}) {
        EXPECT_EQ(round_trip(joined(lines), password.text), joined(lines));
    }
}

// A long line holding chance pairs at the block offsets 0, 2, 4 and 6 in
// that order: cut at all four, every piece is whole and the rest of the
// line is read in step again, so only the content tells the readings apart.
// By chance such pairs are far apart: four within 4 KiB, where the line
// ends alone decide, come one in 10^10 times.
TEST_F(cipher_lines, a_long_line_with_a_realigning_chain_of_pairs_comes_back_whole)
{
    std::mt19937 random(5);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (const std::size_t apart : {std::size_t{520}, std::size_t{3000}, std::size_t{40000}}) {
        std::string line;
        for (std::size_t i = 0; i < 8 * (4 * apart + 200); ++i) {
            line += alphabet[random() % alphabet.size()];
        }
        std::size_t at = 8 * 100;
        for (const char* name : {"pair-at-0", "pair-at-2", "pair-at-4", "pair-at-6"}) {
            line.replace(at, 8, group_text(name));
            at += 8 * apart;
        }
        const std::vector<std::string> lines = {"The first line", line, "The last line"};
        SCOPED_TRACE("blocks apart: " + std::to_string(apart));
        EXPECT_EQ(round_trip(joined(lines)), joined(lines));
        EXPECT_TRUE(boxes.warnings.empty());
        boxes.warnings.clear();
    }
}

// Windows-1252 text, mostly accented letters, where a block begins with
// CR LF or holds one 6 bytes in (which, after a line end, realigns the same
// way), in every place of a line, amid a few lines of such text.
TEST_F(cipher_lines, accented_windows_1252_lines_with_pairs_come_back_whole)
{
    const std::string word = "\xe0 c\xf4t\xe9 du ch\xe2teau, tr\xe8s \xe9l\xe9gant";
    const std::vector<std::string> prose = {
        "L'\xe9t\xe9 dernier, nous \xe9tions \xe0 P\xe9rigueux.", "O\xf9 \xeates-vous all\xe9s?",
        "Fran\xe7oise a re\xe7u une lettre de sa s\x9cur.", "\xc0 bient\xf4t, ch\xe8re amie!",
        "Stra\xdf" "e, M\xfcller, \xd6sterreich, K\xf6ln", "Se\xf1or Mu\xf1oz pidi\xf3 caf\xe9.",
        "Na\xefve fa\xe7" "ade, cr\xe8me br\xfbl\xe9" "e", "\xc9" "cole, \xc9lise, \xc9mile"};
    for (const char* name : {"accented-pair-at-0", "accented-pair-at-6"}) {
        const std::string group = group_text(name);
        for (const std::vector<std::string>& middle : std::vector<std::vector<std::string>>{
                 {group + word},
                 {word.substr(0, 24) + group + word},
                 {"D\xe9j\xe0 vu!!" + group},
                 {group, word},
                 {word, group},
             }) {
            SCOPED_TRACE(name);
            std::vector<std::string> lines = prose;
            lines.insert(lines.end(), middle.begin(), middle.end());
            lines.insert(lines.end(), prose.begin(), prose.begin() + 3);
            EXPECT_EQ(round_trip(joined(lines)), joined(lines));
            EXPECT_TRUE(boxes.warnings.empty()) << ::testing::PrintToString(boxes.warning_texts.back());
            boxes.warnings.clear();
        }
    }
}

}  // namespace

// A file of CR LF pairs alone (every other byte a line end of an empty
// line) read in reads of 1 MiB: what the reader holds stays within what it
// says it starts with and what it asks for, as a run counts it.
TEST(cipher_line_reader_memory, holds_no_more_than_it_counts_on_the_densest_pairs)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "counts the C library's own figures of what is allocated";
#else
    const auto in_use = [] {
        const struct mallinfo2 now = mallinfo2();
        return now.uordblks + now.hblkhd;
    };
    std::string pairs;
    for (std::size_t i = 0; i < (std::size_t{4} << 20) / 2; ++i) {
        pairs += "\r\n";
    }
    const auto cipher = make_block_cipher(fixture);
    cipher_line_reader::limits counted;
    std::size_t asked = 0;
    counted.before_growing = [&asked](std::size_t more) { asked += more; };
    varnelle::testing::memory_source source(pairs);
    const std::size_t before = in_use();
    std::size_t most = 0;
    std::uint64_t line_ends = 0;
    {
        cipher_line_reader reader(source, *cipher, counted);
        decided_run run;
        while (reader.next_run(run)) {
            line_ends += run.cut_count;
            most = std::max(most, in_use() - before);
        }
    }
    EXPECT_EQ(line_ends, pairs.size() / 2);
    // Besides: the text model and the blocks it learns from and weighs.
    constexpr std::size_t fixed = std::size_t{256} << 10;
    EXPECT_LE(most, cipher_line_reader::bytes_at_start(counted, pairs.size()) + asked + fixed);
#endif
}
