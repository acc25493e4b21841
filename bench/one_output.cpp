// The least a one-file decryption's input and output cost, with no Varnelle
// code: the input read in reads of the reader's size into one buffer, the
// first `OUTPUT_BYTES` of it written from there into an unnamed file in the
// output's folder (O_TMPFILE), the disk asked to start writing every 2 MiB,
// forced to disk, named (linkat through /proc/self/fd) and the folder
// forced, as varnelle-cli stores one output. bench/decrypt_fixed_costs.sh
// runs it beside dd conv=fsync and the decryption.
//   one_output INPUT OUTPUT OUTPUT_BYTES
// Linux only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// cipher_line_reader's read size and output_file's step of writing out.
constexpr std::size_t read_size = std::size_t{1} << 20;
constexpr std::size_t write_out_step = std::size_t{2} << 20;

[[noreturn]] void fail(const std::string& what)
{
    std::perror(what.c_str());
    std::exit(1);
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: one_output INPUT OUTPUT OUTPUT_BYTES\n");
        return 2;
    }
    const std::string input_path = argv[1];
    const std::string output_path = argv[2];
    const std::size_t output_bytes = std::strtoull(argv[3], nullptr, 10);

    const int input = ::open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        fail(input_path);
    }
    const std::string folder = folder_of(output_path);
    const int output = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (output < 0) {
        fail(folder);
    }
    // One buffer for every read, uninitialised: its pages come with the
    // first read, as the reader's do.
    const std::unique_ptr<unsigned char[]> bytes(new unsigned char[read_size]);
    std::size_t written = 0;
    std::size_t writing_out = 0;
    for (;;) {
        const ssize_t got = ::read(input, bytes.get(), read_size);
        if (got < 0) {
            fail(input_path);
        }
        if (got == 0) {
            break;
        }
        const std::size_t wanted = std::min(static_cast<std::size_t>(got), output_bytes - written);
        for (std::size_t done = 0; done < wanted;) {
            const ssize_t part = ::write(output, bytes.get() + done, wanted - done);
            if (part < 0) {
                fail(output_path);
            }
            done += static_cast<std::size_t>(part);
        }
        written += wanted;
        if (written - writing_out >= write_out_step) {
            ::sync_file_range(output, static_cast<off_t>(writing_out), static_cast<off_t>(written - writing_out),
                              SYNC_FILE_RANGE_WRITE);
            writing_out = written;
        }
    }
    ::close(input);
    if (::fchmod(output, 0644) != 0 || ::fsync(output) != 0) {
        fail(output_path);
    }
    const std::string unnamed = "/proc/self/fd/" + std::to_string(output);
    if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, output_path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        fail(output_path);
    }
    ::close(output);
    const int folder_file = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_file < 0 || ::fsync(folder_file) != 0) {
        fail(folder);
    }
    ::close(folder_file);
    return 0;
}
