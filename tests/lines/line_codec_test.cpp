// The per-line functions, and the streaming commands against them: the
// commands must write exactly the bytes that the line-at-a-time form gives.
#include "lines/cipher_line_reader.h"
#include "commands/file_commands.h"
#include "lines/line_codec.h"
#include "commands/output_path.h"
#include "lines/line_encryptor.h"
#include "commands/command_inputs.h"
#include "lines/text_line_reader.h"

#include "tests/support/memory_source.h"
#include "tests/support/loaded_workspace.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_work_control.h"
#include "tests/support/hex.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace varnelle;
using varnelle::testing::read_bytes;
using varnelle::testing::fake_dialogs;
using varnelle::testing::fake_work_control;
using varnelle::testing::temp_folder;
using varnelle::testing::write_bytes;

// Must equal the password held by the workspace of loaded_workspace(): the streaming test builds
// its cipher from this constant and compares the result with output made under workspace.password.
constexpr const char* password = varnelle::testing::fixture_password;

// GoogleTest builds a new fixture for each test, so control.yields starts afresh and the tests can
// check exact counts. Within one test both the workspace and the count carry over from call to
// call.
struct line_codec : ::testing::Test {
    // Gives the expected blocks by way of the workspace's own one-block encryption, not
    // encrypt_line, so the two routes check each other. It overwrites workspace.block_text.
    std::string encrypt_group(std::string group)
    {
        workspace.block_text = std::move(group);
        workspace.encrypt();
        return workspace.block_text;
    }

    cipher_workspace workspace = varnelle::testing::loaded_workspace();
    fake_work_control control;
};

TEST_F(line_codec, an_empty_line_is_an_empty_cipher_line_without_a_yield)
{
    EXPECT_EQ(encrypt_line(workspace, control, ""), "");
    EXPECT_EQ(decrypt_line(workspace, control, ""), "");
    EXPECT_EQ(control.yields, 0u);
}

TEST_F(line_codec, cuts_groups_of_8_and_fills_only_a_short_last_group)
{
    const std::string eight = encrypt_line(workspace, control, "Eight ch");
    EXPECT_EQ(eight, encrypt_group("Eight ch"));
    const std::string nine = encrypt_line(workspace, control, "Nine char");
    // Nine characters make the groups "Nine cha" and "r", the second filled with seven blanks to
    // 8.
    EXPECT_EQ(nine, encrypt_group("Nine cha") + encrypt_group("r       "));
    // One yield for "Eight ch" and two for "Nine char". The encrypt_group calls in between add
    // none, as they are not handed the control.
    EXPECT_EQ(control.yields, 3u);
    // Equal groups under one password give equal blocks.
    EXPECT_EQ(encrypt_line(workspace, control, "abcdefghabcdefgh"),
              encrypt_group("abcdefgh") + encrypt_group("abcdefgh"));
}

TEST_F(line_codec, decrypting_removes_trailing_blanks_only)
{
    struct trim_case {
        std::string text;
        std::string back;
    };
    // The first text has 20 characters and is filled with 4 blanks to 24. Decrypting cannot tell
    // the fill from the text's own 3 blanks, so all 7 go. The tab case is filled from 14 to 16,
    // and trimming stops at the tab. The last text is exactly two groups and has no fill.
    for (const trim_case& c : {trim_case{"blanks at the end   ", "blanks at the end"},
                               trim_case{"          ", ""},
                               trim_case{"   leading and  inner", "   leading and  inner"},
                               trim_case{"ends in a tab\t", "ends in a tab\t"},
                               trim_case{"sixteen chars ok", "sixteen chars ok"}}) {
        EXPECT_EQ(decrypt_line(workspace, control, encrypt_line(workspace, control, c.text)),
                  c.back)
            << '"' << c.text << '"';
    }
}

