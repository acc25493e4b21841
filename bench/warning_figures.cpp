// How often the wrong-password warning is right: every file named (or found
// under a folder named) on the command line is encrypted, then decrypted
// under its own password (a warning there is a false alarm), under three
// wrong ones and under three one-character typos of it (a warning there is
// a hit), through the file commands themselves. A typo that changes only
// the lowest bit of a character is no typo: the key leaves that bit out. Prints the counts by the number of lines of the file, and
// every file whose right-password round trip did not give back its lines
// exactly (each ended by CR LF, trailing blanks removed).
//
//   warning_figures [--limit N] PATH...
#include "commands/transform_file.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
    const bool done = result.status == transform_result::outcome::completed ||
                      result.status == transform_result::outcome::not_stored;
    return {done, done && looks_like_wrong_password(result.evidence)};
}

struct bucket {
    const char* name;
    std::uint64_t most_lines;
    std::uint64_t files = 0;
    std::uint64_t false_alarms = 0;
    std::uint64_t wrong_tries = 0;
    std::uint64_t hits = 0;
    std::uint64_t typo_tries = 0;
    std::uint64_t typo_hits = 0;
};

double percent(std::uint64_t part, std::uint64_t whole)
{
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

std::uint64_t count_lines(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::uint64_t lines = 0;
    char previous = '\n';
    for (char c; in.get(c);) {
        lines += c == '\n' || (c == '\r' && in.peek() != '\n') ? 1 : 0;
        previous = c;
    }
    return lines + (previous != '\n' && previous != '\r' ? 1 : 0);
}

void print_row(const bucket& b)
{
    std::printf("%-15s %7llu %8llu %5.2f%% %8llu/%-6llu %5.1f%% %8llu/%-6llu %5.1f%%\n", b.name,
                static_cast<unsigned long long>(b.files),
                static_cast<unsigned long long>(b.false_alarms), percent(b.false_alarms, b.files),
                static_cast<unsigned long long>(b.hits),
                static_cast<unsigned long long>(b.wrong_tries), percent(b.hits, b.wrong_tries),
                static_cast<unsigned long long>(b.typo_hits),
                static_cast<unsigned long long>(b.typo_tries), percent(b.typo_hits, b.typo_tries));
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

// What a round trip must give back: the lines as the text reader cuts them.
std::string expected_back(const std::string& text)
{
    std::string back;
    std::string line;
    auto end_line = [&] {
        line.erase(line.find_last_not_of(' ') + 1);
        back += line + "\r\n";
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
    return back;
}

}  // namespace

int main(int argc, char** argv)
{
    std::size_t limit = 5000;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--limit" && i + 1 < argc) {
            limit = std::strtoul(argv[++i], nullptr, 10);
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
    if (files.size() > limit) {
        // An even spread over what was found, not just the first folder.
        std::vector<fs::path> spread;
        for (std::size_t i = 0; i < limit; ++i) {
            spread.push_back(files[i * files.size() / limit]);
        }
        files.swap(spread);
    }

    const fs::path work = fs::temp_directory_path() / "varnelle-warning-figures";
    fs::create_directories(work);
    std::array<bucket, 5> buckets{{{"1-2 lines", 2},
                                   {"3-9 lines", 9},
                                   {"10-99 lines", 99},
                                   {"100-999 lines", 999},
                                   {"1000+ lines", ~std::uint64_t{0}}}};
    bucket binary{"binary files", 0};
    const std::array<const char*, 3> wrong = {"wrong pw", "Fixture1", "12345678"};
    std::vector<std::string> alarms;
    std::vector<std::string> not_exact;
    std::vector<std::string> misses;

    for (const fs::path& file : files) {
        bucket* in = &buckets.back();
        const std::uint64_t lines = count_lines(file);
        for (bucket& b : buckets) {
            if (lines <= b.most_lines) {
                in = &b;
                break;
            }
        }
        if (is_binary(read_all(file))) {
            in = &binary;
        }
        if (!run(transform_direction::encrypt, "fixture1", file, work / "file.enc").completed) {
            continue;
        }
        ++in->files;
        if (run(transform_direction::decrypt, "fixture1", work / "file.enc", work / "file.dec").warned) {
            ++in->false_alarms;
            alarms.push_back(file.string());
        }
        const std::string expected = expected_back(read_all(file));
        if (read_all(work / "file.dec") != expected) {
            not_exact.push_back(file.string());
        }
        for (const char* password : wrong) {
            ++in->wrong_tries;
            const bool warned = run(transform_direction::decrypt, password, work / "file.enc", work / "file.dec").warned;
            in->hits += warned;
            if (!warned) {
                misses.push_back(file.string() + " (" + password + ")");
            }
        }
        for (unsigned typo = 0; typo < typos_per_file; ++typo) {
            const std::size_t at = (in->typo_tries + typo) % 8;
            const std::string typed = typo_of("fixture1", at, typo);
            const bool warned = run(transform_direction::decrypt, typed, work / "file.enc", work / "file.dec").warned;
            // Some key bits are used by no sub-key: a typo there gives the
            // same key, and the file back.
            if (read_all(work / "file.dec") == expected) {
                continue;
            }
            ++in->typo_tries;
            in->typo_hits += warned;
            if (!warned) {
                misses.push_back(file.string() + " (typo " + typed + ")");
            }
        }
    }
    fs::remove_all(work);

    std::printf("%-15s %7s %14s %20s %20s\n", "", "files", "false alarms", "hits (wrong pw)",
                "hits (typo)");
    bucket all{"all text", 0};
    for (const bucket& b : buckets) {
        print_row(b);
        all.files += b.files;
        all.false_alarms += b.false_alarms;
        all.hits += b.hits;
        all.wrong_tries += b.wrong_tries;
        all.typo_hits += b.typo_hits;
        all.typo_tries += b.typo_tries;
    }
    print_row(all);
    print_row(binary);
    std::printf("round trips not exact: %zu of %llu\n", not_exact.size(),
                static_cast<unsigned long long>(all.files));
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
