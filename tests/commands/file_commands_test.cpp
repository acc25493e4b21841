// The two commands as the user sees them: what is asked, shown and written.
#include "commands/file_commands.h"

#include "tests/support/loaded_workspace.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_work_control.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace varnelle;
using outcome = command_result::outcome;
using varnelle::testing::read_bytes;
using varnelle::testing::fake_dialogs;
using varnelle::testing::fake_work_control;
using varnelle::testing::temp_folder;
using varnelle::testing::write_bytes;

// Gives the bytes of a file kept with the tests, with no change to its line ends, so that a
// comparison is byte for byte. A name with ".expected" added gives what a round trip of that file
// must return.
std::string fixture(const std::string& name)
{
    return read_bytes(std::string(VARNELLE_TEST_DATA) + "/files/" + name);
}

// GoogleTest makes a new one for each test, so a password, a queued answer or a file of one test
// never reaches the next. The commands take the password by reference and may fill it in. It
// starts as a valid one of 8 characters; a test that wants the question asked clears it first.
struct file_commands : ::testing::Test {
    secret_text password{varnelle::testing::fixture_password};
    fake_dialogs boxes;
    fake_work_control control;
    temp_folder folder;
};

// Joins the shared members with a file name as the parameter: the test below runs once for each
// name in the list after it.
class round_trip : public file_commands, public ::testing::WithParamInterface<const char*> {};

