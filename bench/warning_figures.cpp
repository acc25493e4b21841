// How often the wrong-password warning is right: every file named (or found
// under a folder named) on the command line is encrypted, then decrypted
// under its own password (a warning there is a false alarm) and under three
// wrong ones (a warning there is a hit), through the file commands
// themselves. Prints the counts by the number of lines of the file, and
// every file whose right-password round trip did not give back its lines
// exactly (each ended by CR LF, trailing blanks removed).
//
//   warning_figures [--limit N] PATH...
#include "engine/cipher_workspace.h"
#include "files/file_commands.h"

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

class quiet_services final : public dialog_services {
public:
    std::string path;
    std::string choose_file() override { return path; }
    void set_default_extension(const std::string&) override {}
    std::string default_extension() const override { return "*.enc"; }
    std::optional<std::string> ask_text(const std::string&) override { return std::nullopt; }
    void show_message(const std::string&) override {}
};

struct bucket {
    const char* name;
    std::uint64_t most_lines;
    std::uint64_t files = 0;
    std::uint64_t false_alarms = 0;
    std::uint64_t wrong_tries = 0;
    std::uint64_t hits = 0;
};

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
    std::printf("%-15s %7llu %8llu %5.2f%% %8llu/%-6llu %5.1f%%\n", b.name,
                static_cast<unsigned long long>(b.files),
                static_cast<unsigned long long>(b.false_alarms),
                b.files ? 100.0 * static_cast<double>(b.false_alarms) / static_cast<double>(b.files) : 0.0,
                static_cast<unsigned long long>(b.hits),
                static_cast<unsigned long long>(b.wrong_tries),
                b.wrong_tries ? 100.0 * static_cast<double>(b.hits) / static_cast<double>(b.wrong_tries) : 0.0);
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
    const std::array<const char*, 3> wrong = {"wrong pw", "Fixture1", "12345678"};
    std::vector<std::string> alarms;
    std::vector<std::string> not_exact;

    cipher_workspace workspace;
    workspace.load_tables();
    quiet_services services;
    for (const fs::path& file : files) {
        bucket* in = &buckets.back();
        const std::uint64_t lines = count_lines(file);
        for (bucket& b : buckets) {
            if (lines <= b.most_lines) {
                in = &b;
                break;
            }
        }
        workspace.password = "fixture1";
        services.path = file.string();
        if (encrypt_a_file(workspace, services, {(work / "file.enc").string()}).status !=
            command_result::outcome::completed) {
            continue;
        }
        ++in->files;
        services.path = (work / "file.enc").string();
        if (decrypt_a_file(workspace, services, {(work / "file.dec").string()}).warned) {
            ++in->false_alarms;
            alarms.push_back(file.string());
        }
        if (read_all(work / "file.dec") != expected_back(read_all(file))) {
            not_exact.push_back(file.string());
        }
        for (const char* password : wrong) {
            workspace.password = password;
            ++in->wrong_tries;
            in->hits += decrypt_a_file(workspace, services, {(work / "file.dec").string()}).warned;
        }
    }
    fs::remove_all(work);

    std::printf("%-15s %7s %14s %20s\n", "", "files", "false alarms", "hits (wrong pw)");
    bucket all{"all", 0};
    for (const bucket& b : buckets) {
        print_row(b);
        all.files += b.files;
        all.false_alarms += b.false_alarms;
        all.hits += b.hits;
        all.wrong_tries += b.wrong_tries;
    }
    print_row(all);
    std::printf("round trips not exact: %zu of %llu\n", not_exact.size(),
                static_cast<unsigned long long>(all.files));
    for (const std::string& alarm : alarms) {
        std::printf("false alarm: %s\n", alarm.c_str());
    }
    for (const std::string& file : not_exact) {
        std::printf("not exact: %s\n", file.c_str());
    }
}
