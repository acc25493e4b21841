// Writes the text file of the end-to-end benchmark: lines of 60 to 100
// characters of prose-like words, each ended by CR LF, exactly SIZE bytes
// (a multiple of 8, so `openssl enc -nopad` takes the same file). The same
// SIZE always gives the same bytes. No line ends in a blank, so decryption
// gives the file back byte for byte.
//
//   end_to_end_text SIZE_BYTES OUTPUT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view words[] = {
    "the",     "of",      "and",    "to",      "in",     "a",       "is",      "that",
    "for",     "it",      "as",     "was",     "with",   "be",      "by",      "on",
    "not",     "he",      "this",   "are",     "or",     "his",     "from",    "at",
    "which",   "but",     "have",   "an",      "had",    "they",    "you",     "were",
    "request", "server",  "user",   "error",   "warning", "session", "timeout", "connection",
    "2024-03-17", "12:04:55", "id=4711", "status", "200", "404", "GET", "/index.html",
    "report",  "quarter", "revenue", "account", "balance", "total:", "€", "naïve",
    "Müller",  "café",    "(see",   "below)",  "item;",  "done.",   "\"quoted\"", "tab\there",
};
constexpr std::size_t word_count = sizeof words / sizeof words[0];

// A small fixed-seed generator: the file must not depend on the library.
struct rng {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 16);
    }
    std::size_t below(std::size_t n) { return next() % n; }
};

void append_line(std::string& out, std::size_t length, rng& random)
{
    const std::size_t start = out.size();
    while (out.size() - start < length) {
        if (out.size() > start) {
            out += ' ';
        }
        out += words[random.below(word_count)];
    }
    out.resize(start + length);
    if (out.back() == ' ') {
        out.back() = '.';
    }
    out += "\r\n";
}

}  // namespace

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
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    rng random;
    std::string chunk;
    chunk.reserve((std::size_t{1} << 20) + 256);
    std::uint64_t remaining = size;
    bool ok = true;
    while (remaining > 0 && ok) {
        // The last two lines share what is left (124 to 204 bytes), so both
        // stay within 60 to 100 characters.
        if (remaining <= 204) {
            const std::size_t first = static_cast<std::size_t>((remaining - 4) / 2);
            append_line(chunk, first, random);
            append_line(chunk, static_cast<std::size_t>(remaining - 4 - first), random);
            remaining = 0;
        } else {
            std::size_t length = 60 + random.below(41);
            if (remaining - length - 2 < 124) {
                length = static_cast<std::size_t>(remaining - 126);
            }
            append_line(chunk, length, random);
            remaining -= length + 2;
        }
        if (chunk.size() >= (std::size_t{1} << 20) || remaining == 0) {
            ok = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
            chunk.clear();
        }
    }
    if (std::fclose(file) != 0 || !ok) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
