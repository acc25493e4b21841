// Inputs that are not files, and files that change while they are read. A
// FIFO, socket, device or folder is refused at once, without waiting for a
// writer; an input truncated, grown, rewritten or replaced midway fails with
// its name, and the old output stays as it was.
#include "app/cli/run_cli.h"
#include "commands/file_commands.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_work_control.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace {

using namespace varnelle;
using namespace varnelle::testing;
namespace fs = std::filesystem;
using outcome = command_result::outcome;

const std::string old_output = "an older output, which must survive";

struct not_a_file_case {
    const char* name;
    std::function<std::string(const temp_folder&)> make;  // gives the input's path
};

void PrintTo(const not_a_file_case& c, std::ostream* os)
{
    *os << c.name;
}

std::string make_fifo(const temp_folder& folder)
{
    const std::string path = folder / "fifo.txt";
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
    return path;
}

// A socket, which no open reaches.
std::string make_socket(const temp_folder& folder)
{
    const std::string path = folder / "socket.txt";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    return path;
}

class not_a_file : public ::testing::TestWithParam<not_a_file_case> {};

TEST_P(not_a_file, is_refused_at_once_and_nothing_is_written)
{
    temp_folder folder;
    write_bytes(folder / "password", "fixture1\n");
    write_bytes(folder / "out.enc", old_output);
    const std::string input = GetParam().make(folder);
    const auto names_before = folder.names();

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = run_cli({"encrypt", "--password-file", folder / "password", "-o",
                                folder / "out.enc", input});
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "varnelle-cli: The File " + input + " cannot be opened: it is not a regular file\n");
    EXPECT_EQ(read_bytes(folder / "out.enc"), old_output);
    EXPECT_EQ(folder.names(), names_before);
}

INSTANTIATE_TEST_SUITE_P(
    inputs, not_a_file,
    ::testing::Values(
        not_a_file_case{"fifo_with_no_writer", make_fifo},
        not_a_file_case{"socket", make_socket},
        not_a_file_case{"folder",
                        [](const temp_folder& folder) {
                            fs::create_directory(folder / "notes.d");
                            return folder / "notes.d";
                        }},
        not_a_file_case{"endless_device", [](const temp_folder&) { return std::string("/dev/zero"); }},
        not_a_file_case{"empty_device", [](const temp_folder&) { return std::string("/dev/null"); }},
        not_a_file_case{"random_device",
                        [](const temp_folder&) { return std::string("/dev/urandom"); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct change_case {
    const char* name;
    std::function<void(const std::string& input, const temp_folder& folder)> change;
};

void PrintTo(const change_case& c, std::ostream* os)
{
    *os << c.name;
}

class changed_input : public ::testing::TestWithParam<change_case> {};

TEST_P(changed_input, fails_with_its_name_and_keeps_the_old_output)
{
    temp_folder folder;
    // Longer than the reading may run ahead of the first yield (the chunks
    // in flight), so that the change comes while more is still to be read.
    std::string notes;
    for (int i = 0; notes.size() < (24u << 20); ++i) {
        notes += "line " + std::to_string(i) + " of notes that change while read\r\n";
    }
    const std::string input = folder / "notes.txt";
    write_bytes(input, notes);
    // An old time, so that a rewrite within the clock's tick still shows.
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), long_ago, 0), 0);
    write_bytes(folder / "notes.enc", old_output);
    const auto names_before = folder.names();

    secret_text password{"fixture1"};
    // The input changes at the first yield, when the first piece of it has
    // been read and more is still to come.
    fake_dialogs boxes;
    fake_work_control control;
    boxes.chosen_files = {input};
    control.on_yield = [&](std::uint64_t yield) {
        if (yield == 1) {
            GetParam().change(input, folder);
        }
    };
    const command_result result = encrypt_a_file(password, boxes, control);

    EXPECT_EQ(result.status, outcome::failed);
    EXPECT_EQ(boxes.failures, std::vector<std::string>{"The File " + input +
                                                          " changed while it was read. Nothing was written."});
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_EQ(read_bytes(folder / "notes.enc"), old_output);
    EXPECT_EQ(folder.names(), names_before) << "a temporary file is left";
}

void rewrite_first_byte(const std::string& input)
{
    const int fd = ::open(input.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "L", 1, 0), 1);
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    inputs, changed_input,
    ::testing::Values(
        change_case{"truncated",
                    [](const std::string& input, const temp_folder&) { fs::resize_file(input, 1000); }},
        change_case{"grown",
                    [](const std::string& input, const temp_folder&) {
                        fs::resize_file(input, fs::file_size(input) + 10);
                    }},
        change_case{"rewritten_in_place_at_the_same_size",
                    [](const std::string& input, const temp_folder&) { rewrite_first_byte(input); }},
        change_case{"replaced_by_another_file",
                    [](const std::string& input, const temp_folder& folder) {
                        write_bytes(folder / "new.txt", read_bytes(input));
                        fs::rename(folder / "new.txt", input);
                    }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