TEST_P(round_trip, gives_back_every_line_with_cr_lf_and_without_trailing_blanks)
{
    const std::string name = GetParam();
    const std::string chosen = folder / name;
    write_bytes(chosen, fixture(name));
    // The search for the dot starts past the folder and its separator, so a dot in the folder's
    // own path is not taken for the extension. With the folder /tmp/x the search starts at index
    // 7, and /tmp/x/crlf.txt gives the stem /tmp/x/crlf.
    const std::string stem = chosen.substr(0, chosen.find('.', folder.path().string().size() + 1));

    boxes.chosen_files = {chosen};
    const command_result encrypted = encrypt_a_file(password, boxes, control);
    EXPECT_EQ(encrypted.status, outcome::completed);
    EXPECT_EQ(encrypted.output_path, stem + ".enc");
    EXPECT_EQ(boxes.messages.back(),
              "The File " + chosen + " is Encrypted and Stored as " + stem + ".enc");

    // The second half reads what the first half wrote, so a fault in either command shows up in
    // the final comparison.
    boxes.chosen_files = {stem + ".enc"};
    const command_result decrypted = decrypt_a_file(password, boxes, control);
    EXPECT_EQ(decrypted.status, outcome::completed);
    // No fixture may set off the check for text, not even the empty file or all-bytes.bin.
    EXPECT_FALSE(decrypted.warned);
    EXPECT_EQ(boxes.messages.back(),
              "The File " + stem + ".enc is Decrypted and Stored as " + stem + ".dec");
    // Compared with the .expected file and not with the input, because a round trip does not keep
    // the bytes: line ends come back as CR LF and trailing blanks are lost.
    EXPECT_EQ(read_bytes(stem + ".dec"), fixture(name + ".expected"));
    // A password of the right length is already there, so neither command has a reason to ask.
    EXPECT_TRUE(boxes.prompts.empty());
    EXPECT_TRUE(boxes.warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(fixtures, round_trip,
                         ::testing::Values("crlf.txt", "lf.txt", "cr.txt", "mixed-ends.txt",
                                           "no-final-end.txt", "empty.txt",
                                           "trailing-blanks.txt", "tabs.txt", "all-bytes.bin",
                                           "lengths.txt", "long-line.txt"),
                         [](const auto& param_info) {
                             // GoogleTest takes letters, digits and underscores in a test's name,
                             // so mixed-ends.txt becomes mixed_ends_txt. Two files whose names
                             // differ just in punctuation would end up with the same name, which
                             // it refuses.
                             std::string name = param_info.param;
                             for (char& c : name) {
                                 // The cast is needed because isalnum is undefined for a negative
                                 // char.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST_F(file_commands, the_encrypted_file_is_the_cipher_lines_each_ended_by_cr_lf)
{
    // The four lines have 8, 9, 0 and 4 characters. Each is filled up to whole groups of 8, so
    // they take 8, 16, 0 and 8 bytes. The last line has no line end here but gets one in the
    // output.
    write_bytes(folder / "three.txt", "Eight ch\r\nNine char\r\n\r\nlast");
    boxes.chosen_files = {folder / "three.txt"};
    encrypt_a_file(password, boxes, control);
    const std::string encrypted = read_bytes(folder / "three.enc");
    // The sum is 40. It is an ASSERT because substr below throws when it starts past the end of a
    // shorter file.
    ASSERT_EQ(encrypted.size(), 8u + 2 + 16 + 2 + 2 + 8 + 2);
    // Where each CR LF starts: 8; then 10 + 16 = 26; then 28 at once, as the empty line adds no
    // cipher bytes; then 30 + 8 = 38.
    for (const std::size_t end : {8u, 26u, 28u, 38u}) {
        EXPECT_EQ(encrypted.substr(end, 2), "\r\n") << "after byte " << end;
    }
    // One yield per group, and progress as the input is read.
    EXPECT_EQ(control.yields, 4u);
    // How many reports come is left open; what is fixed is that the last one says the work is
    // done. The total counts bytes of input, line ends included: 8 + 2 + 9 + 2 + 2 + 4 = 27.
    EXPECT_GE(control.progress_reports, 1u);
    EXPECT_EQ(control.last_done, control.last_total);
    EXPECT_EQ(control.last_total, 27u);
}

TEST_F(file_commands, an_empty_file_gives_an_empty_file_and_the_closing_message)
{
    write_bytes(folder / "empty.txt", "");
    boxes.chosen_files = {folder / "empty.txt"};
    EXPECT_EQ(encrypt_a_file(password, boxes, control).status, outcome::completed);
    // Without a line there is no line end to write either, so the output has no bytes at all, not
    // a lone CR LF.
    EXPECT_EQ(read_bytes(folder / "empty.enc"), "");
    EXPECT_EQ(boxes.messages.size(), 1u);
}

TEST_F(file_commands, cancelling_the_dialog_asks_opens_and_shows_nothing)
{
    // With no password and no chosen file, a command that asked for the password before showing
    // the dialog would be caught by the count of boxes. The file dialog itself is not part of that
    // count.
    password.text.clear();
    EXPECT_EQ(encrypt_a_file(password, boxes, control).status, outcome::cancelled);
    EXPECT_EQ(decrypt_a_file(password, boxes, control).status, outcome::cancelled);
    EXPECT_EQ(boxes.boxes_shown(), 0u);
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(file_commands, cancelling_the_password_question_ends_the_command_quietly)
{
    password.text.clear();
    write_bytes(folder / "notes.txt", "text\r\n");
    boxes.chosen_files = {folder / "notes.txt"};
    // An answer of nullopt is Cancel. An empty string is something else: an answer of the wrong
    // length, which brings the question back, as the next test shows.
    boxes.answers = {std::nullopt};
    EXPECT_EQ(encrypt_a_file(password, boxes, control).status, outcome::cancelled);
    EXPECT_EQ(boxes.prompts, std::vector<std::string>{"Enter 8 character Password"});
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_TRUE(boxes.failures.empty());
    // The question comes before any output is made, so cancelling it leaves the input alone in the
    // folder.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(password.text.empty());
}

TEST_F(file_commands, a_password_of_another_length_is_asked_again_and_then_kept)
{
    password.text.clear();
    write_bytes(folder / "notes.txt", "text\r\n");
    // The file is queued twice because two commands run here and each takes one choice.
    boxes.chosen_files = {folder / "notes.txt", folder / "notes.txt"};
    // The lengths are 0, 7, 9 and 8, so three answers are refused and the fourth is taken: four
    // prompts.
    boxes.answers = {"", "seven77", "nine99999", "fixture1"};
    EXPECT_EQ(encrypt_a_file(password, boxes, control).status, outcome::completed);
    EXPECT_EQ(boxes.prompts.size(), 4u);
    EXPECT_EQ(password.text, "fixture1");
    EXPECT_EQ(encrypt_a_file(password, boxes, control).status, outcome::completed);
    EXPECT_EQ(boxes.prompts.size(), 4u) << "the next command asks nothing";
}

TEST_F(file_commands, decrypting_sets_the_default_extension_for_every_later_dialog)
{
    // No file is queued, so all three dialogs are cancelled. The extension is still noted when a
    // dialog opens, and a decryption changes it even when nothing is chosen.
    encrypt_a_file(password, boxes, control);
    decrypt_a_file(password, boxes, control);
    encrypt_a_file(password, boxes, control);
    // The third entry is the point: encrypting does not set the extension back to *.*.
    EXPECT_EQ(boxes.extensions_at_choice,
              (std::vector<std::string>{"*.*", "*.enc", "*.enc"}));
}

TEST_F(file_commands, an_existing_output_is_replaced_without_a_question)
{
    write_bytes(folder / "notes.txt", "new text\r\n");
    write_bytes(folder / "notes.enc", "an older file");
    boxes.chosen_files = {folder / "notes.txt"};
    EXPECT_EQ(encrypt_a_file(password, boxes, control).status, outcome::completed);
    // The 8 characters of "new text" give one group and a CR LF, 10 bytes. The older file had 13,
    // so the size alone tells the two apart.
    EXPECT_EQ(read_bytes(folder / "notes.enc").size(), 10u);
    // The one box is the closing message.
    EXPECT_EQ(boxes.boxes_shown(), 1u);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"notes.enc", "notes.txt"}));
}

TEST_F(file_commands, a_file_goes_to_any_output_named_outright_with_no_dialog)
{
    write_bytes(folder / "notes.txt", "text\r\n");
    const auto cipher = make_block_cipher(password.text);
    // This is the layer below the commands: it takes both paths and a ready cipher, and hands its
    // outcome back in place of showing it. The caller builds the sentence for the user with
    // closing_message.
    const transform_result result = transform_file(transform_direction::encrypt, folder / "notes.txt",
                                                   folder / "elsewhere.bin", *cipher, control);
    EXPECT_EQ(result.status, transform_result::outcome::completed);
    EXPECT_EQ(read_bytes(folder / "elsewhere.bin").size(), 10u);
    EXPECT_EQ(boxes.boxes_shown(), 0u);
    EXPECT_EQ(closing_message(transform_direction::encrypt, folder / "notes.txt", folder / "elsewhere.bin"),
              "The File " + (folder / "notes.txt") + " is Encrypted and Stored as " +
                  (folder / "elsewhere.bin"));
}

TEST_F(file_commands, the_output_is_no_more_open_than_the_input)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permission bits; on Windows a file takes its folder's permissions";
#endif
    namespace fs = std::filesystem;
    // The narrow mode comes first. In the second pass notes.enc is already there with that mode,
    // so the test also shows that the permissions follow the input of this run and not the file
    // being replaced.
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                                 fs::perms::owner_read | fs::perms::owner_write |
                                     fs::perms::group_read | fs::perms::others_read}) {
        write_bytes(folder / "notes.txt", "text\r\n");
        fs::permissions(folder / "notes.txt", mode);
        boxes.chosen_files = {folder / "notes.txt"};
        ASSERT_EQ(encrypt_a_file(password, boxes, control).status, outcome::completed);
        EXPECT_EQ(fs::status(folder / "notes.enc").permissions(), mode);
    }
}

