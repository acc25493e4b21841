// An output is never open to more people than its input, never writable by
// anyone but its owner, whatever the umask and whatever an older output
// allowed; and its bytes go to a file
// that only its owner can open from before the first byte is written.
#include "commands/file_commands.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_work_control.h"
#include "tests/support/temp_folder.h"
#include "tests/reliability/fault_injection.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

using namespace varnelle;
using namespace varnelle::testing;
namespace fs = std::filesystem;

class umask_for_a_while {
public:
    explicit umask_for_a_while(mode_t mask) : saved_(::umask(mask)) {}
    ~umask_for_a_while() { ::umask(saved_); }
    umask_for_a_while(const umask_for_a_while&) = delete;
    umask_for_a_while& operator=(const umask_for_a_while&) = delete;

private:
    mode_t saved_;
};

mode_t mode_of(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

struct permission_case {
    mode_t input;
    mode_t umask;
};

void PrintTo(const permission_case& c, std::ostream* os)
{
    *os << "input " << std::oct << c.input << ", umask " << c.umask;
}

void expect_no_wider(mode_t output, mode_t input)
{
    EXPECT_EQ(output & 0077 & ~input, 0u) << std::oct << output << ": open to more people than the input";
    EXPECT_EQ(output & 0022, 0u) << std::oct << output << ": writable by others than its owner";
    EXPECT_EQ(output & 0600, 0600u) << std::oct << output << ": its owner can read and write it";
    EXPECT_EQ(output & 07111, 0u) << std::oct << output << ": nothing to run, no special bits";
}

class output_permissions : public ::testing::TestWithParam<permission_case> {};

TEST_P(output_permissions, are_never_wider_than_the_input)
{
    const permission_case c = GetParam();
    const umask_for_a_while mask(c.umask);
    temp_folder folder;
    secret_text password{"fixture1"};
    fake_dialogs boxes;
    fake_work_control control;

    write_bytes(folder / "notes.txt", "private notes\r\n");
    ::chmod((folder / "notes.txt").c_str(), c.input);
    // An older output open to everyone does not lend its permissions.
    write_bytes(folder / "notes.enc", "older");
    ::chmod((folder / "notes.enc").c_str(), 0666);

    // The temporary file, at each write to it: private from the first byte on.
    std::vector<mode_t> while_written;
    {
        const injected_fault watch(watching(io_fault::call::write, folder.path().string(), [&](int fd) {
            struct stat info {};
            ::fstat(fd, &info);
            while_written.push_back(info.st_mode & 07777);
        }));
        boxes.chosen_files = {folder / "notes.txt"};
        ASSERT_EQ(encrypt_a_file(password, boxes, control).status, command_result::outcome::completed);
    }
    ASSERT_FALSE(while_written.empty());
    for (const mode_t mode : while_written) {
        EXPECT_EQ(mode, 0600u) << std::oct << mode;
    }

    expect_no_wider(mode_of(folder / "notes.enc"), c.input);

    // Decrypting an encrypted file of the same permissions.
    ::chmod((folder / "notes.enc").c_str(), c.input);
    boxes.chosen_files = {folder / "notes.enc"};
    ASSERT_EQ(decrypt_a_file(password, boxes, control).status, command_result::outcome::completed);
    expect_no_wider(mode_of(folder / "notes.dec"), c.input);
}

INSTANTIATE_TEST_SUITE_P(modes, output_permissions,
                         ::testing::Values(permission_case{0600, 022}, permission_case{0600, 0},
                                           permission_case{0644, 022}, permission_case{0644, 0},
                                           permission_case{0640, 077}, permission_case{0400, 022},
                                           permission_case{0666, 0}, permission_case{0755, 022},
                                           permission_case{04644, 0}));

// Readable by its group only within that group: an input shared with
// another group gives an output private to its owner.
TEST(output_group, outside_the_inputs_group_is_not_let_in)
{
    temp_folder folder;
    write_bytes(folder / "notes.txt", "notes shared with one group\r\n");
    ::chmod((folder / "notes.txt").c_str(), 0640);
    const gid_t other_group = ::getegid() == 65534 ? 0 : 65534;
    if (::chown((folder / "notes.txt").c_str(), static_cast<uid_t>(-1), other_group) != 0) {
        GTEST_SKIP() << "cannot give the input another group here";
    }
    secret_text password{"fixture1"};
    fake_dialogs boxes;
    fake_work_control control;
    boxes.chosen_files = {folder / "notes.txt"};
    ASSERT_EQ(encrypt_a_file(password, boxes, control).status, command_result::outcome::completed);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "notes.enc").c_str(), &info), 0);
    if (info.st_gid == other_group) {
        EXPECT_EQ(info.st_mode & 0777, 0640u);
    } else {
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

}  // namespace
