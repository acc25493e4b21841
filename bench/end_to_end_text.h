// The text file of the end-to-end benchmarks: lines of 60 to 100
// characters of prose-like words (or of other lengths, for the short-line
// rows), each ended by CR LF, exactly `size` bytes (a multiple of 8, at least
// 128, so `openssl enc -nopad` takes the same file). The same size always
// gives the same bytes. No line ends in a blank, so decryption gives the file
// back byte for byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace varnelle::bench {

inline constexpr std::string_view words[] = {
    "the",     "of",      "and",    "to",      "in",     "a",       "is",      "that",
    "for",     "it",      "as",     "was",     "with",   "be",      "by",      "on",
    "not",     "he",      "this",   "are",     "or",     "his",     "from",    "at",
    "which",   "but",     "have",   "an",      "had",    "they",    "you",     "were",
    "request", "server",  "user",   "error",   "warning", "session", "timeout", "connection",
    "2024-03-17", "12:04:55", "id=4711", "status", "200", "404", "GET", "/index.html",
    "report",  "quarter", "revenue", "account", "balance", "total:", "€", "naïve",
    "Müller",  "café",    "(see",   "below)",  "item;",  "done.",   "\"quoted\"", "tab\there",
};
inline constexpr std::size_t word_count = sizeof words / sizeof words[0];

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

inline void append_line(std::string& out, std::size_t length, rng& random)
{
    const std::size_t start = out.size();
    while (out.size() - start < length) {
        if (out.size() > start) {
            out += ' ';
        }
        out += words[random.below(word_count)];
    }
    out.resize(start + length);
    if (length > 0 && out.back() == ' ') {
        out.back() = '.';
    }
    out += "\r\n";
}

struct line_lengths {
    std::size_t shortest = 60;
    std::size_t longest = 100;
};

// Writes the file; false (errno set) when it cannot be written.
inline bool write_benchmark_text(const char* path, std::uint64_t size, line_lengths lengths = {})
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    rng random;
    std::string chunk;
    chunk.reserve((std::size_t{1} << 20) + 256);
    std::uint64_t remaining = size;
    bool ok = true;
    while (remaining > 0 && ok) {
        // The last two lines share what is left (two shortest to two
        // longest lines), so both stay within the lengths where the lengths
        // allow it.
        const std::uint64_t two_shortest = 2 * (lengths.shortest + 2);
        if (remaining <= 2 * (lengths.longest + 2)) {
            const std::size_t first = static_cast<std::size_t>((remaining - 4) / 2);
            append_line(chunk, first, random);
            append_line(chunk, static_cast<std::size_t>(remaining - 4 - first), random);
            remaining = 0;
        } else {
            std::size_t length =
                lengths.shortest + random.below(lengths.longest - lengths.shortest + 1);
            if (remaining - length - 2 < two_shortest) {
                length = remaining >= two_shortest + 2
                             ? static_cast<std::size_t>(remaining - two_shortest - 2)
                             : 0;
            }
            append_line(chunk, length, random);
            remaining -= length + 2;
        }
        if (chunk.size() >= (std::size_t{1} << 20) || remaining == 0) {
            ok = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
            chunk.clear();
        }
    }
    return std::fclose(file) == 0 && ok;
}

}  // namespace varnelle::bench
