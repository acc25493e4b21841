// The platform file operations on POSIX systems.
#include "file_io/platform_files.h"

#include "file_io/file_error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <semaphore>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnelle::platform {

namespace {

std::string reason(int error) { return std::strerror(error); }

[[noreturn]] void fail(const std::string& path, const char* failure, int error)
{
    throw file_error(path, failure, reason(error));
}

// The folder part of a path, with its final separator ("" for a bare name).
std::string folder_part(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

native_file& native_file::operator=(native_file&& other) noexcept
{
    if (this != &other) {
        if (is_open()) {
            ::close(handle_);
        }
        handle_ = other.release();
    }
    return *this;
}

native_file::~native_file()
{
    if (is_open()) {
        ::close(handle_);
    }
}

namespace {
file_state state_from(const struct stat& info);
}  // namespace

native_file open_for_reading(const std::string& path, file_state* state)
{
    // O_NONBLOCK: a FIFO with no writer would hold the open, and every
    // signal with it, until someone wrote to it. Only files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        struct stat named {};
        if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
            // A socket cannot be opened at all: say what it is instead.
            throw file_error(path, "cannot be opened", "it is not a regular file");
        }
        fail(path, "cannot be opened", error);
    }
    native_file file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        fail(path, "cannot be opened", errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw file_error(path, "cannot be opened", "it is not a regular file");
    }
    // Of the flags a file keeps, it was opened with O_NONBLOCK alone.
    if (::fcntl(fd, F_SETFL, 0) != 0) {
        fail(path, "cannot be opened", errno);
    }
    if (state != nullptr) {
        *state = state_from(info);
    }
    return file;
}

namespace {

file_state state_from(const struct stat& info)
{
    file_state state;
    state.volume = static_cast<std::uint64_t>(info.st_dev);
    state.index = static_cast<std::uint64_t>(info.st_ino);
    state.size = static_cast<std::uint64_t>(info.st_size);
    state.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return state;
}

}  // namespace

file_state state_of(const native_file& file, const std::string& path)
{
    struct stat info {};
    if (::fstat(file.handle(), &info) != 0) {
        fail(path, "cannot be read", errno);
    }
    return state_from(info);
}

std::optional<file_state> state_at(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return state_from(info);
}

std::size_t read_some(native_file& file, unsigned char* into, std::size_t capacity,
                      const std::string& path)
{
    for (;;) {
        const ssize_t got = ::read(file.handle(), into, capacity);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            fail(path, "cannot be read", errno);
        }
    }
}

namespace {

// A hidden name in the output's own folder, so the final step is a rename
// on one file system. The name is cut short so that the suffix always fits
// within a file name's limit.
std::string hidden_name_pattern(const std::string& final_path)
{
    const std::string folder = folder_part(final_path);
    std::string base = final_path.substr(folder.size());
    if (base.size() > 200) {
        base.resize(200);
    }
    return folder + "." + base + ".varnelle-XXXXXX";
}

// The unnamed file as a name the system can link from.
std::string name_of_open(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A hidden name for a complete file to be linked at, then renamed over the
// output.
std::string random_hidden_name(const std::string& final_path)
{
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = hidden_name_pattern(final_path);
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
        name[i] = letters[pick(random)];
    }
    return name;
}

#ifdef O_TMPFILE
// Threads making a new file at once. ext4 looks for a free inode past the
// recently deleted ones, each looked up under a lock of the disk's cache
// that the threads contend for (2000 notes on 15 threads: a third of the
// processor time in it); four at a time, 2000 notes took 0.84x the time
// encrypted and 0.76x decrypted (medians of ratios, 15 rounds).
constexpr std::ptrdiff_t most_making_unnamed_files = 4;
std::counting_semaphore<most_making_unnamed_files> unnamed_file_makers(most_making_unnamed_files);
#endif

}  // namespace

temporary_file create_temporary_beside(const std::string& final_path)
{
#ifdef O_TMPFILE
    // No name at all until it is complete: a crash, SIGKILL or a power cut
    // leaves nothing behind. Linking it needs /proc.
    const std::string folder = folder_part(final_path);
    unnamed_file_makers.acquire();
    const int unnamed = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    unnamed_file_makers.release();
    if (unnamed >= 0) {
        // Whether /proc shows open files is the process's to learn once,
        // not each output's.
        static const bool open_files_named = ::access(name_of_open(unnamed).c_str(), F_OK) == 0;
        if (open_files_named) {
            temporary_file temporary{native_file(unnamed), {}, true};
            return temporary;
        }
        ::close(unnamed);
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        // The folder itself refuses (missing, not writable): the same reason
        // would come from a named file there.
        fail(final_path, "cannot be written", errno);
    }
#endif
    // Where the file system has no unnamed files: a hidden name beside the
    // output, created exclusively, readable and writable by its owner only,
    // before a byte is written.
    std::string name = hidden_name_pattern(final_path);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(final_path, "cannot be written", errno);
    }
    return {native_file(fd), name, false};
}

