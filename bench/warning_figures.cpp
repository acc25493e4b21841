// How often the wrong-password warning is right: every file named (or found
// under a folder named) on the command line is encrypted, then decrypted
// under its own password (a warning there is a false alarm), under three
// wrong ones and under three one-character typos of it (a warning there is
// a hit), through the file commands themselves; so are its first 1, 2 and 3
// lines alone. A typo that gives the same key (one that changes only the
// lowest bit of a character, or key bits no sub-key uses) is counted apart:
// it decrypts the file right. Of the other typos, those that put a control
// byte into at least 5% of the lines are counted again on their own. Prints
// the counts by the number of lines, and the files whose right-password
// round trip did not give back their lines exactly (each ended by CR LF,
// trailing blanks removed), the false alarms and the misses (a typo that
// garbles so marked). bench/warning_corpus.sh gathers real files.
// The files' password is "fixture1" unless --password names another (8
// characters): its typos are others, so are the bits they garble.
//
//   warning_figures [--limit N] [--password P] PATH...
#include "commands/transform_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace varnelle;

constexpr unsigned typos_per_file = 3;

// One file through the cipher under `password`: completed, and whether the
// closing message would warn of a wrong password.
struct run_result {
    bool completed = false;
    bool warned = false;
};

run_result run(transform_direction direction, const std::string& password, const fs::path& from,
               const fs::path& to)
{
    work_control control;
    const auto cipher = make_block_cipher(password);
    const transform_result result = transform_file(direction, from.string(), to.string(), *cipher, control);
    // A result that does not read as text is not stored, but decrypted all the same.
    const bool done = result.status != transform_result::outcome::failed &&
                      result.status != transform_result::outcome::cancelled;
    return {done, done && looks_like_wrong_password(result.evidence)};
}

struct bucket {
    std::string name;
    std::uint64_t files = 0;
    std::uint64_t false_alarms = 0;
    std::uint64_t wrong_tries = 0;
    std::uint64_t hits = 0;
    std::uint64_t typo_tries = 0;  // typos that give another key
    std::uint64_t typo_hits = 0;
    std::uint64_t same_key = 0;    // typos that give the same key
    std::uint64_t garbling_tries = 0;  // typos with a control byte in >= 5% of lines
    std::uint64_t garbling_hits = 0;

    void add(const bucket& b)
    {
        files += b.files;
        false_alarms += b.false_alarms;
        wrong_tries += b.wrong_tries;
        hits += b.hits;
        typo_tries += b.typo_tries;
        typo_hits += b.typo_hits;
        same_key += b.same_key;
        garbling_tries += b.garbling_tries;
        garbling_hits += b.garbling_hits;
    }
};

double percent(std::uint64_t part, std::uint64_t whole)
{
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

void print_row(const bucket& b)
{
    const auto u = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
    std::printf("%-15s %6llu %5llu %6.2f%% %6llu/%-6llu %6.2f%% %6llu/%-6llu %6.2f%% %6llu %6llu/%-6llu %6.2f%%\n",
                b.name.c_str(), u(b.files), u(b.false_alarms), percent(b.false_alarms, b.files), u(b.hits),
                u(b.wrong_tries), percent(b.hits, b.wrong_tries), u(b.typo_hits), u(b.typo_tries),
                percent(b.typo_hits, b.typo_tries), u(b.same_key), u(b.garbling_hits), u(b.garbling_tries),
                percent(b.garbling_hits, b.garbling_tries));
}

// One character of `password` changed, at `at`, in more than its lowest bit.
std::string typo_of(std::string password, std::size_t at, unsigned salt)
{
    const char was = password[at];
    char now = was;
    while ((now | 1) == (was | 1)) {
        now = static_cast<char>('a' + (static_cast<unsigned>(now) * 7 + salt++) % 26);
    }
    password[at] = now;
    return password;
}

// Compressed or other binary files: their own row, apart from real text.
bool is_binary(const std::string& content)
{
    constexpr double most_control = 0.05;
    std::size_t control = 0;
    for (const char c : content) {
        const auto b = static_cast<unsigned char>(c);
        control += b < 32 && b != '\t' && b != '\n' && b != '\r' && b != '\f' ? 1 : 0;
    }
    return static_cast<double>(control) > most_control * static_cast<double>(content.size());
}

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines as the text reader cuts them (CR LF, CR, LF), trailing blanks removed.
std::vector<std::string> text_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    auto end_line = [&] {
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
        line.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            end_line();
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) {
        end_line();
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) {
        text += lines[i] + "\r\n";
    }
    return text;
}