// A wrong password would put noise in place of what the user had: the
// output takes its name only after OK to "Store it anyway?" (Cancel, the
// box's default, stores nothing and leaves the old file byte for byte).
TEST_F(file_commands, a_wrong_password_stores_the_output_only_when_the_user_says_so)
{
    write_bytes(folder / "prose.txt", fixture("crlf.txt") + fixture("tabs.txt") +
                                          fixture("lengths.txt") + fixture("trailing-blanks.txt"));
    boxes.chosen_files = {folder / "prose.txt"};
    encrypt_a_file(password, boxes, control);
    const std::string stored_message =
        "The File " + (folder / "prose.enc") + " is Decrypted and Stored as " + (folder / "prose.dec");

    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Put back in each pass, because OK in the second one replaces it.
        write_bytes(folder / "prose.dec", "my edited notes\r\n");
        boxes = {};
        boxes.confirm_answers = {ok};
        // Also 8 characters long, so it is accepted without a question. What gives it away is the
        // decrypted text.
        password.text = "wrong pw";
        boxes.chosen_files = {folder / "prose.enc"};
        // What the user's file holds while the question is asked.
        std::string kept_when_asked;
        boxes.on_message = [&](const std::string&) {
            // The hook runs for the question and again for the closing message after OK, when the
            // file has already been replaced. Keeping the first reading alone holds on to the
            // state at the time of the question.
            if (kept_when_asked.empty()) {
                kept_when_asked = read_bytes(folder / "prose.dec");
            }
        };
        const command_result result = decrypt_a_file(password, boxes, control);
        EXPECT_EQ(result.status, ok ? outcome::completed : outcome::not_stored);
        EXPECT_TRUE(result.warned);
        ASSERT_EQ(boxes.confirmations.size(), 1u);
        EXPECT_EQ(boxes.confirmations[0].message, "The File " + (folder / "prose.enc") +
                                                      " is Decrypted but not Stored as " + (folder / "prose.dec"));
        ASSERT_EQ(boxes.confirmations[0].warnings.size(), 1u);
        EXPECT_TRUE(boxes.confirmations[0].warnings[0].starts_with("The result does not read as text"));
        EXPECT_EQ(boxes.confirmations[0].question, "Store it anyway?");
        EXPECT_EQ(kept_when_asked, "my edited notes\r\n");
        // The reason is part of the question's box and must not come a second time as a warning of
        // its own.
        EXPECT_TRUE(boxes.warnings.empty());
        EXPECT_EQ(boxes.messages, ok ? std::vector<std::string>{stored_message} : std::vector<std::string>{});
        // One line for both passes: after Cancel the contents must equal the old notes, after OK
        // they must differ.
        EXPECT_EQ(read_bytes(folder / "prose.dec") == "my edited notes\r\n", !ok);
    }
    std::filesystem::remove(folder / "prose.dec");
    // The reset also drops the hook, which refers to a string of the loop that no longer exists.
    // No answer is queued this time, so the box gives its default, which stores nothing.
    boxes = {};
    boxes.chosen_files = {folder / "prose.enc"};
    EXPECT_EQ(decrypt_a_file(password, boxes, control).status, outcome::not_stored);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"prose.enc", "prose.txt"})) << "no new file either";
}

