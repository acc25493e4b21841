// Files that cannot be opened, read or written, an output naming its own
// input, and commands stopped midway: a message naming the path and the
// system's reason, nothing partial left, nothing existing changed.
#include "commands/file_commands.h"
#include "file_io/file_error.h"
#include "file_io/platform_files.h"

#include "tests/support/loaded_workspace.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_work_control.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace varnelle;
namespace fs = std::filesystem;
using outcome = command_result::outcome;
using varnelle::testing::read_bytes;
using varnelle::testing::fake_dialogs;
using varnelle::testing::fake_work_control;
using varnelle::testing::temp_folder;
using varnelle::testing::write_bytes;

// Permissions do not stop root: tests of them run as "nobody" for a while.
class unprivileged {
public:
    // Changes the effective ids alone. The real user stays root, which is what lets the destructor
    // go back.
    unprivileged()
    {
        if (::geteuid() == 0) {
            // The group goes first: once the user is no longer root, the system would refuse to
            // change the group.
            active_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
            EXPECT_TRUE(active_) << "cannot become nobody";
        }
    }
    // Goes back in the opposite order, the user before the group, because setting the group needs
    // root again. Tests keep the object in an inner block so that their later checks run with the
    // old rights.
    ~unprivileged()
    {
        if (active_) {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    }
    unprivileged(const unprivileged&) = delete;
    unprivileged& operator=(const unprivileged&) = delete;

private:
    // Stays false when the tests do not run as root; the destructor then leaves the ids alone.
    bool active_ = false;
};

struct file_failures : ::testing::Test {
    // Opens the folder to everybody, so that "nobody" can enter it and write in it. Otherwise the
    // permission tests would fail at the folder and not at the file they are about.
    file_failures() { fs::permissions(folder.path(), fs::perms::all); }

    // One failure shown, naming `path` and `reason`; nothing else shown.
    void expect_failure(const command_result& result, const std::string& path,
                        const std::string& reason)
    {
        EXPECT_EQ(result.status, outcome::failed);
        // Stops here when there is no failure, as the next lines read the first one.
        ASSERT_EQ(boxes.failures.size(), 1u);
        EXPECT_NE(boxes.failures[0].find(path), std::string::npos) << boxes.failures[0];
        EXPECT_NE(boxes.failures[0].find(reason), std::string::npos) << boxes.failures[0];
        EXPECT_TRUE(boxes.messages.empty());
        // The text must be the fixture's password when this is called; a test that cleared it has
        // to put it back first.
        EXPECT_EQ(password.text, "fixture1") << "the password stays";
    }

    secret_text password{varnelle::testing::fixture_password};
    fake_dialogs boxes;
    fake_work_control control;
    temp_folder folder;
};

TEST_F(file_failures, a_missing_file)
{
    boxes.chosen_files = {folder / "missing.txt"};
    expect_failure(encrypt_a_file(password, boxes, control), folder / "missing.txt",
                   "No such file or directory");
    // An input that cannot be opened must not leave an output behind, not even an empty one.
    EXPECT_TRUE(folder.names().empty());
    // Compares the whole sentence, where expect_failure looks for the path and the reason
    // somewhere in it.
    EXPECT_EQ(boxes.failures[0],
              "The File " + (folder / "missing.txt") + " cannot be opened: No such file or directory");
}

TEST_F(file_failures, a_folder_chosen_as_the_input)
{
    fs::create_directory(folder / "notes.d");
    boxes.chosen_files = {folder / "notes.d"};
    // The reason is the program's own wording. POSIX lets a folder be opened for reading, so the
    // open call alone would not turn it down.
    expect_failure(decrypt_a_file(password, boxes, control), folder / "notes.d", "it is not a regular file");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"notes.d"});
}

TEST_F(file_failures, an_input_the_user_may_not_read)
{
    write_bytes(folder / "secret.txt", "text\r\n");
    // Takes the right from the owner too, so the test also works when it is not started as root.
    fs::permissions(folder / "secret.txt", fs::perms::none);
    boxes.chosen_files = {folder / "secret.txt"};
    {
        unprivileged nobody;
        expect_failure(encrypt_a_file(password, boxes, control), folder / "secret.txt",
                       "Permission denied");
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"secret.txt"});
}

