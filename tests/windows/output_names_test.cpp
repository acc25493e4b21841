// Output names the way Windows spells paths: drive letters, UNC shares,
// backslashes and forward slashes, dots in folder names; and a name that
// reaches the input itself only through letter case, which Windows ignores.
#include "commands/output_path.h"
#include "tests/windows/windows_fixture.h"

#include <gtest/gtest.h>

namespace varnelle::testing {
namespace {

// Checks output names on three levels: derive_output_path on strings; a whole encrypt of one real
// file spelled four ways; and the refusal when input and output are one file under different
// letter case. The middle test takes its expected name from derive_output_path itself, so the
// table in the first test is what pins the naming rule.
constexpr const char* password = "Drive:C\\";

struct naming_case {
    const char* chosen;
    const char* ending;
    const char* output;
};

TEST(WindowsOutputNames, DerivedFromWindowsSpellings)
{
    // The ending starts at the first dot of the last name, so archive.tar.gz gives archive.enc and
    // not archive.tar.enc. Dots further up, as in my.docs or files.example, do not count; a name
    // with no dot gains the ending, and a bare trailing dot is not doubled. Separators stay as
    // they were typed.
    const naming_case cases[] = {
        {R"(C:\Users\ana\notes.txt)", "enc", R"(C:\Users\ana\notes.enc)"},
        {R"(C:/Users/ana/notes.txt)", "enc", R"(C:/Users/ana/notes.enc)"},
        {R"(C:\Users/ana\notes.enc)", "dec", R"(C:\Users/ana\notes.dec)"},
        {R"(\\server\share\notes.txt)", "enc", R"(\\server\share\notes.enc)"},
        {R"(\\files.example\share\reports\q3.txt)", "enc", R"(\\files.example\share\reports\q3.enc)"},
        {R"(C:\my.docs\notes.txt)", "enc", R"(C:\my.docs\notes.enc)"},
        {R"(C:\my.docs\notes)", "enc", R"(C:\my.docs\notes.enc)"},
        {R"(\\?\C:\Users\ana\archive.tar.gz)", "enc", R"(\\?\C:\Users\ana\archive.enc)"},
        {R"(C:\notes.)", "enc", R"(C:\notes.enc)"},
    };
    for (const naming_case& c : cases) {
        EXPECT_EQ(derive_output_path(c.chosen, c.ending), c.output) << c.chosen;
    }
}

// One folder of a scratch folder, spelled as a user's path would be.
enum class spelling { backslashes, forward_slashes, mixed, long_path_prefix };

std::string spelled(const std::filesystem::path& path, spelling how)
{
    std::string text = utf8(path.lexically_normal().make_preferred());  // C:\...\x
    switch (how) {
    case spelling::backslashes:
        break;
    case spelling::forward_slashes:
        std::replace(text.begin(), text.end(), '\\', '/');
        break;
    case spelling::mixed:
        for (std::size_t i = text.find('\\', 3); i != std::string::npos; i = text.find('\\', i + 2)) {
            text[i] = '/';
        }
        break;
    case spelling::long_path_prefix:
        text = R"(\\?\)" + text;
        break;
    }
    return text;
}

class SpelledPaths : public ::testing::TestWithParam<spelling> {};

TEST_P(SpelledPaths, OutputLandsBesideTheInputUnderItsDerivedName)
{
    temp_folder folder;
    // The dot in the folder name would mislead a derivation that searched the whole path for one.
    const std::filesystem::path docs = folder.path() / "my.docs";
    std::filesystem::create_directory(docs);
    write_bytes(docs / "notes.txt", "Quarterly figures\r\n");
    const std::string chosen = spelled(docs / "notes.txt", GetParam());
    command_fixture run(password);

    const command_result result = run.encrypt(chosen);

    ASSERT_EQ(result.status, command_result::outcome::completed) << ::testing::PrintToString(run.boxes.failures);
    EXPECT_EQ(result.output_path, derive_output_path(chosen, "enc"));
    EXPECT_EQ(run.boxes.messages,
              std::vector<std::string>{"The File " + chosen + " is Encrypted and Stored as " +
                                       result.output_path});
    EXPECT_EQ(utf8_names(docs), (std::vector<std::string>{"notes.enc", "notes.txt"}));
    // The 17 bytes of the line are padded with spaces to 24, three cipher blocks, before the line
    // end is added.
    EXPECT_EQ(read_bytes(docs / "notes.enc"), expected_cipher_file(password, {"Quarterly figures"}));
}

INSTANTIATE_TEST_SUITE_P(WindowsOutputNames, SpelledPaths,
                         ::testing::Values(spelling::backslashes, spelling::forward_slashes,
                                           spelling::mixed, spelling::long_path_prefix));

std::string upper(std::string text)
{
    // toupper needs a value in the unsigned char range; passing a negative char from a UTF-8 name
    // would be undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

TEST(WindowsOutputNames, InputReachedThroughAnotherLetterCaseIsLeftAlone)
{
    // The file on disk is "notes.ENC": encrypting it derives "notes.enc",
    // and decrypting "notes.enc" into "NOTES.ENC" names it as well.
    struct refusal {
        bool encrypting;
        const char* on_disk;
        const char* chosen;
        bool output_upper_case;  // -o: the chosen path in capitals
    };
    const refusal cases[] = {
        {true, "notes.ENC", "notes.ENC", false},
        {false, "notes.enc", "notes.enc", true},
    };
    for (const refusal& c : cases) {
        temp_folder folder;
        const std::string original = "a text that must survive\r\n";
        write_bytes(folder.path() / c.on_disk, original);
        const std::string chosen = folder / c.chosen;
        command_fixture run(password);
        if (c.output_upper_case) {
            // An output named outright (varnelle-cli's -o).
            const auto cipher = make_block_cipher(run.password.text);
            // Called directly so that the output can be named; the failure comes back in the
            // result here, while the commands below put it in the dialogs.
            const transform_result result = transform_file(
                transform_direction::decrypt, chosen, upper(chosen), *cipher, run.control);
            EXPECT_EQ(result.status, transform_result::outcome::failed) << c.chosen;
            EXPECT_EQ(result.failure, "The File " + chosen + " cannot be stored as " + upper(chosen) +
                                          ": that is the file itself. Nothing was changed.");
        } else {
            const command_result result = c.encrypting ? run.encrypt(chosen) : run.decrypt(chosen);
            EXPECT_EQ(result.status, command_result::outcome::failed) << c.chosen;
            ASSERT_EQ(run.boxes.failures.size(), 1u) << c.chosen;
            EXPECT_EQ(run.boxes.failures[0], "The File " + chosen + " cannot be stored as " +
                                                 result.output_path +
                                                 ": that is the file itself. Nothing was changed.");
            EXPECT_TRUE(run.boxes.messages.empty());
        }
        // The listing gives the name as stored, so a change of its letter case would show here
        // even if the bytes were equal.
        EXPECT_EQ(utf8_names(folder.path()), std::vector<std::string>{c.on_disk});
        EXPECT_EQ(read_bytes(folder.path() / c.on_disk), original);
    }
}

}  // namespace
}  // namespace varnelle::testing