// The typo's key is the password's: the same cipher blocks.
bool same_key(const std::string& typed, const std::string& password)
{
    std::string a(64, '\0');
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<char>(i * 37 + 11);
    }
    std::string b = a;
    make_block_cipher(typed)->encrypt_blocks(reinterpret_cast<unsigned char*>(a.data()), a.size() / 8);
    make_block_cipher(password)->encrypt_blocks(reinterpret_cast<unsigned char*>(b.data()), b.size() / 8);
    return a == b;
}

// What the typo turns the lines into has a control byte in >= 5% of them
// (each line's groups, filled, enciphered and deciphered under the typo).
bool garbles(const std::vector<std::string>& lines, const block_cipher& right, const block_cipher& typo)
{
    constexpr double share = 0.05;
    std::size_t garbled = 0;
    std::size_t counted = 0;
    for (const std::string& line : lines) {
        if (line.empty()) {
            continue;
        }
        std::string groups = line + std::string((8 - line.size() % 8) % 8, ' ');
        right.encrypt_blocks(reinterpret_cast<unsigned char*>(groups.data()), groups.size() / 8);
        typo.decrypt_blocks(reinterpret_cast<unsigned char*>(groups.data()), groups.size() / 8);
        ++counted;
        garbled += std::any_of(groups.begin(), groups.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return (b < 32 && b != '\t') || b == 127;
        });
    }
    return static_cast<double>(garbled) >= share * static_cast<double>(counted) && garbled > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::size_t limit = 5000;
    std::string password = "fixture1";
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--limit" && i + 1 < argc) {
            limit = std::strtoul(argv[++i], nullptr, 10);
            continue;
        }
        if (arg == "--password" && i + 1 < argc) {
            password = argv[++i];
            if (password.size() != 8) {
                std::fprintf(stderr, "warning_figures: the password must have 8 characters\n");
                return 2;
            }
            continue;
        }
        if (fs::is_directory(arg)) {
            for (const auto& entry : fs::recursive_directory_iterator(
                     arg, fs::directory_options::skip_permission_denied)) {
                if (entry.is_regular_file() && !entry.is_symlink() && entry.file_size() > 0) {
                    files.push_back(entry.path());
                }
            }
        } else if (fs::is_regular_file(arg)) {
            files.push_back(arg);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.size() > limit) {
        // An even spread over what was found, not just the first folder.
        std::vector<fs::path> spread;
        for (std::size_t i = 0; i < limit; ++i) {
            spread.push_back(files[i * files.size() / limit]);
        }
        files.swap(spread);
    }

    const fs::path work = fs::temp_directory_path() / ("varnelle-warning-figures-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const auto right = make_block_cipher(password);
    // The first 1, 2 and 3 lines of each file, then all its lines by count.
    std::array<bucket, 3> first{{{"first 1 line"}, {"first 2 lines"}, {"first 3 lines"}}};
    struct sized {
        bucket counts;
        std::uint64_t most_lines;
    };
    std::array<sized, 5> whole{{{{"all: 1-2"}, 2},
                                {{"all: 3-9"}, 9},
                                {{"all: 10-99"}, 99},
                                {{"all: 100-999"}, 999},
                                {{"all: 1000+"}, ~std::uint64_t{0}}}};
    bucket binary{"binary files"};
    const std::array<const char*, 3> wrong = {"wrong pw", "Fixture1", "12345678"};
    std::vector<std::string> alarms;
    std::vector<std::string> not_exact;
    std::vector<std::string> misses;
    unsigned typo_turn = 0;

    // One text under the password, the wrong ones and typos.
    const auto try_text = [&](bucket& in, const std::string& name, const std::vector<std::string>& lines,
                              std::size_t count) {
        const std::string text = joined(lines, count);
        if (text.find_first_not_of("\r\n") == std::string::npos) {
            return;  // empty lines only: nothing to judge
        }
        std::ofstream(work / "file.txt", std::ios::binary | std::ios::trunc) << text;
        if (!run(transform_direction::encrypt, password, work / "file.txt", work / "file.enc").completed) {
            return;
        }
        ++in.files;
        fs::remove(work / "file.dec");
        if (run(transform_direction::decrypt, password, work / "file.enc", work / "file.dec").warned) {
            ++in.false_alarms;
            alarms.push_back(name);
        } else if (read_all(work / "file.dec") != text) {
            not_exact.push_back(name);
        }
        for (const char* other : wrong) {
            ++in.wrong_tries;
            const bool warned = run(transform_direction::decrypt, other, work / "file.enc", work / "file.dec").warned;
            in.hits += warned;
            if (!warned) {
                misses.push_back(name + " (" + other + ")");
            }
        }
        for (unsigned typo = 0; typo < typos_per_file; ++typo, ++typo_turn) {
            const std::string typed = typo_of(password, typo_turn % 8, typo);
            if (same_key(typed, password)) {
                ++in.same_key;
                continue;
            }
            const bool warned = run(transform_direction::decrypt, typed, work / "file.enc", work / "file.dec").warned;
            ++in.typo_tries;
            in.typo_hits += warned;
            const auto judged = static_cast<std::ptrdiff_t>(std::min(count, lines.size()));
            const bool garbling = garbles(std::vector<std::string>(lines.begin(), lines.begin() + judged), *right,
                                          *make_block_cipher(typed));
            if (garbling) {
                ++in.garbling_tries;
                in.garbling_hits += warned;
            }
            if (!warned) {
                misses.push_back(name + " (" + (garbling ? "garbling " : "") + "typo " + typed + ")");
            }
        }
    };

    for (const fs::path& file : files) {
        const std::string content = read_all(file);
        const std::vector<std::string> lines = text_lines(content);
        if (is_binary(content)) {
            try_text(binary, file.string(), lines, lines.size());
            continue;
        }
        for (std::size_t k = 0; k < first.size(); ++k) {
            if (lines.size() > k) {
                try_text(first[k], file.string() + " (first " + std::to_string(k + 1) + ")", lines, k + 1);
            }
        }
        for (sized& s : whole) {
            if (lines.size() <= s.most_lines) {
                try_text(s.counts, file.string(), lines, lines.size());
                break;
            }
        }
    }
    fs::remove_all(work);

    std::printf("%-15s %6s %14s %22s %22s %6s %22s\n", "", "files", "false alarms", "wrong pw warned",
                "typos warned", "same", "garbling typos warned");
    for (const bucket& b : first) {
        print_row(b);
    }
    bucket all{"all: any"};
    bucket from_3{"all: 3+"};
    for (const sized& s : whole) {
        print_row(s.counts);
        all.add(s.counts);
        if (s.most_lines > 2) {
            from_3.add(s.counts);
        }
    }
    print_row(from_3);
    print_row(all);
    print_row(binary);
    std::printf("round trips not exact: %zu\n", not_exact.size());
    for (const std::string& alarm : alarms) {
        std::printf("false alarm: %s\n", alarm.c_str());
    }
    for (const std::string& file : not_exact) {
        std::printf("not exact: %s\n", file.c_str());
    }
    for (const std::string& miss : misses) {
        std::printf("missed: %s\n", miss.c_str());
    }
}
