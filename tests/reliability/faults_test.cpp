// Faults injected under the file layer: writes that fail after any number
// of bytes, reads that fail mid-file, a flush to disk that fails, a disk
// that fills for real, an input removed while it is read, and the
// command-line tool meeting failures among its files. Every time: the
// message names the file and the system's reason, no temporary file is left,
// an existing output keeps every byte, and the next command works.
#include "app/cli/run_cli.h"
#include "commands/file_commands.h"
#include "commands/transform_file.h"
#include "commands/transform_run.h"
#include "engine/block_cipher.h"
#include "lines/cipher_line_reader.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_work_control.h"
#include "tests/support/temp_folder.h"
#include "tests/reliability/fault_injection.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

using namespace varnelle;
using namespace varnelle::testing;
namespace fs = std::filesystem;
using outcome = command_result::outcome;

enum class way { encrypt, decrypt };

// A file system this test mounted, taken away however the test ends.
struct unmounted_at_end {
    fs::path at;
    ~unmounted_at_end() { ::umount2(at.c_str(), MNT_DETACH); }
};

const std::string text = "First line of the notes\r\nsecond\r\n\r\nlast, no line end";
const std::string text_back = "First line of the notes\r\nsecond\r\n\r\nlast, no line end\r\n";
const std::string old_output = "an older output, which must survive";

struct faults : ::testing::Test {
    faults()
    {
        password.text = "fixture1";
    }

    command_result run(way direction, const std::string& chosen)
    {
        boxes = {};
        boxes.chosen_files = {chosen};
        return direction == way::encrypt ? encrypt_a_file(password, boxes, control)
                                         : decrypt_a_file(password, boxes, control);
    }

    // What encrypting `file` gives; nothing of it stays in the folder.
    std::string encrypted(const std::string& file)
    {
        write_bytes(folder / "plain.txt", file);
        EXPECT_EQ(run(way::encrypt, folder / "plain.txt").status, outcome::completed);
        const std::string bytes = read_bytes(folder / "plain.enc");
        fs::remove(folder / "plain.txt");
        fs::remove(folder / "plain.enc");
        return bytes;
    }

    // The one failure shown reads exactly `message`, the old output is
    // whole and the folder holds `names` alone.
    void expect_nothing_lost(const command_result& result, const std::string& message,
                             const std::string& output_name, const std::vector<std::string>& names)
    {
        EXPECT_EQ(result.status, outcome::failed);
        EXPECT_EQ(boxes.failures, std::vector<std::string>{message});
        EXPECT_TRUE(boxes.messages.empty() && boxes.warnings.empty());
        EXPECT_EQ(read_bytes(folder / output_name), old_output);
        EXPECT_EQ(folder.names(), names) << "a temporary file is left";
        EXPECT_EQ(password.text, "fixture1");
    }

    // The folder holds only the direction's input (the text, or `cipher`)
    // and an old output; their names, sorted.
    std::vector<std::string> start_afresh(const struct direction_files& d, const std::string& cipher);

    secret_text password;
    fake_dialogs boxes;
    fake_work_control control;
    temp_folder folder;
};

// Each direction: its input, and the names of input and output.
struct direction_files {
    way direction;
    std::string input_name;
    std::string output_name;
};

