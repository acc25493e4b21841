// Searches, under the fixture password, for text groups whose cipher blocks
// hold line-end bytes where the cipher-line tests need them, and prints them
// as the rows of tests/data/files/line-end-blocks.tsv. Not part of the test
// run: its output is committed, and the tests check every row again.
// (The last row is a line found by a user, under another password.)
#include "engine/block_cipher.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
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

// Three letters, then five capitals: enough variety where the cipher bits
// that follow text bits must be set just so.
void make_capitals_group(unsigned long n, unsigned char* group)
{
    std::memcpy(group, "AAA", 3);
    for (int i = 7; i >= 3; --i) {
        group[i] = static_cast<unsigned char>('A' + n % 26);
        n /= 26;
    }
}

// Windows-1252 text: each byte at random a vowel or consonant of ASCII, or
// an accented letter (0xC0 to 0xFF).
void make_accented_group(unsigned long n, unsigned char* group)
{
    static constexpr char ascii[] = "aeiounrst";
    std::mt19937 random(static_cast<std::mt19937::result_type>(n));
    for (int i = 0; i < 8; ++i) {
        group[i] = random() % 2 != 0 ? static_cast<unsigned char>(0xc0 + random() % 64)
                                     : static_cast<unsigned char>(ascii[random() % 9]);
    }
}

void find(varnelle::block_cipher& cipher, const char* name,
          const std::function<void(unsigned long, unsigned char*)>& make,
          const std::function<bool(const unsigned char*)>& wanted)
{
    unsigned char plain[8];
    unsigned char block[8];
    for (unsigned long n = 0; n < 50'000'000; ++n) {
        make(n, plain);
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
    // The fast cipher finds them quickly; the tests check every row with the reference.
    const auto cipher = varnelle::make_block_cipher(password);
    std::printf("# name\tpassword\tplain (hex)\tcipher (hex)\n");
    const auto letters = [](int count) {
        return [count](unsigned long n, unsigned char* group) { make_group(n, count, group); };
    };
    find(*cipher, "pair-at-0", letters(8), [](const unsigned char* b) { return pair_at(b, 0); });
    find(*cipher, "pair-at-0-filled", letters(5), [](const unsigned char* b) { return pair_at(b, 0); });
    find(*cipher, "pair-at-4", letters(8), [](const unsigned char* b) { return pair_at(b, 4); });
    find(*cipher, "pair-at-6", letters(8), [](const unsigned char* b) { return pair_at(b, 6); });
    find(*cipher, "cr-and-lf", letters(8), [](const unsigned char* b) {
        return !has_pair(b) && std::memchr(b, '\r', 8) && std::memchr(b, '\n', 8) &&
               b[7] != '\r';
    });
    find(*cipher, "cr-last", letters(8), [](const unsigned char* b) { return b[7] == '\r' && !has_pair(b); });
    find(*cipher, "lf-first", letters(8), [](const unsigned char* b) { return b[0] == '\n' && !has_pair(b); });
    find(*cipher, "pair-at-2", make_capitals_group, [](const unsigned char* b) { return pair_at(b, 2); });
    find(*cipher, "accented-pair-at-0", make_accented_group,
         [](const unsigned char* b) { return pair_at(b, 0); });
    find(*cipher, "accented-pair-at-6", make_accented_group,
         [](const unsigned char* b) { return pair_at(b, 6); });

    const unsigned char user_line[8] = {0x78, 0xd2, 0x14, 0x2c, 0xd7, 0xde, 0xfd, 0x17};
    unsigned char block[8];
    std::memcpy(block, user_line, 8);
    varnelle::make_reference_cipher("abcdefgh")->encrypt_blocks(block, 1);
    std::printf("eight-byte-line\tabcdefgh\t%s\t%s\n", hex(user_line, 8).c_str(), hex(block, 8).c_str());
}
