// Damaged and small files: does a cut line cost only itself, and is any
// wrong reading said? Files of 3, 5, 10 and 100 short lines are encrypted,
// one cipher line loses its last 1 to 7 bytes (every line in turn), and the
// result of decrypting under the right password is:
//
//   right           every other line comes back, the cut one on its own
//   wrong, remark   not so, but the user is told something (a remark, or
//                   the result is not stored as not reading as text)
//   wrong, silent   not so, and nothing said
//
// Before the table, the fixtures: the small file whose repeated 8-character
// line has a cipher block beginning with CR LF, and the 5-line file whose
// third line is cut by 2 bytes.
//
//   cut_lines [--files N] [--dir PATH] [--show 1]   (--show: each silent case)
#include "commands/transform_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace varnelle;

constexpr const char* password = "fixture1";

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> split_lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", from)) {
        lines.push_back(bytes.substr(from, at - from));
        from = at + 2;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// Short lines of a few common words, as notes and lists are.
std::vector<std::string> short_lines(std::mt19937& random, std::size_t count)
{
    static const char* const words[] = {
        "alpha", "beta", "gamma", "delta", "epsilon", "the", "keys", "are", "in", "blue", "box",
        "call", "Anna", "on", "Sunday", "milk", "bread", "eggs", "buy", "notes", "for", "May",
        "meeting", "at", "noon", "room", "4", "done", "todo:", "- fix", "door", "bike", "cat",
        "feed", "water", "plants", "see", "you", "soon", "Tom", "ok", "yes", "no", "12.50",
        "page", "line", "list", "item", "one", "two", "three", "last"};
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        std::string line;
        const std::size_t length = 1 + random() % 4;
        for (std::size_t w = 0; w < length; ++w) {
            if (w > 0) {
                line += ' ';
            }
            line += words[random() % std::size(words)];
        }
        lines.push_back(line);
    }
    return lines;
}

struct decrypted {
    bool stored = false;
    bool told = false;  // a remark, or a warning that it does not read as text
    std::vector<std::string> lines;
};

decrypted decrypt(const fs::path& encrypted, const fs::path& output, const char* key = password)
{
    work_control control;
    fs::remove(output);
    const auto cipher = make_block_cipher(key);
    const transform_result result =
        transform_file(transform_direction::decrypt, encrypted.string(), output.string(), *cipher, control);
    decrypted d;
    d.stored = result.status == transform_result::outcome::completed;
    d.told = !closing_warning(transform_direction::decrypt, result.evidence).empty();
    if (d.stored) {
        d.lines = split_lines(read_file(output));
    }
    return d;
}

std::string encrypt(const fs::path& folder, const std::vector<std::string>& lines, const char* key = password)
{
    work_control control;
    const auto cipher = make_block_cipher(key);
    write_file(folder / "text.txt", joined(lines));
    transform_file(transform_direction::encrypt, (folder / "text.txt").string(), (folder / "text.enc").string(),
                   *cipher, control);
    return read_file(folder / "text.enc");
}

// Where the cipher line starting at `start` ends: the first pair a whole
// number of blocks after it (a chance pair at a block boundary would be
// taken for it, one in 10^5 lines).
std::size_t line_end(const std::string& cipher, std::size_t start)
{
    for (std::size_t end = cipher.find("\r\n", start); end != std::string::npos; end = cipher.find("\r\n", end + 1)) {
        if ((end - start) % 8 == 0) {
            return end;
        }
    }
    return std::string::npos;
}

// The cipher line `line` of `cipher` loses its last `cut` bytes; false when
// it has fewer.
bool cut_line(std::string& cipher, std::size_t line, std::size_t cut)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < line && start != std::string::npos + 2; ++i) {
        start = line_end(cipher, start) + 2;
    }
    const std::size_t end = start == std::string::npos + 2 ? std::string::npos : line_end(cipher, start);
    if (end == std::string::npos || end - start < cut) {
        return false;
    }
    cipher.erase(end - cut, cut);
    return true;
}

enum class verdict { right, told, silent };

// Right: as many lines, each but the cut one as it was.
verdict judge(const std::vector<std::string>& lines, std::size_t cut, const decrypted& d)
{
    bool right = d.stored && d.lines.size() == lines.size();
    for (std::size_t i = 0; right && i < lines.size(); ++i) {
        right = i == cut || d.lines[i] == lines[i].substr(0, lines[i].find_last_not_of(' ') + 1);
    }
    return right ? verdict::right : d.told || !d.stored ? verdict::told : verdict::silent;
}

