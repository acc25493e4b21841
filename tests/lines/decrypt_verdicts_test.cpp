// What the closing message of "Decrypt a File" says beyond where the output
// went: a password that is not the file's, damage found in the file, lines
// that could not be told apart from noise.
#include "engine/block_cipher.h"
#include "commands/file_commands.h"

#include "tests/support/loaded_workspace.h"
#include "tests/support/command_files.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_work_control.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

using namespace varnelle;
using varnelle::testing::read_bytes;
using varnelle::testing::fake_dialogs;
using varnelle::testing::fake_work_control;
using varnelle::testing::temp_folder;
using varnelle::testing::write_bytes;

constexpr const char* fixture = varnelle::testing::fixture_password;

struct decrypt_verdicts : ::testing::Test, varnelle::testing::command_files {
    // Decrypts `encrypted` under `with`, storing it whatever it reads as:
    // the warnings shown, with the closing message or in the question
    // before storing it; the sentences joined with " | ", empty if none.
    std::string decrypt(const std::string& encrypted, const std::string& with = fixture)
    {
        write_bytes(folder / "notes.enc", encrypted);
        boxes.warning_texts.clear();
        boxes.confirmations.clear();
        EXPECT_EQ(command_files::decrypt("notes", with).status, command_result::outcome::completed);
        std::vector<std::string> warnings;
        if (!boxes.confirmations.empty()) {
            warnings = boxes.confirmations.back().warnings;
        } else if (!boxes.warning_texts.empty()) {
            warnings = boxes.warning_texts.back();
        }
        std::string said;
        for (const std::string& warning : warnings) {
            said += (said.empty() ? "" : " | ") + warning;
        }
        return said;
    }
};

const std::string not_text = "The result does not read as text";

std::string ten_lines()
{
    std::string text;
    for (const char* line : {"Dear Anna,", "", "the keys are in the blue box,", "behind the books",
                             "on the second shelf.", "The code of the gate is 4711.", "",
                             "See you on Sunday,", "  Tom", "P.S. feed the cat"}) {
        text += std::string(line) + "\r\n";
    }
    return text;
}