TEST_F(file_failures, a_folder_the_user_may_not_write_in)
{
    fs::create_directory(folder / "read-only");
    write_bytes(folder / "read-only/notes.txt", "text\r\n");
    // Everybody may list and enter the folder but nobody may write in it. The input can then be
    // read, and the failure must name the output, notes.enc.
    fs::permissions(folder / "read-only",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    boxes.chosen_files = {folder / "read-only/notes.txt"};
    {
        unprivileged nobody;
        expect_failure(encrypt_a_file(password, boxes, control), folder / "read-only/notes.enc",
                       "Permission denied");
    }
    // The listing is of the inner folder, where the output would have gone. A working file left
    // there would show up beside notes.txt.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder / "read-only")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});
}

TEST_F(file_failures, an_output_that_is_a_folder)
{
    write_bytes(folder / "notes.txt", "text\r\n");
    fs::create_directory(folder / "notes.enc");
    boxes.chosen_files = {folder / "notes.txt"};
    expect_failure(encrypt_a_file(password, boxes, control), folder / "notes.enc", "Is a directory");
    // The folder is empty, so it could be removed without an error; it has to survive all the
    // same.
    EXPECT_TRUE(fs::is_empty(folder / "notes.enc"));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"notes.enc", "notes.txt"}));
}

// The disk filling midway: the file-size limit makes writes fail for real.
TEST_F(file_failures, a_write_failing_midway_leaves_the_old_output_as_it_was)
{
    // A line of 3 MiB encrypts to at least as much, so the limit of 1 MiB set below is met about a
    // third of the way through. Both files are written before the limit is lowered.
    write_bytes(folder / "big.txt", std::string(3 << 20, 'x') + "\r\n");
    write_bytes(folder / "big.enc", "the old output");
    boxes.chosen_files = {folder / "big.txt"};
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write fails with "File too large" and the command can report it.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Lowers the soft limit and leaves the hard one, so that the old value can be set again
    // without special rights.
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const command_result result = encrypt_a_file(password, boxes, control);
    // Put back before anything is checked, because the limit holds for the whole process,
    // including a report that the test program writes. The signal's handler comes back after the
    // limit, so no write meets the low limit with the default action in force.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, old_handler);

    expect_failure(result, folder / "big.enc", "File too large");
    EXPECT_EQ(read_bytes(folder / "big.enc"), "the old output");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"big.enc", "big.txt"}));
}

TEST(platform_files, a_full_disk_is_reported_with_its_reason)
{
    // /dev/full can be opened like any file, but writing to it fails as on a full disk.
    platform::native_file full(::open("/dev/full", O_WRONLY));
    ASSERT_TRUE(full.is_open());
    const unsigned char bytes[] = "text";
    try {
        // The path is there for the message and is never opened, so it does not have to exist.
        platform::write_all(full, bytes, sizeof bytes, "/media/stick/notes.enc");
        FAIL() << "the write went through";
    } catch (const file_error& failure) {
        EXPECT_STREQ(failure.what(),
                     "The File /media/stick/notes.enc cannot be written: No space left on device");
    }
}

#ifdef __linux__
// The table of open files is grown ahead, once, with nothing left open.
TEST(platform_files, room_for_open_files_is_made_ahead_and_nothing_is_left_open)
{
    // Reads how many slots the kernel has set aside for this process's open files. stoul skips the
    // blanks after the label. If the line is not found, the 0 makes the check below fail.
    const auto table_size = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("FDSize:")) {
                return std::stoul(line.substr(7));
            }
        }
        return 0ul;
    };
    // Going through the folder takes a descriptor itself. It is counted before and after alike, so
    // it cancels out in the comparison.
    const auto open_files = [] {
        const auto listing = std::filesystem::directory_iterator("/proc/self/fd");
        return std::distance(std::filesystem::begin(listing), std::filesystem::end(listing));
    };
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Never asks for more than the soft limit, past which no file could be opened: with a limit of
    // 256 the test asks for 256.
    const std::size_t wanted = std::min<rlim_t>(600, limit.rlim_cur);  // past a new process's 64
    const auto open_before = open_files();

    platform::make_room_for_open_files(wanted);

    // At least, not exactly, since the kernel may make the table larger than asked.
    EXPECT_GE(table_size(), wanted);
    EXPECT_EQ(open_files(), open_before);
}
#endif

