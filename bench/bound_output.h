// The pieces the bound programs (one_output, four_outputs) share: how
// varnelle-cli opens an input and an unnamed output, writes, and names and
// forces the output at the end, with no Varnelle code. Linux only.
#ifndef VARNELLE_BENCH_BOUND_OUTPUT_H
#define VARNELLE_BENCH_BOUND_OUTPUT_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bound_output {

// cipher_line_reader's read size, output_file's buffer and its steps.
constexpr std::size_t read_size = std::size_t{1} << 20;
constexpr std::size_t write_size = std::size_t{1} << 20;
constexpr std::size_t write_out_step = std::size_t{2} << 20;
constexpr std::size_t sync_behind_step = std::size_t{32} << 20;

[[noreturn]] inline void fail(const std::string& what)
{
    std::perror(what.c_str());
    std::exit(1);
}

inline std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

inline int open_input(const std::string& path)
{
    const int input = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        fail(path);
    }
    return input;
}

// An unnamed file in the folder the output will be named in.
inline int open_unnamed(const std::string& output_path)
{
    const std::string folder = folder_of(output_path);
    const int output = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (output < 0) {
        fail(folder);
    }
    return output;
}

inline void write_all(int output, const unsigned char* bytes, std::size_t size, const std::string& output_path)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t part = ::write(output, bytes + done, size - done);
        if (part < 0) {
            fail(output_path);
        }
        done += static_cast<std::size_t>(part);
    }
}

// Asks the disk to start on what was written since `writing_out` once a
// step's worth is there; returns where the next step starts.
inline std::size_t write_out_behind(int output, std::size_t writing_out, std::size_t written)
{
    if (written - writing_out < write_out_step) {
        return writing_out;
    }
    ::sync_file_range(output, static_cast<off_t>(writing_out), static_cast<off_t>(written - writing_out),
                      SYNC_FILE_RANGE_WRITE);
    return written;
}

// Forced, named from the open file (else through /proc), closed, and its
// folder forced so the name survives a crash.
inline void name_and_force(int output, const std::string& output_path)
{
    if (::fchmod(output, 0644) != 0 || ::fsync(output) != 0) {
        fail(output_path);
    }
    if (::linkat(output, "", AT_FDCWD, output_path.c_str(), AT_EMPTY_PATH) != 0) {
        const std::string unnamed = "/proc/self/fd/" + std::to_string(output);
        if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, output_path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            fail(output_path);
        }
    }
    ::close(output);
    const std::string folder = folder_of(output_path);
    const int folder_file = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_file < 0 || ::fsync(folder_file) != 0) {
        fail(folder);
    }
    ::close(folder_file);
}

}  // namespace bound_output

#endif