std::vector<std::string> faults::start_afresh(const direction_files& d, const std::string& cipher)
{
    fs::remove_all(folder.path());
    fs::create_directory(folder.path());
    write_bytes(folder / d.input_name, d.direction == way::encrypt ? text : cipher);
    write_bytes(folder / d.output_name, old_output);
    std::vector<std::string> names{d.input_name, d.output_name};
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<direction_files> both_ways()
{
    return {{way::encrypt, "notes.txt", "notes.enc"}, {way::decrypt, "notes.enc", "notes.dec"}};
}

TEST_F(faults, a_write_failing_after_any_number_of_bytes_loses_nothing)
{
    const std::string cipher = encrypted(text);
    for (const direction_files& d : both_ways()) {
        const std::vector<std::string> names = start_afresh(d, cipher);
        // The size of the whole output, once nothing fails.
        const std::size_t whole = d.direction == way::encrypt ? cipher.size() : text_back.size();
        for (std::size_t after = 0; after < whole; ++after) {
            SCOPED_TRACE(d.output_name + ": writes fail after " + std::to_string(after) + " bytes");
            command_result result;
            {
                const injected_fault fault(
                    failing(io_fault::call::write, folder.path().string(), after, ENOSPC));
                result = run(d.direction, folder / d.input_name);
                EXPECT_TRUE(fault.fired());
            }
            expect_nothing_lost(result,
                                "The File " + (folder / d.output_name) +
                                    " cannot be written: No space left on device",
                                d.output_name, names);
        }
        // The same command, the disk no longer full.
        EXPECT_EQ(run(d.direction, folder / d.input_name).status, outcome::completed);
        EXPECT_EQ(read_bytes(folder / d.output_name).size(), whole);
    }
}

// Past the writer's buffer, writes fail while lines are still being read.
TEST_F(faults, a_write_failing_midway_through_a_large_file_loses_nothing)
{
    std::string large;
    while (large.size() < (3u << 20)) {
        large += "a line of a large file, long enough to fill the writer's buffer\r\n";
    }
    write_bytes(folder / "notes.txt", large);
    write_bytes(folder / "notes.enc", old_output);
    for (const std::uint64_t after : {std::uint64_t{1} << 20, (std::uint64_t{2} << 20) + 3}) {
        SCOPED_TRACE("writes fail after " + std::to_string(after) + " bytes");
        command_result result;
        {
            const injected_fault fault(
                failing(io_fault::call::write, folder.path().string(), after, EIO));
            result = run(way::encrypt, folder / "notes.txt");
            EXPECT_TRUE(fault.fired());
        }
        expect_nothing_lost(result,
                            "The File " + (folder / "notes.enc") + " cannot be written: Input/output error",
                            "notes.enc", {"notes.enc", "notes.txt"});
    }
}

TEST_F(faults, a_read_failing_mid_file_loses_nothing)
{
    const std::string cipher = encrypted(text);
    for (const direction_files& d : both_ways()) {
        const std::string input = d.direction == way::encrypt ? text : cipher;
        const std::vector<std::string> names = start_afresh(d, cipher);
        for (std::size_t after = 0; after <= input.size(); ++after) {
            SCOPED_TRACE(d.input_name + ": reads fail after " + std::to_string(after) + " bytes");
            command_result result;
            {
                const injected_fault fault(
                    failing(io_fault::call::read, folder / d.input_name, after, EIO));
                result = run(d.direction, folder / d.input_name);
                EXPECT_TRUE(fault.fired());
            }
            expect_nothing_lost(result,
                                "The File " + (folder / d.input_name) + " cannot be read: Input/output error",
                                d.output_name, names);
        }
        EXPECT_EQ(run(d.direction, folder / d.input_name).status, outcome::completed);
    }
}

// A large encrypted file is read ahead on a thread of its own (on five
// cores or more, or as many threads given): a read failing there fails the
// command all the same.
TEST_F(faults, a_read_failing_in_a_large_file_read_ahead_loses_nothing)
{
    std::string large;
    while (large.size() < (3u << 20)) {
        large += "a line of a large file, read ahead of the lines decided\r\n";
    }
    const std::string cipher = encrypted(large);
    const direction_files decrypting = both_ways()[1];
    const std::vector<std::string> names = start_afresh(decrypting, cipher);
    for (const std::uint64_t after : {std::uint64_t{0}, (std::uint64_t{1} << 20) + 3, cipher.size() - 1}) {
        SCOPED_TRACE("reads fail after " + std::to_string(after) + " bytes");
        command_result result;
        {
            const injected_fault fault(failing(io_fault::call::read, folder / decrypting.input_name, after, EIO));
            result = run(way::decrypt, folder / decrypting.input_name);
            EXPECT_TRUE(fault.fired());
        }
        expect_nothing_lost(result, "The File " + (folder / decrypting.input_name) + " cannot be read: Input/output error",
                            decrypting.output_name, names);
        // On as many threads as read ahead, whatever this machine's cores.
        transform_options reading_ahead;
        reading_ahead.threads = cipher_line_reader::fewest_threads_reading_ahead;
        const auto cipher_of_password = make_block_cipher(password.text);
        transform_result on_threads;
        {
            const injected_fault fault(failing(io_fault::call::read, folder / decrypting.input_name, after, EIO));
            on_threads = transform_file(transform_direction::decrypt, folder / decrypting.input_name,
                                        folder / decrypting.output_name, *cipher_of_password, control, reading_ahead);
            EXPECT_TRUE(fault.fired());
        }
        EXPECT_EQ(on_threads.status, transform_result::outcome::failed);
        EXPECT_EQ(on_threads.failure,
                  "The File " + (folder / decrypting.input_name) + " cannot be read: Input/output error");
        EXPECT_EQ(read_bytes(folder / decrypting.output_name), old_output);
        EXPECT_EQ(folder.names(), names) << "a temporary file is left";
    }
}

// The last step before the output takes its name: forcing it to the disk.
TEST_F(faults, a_failing_flush_to_disk_loses_nothing)
{
    const std::string cipher = encrypted(text);
    for (const direction_files& d : both_ways()) {
        SCOPED_TRACE(d.output_name);
        const std::vector<std::string> names = start_afresh(d, cipher);
        command_result result;
        {
            const injected_fault fault(failing(io_fault::call::fsync, folder.path().string(), 0, EIO));
            result = run(d.direction, folder / d.input_name);
            EXPECT_TRUE(fault.fired());
        }
        expect_nothing_lost(result,
                            "The File " + (folder / d.output_name) + " cannot be written: Input/output error",
                            d.output_name, names);
    }
}

// A window forces its output to disk in steps as it goes: the bytes are
// those written at once, and a step that fails loses nothing.
TEST_F(faults, an_output_forced_to_disk_in_steps_is_whole_or_nothing)
{
    // Far longer than the text the cipher threads may hold in flight (at
    // most fifteen chunks of 256 KiB), past which the failed step stops the
    // work.
    std::string long_text;
    for (int i = 0; long_text.size() < (24u << 20); ++i) {
        long_text += "line " + std::to_string(i) + " of a text of several of the writer's buffers\r\n";
    }
    const std::string at_once = encrypted(long_text);
    write_bytes(folder / "notes.txt", long_text);
    boxes = {};
    boxes.chosen_files = {folder / "notes.txt"};
    control.longest_sync_wait_time = std::chrono::milliseconds(25);
    ASSERT_EQ(encrypt_a_file(password, boxes, control).status, outcome::completed);
    EXPECT_TRUE(read_bytes(folder / "notes.enc") == at_once);

    write_bytes(folder / "notes.enc", old_output);
    boxes = {};
    boxes.chosen_files = {folder / "notes.txt"};
    control.yields = 0;
    command_result result;
    {
        // Fails the first step, long before the output is complete.
        const injected_fault fault(failing(io_fault::call::fsync, folder.path().string(), 0, EIO));
        result = encrypt_a_file(password, boxes, control);
        EXPECT_TRUE(fault.fired());
    }
    EXPECT_LT(control.yields, at_once.size() / 16) << "the failure came only at the end";
    expect_nothing_lost(result, "The File " + (folder / "notes.enc") + " cannot be written: Input/output error",
                        "notes.enc", {"notes.enc", "notes.txt"});
}

// A real file system that runs out of room: a small tmpfs, when this test
// may mount one (root).
TEST_F(faults, a_disk_that_fills_loses_nothing)
{
    const fs::path disk = folder.path() / "disk";
    fs::create_directory(disk);
    if (::mount("varnelle-test", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); the injected ENOSPC above stands for a full disk";
    }
    const unmounted_at_end unmount_later{disk};

    std::string notes;
    while (notes.size() < 60000) {
        notes += "notes of a disk about to fill\r\n";
    }
    write_bytes(disk / "notes.txt", notes);
    write_bytes(disk / "notes.enc", old_output);
    // Fill what is left but a little, less than the output needs.
    std::string filler(1 << 16, 'f');
    for (int i = 0;; ++i) {
        std::ofstream out(disk / ("filler" + std::to_string(i)), std::ios::binary);
        out.write(filler.data(), static_cast<std::streamsize>(filler.size()));
        out.flush();
        if (!out || fs::space(disk).available < 20000) {
            break;
        }
    }
    const auto names_before = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(disk)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = names_before();

    const command_result result = run(way::encrypt, (disk / "notes.txt").string());
    EXPECT_EQ(result.status, outcome::failed);
    EXPECT_EQ(boxes.failures, std::vector<std::string>{"The File " + (disk / "notes.enc").string() +
                                                          " cannot be written: No space left on device"});
    EXPECT_EQ(read_bytes(disk / "notes.enc"), old_output);
    EXPECT_EQ(names_before(), before) << "a temporary file is left";

    // Room made, the same command goes through.
    for (const auto& entry : fs::directory_iterator(disk)) {
        if (entry.path().filename().string().starts_with("filler")) {
            fs::remove(entry.path());
        }
    }
    EXPECT_EQ(run(way::encrypt, (disk / "notes.txt").string()).status, outcome::completed);
    EXPECT_NE(read_bytes(disk / "notes.enc"), old_output);
}

// Removing a file that is open leaves it readable to the end here: the
// command finishes from what it opened, and the output is whole.
TEST_F(faults, an_input_removed_while_it_is_read_is_still_done_whole)
{
    std::string notes;
    for (int i = 0; notes.size() < (3u << 20); ++i) {
        notes += "line " + std::to_string(i) + " of notes removed while read\r\n";
    }
    write_bytes(folder / "notes.txt", notes);
    boxes.chosen_files = {folder / "notes.txt"};
    control.on_yield = [&](std::uint64_t yield) {
        if (yield == 1) {
            fs::remove(folder / "notes.txt");
        }
    };
    EXPECT_EQ(encrypt_a_file(password, boxes, control).status, outcome::completed);
    control.on_yield = nullptr;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"notes.enc"});

    EXPECT_EQ(run(way::decrypt, folder / "notes.enc").status, outcome::completed);
    EXPECT_EQ(read_bytes(folder / "notes.dec"), notes);
}

