// Writes the text file of the end-to-end benchmark (end_to_end_text.h).
//
//   end_to_end_text SIZE_BYTES OUTPUT
#include "bench/end_to_end_text.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: end_to_end_text SIZE_BYTES OUTPUT\n");
        return 2;
    }
    const std::uint64_t size = std::strtoull(argv[1], nullptr, 10);
    if (size < 128 || size % 8 != 0) {
        std::fprintf(stderr, "end_to_end_text: SIZE must be a multiple of 8, at least 128\n");
        return 2;
    }
    if (!varnelle::bench::write_benchmark_text(argv[2], size)) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