TEST_F(line_codec, a_cipher_line_of_12_bytes_decrypts_to_16_untrimmed)
{
    const std::string cipher = encrypt_line(workspace, control, "12 bytes cut");
    // The 12 characters were filled to 16, which gives two blocks. The cut keeps the first whole
    // and leaves 4 bytes of the second.
    const std::string cut = cipher.substr(0, 12);
    const std::string text = decrypt_line(workspace, control, cut);
    // Has to stop the test on failure: substr(8) below throws if the text has fewer than 8 bytes.
    ASSERT_EQ(text.size(), 16u);
    EXPECT_EQ(text.substr(0, 8), "12 bytes");
    // What the 4 left-over bytes read as is not fixed here, only that decrypt_line treats a short
    // group just as the workspace does.
    workspace.block_text = cut.substr(8);
    workspace.decrypt();
    EXPECT_EQ(text.substr(8), workspace.block_text);
}

// The line-at-a-time form over whole files: a line read, a line written.
void per_line(cipher_workspace& workspace, work_control& control, bool encrypting,
              const std::string& from, const std::string& to)
{
    // Declared before the encrypted input that is made with it, so that it is destroyed after it.
    const auto cipher = make_block_cipher(workspace.password);
    std::unique_ptr<text_input> text;
    std::unique_ptr<text_line_reader> text_lines;
    std::unique_ptr<encrypted_input> encrypted;
    // Owns nothing. The reader behind it lives in the pointers above, which stand outside the
    // branches so that it lasts through the loop.
    line_reader* lines = nullptr;
    if (encrypting) {
        text = std::make_unique<text_input>(from);
        text_lines = std::make_unique<text_line_reader>(text->bytes());
        lines = text_lines.get();
    } else {
        encrypted = std::make_unique<encrypted_input>(from, *cipher);
        lines = &encrypted->lines();
    }
    output_file output(to);
    // The end is asked for before each read, so an input with no lines gives an output with none.
    while (!lines->at_end()) {
        const std::string line = read_line(*lines);
        write_line(output, encrypting ? encrypt_line(workspace, control, line) : decrypt_line(workspace, control, line));
    }
    // Comes only after the last line. An output dropped without it leaves no file, as the stop
    // test below shows.
    output.commit();
}

// A text of lines of all lengths and bytes, with runs of blanks and empty
// lines.
std::string mixed_text(int lines)
{
    // The fixed seed gives the same text on every run and every call, so a failure can be repeated
    // and yield counts compared.
    std::mt19937 random(7);
    std::string text;
    for (int line = 0; line < lines; ++line) {
        // A quarter of the lines are empty from the first draw. The others take 0 to 29
        // characters, so up to three whole groups and a short one of 5.
        const unsigned length = random() % 4 == 0 ? 0 : random() % 30;
        for (unsigned i = 0; i < length; ++i) {
            const auto byte = static_cast<char>(random() % 3 == 0 ? ' ' : random() % 256);
            // A line-end byte inside the line would split it in two, so it becomes an x.
            text += byte == '\r' || byte == '\n' ? 'x' : byte;
        }
        if (line % 50 == 0) {
            text += std::string(random() % 100, ' ') + (line % 100 == 0 ? "" : "x");
        }
        text += "\r\n";
    }
    return text;
}

// The cipher file cut or lengthened: damaged lines take the short-group path.
std::vector<std::string> damaged_copies(const std::string& cipher)
{
    // The first copy is whole, the second lacks its middle byte, and the third has three bytes
    // more in front, so that a first line of 24 bytes becomes three groups and 3 bytes over. The
    // cipher must not be empty, or the second substr throws.
    return {cipher, cipher.substr(0, cipher.size() / 2) + cipher.substr(cipher.size() / 2 + 1),
            "xyz" + cipher};
}

