/*
 * Generates synthetic text of several kinds, such as prose, digits, encoded scripts, code-like
 * lines and raw bytes, by appending random content to a string that the caller owns. Each
 * generator in the table at the end takes the random source and the output string, adds one line
 * or chunk, and neither clears the string nor writes a line terminator. They build on shared
 * helpers that append printable characters, draw from an alphabet, or add words until a byte
 * length is reached. All variation comes from the random source passed in, so adding, removing or
 * reordering a draw changes whatever is drawn after it.
 */
#include "bench/fidelity_text.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace varnelle::bench::fidelity {

namespace {

constexpr std::size_t long_line_length = 1'000'000;
constexpr std::size_t longest_mixed_line = 100'000;
// 65,536 bytes. It must stay a multiple of 8, because random_bytes writes 8 bytes per draw and
// would otherwise overshoot.
constexpr std::size_t raw_chunk = std::size_t{64} << 10;

// Common English words, most frequent first: picked with a 1/rank weight,
// as words are in prose.
constexpr std::string_view english_words[] = {
    "the",     "of",      "and",     "to",      "a",        "in",       "is",      "it",
    "you",     "that",    "he",      "was",     "for",      "on",       "are",     "with",
    "as",      "I",       "his",     "they",    "be",       "at",       "one",     "have",
    "this",    "from",    "or",      "had",     "by",       "not",      "word",    "but",
    "what",    "some",    "we",      "can",     "out",      "other",    "were",    "all",
    "there",   "when",    "up",      "use",     "your",     "how",      "said",    "an",
    "each",    "she",     "which",   "do",      "their",    "time",     "if",      "will",
    "way",     "about",   "many",    "then",    "them",     "write",    "would",   "like",
    "so",      "these",   "her",     "long",    "make",     "thing",    "see",     "him",
    "two",     "has",     "look",    "more",    "day",      "could",    "go",      "come",
    "did",     "number",  "sound",   "most",    "people",   "over",     "know",    "water",
    "than",    "call",    "first",   "who",     "may",      "down",     "side",    "been",
    "now",     "find",    "garden",  "letter",  "morning",  "evening",  "account", "meeting",
    "window",  "question", "remember", "together", "possible", "important", "children", "mountain",
};

std::string_view pick_word(rng& random)
{
    constexpr auto count = std::size(english_words);
    const double rank = std::exp(random.unit() * std::log(static_cast<double>(count) + 1));
    const auto index = static_cast<std::size_t>(rank) - 1;
    // A rank that reaches count + 1 would index one past the table, so it falls back to the last
    // word.
    return english_words[index < count ? index : count - 1];
}

// Codes 32 to 126, from space to tilde: no control characters, so no newline can split a line.
char printable(rng& random) { return static_cast<char>(32 + random.below(95)); }

void append_printable(rng& random, std::string& out, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        out += printable(random);
    }
}

// Words until the line reaches `length` bytes (the last word may pass it):
// `word` appends one, a blank goes between two.
template <class Word>
void append_words(std::string& out, std::size_t length, Word&& word)
{
    // Length is measured from here, not from the start of the string, so text already in `out`
    // doesn't count. `word` has to append something, since a callback that never did would leave
    // the size at `start` and the loop would not end.
    const std::size_t start = out.size();
    while (out.size() - start < length) {
        if (out.size() > start) {
            out += ' ';
        }
        word(out);
    }
}

void english(rng& random, std::string& out)
{
    bool sentence_start = true;
    append_words(out, random.between(40, 110), [&](std::string& line) {
        // Taken before the word is added but after append_words has put in the blank, so it is the
        // index of the word's first letter.
        const std::size_t at = line.size();
        line += pick_word(random);
        if (sentence_start) {
            // Clearing bit 0x20 turns an ASCII lower-case letter into its capital ('t' 0x74
            // becomes 'T' 0x54) and leaves "I" as it is. This holds only while the table's words
            // start with ASCII letters.
            line[at] = static_cast<char>(line[at] & ~0x20);
        }
        const std::size_t mark = random.below(16);
        sentence_start = mark == 0;
        if (mark == 0) {
            line += '.';
        } else if (mark == 1) {
            line += ',';
        }
    });
}