// Under a wrong password every block is noise: also in a file of three
// short lines, and under a password one character off (one that changes
// more than the character's lowest bit, which the key leaves out).
TEST_F(decrypt_verdicts, a_wrong_password_or_a_typo_is_warned_about)
{
    const struct {
        std::string text;
        std::string with;
    } cases[] = {
        {"Hello\r\n .\r\nBye\r\n", "wrong pw"},
        {"Hello\r\n .\r\nBye\r\n", "12345678"},
        {ten_lines(), "wrong pw"},
        {ten_lines(), "fixture3"},
        {ten_lines(), "hixture1"},
        {ten_lines(), "fixtuze1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.with);
        const std::string encrypted = encrypt(c.text);
        EXPECT_EQ(decrypt(encrypted, c.with).substr(0, not_text.size()), not_text);
        EXPECT_NE(read_bytes(folder / "notes.dec"), c.text) << "a password of another key";
        EXPECT_EQ(decrypt(encrypted), "") << "under the right password";
        EXPECT_EQ(read_bytes(folder / "notes.dec"), c.text);
    }
}

// A typo in a key bit only the last round of decryption uses garbles a few
// bits at the same places of every block: the bytes stay text-like, but
// those places are not, and control bytes gather there.
TEST_F(decrypt_verdicts, a_typo_that_garbles_some_bits_of_every_block_is_warned_about)
{
    const char* const words[] = {"the", "keys", "are", "in", "blue", "box", "behind", "books", "on", "second",
                                 "shelf", "see", "you", "Sunday", "feed", "cat", "gate", "code", "Anna", "Tom"};
    std::mt19937 random(11);
    std::string prose;
    for (int line = 0; line < 40; ++line) {
        std::string text;
        while (text.size() < 30 + random() % 40) {
            text += std::string(text.empty() ? "" : " ") + words[random() % std::size(words)];
        }
        prose += text + "\r\n";
    }
    for (const std::size_t lines : {std::size_t{12}, std::size_t{40}}) {
        SCOPED_TRACE(std::to_string(lines) + " lines");
        std::size_t end = 0;
        for (std::size_t i = 0; i < lines; ++i) {
            end = prose.find("\r\n", end) + 2;
        }
        password.text = "%9YP.RFp";  // decrypt() puts the fixture's back
        const std::string encrypted = encrypt(prose.substr(0, end));
        EXPECT_EQ(decrypt(encrypted, "%9YV.RFp").substr(0, not_text.size()), not_text);
    }
}

// A typo in one S-box's key bits of the last round ('e' to 'h') changes
// just four bits of each block, a few bytes in five lines: enough, since
// the changed bytes at a place are the letters around them with one bit
// turned ('e' and '%', 'a' and '!').
TEST_F(decrypt_verdicts, a_typo_that_changes_four_bits_of_each_block_is_warned_about_in_five_lines)
{
    const std::string text =
        "The sound of the player is off by default, because it wakes the neighbours\r\n"
        "upstairs at night.  To turn it back on, which will surely wake them again,\r\n"
        "open the settings of the player and uncheck\r\n"
        "\r\n"
        "quiet_hours=from.ten.in.the.evening.to.seven\r\n";
    const std::string encrypted = encrypt(text);
    EXPECT_EQ(decrypt(encrypted, "fixturh1").substr(0, not_text.size()), not_text);
    EXPECT_EQ(decrypt(encrypted), "");
}

// In a few short lines each of those four bits is garbled a handful of
// times, too few alone (in each file here one byte becomes a control byte,
// 'o' with 0x10 turned); together, at the four places and bits one S-box
// reaches, they are enough: in the groups inside lines, and where lines
// are a group or two long, in every group. Short lines of code, capitals
// and signs under the right password stay text.
TEST_F(decrypt_verdicts, a_typo_in_one_sboxs_key_bits_is_warned_about_in_a_few_short_lines)
{
    for (const char* text : {"To turn it on, open the settings.\r\nUse the arrow keys to move.\r\n"
                             "It wakes the neighbours upstairs.\r\nReport bugs to the list.\r\n"
                             "See the manual, page 12.\r\n",
                             "struct track;\r\nint volume(int level);\r\n#endif\r\nsize_t tracks(void);\r\n"
                             "extern int muted;\r\n"}) {
        SCOPED_TRACE(text);
        const std::string encrypted = encrypt(text);
        EXPECT_EQ(decrypt(encrypted, "fixturh1").substr(0, not_text.size()), not_text);
        EXPECT_EQ(decrypt(encrypted), "");
    }

    const char* const short_lines[] = {
        "#include <stdio.h>\r\n\r\nint main(void)\r\n{\r\n    puts(\"OK\");\r\n    return 0;\r\n}\r\n",
        "NAME\r\n    ls - list\r\nSYNOPSIS\r\n    ls [FILE]...\r\nSEE ALSO\r\n    dir(1)\r\n",
        "[Desktop Entry]\r\nName=Player\r\nExec=player %U\r\nType=Application\r\nIcon=player\r\n",
        "TODO\r\n- Fix the README\r\n- Add a TEST for -q\r\n- Ask Anna (CC: Tom)\r\n",
    };
    for (const char* right : short_lines) {
        SCOPED_TRACE(right);
        EXPECT_EQ(decrypt(encrypt(right)), "");
        EXPECT_EQ(read_bytes(folder / "notes.dec"), right);
    }
}

// 't' to 'g' changes key bits that the last round's sub-key and the one
// before it both use: S7 of the round before garbles its four bits of the
// block, and those bits, the last round's input, garble six of the last
// round's S-boxes in turn. In a dozen short lines every bit is garbled
// too thinly for one S-box's four, and the bytes keep enough of their case
// and high bits to pass for text; the round before's S-box seen through
// the last round adds it up. Lines of the kinds whose places look most
// garbled by chance under the right password (a change log's first line,
// a manual page's head, imports) stay text.
TEST_F(decrypt_verdicts, a_typo_that_garbles_the_round_before_the_last_is_warned_about_in_a_short_file)
{
    const std::string module =
        "package Tune::telnet;\r\n\r\nuse strict;\r\nuse warnings;\r\n\r\nour $VERSION = '5.17';\r\n\r\n"
        "use parent 'Tune::http';\r\n\r\nsub default_port { 23 }\r\n\r\n1;\r\n";
    const std::string encrypted = encrypt(module);
    EXPECT_EQ(decrypt(encrypted, "fixgure1").substr(0, not_text.size()), not_text);
    EXPECT_EQ(decrypt(encrypted), "");
    EXPECT_EQ(read_bytes(folder / "notes.dec"), module);

    for (const char* right : {"flac (5.36.0-7+deb12u4) bookworm-security; urgency=high\r\n",
                              "nspr (2:4.35-1) unstable; urgency=medium\r\n",
                              "'\\\" t\r\n.\\\" Copyright (C) 2009 Anna Example <anna@example.org>\r\n",
                              "import csv\r\nimport email.message\r\nimport functools\r\n"}) {
        SCOPED_TRACE(right);
        EXPECT_EQ(decrypt(encrypt(right)), "");
        EXPECT_EQ(read_bytes(folder / "notes.dec"), right);
    }
}

// Lines of one or two groups have no group inside a line to judge the
// places by. A typo that sets the high bit at random at a place of ASCII
// text shows in every group all the same: no other place has it. Text in
// another script has it at every place, also in short lines.
TEST_F(decrypt_verdicts, a_typo_that_sets_the_high_bit_at_one_place_is_warned_about_in_short_lines)
{
    const std::string list =
        "milk, 2 litres\r\nbread\r\nsix eggs\r\nbutter\r\napples (green)\r\ncoffee beans\r\n"
        "soap\r\nrice, 1 kg\r\n";
    const std::string encrypted = encrypt(list);
    EXPECT_EQ(decrypt(encrypted, "fixiure1").substr(0, not_text.size()), not_text);
    EXPECT_EQ(decrypt(encrypted), "");

    const std::string greek =
        "\xce\xb3\xce\xac\xce\xbb\xce\xb1\r\n\xcf\x88\xcf\x89\xce\xbc\xce\xaf\r\n"
        "\xce\xb1\xcf\x85\xce\xb3\xce\xac\r\n\xce\xb2\xce\xbf\xcf\x8d\xcf\x84\xcf\x85\xcf\x81\xce\xbf\r\n"
        "\xce\xbc\xce\xae\xce\xbb\xce\xb1 2 kg\r\n\xce\xba\xce\xb1\xcf\x86\xce\xad\xcf\x82\r\n";
    EXPECT_EQ(decrypt(encrypt(greek)), "");
    EXPECT_EQ(read_bytes(folder / "notes.dec"), greek);
}

// Tables hold bytes of their own at fixed places of a block (a column of
// signs, of tabs, of letters in UTF-8): text all the same, under the right
// password; a typo or a wrong password is still warned about.
TEST_F(decrypt_verdicts, tables_are_text_and_their_typos_are_still_warned_about)
{
    std::string codecs = "decoding_table = (\r\n";
    for (int code = 0; code < 128; ++code) {
        char row[96];
        std::snprintf(row, sizeof row, "    '\\x%02x'     #  0x%02X -> %s %d\r\n", code, code,
                      code % 2 ? "LATIN CHARACTER NUMBER" : "CONTROL", code);
        codecs += row;
    }
    codecs += ")\r\n";
    std::string letters;
    for (int letter = 0; letter < 27; ++letter) {
        char row[96];
        std::snprintf(row, sizeof row, "%o\t%d\t%X\t\xd7%c\tHEBREW LETTER NUMBER %d\r\n", 0340 + letter,
                      224 + letter, 224 + letter, static_cast<char>(0x90 + letter), letter + 1);
        letters += row;
    }
    for (const std::string& text : {codecs, letters}) {
        SCOPED_TRACE(text.substr(0, 40));
        const std::string encrypted = encrypt(text);
        EXPECT_EQ(decrypt(encrypted), "");
        EXPECT_EQ(read_bytes(folder / "notes.dec"), text);
        for (const char* other : {"fixturh1", "fixhure1", "wrong pw"}) {
            EXPECT_EQ(decrypt(encrypted, other).substr(0, not_text.size()), not_text) << other;
        }
    }
}

// A text file chosen by mistake: its lines end where text lines end, not
// after whole blocks, so it is read a line at every CR LF and said not to
// be an encrypted file.
TEST_F(decrypt_verdicts, a_text_file_that_was_never_encrypted_is_read_a_line_at_every_line_end)
{
    std::string text;
    std::mt19937 random(9);
    for (int line = 0; line < 400; ++line) {
        text += std::string(5 + random() % 70, static_cast<char>('a' + line % 26)) + "\r\n";
    }
    EXPECT_EQ(decrypt(text).substr(0, not_text.size()), not_text);
    const std::string back = read_bytes(folder / "notes.dec");
    std::size_t lines = 0;
    for (std::size_t at = back.find("\r\n"); at != std::string::npos; at = back.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 400u);
}

TEST_F(decrypt_verdicts, a_password_of_the_same_key_decrypts_without_a_warning)
{
    const std::string encrypted = encrypt(ten_lines());
    EXPECT_EQ(decrypt(encrypted, "fixture0"), "");  // '1' and '0' differ in the lowest bit
    EXPECT_EQ(read_bytes(folder / "notes.dec"), ten_lines());
}

TEST_F(decrypt_verdicts, damage_is_named)
{
    const std::string encrypted = encrypt(ten_lines());
    std::string lf_only;
    for (std::size_t i = 0; i < encrypted.size(); ++i) {
        if (!(encrypted[i] == '\r' && i + 1 < encrypted.size() && encrypted[i + 1] == '\n')) {
            lf_only += encrypted[i];
        }
    }
    EXPECT_NE(decrypt(lf_only).find("changed from CR LF to LF"), std::string::npos);

    // The third line (32 bytes of cipher) loses its last 3 bytes.
    const std::size_t third = encrypted.find("\r\n", encrypted.find("\r\n", 16) + 2) + 2;
    std::string cut = encrypted;
    cut.erase(third + 29, 3);
    EXPECT_EQ(decrypt(cut),
              "1 line is not a whole number of 8-byte blocks: the file was cut or changed, and "
              "that line is not the text.");
    const std::string back = read_bytes(folder / "notes.dec");
    EXPECT_EQ(back.substr(0, 12), "Dear Anna,\r\n");
    EXPECT_NE(back.find("behind the books\r\n"), std::string::npos) << "the other lines whole";
}

// A cut line is read on its own, whatever the cut: read on into the next
// line instead (a cut of 2, 4 or 6 bytes lets it realign) it would need a
// block of noise inside a line, which text never has. Also where the cut
// line is the first of the file, before any text is known.
TEST_F(decrypt_verdicts, a_cut_line_costs_only_itself_in_a_small_file)
{
    const std::vector<std::vector<std::string>> files = {
        {"alpha", "beta", "gamma delta", "delta", "epsilon"},
        {"plants", "list", "one"},
    };
    const std::size_t cut_line[] = {2, 0};
    for (std::size_t f = 0; f < files.size(); ++f) {
        std::string text;
        for (const std::string& line : files[f]) {
            text += line + "\r\n";
        }
        const std::string encrypted = encrypt(text);
        std::size_t start = 0;
        for (std::size_t i = 0; i < cut_line[f]; ++i) {
            start = encrypted.find("\r\n", start) + 2;
        }
        const std::size_t end = encrypted.find("\r\n", start);
        for (std::size_t cut = 1; cut <= 7 && cut <= end - start; ++cut) {
            SCOPED_TRACE(files[f][cut_line[f]] + " cut by " + std::to_string(cut));
            std::string damaged = encrypted;
            damaged.erase(end - cut, cut);
            EXPECT_EQ(decrypt(damaged), "1 line is not a whole number of 8-byte blocks: the file was cut or "
                                        "changed, and that line is not the text.");
            std::vector<std::string> back;
            const std::string bytes = read_bytes(folder / "notes.dec");
            for (std::size_t from = 0, at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2) {
                back.push_back(bytes.substr(from, at - from));
            }
            ASSERT_EQ(back.size(), files[f].size());
            for (std::size_t i = 0; i < back.size(); ++i) {
                if (i != cut_line[f]) {
                    EXPECT_EQ(back[i], files[f][i]);
                }
            }
        }
    }
}

// Five short lines, one of 8 characters three times, whose block begins
// with CR LF: each pair there could end an empty line, the rest of the
// block read two bytes out of step. The file shows too little of its text
// for its own counts to tell; what any text is like does.
TEST_F(decrypt_verdicts, a_small_file_whose_repeated_line_begins_with_a_line_end_comes_back)
{
    const std::string line = "pOzxBlk5";
    std::string block = line;
    make_block_cipher("tmredfpf")->encrypt_blocks(reinterpret_cast<unsigned char*>(block.data()), 1);
    ASSERT_EQ(block.substr(0, 2), "\r\n");
    for (const std::string& text : {line + "\r\n" + line + "\r\n" + line + "\r\nTom\r\ntodo\r\n",
                                    "ok\r\n" + line + "\r\n" + line + "\r\n" + line + "\r\nalpha\r\n",
                                    line + "\r\ntodo\r\n" + line + "\r\n" + line + "\r\nnotes\r\n"}) {
        password.text = "tmredfpf";  // decrypt() puts the fixture's back
        EXPECT_EQ(decrypt(encrypt(text), "tmredfpf"), "");
        EXPECT_EQ(read_bytes(folder / "notes.dec"), text);
    }
}

// One or two lines that fill whole groups have no filling to show, but
// printable bytes are evidence for the password, not against it; nor is a
// line of random printable characters in prose a doubt.
TEST_F(decrypt_verdicts, short_files_of_whole_groups_are_no_false_alarm)
{
    for (const char* text : {":orphan:\r\n", "program testuid;\r\n", "/* rsa-encrypt.c\r\n",
                             "#!/bin/sh\r\nexit 0\r\n", "README\r\n========\r\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decrypt(encrypt(text)), "");
        EXPECT_TRUE(boxes.confirmations.empty());
        EXPECT_EQ(read_bytes(folder / "notes.dec"), text);
    }
    const std::string prose = ten_lines() + "q7#Kv!2x\r\n" + ten_lines();
    EXPECT_EQ(decrypt(encrypt(prose)), "");
    EXPECT_EQ(read_bytes(folder / "notes.dec"), prose);
}

// A line or two in another script is told from noise too, though the file
// has not shown its letters yet: single-byte Greek and Cyrillic have them
// all in the upper half, UTF-8's Korean in multi-byte sequences.
TEST_F(decrypt_verdicts, short_lines_in_other_scripts_are_no_false_alarm)
{
    const std::string greek_1 = "\xc5\xf5\xf7\xe1\xf1\xe9\xf3\xf4\xfe \xf0\xef\xeb\xfd \xe3\xe9\xe1 \xfc\xeb\xe1.\r\n";
    const std::string greek_2 = "\xca\xe1\xeb\xe7\xec\xdd\xf1\xe1 \xf3\xe1\xf2, \xf4\xe9 \xea\xdc\xed\xe5\xf4\xe5;\r\n";
    const std::string cyrillic_1 =
        "\xb4\xde\xd1\xe0\xde \xdf\xde\xd6\xd0\xdb\xde\xd2\xd0\xe2\xec \xd4\xde\xdc\xde\xd9.\r\n";
    const std::string cyrillic_2 = "\xbf\xe0\xd8\xd2\xd5\xe2, \xda\xd0\xda \xd4\xd5\xdb\xd0?\r\n";
    const std::string korean_1 =
        "\xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94, \xec\x84\xb8\xea\xb3\x84.\r\n";
    const std::string korean_2 =
        "\xec\x98\xa4\xeb\x8a\x98 \xeb\x82\xa0\xec\x94\xa8\xea\xb0\x80 \xec\xa2\x8b\xeb\x84\xa4\xec\x9a\x94.\r\n";
    const std::string korean_short = "\xea\xb0\x90\xec\x82\xac\xed\x95\xa9\xeb\x8b\x88\xeb\x8b\xa4.\r\n";
    for (const std::string& text : {greek_1, greek_2, greek_1 + greek_2, cyrillic_1, cyrillic_1 + cyrillic_2,
                                    korean_1, korean_short, korean_1 + korean_2}) {
        SCOPED_TRACE(text);
        const std::string encrypted = encrypt(text);
        EXPECT_EQ(decrypt(encrypted), "");
        EXPECT_EQ(read_bytes(folder / "notes.dec"), text);
        for (const char* wrong : {"wrong pw", "12345678"}) {
            EXPECT_NE(decrypt(encrypted, wrong).find(not_text), std::string::npos) << wrong;
        }
    }
}

// Lines of random bytes (encrypted data kept as lines) decrypt to noise
// under any reading: where a block begins with CR LF, nothing can tell
// the two readings apart, and the message says so.
TEST_F(decrypt_verdicts, lines_that_cannot_be_told_from_noise_are_said_to_be_so)
{
    const std::unique_ptr<block_cipher> cipher = make_block_cipher(fixture);
    std::mt19937 random(3);
    const auto noise = [&random](std::size_t size) {
        std::string bytes;
        while (bytes.size() < size) {
            const char c = static_cast<char>(random());
            if (c != '\r' && c != '\n' && c != ' ') {
                bytes += c;
            }
        }
        return bytes;
    };
    std::string group;
    for (;;) {
        group = noise(8);
        std::string block = group;
        cipher->encrypt_blocks(reinterpret_cast<unsigned char*>(block.data()), 1);
        if (block.substr(0, 2) == "\r\n") {
            break;
        }
    }
    const std::string text = noise(64) + group + noise(61) + "\r\n" + noise(45) + "\r\n" + noise(30) + "\r\n";
    const std::string encrypted = encrypt(text);
    EXPECT_EQ(decrypt(encrypted), "Some lines could not be told apart from noise and may be wrong.");

    // With damage too: two sentences, each a remark of its own.
    std::string cut = encrypted;
    cut.erase(cut.size() - 2 - 32 - 2 - 3, 3);  // the second line's last 3 bytes
    EXPECT_EQ(decrypt(cut),
              "1 line is not a whole number of 8-byte blocks: the file was cut or changed, and that line is not "
              "the text. | Some lines could not be told apart from noise and may be wrong.");
}

}  // namespace