TEST_F(line_codec, the_commands_write_the_bytes_of_the_line_at_a_time_form)
{
    temp_folder folder;
    struct input {
        std::string name;
        std::string bytes;
    };
    std::vector<input> inputs = {{"mixed.txt", mixed_text(200)}};
    for (const char* fixture : {"crlf.txt", "lf.txt", "cr.txt", "mixed-ends.txt",
                                "no-final-end.txt", "trailing-blanks.txt", "tabs.txt",
                                "all-bytes.bin", "lengths.txt"}) {
        inputs.push_back({fixture, read_bytes(std::string(VARNELLE_TEST_DATA) + "/files/" + fixture)});
    }
    for (const input& in : inputs) {
        SCOPED_TRACE(in.name);
        // The commands write into the folder of the chosen file (in.enc gives in.dec), so each
        // fixture is copied into the temporary folder first.
        const std::string chosen = folder / in.name;
        write_bytes(chosen, in.bytes);
        secret_text program_password{workspace.password};
        fake_dialogs boxes;
        boxes.chosen_files = {chosen};
        ASSERT_EQ(encrypt_a_file(program_password, boxes, control).status, command_result::outcome::completed);
        per_line(workspace, control, true, chosen, folder / "by-line.enc");
        const std::string encrypted = read_bytes(derive_output_path(chosen, "enc"));
        // Compared as hex so that a failure prints readable text. It stops the test because the
        // decrypting cases below start from these bytes.
        ASSERT_EQ(varnelle::testing::to_hex(encrypted),
                  varnelle::testing::to_hex(read_bytes(folder / "by-line.enc")));

        for (const std::string& cipher : damaged_copies(encrypted)) {
            write_bytes(folder / "in.enc", cipher);
            boxes.chosen_files = {folder / "in.enc"};
            boxes.confirm_answers = {true};  // stored, whatever it reads as
            ASSERT_EQ(decrypt_a_file(program_password, boxes, control).status,
                      command_result::outcome::completed);
            per_line(workspace, control, false, folder / "in.enc", folder / "by-line.dec");
            EXPECT_EQ(varnelle::testing::to_hex(read_bytes(folder / "in.dec")),
                      varnelle::testing::to_hex(read_bytes(folder / "by-line.dec")));
        }
    }
}

// Batches and read buffers of every small size put their boundaries inside
// groups, lines and runs of blanks, and batches enciphered on several
// threads come back in any order; the bytes must not change, nor the yields
// (one per group, each on the caller's thread).
TEST_F(line_codec, streaming_gives_the_same_bytes_at_any_batch_buffer_and_thread_count)
{
    temp_folder folder;
    const std::string text = mixed_text(600);
    write_bytes(folder / "text.txt", text);
    per_line(workspace, control, true, folder / "text.txt", folder / "by-line.enc");
    // The control has only counted this one encryption so far, so its total is the expected count.
    // It is never reset, and each decryption below is therefore measured as a difference.
    const std::uint64_t encrypt_yields = control.yields;
    const std::string encrypted = read_bytes(folder / "by-line.enc");
    const std::vector<std::string> copies = damaged_copies(encrypted);
    std::vector<std::string> decrypted;
    std::vector<std::uint64_t> decrypt_yields;
    for (const std::string& cipher : copies) {
        write_bytes(folder / "in.enc", cipher);
        const std::uint64_t before = control.yields;
        per_line(workspace, control, false, folder / "in.enc", folder / "by-line.dec");
        decrypt_yields.push_back(control.yields - before);
        decrypted.push_back(read_bytes(folder / "by-line.dec"));
    }

    const auto cipher = make_block_cipher(password);
    struct run {
        std::size_t batch;
        std::size_t chunk;
        std::size_t threads;
    };
    // Reads of 5 bytes cut through the 8-byte groups, while 1 << 20 is larger than the whole text.
    // Batches of 1, 3 and 7 groups end inside lines. The first five runs use one thread and so
    // show boundary faults apart from threading faults.
    const std::vector<run> runs = {
        {1, 5, 1}, {3, 5, 1}, {7, 1 << 20, 1}, {batch_blocks, 5, 1}, {batch_blocks, 1 << 20, 1},
        {1, 5, 2}, {3, 1 << 20, 3}, {7, 5, 4}, {64, 1 << 20, 8}, {batch_blocks, 5, 4},
    };
    for (const run& r : runs) {
        SCOPED_TRACE("batch " + std::to_string(r.batch) + ", chunk " + std::to_string(r.chunk) +
                     ", threads " + std::to_string(r.threads));
        {
            fake_work_control counting;
            varnelle::testing::memory_source source(text, r.chunk);
            text_line_reader reader(source, r.chunk);
            output_file output(folder / "streamed.enc");
            // Declared after the output, the encryptor is destroyed before it, so its threads have
            // nothing to write to that is already gone.
            line_encryptor encryptor(*cipher, counting, output, r.batch, r.threads);
            stream_lines(reader, encryptor);
            output.commit();
            EXPECT_EQ(counting.yields, encrypt_yields);
        }
        EXPECT_EQ(read_bytes(folder / "streamed.enc"), encrypted);
        for (std::size_t i = 0; i < copies.size(); ++i) {
            fake_work_control counting;
            varnelle::testing::memory_source source(copies[i], r.chunk);
            // This reader takes no buffer size, so here the chunk acts through the source alone.
            cipher_line_reader reader(source, *cipher);
            output_file output(folder / "streamed.dec");
            line_decryptor decryptor(*cipher, counting, output, r.batch, r.threads);
            stream_lines(reader, decryptor);
            output.commit();
            EXPECT_EQ(read_bytes(folder / "streamed.dec"), decrypted[i]) << "copy " << i;
            EXPECT_EQ(counting.yields, decrypt_yields[i]) << "copy " << i;
        }
    }
}

