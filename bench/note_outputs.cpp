// The price of many small outputs with no Varnelle code: each file of a
// folder copied beside itself (NAME.copy) the way varnelle-cli makes its
// outputs, or by name, so that bench/notes_bound.sh can set a run of notes
// beside what the file system charges for the same outputs.
//   note_outputs unnamed|named FOLDER
// unnamed: each output made unnamed in the folder (O_TMPFILE), written and
// given its permissions; per group of up to 256, one syncfs (from 16
// outputs on, each one's fdatasync below that), then each named (linkat of
// the open file itself, else through /proc) and the folder forced once:
// never a partial file under a name. (The disk started on each output as
// it is written, as the program does from its threads, cost this one
// thread 1.3x the time; the link of the open file 0.93x that through
// /proc: medians of ratios, 9 rounds.)
// named: each output opened by its name, written and closed; one syncfs
// at the end and the folder forced.
// Linux only.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What the run does: transform_run::most_files_in_a_group and
// output_group's fewest outputs for one flush.
constexpr std::size_t most_files_in_a_group = 256;
constexpr std::size_t fewest_outputs_for_one_flush = 16;
constexpr const char* copy_ending = ".copy";

[[noreturn]] void fail(const std::string& what)
{
    std::perror(what.c_str());
    std::exit(1);
}

std::vector<std::string> names_in(const std::string& folder)
{
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        fail(folder);
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && !name.ends_with(copy_ending)) {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<char> read_all(int folder, const std::string& name)
{
    const int file = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        fail(name);
    }
    struct stat state {};
    if (::fstat(file, &state) != 0) {
        fail(name);
    }
    std::vector<char> bytes(static_cast<std::size_t>(state.st_size));
    if (::read(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        fail(name);
    }
    ::close(file);
    return bytes;
}

void write_all(int file, const std::vector<char>& bytes, const std::string& name)
{
    if (::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        fail(name);
    }
}

void name_group(int folder, std::vector<int>& files, std::vector<std::string>& names)
{
    if (files.empty()) {
        return;
    }
    if (files.size() >= fewest_outputs_for_one_flush) {
        if (::syncfs(files.front()) != 0) {
            fail("syncfs");
        }
    } else {
        for (const int file : files) {
            if (::fdatasync(file) != 0) {
                fail("fdatasync");
            }
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (::linkat(files[i], "", folder, names[i].c_str(), AT_EMPTY_PATH) != 0) {
            const std::string path = "/proc/self/fd/" + std::to_string(files[i]);
            if (::linkat(AT_FDCWD, path.c_str(), folder, names[i].c_str(), AT_SYMLINK_FOLLOW) != 0) {
                fail(names[i]);
            }
        }
        ::close(files[i]);
    }
    if (::fsync(folder) != 0) {
        fail("fsync of the folder");
    }
    files.clear();
    names.clear();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::string_view(argv[1]) != "unnamed" && std::string_view(argv[1]) != "named")) {
        std::fprintf(stderr, "usage: note_outputs unnamed|named FOLDER\n");
        return 2;
    }
    const bool unnamed = std::string_view(argv[1]) == "unnamed";
    const std::string folder_path = argv[2];
    const int folder = ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        fail(folder_path);
    }
    std::vector<int> group;
    std::vector<std::string> group_names;
    for (const std::string& name : names_in(folder_path)) {
        const std::vector<char> bytes = read_all(folder, name);
        const std::string output = name + copy_ending;
        if (unnamed) {
            const int file = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (file < 0) {
                fail(output);
            }
            write_all(file, bytes, output);
            if (::fchmod(file, 0644) != 0) {
                fail(output);
            }
            group.push_back(file);
            group_names.push_back(output);
            if (group.size() == most_files_in_a_group) {
                name_group(folder, group, group_names);
            }
        } else {
            const int file = ::openat(folder, output.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
            if (file < 0) {
                fail(output);
            }
            write_all(file, bytes, output);
            ::close(file);
        }
    }
    if (unnamed) {
        name_group(folder, group, group_names);
    } else {
        if (::syncfs(folder) != 0) {
            fail("syncfs");
        }
        if (::fsync(folder) != 0) {
            fail("fsync of the folder");
        }
    }
    ::close(folder);
    return 0;
}