// A file system without unnamed files: the output is written under a hidden,
// private name beside it, which goes however the command ends.
TEST_F(faults, without_unnamed_files_a_hidden_temporary_file_is_used_and_removed)
{
    write_bytes(folder / "notes.txt", text);
    write_bytes(folder / "notes.enc", old_output);
    const injected_fault no_unnamed_files(failing(io_fault::call::open_unnamed, folder.path().string(), 0,
                                                  EOPNOTSUPP));
    std::vector<std::string> while_written;
    fs::perms hidden_permissions{};
    boxes.chosen_files = {folder / "notes.txt"};
    control.on_yield = [&](std::uint64_t) {
        while_written = folder.names();
        hidden_permissions = fs::status(folder / while_written.front()).permissions();
        throw command_interrupted{};
    };
    EXPECT_THROW(encrypt_a_file(password, boxes, control), command_interrupted);
    control.on_yield = nullptr;
    EXPECT_TRUE(no_unnamed_files.fired());
    ASSERT_EQ(while_written.size(), 3u);
    EXPECT_EQ(while_written[0].rfind(".notes.enc.varnelle-", 0), 0u) << while_written[0];
    EXPECT_EQ(hidden_permissions, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(folder / while_written[0]).type(), fs::file_type::not_found);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"notes.enc", "notes.txt"}));
    EXPECT_EQ(read_bytes(folder / "notes.enc"), old_output);

    EXPECT_EQ(run(way::encrypt, folder / "notes.txt").status, outcome::completed);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"notes.enc", "notes.txt"}));
    EXPECT_EQ(run(way::decrypt, folder / "notes.enc").status, outcome::completed);
    EXPECT_EQ(read_bytes(folder / "notes.dec"), text_back);
}