// A stop while batches are in flight on other threads comes out of the
// yield it was asked at, and leaves no output and no temporary file.
TEST_F(line_codec, a_stop_with_batches_in_flight_leaves_nothing_behind)
{
    temp_folder folder;
    std::string text;
    // The text needs more than 5000 groups, or the stop asked for below would never come.
    for (int copy = 0; copy < 20; ++copy) {
        text += mixed_text(600);
    }
    const auto cipher = make_block_cipher(password);
    std::string encrypted;
    {
        varnelle::testing::memory_source source(text, 4096);
        text_line_reader reader(source, 4096);
        output_file output(folder / "whole.enc");
        line_encryptor encryptor(*cipher, control, output, 64, 1);
        stream_lines(reader, encryptor);
        output.commit();
        // Read while the output object still exists: after commit() the file is complete under its
        // own name.
        encrypted = read_bytes(folder / "whole.enc");
    }
    for (const std::size_t threads : {2, 4}) {
        for (const bool encrypting : {true, false}) {
            SCOPED_TRACE(std::to_string(threads) +
                         (encrypting ? " threads, encrypting" : " threads, decrypting"));
            fake_work_control stopping;
            // With batches of 64 groups, 5000 is 78 batches and 8 groups, so the stop falls inside
            // a batch, with earlier ones possibly still at work.
            stopping.interrupt_at_yield = 5000;
            varnelle::testing::memory_source source(encrypting ? text : encrypted, 4096);
            // The reader, codec and output live inside the lambda, so the exception has destroyed
            // them all, threads included, before the folder is checked.
            const auto run = [&] {
                output_file output(folder / "stopped.out");
                if (encrypting) {
                    text_line_reader reader(source, 4096);
                    line_encryptor encryptor(*cipher, stopping, output, 64, threads);
                    stream_lines(reader, encryptor);
                } else {
                    cipher_line_reader reader(source, *cipher);
                    line_decryptor decryptor(*cipher, stopping, output, 64, threads);
                    stream_lines(reader, decryptor);
                }
                output.commit();
            };
            EXPECT_THROW(run(), command_interrupted);
            // An exact count: no further yield may follow the one that threw, not even while the
            // codec is being destroyed.
            EXPECT_EQ(stopping.yields, 5000u);
            // Only the file written above may remain; stopped.out must not appear, nor a temporary
            // file under another name.
            EXPECT_EQ(folder.names(), std::vector<std::string>{"whole.enc"});
        }
    }
}

}  // namespace