void write_all(native_file& file, const unsigned char* data, std::size_t size,
               const std::string& path)
{
    while (size > 0) {
        const ssize_t put = ::write(file.handle(), data, size);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(path, "cannot be written", errno);
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
}

namespace {

void share_no_wider_than(native_file& file, const struct stat& model, const std::string& path)
{
    struct stat own {};
    if (::fstat(file.handle(), &own) != 0) {
        return;
    }
    // Readers as many as the input's; writers only its owner, since
    // anyone else could alter what the password protects.
    mode_t mode = model.st_mode & (S_IRGRP | S_IROTH);
    if (own.st_gid != model.st_gid) {
        // Another group would be other people.
        mode &= ~static_cast<mode_t>(S_IRGRP);
    }
    // The owner keeps reading and writing their own output.
    mode |= S_IRUSR | S_IWUSR;
    if (::fchmod(file.handle(), mode) != 0) {
        fail(path, "cannot be written", errno);
    }
}

}  // namespace

void share_no_wider_than(native_file& file, const std::string& model_path, const std::string& path)
{
    struct stat model {};
    if (::stat(model_path.c_str(), &model) == 0) {
        share_no_wider_than(file, model, path);
    }
}

void share_no_wider_than(native_file& file, const native_file& model_file, const std::string& /*model_path*/,
                         const std::string& path)
{
    struct stat model {};
    if (::fstat(model_file.handle(), &model) == 0) {
        share_no_wider_than(file, model, path);
    }
}

void start_writing_out(native_file& file, std::uint64_t offset, std::uint64_t size) noexcept
{
#ifdef __linux__
    ::sync_file_range(file.handle(), static_cast<off_t>(offset), static_cast<off_t>(size),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)offset;
    (void)size;
#endif
}

void sync_data(native_file& file, const std::string& path)
{
    if (::fdatasync(file.handle()) != 0) {
        fail(path, "cannot be written", errno);
    }
}

void sync_all(native_file& file, const std::string& path)
{
    if (::fsync(file.handle()) != 0) {
        fail(path, "cannot be written", errno);
    }
}

void sync_range(native_file& file, std::uint64_t offset, std::uint64_t size, const std::string& path)
{
#ifdef __linux__
    // Waits for any writing already under way, writes the rest, waits again.
    constexpr unsigned int wait_for_all =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(file.handle(), static_cast<off_t>(offset), static_cast<off_t>(size),
                          wait_for_all) != 0) {
        fail(path, "cannot be written", errno);
    }
#else
    (void)offset;
    (void)size;
    sync_data(file, path);
#endif
}

bool sync_file_system(native_file& file, const std::string& path)
{
#ifdef __linux__
    if (::syncfs(file.handle()) != 0) {
        fail(path, "cannot be written", errno);
    }
    return true;
#else
    (void)file;
    (void)path;
    return false;
#endif
}

std::optional<std::uint64_t> unwritten_system_bytes() noexcept
{
#ifdef __linux__
    // One small read: the two fields are among the first lines.
    const int meminfo = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (meminfo < 0) {
        return std::nullopt;
    }
    char text[4096];
    const ssize_t got = ::read(meminfo, text, sizeof text - 1);
    ::close(meminfo);
    if (got <= 0) {
        return std::nullopt;
    }
    text[got] = '\0';
    std::uint64_t total = 0;
    int found = 0;
    for (const char* field : {"\nDirty:", "\nWriteback:"}) {
        const char* at = std::strstr(text, field);
        if (at != nullptr) {
            total += std::strtoull(at + std::strlen(field), nullptr, 10) * 1024;  // in kB
            ++found;
        }
    }
    if (found != 2) {
        return std::nullopt;
    }
    return total;
#else
    return std::nullopt;
#endif
}

std::uint64_t volume_of(const native_file& file)
{
    struct stat info {};
    return ::fstat(file.handle(), &info) == 0 ? static_cast<std::uint64_t>(info.st_dev) : 0;
}