// A system that will not link an open file by itself: the output is named
// through the file's name under /proc, new or over an old output.
TEST_F(faults, where_an_open_file_cannot_be_linked_by_itself_the_output_is_named_all_the_same)
{
    write_bytes(folder / "notes.txt", text);
    const injected_fault no_links_of_open_files(failing(io_fault::call::link_open, folder.path().string(), 0,
                                                        ENOENT));
    EXPECT_EQ(run(way::encrypt, folder / "notes.txt").status, outcome::completed);
    const std::string first = read_bytes(folder / "notes.enc");
    EXPECT_EQ(run(way::encrypt, folder / "notes.txt").status, outcome::completed);
    EXPECT_EQ(read_bytes(folder / "notes.enc"), first);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"notes.enc", "notes.txt"}));
    EXPECT_EQ(run(way::decrypt, folder / "notes.enc").status, outcome::completed);
    EXPECT_EQ(read_bytes(folder / "notes.dec"), text_back);
}

// varnelle-cli meets a missing file, a folder and a failing disk among its
// files: each is reported, the others are done, and the status is 1.
TEST_F(faults, the_command_line_tool_goes_on_with_the_next_file)
{
    write_bytes(folder / "password", "fixture1\n");
    // In a folder of its own: an unnamed temporary file is known by its folder.
    fs::create_directory(folder / "faulty");
    write_bytes(folder / "faulty/notes.txt", text);
    write_bytes(folder / "faulty/notes.enc", old_output);
    write_bytes(folder / "good.txt", text);
    fs::create_directory(folder / "folder.txt");

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = -1;
    {
        const injected_fault fault(failing(io_fault::call::write, folder / "faulty/", 0, ENOSPC));
        status = run_cli({"encrypt", "--password-file", folder / "password", folder / "missing.txt",
                          folder / "folder.txt", folder / "faulty/notes.txt", folder / "good.txt"});
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "varnelle-cli: The File " + (folder / "missing.txt") +
                       " cannot be opened: No such file or directory\n"
                       "varnelle-cli: The File " + (folder / "folder.txt") +
                       " cannot be opened: it is not a regular file\n"
                       "varnelle-cli: The File " + (folder / "faulty/notes.enc") +
                       " cannot be written: No space left on device\n");
    EXPECT_EQ(out, "The File " + (folder / "good.txt") + " is Encrypted and Stored as " +
                       (folder / "good.enc") + "\n");
    EXPECT_EQ(read_bytes(folder / "faulty/notes.enc"), old_output);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"faulty", "folder.txt", "good.enc", "good.txt",
                                                        "password"}));
    std::vector<std::string> in_faulty;
    for (const auto& entry : fs::directory_iterator(folder / "faulty")) {
        in_faulty.push_back(entry.path().filename().string());
    }
    std::sort(in_faulty.begin(), in_faulty.end());
    EXPECT_EQ(in_faulty, (std::vector<std::string>{"notes.enc", "notes.txt"}));

    EXPECT_EQ(run(way::decrypt, folder / "good.enc").status, outcome::completed);
    EXPECT_EQ(read_bytes(folder / "good.dec"), text_back);
}