// Quit in the middle of a command: the output is never partly there.
TEST_F(file_failures, an_interrupted_command_leaves_nothing_behind)
{
    write_bytes(folder / "notes.txt", std::string(100000, 'x') + "\r\n");
    write_bytes(folder / "notes.enc", "the old output");
    boxes.chosen_files = {folder / "notes.txt"};
    // The line has 100000 characters, which is 12500 groups of 8 with one yield for each. Stopping
    // at 5000 is well inside the work, after some 40000 characters.
    control.interrupt_at_yield = 5000;
    // The exception passes through the command to its caller; it is not turned into a failure with
    // a box, as the count at the end confirms.
    EXPECT_THROW(encrypt_a_file(password, boxes, control), command_interrupted);
    EXPECT_EQ(read_bytes(folder / "notes.enc"), "the old output");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"notes.enc", "notes.txt"}));
    EXPECT_TRUE(boxes.boxes_shown() == 0);
}

// While a command runs, its bytes go to a file only its owner can read.
TEST_F(file_failures, the_output_is_private_and_apart_until_complete)
{
    write_bytes(folder / "notes.txt", "text\r\n");
    boxes.chosen_files = {folder / "notes.txt"};
    // Unnamed until complete (its permissions from the first byte on:
    // tests/reliability/permissions_test.cpp).
    control.on_yield = [&](std::uint64_t) { EXPECT_EQ(folder.names(), std::vector<std::string>{"notes.txt"}); };
    EXPECT_EQ(encrypt_a_file(password, boxes, control).status, outcome::completed);
    // The check of the folder sits in the callback and would pass unseen if that never ran. The 4
    // characters are one group, so it ran once.
    EXPECT_EQ(control.yields, 1u);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"notes.enc", "notes.txt"}));
}

// The output naming the chosen file: never opened for writing, nothing changes.
TEST_F(file_failures, an_output_naming_the_input_itself)
{
    const std::string original = "text of a file that merely ends in .enc\r\n";
    write_bytes(folder / "notes.enc", original);
    // The two links give the same file other names, which a comparison of path texts would miss.
    fs::create_symlink(folder / "notes.enc", folder / "link.txt");
    fs::create_hard_link(folder / "notes.enc", folder / "hard.txt");
    struct naming {
        std::string chosen;
        std::string output;  // empty: the derived name
        bool decrypt;
    };
    // The first case relies on the derived name: encrypting notes.enc would store it as notes.enc
    // again. In the others the paths differ as text and a link makes them the same file, with the
    // symbolic link once as the output and once as the input.
    for (const naming& n : {naming{folder / "notes.enc", "", false},
                            naming{folder / "notes.enc", folder / "link.txt", true},
                            naming{folder / "notes.enc", folder / "hard.txt", true},
                            naming{folder / "link.txt", folder / "notes.enc", false}}) {
        const std::string output = n.output.empty() ? folder / "notes.enc" : n.output;
        SCOPED_TRACE(n.chosen + " -> " + output);
        // Checks the test's own set-up: if the links did not lead to one file, a refusal below
        // would prove nothing.
        ASSERT_TRUE(fs::equivalent(n.chosen, output));
        // Clears the failures of the case before, since expect_failure wants exactly one.
        boxes = {};
        boxes.chosen_files = {n.chosen};
        const std::string expected = "The File " + n.chosen + " cannot be stored as " + output +
                                     ": that is the file itself. Nothing was changed.";
        if (n.output.empty()) {
            // Without a password, a command that asked before comparing the two files would show
            // up in the prompts. It is put back before expect_failure, which checks that it is
            // there.
            password.text.clear();  // nothing is asked either
            const command_result result = n.decrypt ? decrypt_a_file(password, boxes, control)
                                                    : encrypt_a_file(password, boxes, control);
            EXPECT_TRUE(boxes.prompts.empty());
            password.text = varnelle::testing::fixture_password;
            expect_failure(result, output, "that is the file itself");
            EXPECT_EQ(boxes.failures[0], expected);
        } else {
            // An output named outright (varnelle-cli's -o) is refused the same way.
            const auto cipher = make_block_cipher(password.text);
            const transform_result result =
                transform_file(n.decrypt ? transform_direction::decrypt : transform_direction::encrypt,
                               n.chosen, output, *cipher, control);
            EXPECT_EQ(result.status, transform_result::outcome::failed);
            EXPECT_EQ(result.failure, expected);
        }
        // Read after each case, so that a change is put down to the case that made it. As the
        // links share this file's contents, one reading covers all three names.
        EXPECT_EQ(read_bytes(folder / "notes.enc"), original);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"hard.txt", "link.txt", "notes.enc"}));
    }
}

}  // namespace