// Dropped files: the others are done and told of first, then each result
// that does not read as text is asked about on its own.
TEST_F(file_commands, dropped_files_that_do_not_read_as_text_are_each_asked_about_after_the_rest)
{
    write_bytes(folder / "a.txt", fixture("crlf.txt") + fixture("lengths.txt"));
    write_bytes(folder / "b.txt", fixture("tabs.txt") + fixture("trailing-blanks.txt"));
    // Both are encrypted with the right password before it is changed, so the drop below meets two
    // files that decrypt to noise.
    for (const char* name : {"a.txt", "b.txt"}) {
        boxes.chosen_files = {folder / name};
        ASSERT_EQ(encrypt_a_file(password, boxes, control).status, outcome::completed);
    }
    password.text = "wrong pw";
    write_bytes(folder / "c.txt", "third\r\n");
    write_bytes(folder / "a.dec", "kept\r\n");
    boxes = {};
    // Taken in the order of the questions: Cancel for a.enc, then OK for b.enc.
    boxes.confirm_answers = {false, true};
    std::vector<std::string> seen;
    // The hook sees questions and closing messages alike, so this one list holds the order across
    // both kinds of box.
    boxes.on_message = [&](const std::string& text) { seen.push_back(text); };

    // The file that needs no question stands in the middle, so working and telling strictly in the
    // order given would fail the check of the order below.
    const std::vector<command_result> results =
        run_chosen_files(password, boxes, control, {folder / "a.enc", folder / "c.txt", folder / "b.enc"});

    ASSERT_EQ(results.size(), 3u);
    // The results keep the order of the files given, whatever the order in which the user was told
    // of them.
    EXPECT_EQ(results[0].status, outcome::not_stored);
    EXPECT_EQ(results[1].status, outcome::completed);
    EXPECT_EQ(results[2].status, outcome::completed);
    EXPECT_TRUE(results[0].warned && results[2].warned && !results[1].warned);
    // The closing message of b.enc comes after its own question, once OK has let the output take
    // its name. The file a.enc has no such line, as nothing was stored for it.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "The File " + (folder / "c.txt") + " is Encrypted and Stored as " + (folder / "c.enc"),
                        "The File " + (folder / "a.enc") + " is Decrypted but not Stored as " + (folder / "a.dec"),
                        "The File " + (folder / "b.enc") + " is Decrypted but not Stored as " + (folder / "b.dec"),
                        "The File " + (folder / "b.enc") + " is Decrypted and Stored as " + (folder / "b.dec")}));
    EXPECT_EQ(read_bytes(folder / "a.dec"), "kept\r\n");
    EXPECT_TRUE(std::filesystem::exists(folder / "b.dec"));
}

