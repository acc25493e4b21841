// Any bytes as an encrypted file: the cipher-line reader and decrypt_line
// (the fast way past the first groups, fast_codec.h) must not crash, the
// lines must be the file's own bytes cut only at CR LF pairs, and every
// decrypted line must follow the length rules: a line a multiple of 8 long
// comes back trimmed and no longer, any other comes back as 8 characters per
// group, untrimmed.
#include "lines/line_codec.h"
#include "fuzz/cipher_lines.h"
#include "fuzz/fast_codec.h"
#include "fuzz/fuzz_engine.h"

using namespace varnelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzing::fuzz_engine shared;
    fuzzing::fuzz_input input(data, size);
    const fuzzing::cipher_reading how =
        fuzzing::take_cipher_reading(input, fuzzing::text_tests::any_size);
    const std::string bytes = input.rest();

    const std::vector<std::string> lines = fuzzing::read_cipher_lines(bytes, *shared.cipher, how);

    std::string joined;
    for (const std::string& line : lines) {
        joined += line;
        joined += "\r\n";
    }
    FUZZ_CHECK(lines.empty() == bytes.empty());
    FUZZ_CHECK(joined == bytes || joined == bytes + "\r\n");

    std::size_t reference_left = fuzzing::reference_groups;
    for (const std::string& line : lines) {
        const bool whole = line.size() % 8 == 0;
        const std::size_t groups = (line.size() + 7) / 8;
        std::string text;
        if (groups <= reference_left) {
            reference_left -= groups;
            text = decrypt_line(shared.workspace, shared.control, line);
            FUZZ_CHECK(text == fuzzing::decrypt_fast(*shared.cipher, shared.workspace, line));
        } else if (whole) {
            text = fuzzing::decrypt_fast(*shared.cipher, shared.workspace, line);
        } else {
            continue;  // its short group needs the reference, and the budget is spent
        }
        if (whole) {
            FUZZ_CHECK(text.size() <= line.size());
            FUZZ_CHECK(text.empty() || text.back() != ' ');
        } else {
            FUZZ_CHECK(text.size() == groups * 8);
        }
    }
    return 0;
}