void fixtures(const fs::path& folder)
{
    std::printf("Fixtures:\n");
    // Under each password the 8-character line enciphers to a block
    // beginning with CR LF.
    const struct {
        const char* key;
        std::vector<std::string> lines;
    } small[] = {
        {"fixture1", {"one", "AAAAABn7", "two", "AAAAABn7", "AAAAABn7"}},
        {"fixture1", {"AAAAABn7", "AAAAABn7", "AAAAABn7", "ab", "cd"}},
        {"tmredfpf", {"pOzxBlk5", "pOzxBlk5", "pOzxBlk5", "Tom", "todo"}},
        {"tmredfpf", {"ok", "pOzxBlk5", "pOzxBlk5", "pOzxBlk5", "alpha"}},
        {"tmredfpf", {"pOzxBlk5", "todo", "pOzxBlk5", "pOzxBlk5", "notes"}},
    };
    for (const auto& [key, lines] : small) {
        write_file(folder / "small.enc", encrypt(folder, lines, key));
        const decrypted d = decrypt(folder / "small.enc", folder / "small.dec", key);
        const verdict v = judge(lines, lines.size(), d);
        std::printf("  5 lines, %s thrice (%s): %s\n", lines[lines[0].size() == 8 ? 0 : 1].c_str(), key,
                    v == verdict::right ? "right" : v == verdict::told ? "wrong, told" : "wrong, silent");
    }
    const std::vector<std::string> five = {"alpha", "beta", "gamma delta", "delta", "epsilon"};
    for (std::size_t cut = 1; cut <= 7; ++cut) {
        std::string cipher = encrypt(folder, five);
        cut_line(cipher, 2, cut);
        write_file(folder / "cut.enc", cipher);
        const decrypted d = decrypt(folder / "cut.enc", folder / "cut.dec");
        const verdict v = judge(five, 2, d);
        std::printf("  5 lines, third cut by %zu: %-14s (%zu lines back)\n", cut,
                    v == verdict::right ? "right" : v == verdict::told ? "wrong, told" : "wrong, silent",
                    d.lines.size());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::size_t files = 20;
    bool show = false;
    fs::path dir = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0) {
            files = std::strtoul(argv[i + 1], nullptr, 10);
        } else if (std::strcmp(argv[i], "--show") == 0) {
            show = std::strcmp(argv[i + 1], "0") != 0;
        } else if (std::strcmp(argv[i], "--dir") == 0) {
            dir = argv[i + 1];
        }
    }
    const fs::path folder = dir / ("varnelle-cut-lines-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fixtures(folder);

    std::printf("\n%-8s %-5s %8s %8s %8s %8s\n", "lines", "cut", "cases", "right", "told", "silent");
    std::mt19937 random(19);
    for (const std::size_t count : {3, 5, 10, 100}) {
        const std::size_t file_count = count >= 100 ? std::max<std::size_t>(1, files / 4) : files;
        std::uint64_t all[3] = {};
        std::uint64_t all_cases = 0;
        for (std::size_t cut = 1; cut <= 7; ++cut) {
            std::uint64_t tally[3] = {};
            std::uint64_t cases = 0;
            std::mt19937 texts(static_cast<unsigned>(count * 100 + cut));
            for (std::size_t f = 0; f < file_count; ++f) {
                const std::vector<std::string> lines = short_lines(texts, count);
                const std::string cipher = encrypt(folder, lines);
                for (std::size_t line = 0; line < count; ++line) {
                    std::string damaged = cipher;
                    if (!cut_line(damaged, line, cut)) {
                        continue;
                    }
                    write_file(folder / "cut.enc", damaged);
                    const decrypted back = decrypt(folder / "cut.enc", folder / "cut.dec");
                    const verdict v = judge(lines, line, back);
                    ++tally[static_cast<int>(v)];
                    if (show && v == verdict::silent) {
                        std::printf("  silent: line %zu cut by %zu of:", line, cut);
                        for (const std::string& l : lines) {
                            std::printf(" [%s]", l.c_str());
                        }
                        std::printf(" -> %zu lines\n", back.lines.size());
                    }
                    ++cases;
                }
            }
            std::printf("%-8zu %-5zu %8llu %8llu %8llu %8llu\n", count, cut, static_cast<unsigned long long>(cases),
                        static_cast<unsigned long long>(tally[0]), static_cast<unsigned long long>(tally[1]),
                        static_cast<unsigned long long>(tally[2]));
            for (int k = 0; k < 3; ++k) {
                all[k] += tally[k];
            }
            all_cases += cases;
        }
        std::printf("%-8zu %-5s %8llu %7.1f%% %7.1f%% %7.1f%%\n", count, "all", static_cast<unsigned long long>(all_cases),
                    100.0 * static_cast<double>(all[0]) / static_cast<double>(all_cases),
                    100.0 * static_cast<double>(all[1]) / static_cast<double>(all_cases),
                    100.0 * static_cast<double>(all[2]) / static_cast<double>(all_cases));
    }
    fs::remove_all(folder);
}