// A folder the output may not be written in, which root's rights cannot get
// round: the same folder mounted over itself read-only.
TEST_F(faults, an_output_folder_that_cannot_be_written_in_loses_nothing)
{
    const fs::path shelf = folder.path() / "shelf";
    fs::create_directory(shelf);
    write_bytes(shelf / "notes.txt", text);
    write_bytes(shelf / "notes.enc", old_output);
    write_bytes(folder / "password", "fixture1\n");
    write_bytes(folder / "good.txt", text);
    if (::mount(shelf.c_str(), shelf.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "cannot mount a folder here (" << std::strerror(errno)
                     << "); the files tests stage a folder without permission as nobody";
    }
    const unmounted_at_end unmount_later{shelf};
    ASSERT_EQ(::mount(nullptr, shelf.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = run_cli({"encrypt", "-q", "--password-file", folder / "password",
                                (shelf / "notes.txt").string(), folder / "good.txt"});
    ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "varnelle-cli: The File " + (shelf / "notes.enc").string() +
                       " cannot be written: Read-only file system\n");
    EXPECT_EQ(read_bytes(shelf / "notes.enc"), old_output);
    std::vector<std::string> on_shelf;
    for (const auto& entry : fs::directory_iterator(shelf)) {
        on_shelf.push_back(entry.path().filename().string());
    }
    std::sort(on_shelf.begin(), on_shelf.end());
    EXPECT_EQ(on_shelf, (std::vector<std::string>{"notes.enc", "notes.txt"}));
    EXPECT_EQ(read_bytes(folder / "good.enc"), encrypted(text));
}

}  // namespace

// The flush of a run's group fails: the files it touched fail, each named,
// their old outputs whole; the others of the group are done; no file is
// told done before its output is durable and named.
TEST_F(faults, a_failing_flush_of_a_group_fails_only_the_files_it_touched)
{
    const std::string cipher_text = encrypted(text);
    struct case_row {
        const char* name;
        std::string failing_part;  // the files whose flush fails
        bool good_folder_done;     // the files in good/ (those in faulty/ always fail)
    };
    const std::vector<case_row> rows{
        {"one folder's disk fails", "/faulty/", true},
        {"every file's flush fails", folder.path().string(), false},
    };
    const std::unique_ptr<block_cipher> cipher = make_block_cipher("fixture1");
    // A few outputs are each flushed alone; many by one flush of their file
    // system, which, failing, gives way to each file's own.
    for (const std::size_t files : {std::size_t{3}, std::size_t{20}}) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < files; ++i) {
            names.push_back((i % 3 == 1 ? "faulty/" : "good/") + std::to_string(i));
        }
        const auto in_good = [](const std::string& name) { return name.starts_with("good/"); };
        const auto good_files = static_cast<std::size_t>(std::count_if(names.begin(), names.end(), in_good));
        for (const case_row& row : rows) {
            SCOPED_TRACE(std::to_string(files) + " files, " + row.name);
            fs::remove_all(folder / "good");
            fs::remove_all(folder / "faulty");
            fs::create_directory(folder / "good");
            fs::create_directory(folder / "faulty");
            for (const std::string& name : names) {
                write_bytes(folder / (name + ".txt"), text);
                write_bytes(folder / (name + ".enc"), old_output);
            }
            std::vector<settled_file> settled;
            {
                transform_run group(transform_direction::encrypt, *cipher, control,
                                    [&](settled_file& file) { settled.push_back(std::move(file)); });
                for (const std::string& name : names) {
                    group.run(folder / (name + ".txt"), folder / (name + ".enc"));
                }
                const injected_fault fault(failing(io_fault::call::fsync, row.failing_part, 0, EIO));
                group.commit();
                EXPECT_TRUE(fault.fired());
            }
            ASSERT_EQ(settled.size(), names.size());
            for (std::size_t i = 0; i < names.size(); ++i) {
                SCOPED_TRACE(names[i]);
                const std::string output = folder / (names[i] + ".enc");
                EXPECT_EQ(settled[i].output_path, output);
                if (in_good(names[i]) && row.good_folder_done) {
                    EXPECT_EQ(settled[i].result.status, transform_result::outcome::completed);
                    EXPECT_EQ(read_bytes(output), cipher_text);
                } else {
                    EXPECT_EQ(settled[i].result.status, transform_result::outcome::failed);
                    EXPECT_EQ(settled[i].result.failure,
                              "The File " + output + " cannot be written: Input/output error");
                    EXPECT_EQ(read_bytes(output), old_output);
                }
            }
            for (const char* sub : {"good", "faulty"}) {
                std::size_t held = 0;
                for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder / sub)) {
                    ++held;
                }
                const std::size_t in_sub = sub == std::string("good") ? good_files : files - good_files;
                EXPECT_EQ(held, 2 * in_sub) << "a temporary file is left";
            }
        }
    }
}

// The helper that forces a large output's stretches while the work goes on
// fails, once: the system tells a failure to one flush only, so the output
// fails although the final flush passes.
TEST_F(faults, a_failing_flush_behind_the_work_loses_nothing)
{
    std::string large;
    for (int i = 0; large.size() < (72u << 20); ++i) {
        large += "line " + std::to_string(i) + " of a file large enough for the helper to start\r\n";
    }
    write_bytes(folder / "notes.txt", large);
    write_bytes(folder / "notes.enc", old_output);
    command_result result;
    {
        io_fault once = failing(io_fault::call::fsync, folder.path().string(), 0, EIO);
        once.flush_failures = 1;
        const injected_fault fault(once);
        result = run(way::encrypt, folder / "notes.txt");
        EXPECT_TRUE(fault.fired());
    }
    expect_nothing_lost(result, "The File " + (folder / "notes.enc") + " cannot be written: Input/output error",
                        "notes.enc", {"notes.enc", "notes.txt"});
}
