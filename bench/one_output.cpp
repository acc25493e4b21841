// The least a one-file decryption's input and output cost, with no Varnelle
// code: the input read in reads of the reader's size into one buffer, the
// first `OUTPUT_BYTES` of it written from there into an unnamed file in the
// output's folder (O_TMPFILE), the disk asked to start writing every 2 MiB,
// forced to disk, named (linkat of the open file, else through /proc) and
// the folder forced, as varnelle-cli stores one output.
// bench/decrypt_fixed_costs.sh runs it beside dd conv=fsync and the
// decryption.
//   one_output INPUT OUTPUT OUTPUT_BYTES
// Linux only.
#include "bound_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace bound_output;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: one_output INPUT OUTPUT OUTPUT_BYTES\n");
        return 2;
    }
    const std::string input_path = argv[1];
    const std::string output_path = argv[2];
    const std::size_t output_bytes = std::strtoull(argv[3], nullptr, 10);

    const int input = open_input(input_path);
    const int output = open_unnamed(output_path);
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
        write_all(output, bytes.get(), wanted, output_path);
        written += wanted;
        writing_out = write_out_behind(output, writing_out, written);
    }
    ::close(input);
    name_and_force(output, output_path);
    return 0;
}
