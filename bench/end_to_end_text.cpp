// Writes the text file of the end-to-end benchmark (end_to_end_text.h).
//
//   end_to_end_text SIZE_BYTES OUTPUT [SHORTEST LONGEST]
//
// SHORTEST and LONGEST: the line lengths, 60 and 100 unless given.
#include "bench/end_to_end_text.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: end_to_end_text SIZE_BYTES OUTPUT [SHORTEST LONGEST]\n");
        return 2;
    }
    varnelle::bench::line_lengths lengths;
    if (argc == 5) {
        lengths.shortest = std::strtoull(argv[3], nullptr, 10);
        lengths.longest = std::strtoull(argv[4], nullptr, 10);
        if (lengths.shortest < 1 || lengths.longest < lengths.shortest) {
            std::fprintf(stderr, "end_to_end_text: lines of 1 character or more, SHORTEST <= LONGEST\n");
            return 2;
        }
    }
    const std::uint64_t size = std::strtoull(argv[1], nullptr, 10);
    if (size < 128 || size % 8 != 0) {
        std::fprintf(stderr, "end_to_end_text: SIZE must be a multiple of 8, at least 128\n");
        return 2;
    }
    if (!varnelle::bench::write_benchmark_text(argv[2], size, lengths)) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