void long_lines(rng& random, std::string& out) { append_printable(random, out, long_line_length); }
void tokens(rng& random, std::string& out) { append_printable(random, out, random.between(16, 64)); }
void printable_60_100(rng& random, std::string& out) { append_printable(random, out, random.between(60, 100)); }
void eight(rng& random, std::string& out) { append_printable(random, out, 8); }

void from_alphabet(rng& random, std::string& out, std::string_view alphabet, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        out += alphabet[random.below(alphabet.size())];
    }
}

void base64(rng& random, std::string& out)
{
    // 76 characters make 19 whole groups of four, so the line needs no '=' padding.
    from_alphabet(random, out, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", 76);
}

void hex(rng& random, std::string& out) { from_alphabet(random, out, "0123456789abcdef", 64); }

void numbers(rng& random, std::string& out)
{
    const std::size_t fields = random.between(3, 12);
    for (std::size_t i = 0; i < fields; ++i) {
        if (i > 0) {
            out += ',';
        }
        std::array<char, 32> field{};
        // Ranges from -500,000 to 1,499,999, so about a quarter of the fields are negative.
        const long long whole = static_cast<long long>(random.below(2'000'000)) - 500'000;
        if (random.below(2) == 0) {
            std::snprintf(field.data(), field.size(), "%lld", whole);
        } else {
            // The division leaves at most three decimals; the added fraction fills the later ones.
            // For example, 123456 with a fraction of 0.25 and two decimals prints as "123.71". The
            // longest result has 11 characters, well within the buffer.
            const int decimals = static_cast<int>(random.between(1, 6));
            std::snprintf(field.data(), field.size(), "%.*f", decimals,
                          static_cast<double>(whole) / 1000.0 + random.unit());
        }
        out += field.data();
    }
}

// Windows-1252 puts its accented letters at 0xC0 to 0xFF.
char accented(rng& random) { return static_cast<char>(0xC0 + random.below(0x40)); }

void win1252(rng& random, std::string& out)
{
    // Twelve words in twenty stay plain, five get accents and three are mostly accents. Each
    // accented letter is one byte here, so the length in bytes is also the length in characters.
    append_words(out, random.between(40, 110), [&](std::string& line) {
        const std::size_t style = random.below(20);
        if (style < 12) {
            line += pick_word(random);
        } else if (style < 17) {
            // An ASCII word with some letters accented: "café", "Müller".
            std::string word(pick_word(random));
            // Each letter is replaced with a chance of one in three, so a short word may come
            // through unchanged.
            for (char& c : word) {
                if (random.below(3) == 0) {
                    c = accented(random);
                }
            }
            line += word;
        } else {
            // A word mostly of accented letters.
            const std::size_t length = random.between(2, 10);
            for (std::size_t i = 0; i < length; ++i) {
                line += random.below(5) == 0 ? static_cast<char>('a' + random.below(26)) : accented(random);
            }
        }
    });
}

// Encodes one code point in one to four bytes: U+0430 becomes D0 B0 and U+1F600 becomes F0 9F 98
// 80. Surrogates and values above 0x10FFFF are not checked for, so the ranges passed in must not
// contain them.
void append_utf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A range of code points with both ends included, hence the + 1 where utf8 draws from it: 0x0430
// to 0x044F gives 32 letters.
struct script {
    char32_t first;
    char32_t last;
};
constexpr script scripts[] = {
    {0x0430, 0x044F},   // Cyrillic small letters
    {0x03B1, 0x03C9},   // Greek small letters
    {0x4E00, 0x4FFF},   // CJK ideographs, the commonest block's start
    {0x00E0, 0x00FF},   // accented Latin
    {0x3041, 0x3096},   // Hiragana
};
constexpr script emoji = {0x1F600, 0x1F64F};

void utf8(rng& random, std::string& out)
{
    // Each line keeps to one script, with an ASCII word or an emoji now and then.
    const script& main = scripts[random.below(std::size(scripts))];
    // The length counts bytes, not characters, so a line of three-byte ideographs holds about a
    // third as many characters as its length.
    append_words(out, random.between(40, 110), [&](std::string& line) {
        const std::size_t style = random.below(10);
        if (style == 0) {
            line += pick_word(random);
            // Ends this word only, not the line, and skips the punctuation draw below.
            return;
        }
        const script& from = style == 1 ? emoji : main;
        const std::size_t length = style == 1 ? 1 : random.between(2, 8);
        for (std::size_t i = 0; i < length; ++i) {
            append_utf8(line, from.first + static_cast<char32_t>(random.below(from.last - from.first + 1)));
        }
        if (random.below(8) == 0) {
            line += random.below(2) == 0 ? "," : ".";
        }
    });
}

constexpr std::string_view identifier_parts[] = {
    "buffer", "size", "count", "line", "next", "read", "write", "piece", "block", "begin",
    "end",    "data", "file",  "path", "limit", "offset", "result", "value", "state", "cipher",
};
constexpr std::string_view types[] = {"int", "std::size_t", "bool", "auto", "const char*",
                                      "std::uint64_t", "std::string", "double"};

void identifier(rng& random, std::string& out)
{
    const std::size_t parts = random.between(1, 3);
    for (std::size_t i = 0; i < parts; ++i) {
        if (i > 0) {
            out += '_';
        }
        out += identifier_parts[random.below(std::size(identifier_parts))];
    }
}

void source(rng& random, std::string& out)
{
    const std::size_t style = random.below(20);
    // Returns before the indentation is added, so the line is truly empty.
    if (style == 0) {
        return;  // an empty line between blocks
    }
    out.append(4 * random.below(4), ' ');
    // Appends to the same string as the literals around it, so the order of the statements in each
    // case is the order of the text.
    auto name = [&] { identifier(random, out); };
    switch (style) {
    case 1:
        out += "#include \"";
        name();
        out += ".h\"";
        break;
    case 2:
    case 3:
        out += '}';
        break;
    case 4:
    case 5:
        out += "// ";
        // The count starts after the indentation and slashes, so 20 to 70 bytes is the length of
        // the comment's words alone.
        append_words(out, random.between(20, 70), [&](std::string& line) { line += pick_word(random); });
        break;
    case 6:
        out += "if (";
        name();
        out += " < ";
        name();
        out += ") {";
        break;
    case 7:
        out += "for (std::size_t i = 0; i < ";
        name();
        out += ".size(); ++i) {";
        break;
    case 8:
    case 9:
        out += "return ";
        name();
        out += '(';
        name();
        out += ", ";
        name();
        out += ");";
        break;
    // Styles 10 to 19, so half of all lines are declarations.
    default:
        out += types[random.below(std::size(types))];
        out += ' ';
        name();
        out += " = ";
        name();
        out += random.below(2) == 0 ? " + 1;" : "[i];";
        break;
    }
}

void mixed_lengths(rng& random, std::string& out)
{
    // Log-uniform over 1 to longest + 1, less one: as many lines of 0 to 9
    // bytes as of 10,000 to 99,999.
    const double span = std::log(static_cast<double>(longest_mixed_line) + 1);
    // A draw of 0 gives exp(0) - 1 = 0, an empty line; a draw of 0.5 gives 316 - 1 = 315 bytes.
    // The next line caps the result in case rounding carries it past the limit.
    const auto length = static_cast<std::size_t>(std::exp(random.unit() * span)) - 1;
    append_printable(random, out, length < longest_mixed_line ? length : longest_mixed_line);
}

void random_bytes(rng& random, std::string& out)
{
    for (std::size_t i = 0; i < raw_chunk; i += 8) {
        std::uint64_t word = random.next();
        // Takes the low byte first by shifting, so the byte order doesn't depend on the machine's
        // endianness.
        for (int b = 0; b < 8; ++b, word >>= 8) {
            out += static_cast<char>(word & 0xFF);
        }
    }
}

// The last value is false only for random-bytes, the one generator whose output can itself contain
// newline bytes.
constexpr text_kind kinds[] = {
    {"english", english, true},
    {"long-lines", long_lines, true},
    {"tokens", tokens, true},
    {"printable-60-100", printable_60_100, true},
    {"eight", eight, true},
    {"base64", base64, true},
    {"hex", hex, true},
    {"numbers", numbers, true},
    {"win1252", win1252, true},
    {"utf8", utf8, true},
    {"source", source, true},
    {"mixed-lengths", mixed_lengths, true},
    {"random-bytes", random_bytes, false},
};

}  // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole program
// and the caller frees nothing.
std::span<const text_kind> text_kinds() { return kinds; }

}  // namespace varnelle::bench::fidelity