void replace_file(temporary_file& temporary, const std::string& final_path)
{
    name_file(temporary, final_path);
    // The new name itself must survive a crash too.
    sync_folder_of(final_path);
}

namespace {

// Whether the system links an open file by itself (AT_EMPTY_PATH: Linux
// lets a process that may read any folder, or newer ones any process,
// link the files it opened), learnt at the first try: the file's name
// under /proc costs that name's look-up each time (a quarter of a linkat
// of 2000 notes).
std::atomic<bool> links_open_files{true};

// Links the open, unnamed `file` at `name`; 0 or -1 and errno as linkat.
int link_open(int file, const std::string& name)
{
#ifdef AT_EMPTY_PATH
    if (links_open_files.load(std::memory_order_relaxed)) {
        if (::linkat(file, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
            return 0;
        }
        // Refused for the process (ENOENT without the right to, EPERM or
        // EINVAL from some systems), or a failure of this name's: the name
        // under /proc tells which.
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) {
            return -1;
        }
        const int by_name =
            ::linkat(AT_FDCWD, name_of_open(file).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (by_name == 0) {
            links_open_files = false;
        }
        return by_name;
    }
#endif
    return ::linkat(AT_FDCWD, name_of_open(file).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
}

}  // namespace

void name_file(temporary_file& temporary, const std::string& final_path)
{
    if (temporary.path.empty()) {
        // Where no output exists yet, the complete file takes its name in
        // one step; else it takes a hidden one, to be renamed over the old.
        const int from = temporary.file.handle();
        if (link_open(from, final_path) != 0) {
            if (errno != EEXIST) {
                fail(final_path, "cannot be written", errno);
            }
            for (int attempt = 0;; ++attempt) {
                std::string hidden = random_hidden_name(final_path);
                if (link_open(from, hidden) == 0) {
                    temporary.path = std::move(hidden);
                    break;
                }
                if (errno != EEXIST || attempt == 99) {
                    fail(final_path, "cannot be written", errno);
                }
            }
        }
    }
    const int fd = temporary.file.release();
    if (::close(fd) != 0) {
        fail(final_path, "cannot be written", errno);
    }
    if (!temporary.path.empty()) {
        if (::rename(temporary.path.c_str(), final_path.c_str()) != 0) {
            fail(final_path, "cannot be written", errno);
        }
        temporary.path.clear();
    }
}

void sync_folder_of(const std::string& path) noexcept
{
    const std::string folder = folder_part(path);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void make_room_for_open_files(std::size_t count) noexcept
{
#ifdef __linux__
    struct rlimit limit {};
    if (count == 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == 0) {
        return;
    }
    const rlim_t highest = std::min<rlim_t>(std::min<rlim_t>(count, limit.rlim_cur) - 1, INT_MAX);
    // A copy at the highest number the files need takes the table there.
    const int any = ::open("/", O_PATH | O_CLOEXEC);
    if (any < 0) {
        return;
    }
    const int far = ::fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(highest));
    if (far >= 0) {
        ::close(far);
    }
    ::close(any);
#else
    (void)count;
#endif
}

void discard(temporary_file& temporary) noexcept
{
    temporary.file = native_file();
    if (!temporary.path.empty()) {
        ::unlink(temporary.path.c_str());
        temporary.path.clear();
    }
}

output_place examine_output(const std::string& path)
{
    // As many links as the system itself follows in one path.
    constexpr int most_links = 40;
    output_place place;
    place.target = path;
    for (int links = 0; links < most_links; ++links) {
        struct stat info {};
        if (::lstat(place.target.c_str(), &info) != 0) {
            place.existing_known = errno == ENOENT;
            return place;  // nothing there yet (or not to be seen): a new file
        }
        if (S_ISLNK(info.st_mode)) {
            std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
            const ssize_t size = ::readlink(place.target.c_str(), link.data(), link.size());
            if (size < 0) {
                fail(path, "cannot be written", errno);
            }
            link.resize(static_cast<std::size_t>(size));
            place.target = link.starts_with('/') ? link : folder_part(place.target) + link;
            continue;
        }
        place.folder = S_ISDIR(info.st_mode);
        place.existing_known = true;
        place.existing = state_from(info);
        // No write bit holds even for root, who could open it anyway.
        place.read_only = S_ISREG(info.st_mode) &&
                          ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                           (::faccessat(AT_FDCWD, place.target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES));
        return place;
    }
    fail(path, "cannot be written", ELOOP);
}

}  // namespace varnelle::platform
