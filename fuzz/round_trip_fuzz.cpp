// A text file made from any bytes: read in text lines, each encrypted with
// encrypt_line into an encrypted file, read back in cipher lines and
// decrypted with decrypt_line (the fast way past the first groups,
// fast_codec.h). Every line comes back, in order, without its trailing
// blanks; nothing else is lost or added.
//
// The text is text as people write it: the input's CR and LF bytes stay,
// every other byte becomes, by a setting, printable ASCII, a Cyrillic
// letter in UTF-8 or a blank, a Windows-1252 letter (accented ones among
// them), or a CJK character in UTF-8; and by another, a run of such
// characters, so that lines run to tens of kilobytes. Where a cipher
// block begins with CR LF the file reads two ways, and only what the lines
// decrypt to tells them apart; lines of bytes that look like noise (random
// binary data) can leave the two readings alike, which nothing in the
// format can settle. The cipher_reader target takes such bytes as they come.
#include "lines/line_codec.h"
#include "lines/text_line_reader.h"
#include "fuzz/cipher_lines.h"
#include "fuzz/fast_codec.h"
#include "fuzz/fuzz_engine.h"

namespace {

enum class script { ascii, cyrillic, windows_1252, cjk };

// One character of `kind` for `byte`.
void add_character(std::string& text, script kind, unsigned byte)
{
    switch (kind) {
    case script::ascii:
        text += static_cast<char>(' ' + byte % 95);
        return;
    case script::cyrillic:
        if (byte % 8 == 0) {
            text += ' ';
        } else {
            // а to п are D0 B0 to D0 BF, р to я are D1 80 to D1 8F.
            const unsigned letter = byte % 32;
            text += letter < 16 ? '\xd0' : '\xd1';
            text += static_cast<char>(letter < 16 ? 0xb0 + letter : 0x80 + letter - 16);
        }
        return;
    case script::windows_1252:
        // Half of them accented letters, 0xC0 to 0xFF.
        text += static_cast<char>(byte % 2 == 0 ? 0xc0 + byte / 2 % 64 : 'a' + byte / 2 % 26);
        return;
    case script::cjk:
        // U+4E00 on: E4 B8 80 and after, three bytes each.
        text += '\xe4';
        text += static_cast<char>(0xb8 + byte % 4);
        text += static_cast<char>(0x80 + byte / 4 % 64);
        return;
    }
}

std::string as_text(const std::string& bytes, script kind, std::size_t run)
{
    // Runs stop growing the text past this, so that a long seed stays quick.
    constexpr std::size_t most_bytes = std::size_t{256} << 10;
    std::string text;
    std::uint32_t state = 1;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            text += c;
            continue;
        }
        if (text.size() > most_bytes) {
            run = 1;
        }
        state = state * 1103515245 + static_cast<unsigned char>(c) + 12345;
        for (std::size_t i = 0; i < run; ++i) {
            state = state * 1103515245 + 12345;
            add_character(text, kind, state >> 24);
        }
    }
    return text;
}

using namespace varnelle;

std::vector<std::string> read_text_lines(const std::string& bytes, std::size_t chunk,
                                         std::size_t buffer)
{
    testing::memory_source source(bytes, chunk);
    text_line_reader reader(source, buffer);
    std::vector<std::string> lines;
    std::string line;
    line_piece piece;
    while (reader.next(piece)) {
        if (piece.size > 0) {
            line.append(reinterpret_cast<const char*>(piece.data), piece.size);
        }
        if (piece.ends_line) {
            lines.push_back(std::move(line));
            line.clear();
        }
    }
    FUZZ_CHECK(line.empty());
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzing::fuzz_engine shared;
    fuzzing::fuzz_input input(data, size);
    const std::uint8_t text_setting = input.take_byte();
    const fuzzing::cipher_reading how =
        fuzzing::take_cipher_reading(input, fuzzing::text_tests::usual_size);
    const auto kind = static_cast<script>((text_setting >> 4) & 3);
    const std::size_t run = std::array<std::size_t, 4>{1, 1, 8, 128}[(text_setting >> 6) & 3];
    const std::string text = as_text(input.rest(), kind, run);

    const std::size_t chunk = std::array<std::size_t, 4>{1, 3, 8, 1 << 20}[text_setting & 3];
    const std::size_t buffer = std::array<std::size_t, 4>{1, 2, 7, 4096}[(text_setting >> 2) & 3];
    const std::vector<std::string> lines = read_text_lines(text, chunk, buffer);

    // Lines hold every byte of the file but its line ends.
    std::size_t line_bytes = 0;
    for (const std::string& line : lines) {
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
        line_bytes += line.size();
    }
    FUZZ_CHECK(line_bytes == text.size() - static_cast<std::size_t>(std::count_if(
                                               text.begin(), text.end(),
                                               [](char c) { return c == '\r' || c == '\n'; })));
    FUZZ_CHECK(lines.empty() == text.empty());

    std::string encrypted;
    std::size_t reference_left = fuzzing::reference_groups;
    for (const std::string& line : lines) {
        const std::string cipher_line = fuzzing::encrypt_fast(*shared.cipher, line);
        const std::size_t groups = (line.size() + 7) / 8;
        if (groups <= reference_left) {
            reference_left -= groups;
            FUZZ_CHECK(encrypt_line(shared.workspace, shared.control, line) == cipher_line);
        }
        FUZZ_CHECK(cipher_line.size() == (line.size() + 7) / 8 * 8);
        encrypted += cipher_line;
        encrypted += "\r\n";
    }

    const std::vector<std::string> read_back =
        fuzzing::read_cipher_lines(encrypted, *shared.cipher, how);
    FUZZ_CHECK(read_back.size() == lines.size());
    reference_left = fuzzing::reference_groups;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string back =
            fuzzing::decrypt_fast(*shared.cipher, shared.workspace, read_back[i]);
        const std::size_t groups = (read_back[i].size() + 7) / 8;
        if (groups <= reference_left) {
            reference_left -= groups;
            FUZZ_CHECK(decrypt_line(shared.workspace, shared.control, read_back[i]) == back);
        }
        FUZZ_CHECK(back == line.substr(0, line.find_last_not_of(' ') + 1));
    }
    return 0;
}