TEST_F(file_commands, a_file_that_was_never_encrypted_is_warned_about)
{
    write_bytes(folder / "plain.enc", fixture("crlf.txt") + fixture("tabs.txt") + fixture("lf.txt"));
    boxes.chosen_files = {folder / "plain.enc"};
    // Here the password is right and the file is wrong: plain text put through decryption is noise
    // as well. The check looks at the result, so it covers both mistakes.
    EXPECT_TRUE(decrypt_a_file(password, boxes, control).warned);
}

// Files chosen together (dropped on the window): each direction by its
// name, and nothing told of until every output is in place.
TEST_F(file_commands, files_chosen_together_are_all_in_place_before_any_is_told_of)
{
    write_bytes(folder / "a.txt", "first\r\n");
    write_bytes(folder / "b.txt", "second\r\n");
    boxes.chosen_files = {folder / "b.txt"};
    ASSERT_EQ(encrypt_a_file(password, boxes, control).status, outcome::completed);
    // The capitals show that the extension is matched without regard to case. The new stem gives
    // the decrypted file a name of its own, c.dec, apart from b.txt.
    std::filesystem::rename(folder / "b.enc", folder / "c.ENC");
    boxes = {};
    std::vector<std::vector<std::string>> names_at_message;
    // Takes a listing of the folder at each message, since one made after the run could not tell
    // when an output arrived.
    boxes.on_message = [&](const std::string&) { names_at_message.push_back(folder.names()); };

    const std::vector<command_result> results =
        run_chosen_files(password, boxes, control, {folder / "a.txt", folder / "c.ENC"});

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, outcome::completed);
    EXPECT_EQ(results[1].status, outcome::completed);
    EXPECT_EQ(boxes.messages, (std::vector<std::string>{
                                  "The File " + (folder / "a.txt") + " is Encrypted and Stored as " + (folder / "a.enc"),
                                  "The File " + (folder / "c.ENC") + " is Decrypted and Stored as " + (folder / "c.dec")}));
    const std::vector<std::string> all = {"a.enc", "a.txt", "b.txt", "c.ENC", "c.dec"};
    // The two listings must be the same and complete. If the files were finished and told of one
    // by one, c.dec would be absent from the first.
    EXPECT_EQ(names_at_message, (std::vector<std::vector<std::string>>{all, all}));
    EXPECT_EQ(read_bytes(folder / "c.dec"), "second\r\n");
    EXPECT_EQ(boxes.extension, "*.enc") << "as a decryption chosen in the dialog leaves it";
    EXPECT_TRUE(boxes.prompts.empty());
}

