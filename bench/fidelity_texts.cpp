// Writes one file of each kind of text of the fidelity benchmark
// (bench/fidelity_text.h) into a folder, each about MIB MiB, named after
// its kind with ".txt": the inputs bench/decrypt_same_bytes.sh decrypts
// with two builds side by side.
//
//   fidelity_texts FOLDER [MIB]
#include "bench/fidelity_text.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    using namespace varnelle::bench::fidelity;
    if (argc < 2) {
        std::fprintf(stderr, "usage: fidelity_texts FOLDER [MIB]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::uint64_t size = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 16) << 20;
    std::uint64_t seed = 1;
    for (const text_kind& kind : text_kinds()) {
        const std::string path = folder + "/" + std::string(kind.name) + ".txt";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            std::perror(path.c_str());
            return 1;
        }
        rng random(seed++);
        std::string text;
        while (text.size() < size) {
            kind.append(random, text);
            if (kind.lines) {
                text += "\r\n";
            }
        }
        if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
