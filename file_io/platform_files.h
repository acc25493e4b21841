// The few operating-system file operations the file layer needs, kept in one
// place so that each platform supplies them once: platform_files_posix.cpp
// here; a Windows implementation (wide-character paths, ReplaceFileW /
// MoveFileExW, share modes) provides the same functions.
//
// Paths are byte strings as the dialog gave them (UTF-8 on both platforms).
// Every failure throws file_error naming the path and the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace varnelle::platform {

// An open file, closed when destroyed. Move-only.
class native_file {
public:
#ifdef _WIN32
    using handle_type = void*;
    static constexpr handle_type no_handle = nullptr;
#else
    using handle_type = int;
    static constexpr handle_type no_handle = -1;
#endif

    native_file() = default;
    explicit native_file(handle_type handle) : handle_(handle) {}
    native_file(native_file&& other) noexcept : handle_(other.release()) {}
    native_file& operator=(native_file&& other) noexcept;
    native_file(const native_file&) = delete;
    native_file& operator=(const native_file&) = delete;
    ~native_file();

    bool is_open() const { return handle_ != no_handle; }
    handle_type handle() const { return handle_; }
    handle_type release()
    {
        const handle_type handle = handle_;
        handle_ = no_handle;
        return handle;
    }

private:
    handle_type handle_ = no_handle;
};

// What shows that a file changed: which file it is, its size, its last
// modification.
struct file_state {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    bool operator==(const file_state&) const = default;
};
// Of an open file; `path` names it in a failure.
file_state state_of(const native_file& file, const std::string& path);
// Opens an existing regular file for reading, without waiting: a folder,
// FIFO, socket or device is refused at once ("it is not a regular file").
// `state`, where given, takes its state_of, told by the same look.
native_file open_for_reading(const std::string& path, file_state* state = nullptr);
// Of what `path` names now; nullopt when it names nothing.
std::optional<file_state> state_at(const std::string& path);

// Reads up to `capacity` bytes; 0 only at the end of the file.
std::size_t read_some(native_file& file, unsigned char* into, std::size_t capacity,
                      const std::string& path);

// A new, empty file beside `final_path` (same folder, so that replacing is a
// rename), created exclusively and readable by its owner only. Where the
// system allows it has no name until replace_file gives it one (Linux:
// O_TMPFILE), or it is deleted when closed until then (Windows), so that
// nothing is left of it however the process ends; elsewhere it has a hidden
// name beside the output.
struct temporary_file {
    native_file file;
    std::string path;  // its name; empty while it has none
    bool vanishes_when_closed = false;
};
temporary_file create_temporary_beside(const std::string& final_path);

// Writes all of `data`; `path` names the file in a failure.
void write_all(native_file& file, const unsigned char* data, std::size_t size,
               const std::string& path);

// Opens the file to no more users than `model_path` is: its owner's and
// others' read bits, its group's only if the group is the same, and write
// to its owner alone. Nothing changes when the model cannot be examined.
void share_no_wider_than(native_file& file, const std::string& model_path,
                         const std::string& path);
// The same, the model open already: no look at its name where the system
// tells the permissions of an open file.
void share_no_wider_than(native_file& file, const native_file& model, const std::string& model_path,
                         const std::string& path);

// Asks the system to start writing these bytes of the file to the disk now,
// so that sync_all has little left to wait for. Only a hint: a failure
// shows in sync_all.
void start_writing_out(native_file& file, std::uint64_t offset, std::uint64_t size) noexcept;

// Forces the bytes written so far to the disk; the file stays open.
void sync_data(native_file& file, const std::string& path);

// Forces these bytes of the file to the disk and waits for them, without
// the file's own record (the final sync_all has less left to do). Safe to
// call from another thread while the file is written further on.
void sync_range(native_file& file, std::uint64_t offset, std::uint64_t size, const std::string& path);

// Forces everything written on the file system `file` is on to the disk at
// once (Linux: syncfs), so that many files need one flush instead of one
// each. A failure anywhere on it since `file` was opened throws; false
// where the system has no such call (each file is then forced itself).
bool sync_file_system(native_file& file, const std::string& path);

// Which file system the open file is on (for one sync_file_system each).
std::uint64_t volume_of(const native_file& file);

// The bytes the whole system holds written but not yet on a disk (Linux:
// Dirty and Writeback of /proc/meminfo): what a sync_file_system may have to
// wait for besides one's own. nullopt where it cannot be told.
std::optional<std::uint64_t> unwritten_system_bytes() noexcept;

// Forces the written bytes and the file's own record to the disk.
void sync_all(native_file& file, const std::string& path);

// Puts the temporary file in place of `final_path` in one step, replacing
// any file of that name, and closes it; `final_path` names the file in a
// failure, after which the temporary file is still to be discarded.
void replace_file(temporary_file& temporary, const std::string& final_path);

// replace_file without forcing the folder's new entry to the disk, for many
// files put in one folder: sync_folder_of once after them.
void name_file(temporary_file& temporary, const std::string& final_path);
// Forces the entries of the folder that holds `path` to the disk (where the
// system does not do so in the rename itself); ignores failure, as some
// file systems refuse it.
void sync_folder_of(const std::string& path) noexcept;

// Makes room in the process's table of open files for `count` open at once
// (within its limit), where the system grows that table as files are
// opened: Linux grows a process's table while its threads wait, each time
// for a grace period of the kernel's (20 to 30 ms here, every thread
// opening a file held meanwhile), and never shrinks it. Made once before
// the threads start, it is done with no wait. Ignores failure.
void make_room_for_open_files(std::size_t count) noexcept;

// Closes a temporary file and removes it where it has a name; ignores failure.
void discard(temporary_file& temporary) noexcept;

// What is at the place an output is to be written, looked at once.
struct output_place {
    // The file that writing reaches: the final target of a symbolic link
    // (which may not exist yet), or the path itself.
    std::string target;
    bool folder = false;     // the target is an existing folder
    // The target is an existing file marked read-only, or one this user
    // could not open for writing.
    bool read_only = false;
    // What the target is, where the look that found the rest told it too
    // (POSIX): the file a look at the path itself would find.
    bool existing_known = false;
    std::optional<file_state> existing;
};
output_place examine_output(const std::string& path);

}  // namespace varnelle::platform