TEST_F(file_commands, files_chosen_together_ask_the_password_once_and_refuse_a_clash)
{
    // The output's name is cut at the first dot, so both files would be stored as report.enc. The
    // first one gets the name and the second is refused, or it would overwrite a result made
    // moments before.
    write_bytes(folder / "report.2023.txt", "old\r\n");
    write_bytes(folder / "report.2024.txt", "new\r\n");
    password.text.clear();
    // One answer is queued for two files: the password given for the first serves the whole run.
    boxes.answers = {std::string("fixture1")};

    const std::vector<command_result> results = run_chosen_files(
        password, boxes, control, {folder / "report.2023.txt", folder / "report.2024.txt"});

    EXPECT_EQ(boxes.prompts.size(), 1u);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, outcome::completed);
    EXPECT_EQ(results[1].status, outcome::failed);
    ASSERT_EQ(boxes.failures.size(), 1u);
    // The failure names the file that already has the output, so that the user can see what it
    // clashes with.
    EXPECT_NE(boxes.failures[0].find(folder / "report.2023.txt"), std::string::npos) << boxes.failures[0];
    EXPECT_EQ(boxes.messages.size(), 1u);
}

// Quit mid-way, while the box of a failed file is up and a long note is at
// work: the file done by then is in place, the long one is complete or
// left out, no other box comes, and the stop goes on to the window.
TEST_F(file_commands, files_chosen_together_stopped_mid_way_keep_what_is_complete)
{
    write_bytes(folder / "a.txt", "first\r\n");
    std::string long_text;
    // At least 8 MiB, so that c.txt is likely to be still at work when the box of b.txt comes up.
    while (long_text.size() < (8u << 20)) {
        long_text += "a line of a long note that is stopped while it is read\r\n";
    }
    write_bytes(folder / "c.txt", long_text);
    // There is no b.txt in the folder, so opening it fails and its box is shown. Throwing from
    // that box plays the part of a user who quits while it is up.
    boxes.on_box = [](const std::string& box) {
        if (box == "show_failure") {
            throw command_interrupted{};
        }
    };

    EXPECT_THROW(run_chosen_files(password, boxes, control, {folder / "a.txt", folder / "b.txt", folder / "c.txt"}),
                 command_interrupted);

    std::vector<std::string> names = folder.names();
    EXPECT_EQ(read_bytes(folder / "a.enc").size(), 8u + 2u);
    // How far the long file got depends on timing, so both outcomes are accepted, but never a part
    // of it. Each line of 54 characters and its line end, 56 bytes, becomes 56 + 2 = 58, so a
    // complete output is larger than its input.
    if (std::filesystem::exists(folder / "c.enc")) {
        EXPECT_GT(read_bytes(folder / "c.enc").size(), long_text.size());
        std::erase(names, "c.enc");
    }
    // With c.enc taken out of the list, what is left must match exactly, so a leftover working
    // file would show here.
    EXPECT_EQ(names, (std::vector<std::string>{"a.enc", "a.txt", "c.txt"}));
    EXPECT_EQ(boxes.boxes_shown(), 1u) << "the failure's box alone";
}

}  // namespace
