/*
 * Checks how an output path is derived from a chosen path and an ending: what follows the first
 * dot of the file name gives way to the ending, and a name without such a dot gains a dot and the
 * ending. One parameterized test runs once per row of the table, so a further case needs only a
 * further row.
 */
#include "commands/output_path.h"

#include <gtest/gtest.h>

namespace {

struct naming_case {
    const char* chosen;
    const char* ending;
    const char* output;
};

class output_name : public ::testing::TestWithParam<naming_case> {};

TEST_P(output_name, is_the_first_dot_of_the_file_name_and_the_ending)
{
    const naming_case& c = GetParam();
    EXPECT_EQ(varnelle::derive_output_path(c.chosen, c.ending), c.output);
}

// Slash and backslash both end a folder, even mixed in one path: in a\b/c.d\e the file name is e,
// so .enc is appended.
INSTANTIATE_TEST_SUITE_P(
    table, output_name,
    ::testing::Values(
        naming_case{"folder/notes.txt", "enc", "folder/notes.enc"},
        naming_case{"folder/notes.enc", "dec", "folder/notes.dec"},
        naming_case{"C:\\Users\\folder\\notes.txt", "enc", "C:\\Users\\folder\\notes.enc"},
        // A dot in a folder name stays part of the folder.
        naming_case{"/home/john.doe/my.docs/notes.txt", "enc", "/home/john.doe/my.docs/notes.enc"},
        naming_case{"C:\\my.docs\\notes.txt", "enc", "C:\\my.docs\\notes.enc"},
        naming_case{"/home/me/.config/notes", "enc", "/home/me/.config/notes.enc"},
        naming_case{"archive.tar.gz", "enc", "archive.enc"},
        naming_case{"notes.", "enc", "notes.enc"},
        naming_case{"folder/notes", "enc", "folder/notes.enc"},
        naming_case{"notes", "dec", "notes.dec"},
        // A hidden file's leading dot is part of its name.
        naming_case{".profile", "enc", ".profile.enc"},
        naming_case{"home/.profile", "enc", "home/.profile.enc"},
        naming_case{".profile.bak", "enc", ".profile.enc"},
        naming_case{"a\\b/c.d\\e", "enc", "a\\b/c.d\\e.enc"}));

}  // namespace
