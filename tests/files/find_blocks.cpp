// Searches, under the fixture password, for text groups whose cipher blocks
// hold line-end bytes where the cipher-line tests need them, and prints them
// as the rows of tests/data/files/line-end-blocks.tsv. Not part of the test
// run: its output is committed, and the tests check every row again.
#include "engine/block_cipher.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr const char* password = "fixture1";

std::string hex(const unsigned char* bytes, std::size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Letters of both cases and digits: some cipher bits follow single text
// bits, so one case alone cannot reach every line-end pattern.
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr unsigned long alphabet_size = sizeof alphabet - 1;

// The n-th group of `letters` characters of the alphabet, filled with blanks to 8.
void make_group(unsigned long n, int letters, unsigned char* group)
{
    std::memset(group, ' ', 8);
    for (int i = letters - 1; i >= 0; --i) {
        group[i] = static_cast<unsigned char>(alphabet[n % alphabet_size]);
        n /= alphabet_size;
    }
}

void find(varnelle::block_cipher& cipher, const char* name, int letters,
          const std::function<bool(const unsigned char*)>& wanted)
{
    unsigned char plain[8];
    unsigned char block[8];
    for (unsigned long n = 0; n < 50'000'000; ++n) {
        make_group(n, letters, plain);
        std::memcpy(block, plain, 8);
        cipher.encrypt_blocks(block, 1);
        if (wanted(block)) {
            std::printf("%s\t%s\t%s\t%s\n", name, password, hex(plain, 8).c_str(),
                        hex(block, 8).c_str());
            return;
        }
    }
    std::fprintf(stderr, "%s: none found\n", name);
}

bool pair_at(const unsigned char* b, int i) { return b[i] == '\r' && b[i + 1] == '\n'; }

bool has_pair(const unsigned char* b)
{
    for (int i = 0; i < 7; ++i) {
        if (pair_at(b, i)) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const auto cipher = varnelle::make_reference_cipher(password);
    std::printf("# name\tpassword\tplain (hex)\tcipher (hex)\n");
    find(*cipher, "pair-at-0", 8, [](const unsigned char* b) { return pair_at(b, 0); });
    find(*cipher, "pair-at-0-filled", 5, [](const unsigned char* b) { return pair_at(b, 0); });
    find(*cipher, "pair-at-4", 8, [](const unsigned char* b) { return pair_at(b, 4); });
    find(*cipher, "pair-at-6", 8, [](const unsigned char* b) { return pair_at(b, 6); });
    find(*cipher, "cr-and-lf", 8, [](const unsigned char* b) {
        return !has_pair(b) && std::memchr(b, '\r', 8) && std::memchr(b, '\n', 8) &&
               b[7] != '\r';
    });
    find(*cipher, "cr-last", 8, [](const unsigned char* b) { return b[7] == '\r' && !has_pair(b); });
    find(*cipher, "lf-first", 8, [](const unsigned char* b) { return b[0] == '\n' && !has_pair(b); });
}
