// Does decryption give back every line? For each kind of text
// (bench/fidelity_text.h) a large file is generated, then encrypted and
// decrypted under several passwords through the file commands themselves,
// and the decrypted file is compared with what a round trip must give back:
// each line as the text reader cuts it, trailing blanks removed, ended by
// CR LF. One row per kind: lines lost, the warnings a user was shown, the
// decrypt speed (median over the passwords) and the decrypt's peak memory
// (each runs in a child process, less what a child that does nothing shows).
//
//   fidelity [--mib N] [--kinds a,b,c] [--passwords N] [--dir DIR]
//
// Exits 1 when a text kind (any but random-bytes) lost a line or a command
// failed, 2 for a usage error.
#include "bench/fidelity_text.h"
#include "commands/transform_file.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace varnelle;
using namespace varnelle::bench::fidelity;

constexpr std::uint64_t default_mib = 64;
constexpr std::size_t default_passwords = 4;
constexpr std::uint64_t password_seed = 20240317;
constexpr std::size_t chunk_size = std::size_t{1} << 20;
// The comparison finds its place again after a wrong line: it looks this
// many lines ahead on either side, and takes a place where this many lines
// agree in a row.
constexpr std::size_t resync_window = 64;
constexpr std::size_t resync_agreement = 3;
constexpr std::size_t warning_shown_chars = 48;
constexpr std::string_view binary_kind = "random-bytes";

struct options {
    std::uint64_t mib = default_mib;
    std::vector<std::string> kinds;
    std::size_t passwords = default_passwords;
    fs::path dir = fs::temp_directory_path();
    bool progress = isatty(STDERR_FILENO) == 1;
};

std::optional<options> parse(int argc, char** argv)
{
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (arg == "--mib") {
            o.mib = std::strtoull(value.c_str(), nullptr, 10);
        } else if (arg == "--passwords") {
            o.passwords = std::strtoul(value.c_str(), nullptr, 10);
        } else if (arg == "--dir") {
            o.dir = value;
        } else if (arg == "--kinds") {
            for (std::size_t start = 0; start <= value.size();) {
                const std::size_t comma = std::min(value.find(',', start), value.size());
                o.kinds.push_back(value.substr(start, comma - start));
                start = comma + 1;
            }
        } else {
            return std::nullopt;
        }
    }
    if (o.mib == 0 || o.passwords == 0) {
        return std::nullopt;
    }
    return o;
}

// Ordinary passwords: letters and digits, the same list every run.
std::vector<std::string> make_passwords(std::size_t count)
{
    constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    rng random(password_seed);
    std::vector<std::string> passwords(count);
    for (std::string& password : passwords) {
        for (int i = 0; i < 8; ++i) {
            password += alphabet[random.below(alphabet.size())];
        }
    }
    return passwords;
}

std::uint64_t seed_of(std::string_view name)
{
    std::uint64_t seed = 0xcbf29ce484222325u;
    for (char c : name) {
        seed = (seed ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    return seed;
}

// Whole lines (or chunks of the binary kind) until the file has at least
// `size` bytes; gives the bytes written, 0 when it cannot be written.
std::uint64_t write_text(const text_kind& kind, const fs::path& path, std::uint64_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    rng random(seed_of(kind.name));
    std::string chunk;
    std::uint64_t written = 0;
    bool ok = true;
    while (ok && written < size) {
        kind.append(random, chunk);
        if (kind.lines) {
            chunk += "\r\n";
        }
        if (chunk.size() >= chunk_size || written + chunk.size() >= size) {
            ok = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
            written += chunk.size();
            chunk.clear();
        }
    }
    return std::fclose(file) == 0 && ok ? written : 0;
}

// The lines of a file, one hash each, read a chunk at a time so that lines
// of any length cost no memory. `text`: the text reader's rules (a line
// ends at CR LF, a lone CR or a lone LF; trailing blanks do not count);
// otherwise the decrypted file's (every line ends in CR LF, and a lone CR
// or LF is part of a line).
class line_hashes {
public:
    line_hashes(const fs::path& path, bool text)
        : file_(std::fopen(path.c_str(), "rb")), text_(text), buffer_(chunk_size)
    {
    }
    ~line_hashes()
    {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    line_hashes(const line_hashes&) = delete;
    line_hashes& operator=(const line_hashes&) = delete;

    bool next(std::uint64_t& hash)
    {
        while (true) {
            if (begin_ == end_ && !fill()) {
                if (held_cr_) {
                    add('\r');
                }
                return open_ && finish(hash);
            }
            const auto byte = static_cast<unsigned char>(buffer_[begin_++]);
            if (text_ ? read_text(byte) : read_written(byte)) {
                return finish(hash);
            }
        }
    }

private:
    static constexpr std::uint64_t fnv_basis = 0xcbf29ce484222325u;
    static constexpr std::uint64_t fnv_prime = 0x100000001b3u;

    bool fill()
    {
        if (file_ == nullptr) {
            return false;
        }
        begin_ = 0;
        end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        return end_ > 0;
    }
    void add(unsigned char byte)
    {
        for (; blanks_ > 0; --blanks_) {
            hash_ = (hash_ ^ ' ') * fnv_prime;
        }
        hash_ = (hash_ ^ byte) * fnv_prime;
        open_ = true;
    }
    bool finish(std::uint64_t& hash)
    {
        hash = hash_;
        hash_ = fnv_basis;
        blanks_ = 0;
        open_ = false;
        held_cr_ = false;
        return true;
    }
    // True at a line end.
    bool read_text(unsigned char byte)
    {
        const bool partner = skip_lf_ && byte == '\n';
        skip_lf_ = byte == '\r';
        if (partner) {
            return false;
        }
        if (byte == '\r' || byte == '\n') {
            return true;
        }
        if (byte == ' ') {
            ++blanks_;
            open_ = true;
        } else {
            add(byte);
        }
        return false;
    }
    bool read_written(unsigned char byte)
    {
        if (held_cr_) {
            held_cr_ = false;
            if (byte == '\n') {
                return true;
            }
            add('\r');
        }
        if (byte == '\r') {
            held_cr_ = true;
            open_ = true;
        } else {
            add(byte);
        }
        return false;
    }

    std::FILE* file_;
    bool text_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t hash_ = fnv_basis;
    std::size_t blanks_ = 0;
    bool open_ = false;
    bool skip_lf_ = false;  // text: the last line ended at a CR, so an LF next is its partner
    bool held_cr_ = false;  // decrypted: a CR that ends the line if an LF follows
};

struct comparison {
    std::uint64_t lines_in = 0;
    std::uint64_t lines_out = 0;
    std::uint64_t lost = 0;   // lines of the text that did not come back
    std::uint64_t wrong = 0;  // decrypted lines that are no line of the text
};

// Lines are matched in order; after a mismatch, the nearest place within
// the window where both files agree again, so that one extra line does
// not count every line after it.
comparison compare(const fs::path& text, const fs::path& decrypted)
{
    line_hashes expected_lines(text, true);
    line_hashes decrypted_lines(decrypted, false);
    std::deque<std::uint64_t> expected;
    std::deque<std::uint64_t> got;
    comparison result;
    auto fill = [](line_hashes& lines, std::deque<std::uint64_t>& into, std::uint64_t& count) {
        std::uint64_t hash = 0;
        while (into.size() < resync_window + resync_agreement && lines.next(hash)) {
            into.push_back(hash);
            ++count;
        }
    };
    auto agree_from = [&](std::size_t e, std::size_t g) {
        for (std::size_t k = 0; k < resync_agreement; ++k, ++e, ++g) {
            if (e >= expected.size() || g >= got.size()) {
                return e >= expected.size() && g >= got.size();
            }
            if (expected[e] != got[g]) {
                return false;
            }
        }
        return true;
    };
    while (true) {
        fill(expected_lines, expected, result.lines_in);
        fill(decrypted_lines, got, result.lines_out);
        if (expected.empty() || got.empty()) {
            result.lost += expected.size();
            result.wrong += got.size();
            if (expected.empty() && got.empty()) {
                return result;
            }
            expected.clear();
            got.clear();
            continue;
        }
        if (expected.front() == got.front()) {
            expected.pop_front();
            got.pop_front();
            continue;
        }
        std::size_t skip_expected = 1;
        std::size_t skip_got = 1;
        bool found = false;
        for (std::size_t distance = 1; distance <= 2 * resync_window && !found; ++distance) {
            for (std::size_t e = distance > resync_window ? distance - resync_window : 0;
                 e <= std::min(distance, resync_window) && !found; ++e) {
                if (agree_from(e, distance - e)) {
                    skip_expected = e;
                    skip_got = distance - e;
                    found = true;
                }
            }
        }
        result.lost += skip_expected;
        result.wrong += skip_got;
        expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(skip_expected));
        got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(skip_got));
    }
}


bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string read_all(int fd)
{
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        all.append(buffer, static_cast<std::size_t>(n));
    }
    return all;
}

struct child_outcome {
    bool exited = false;  // with status 0
    std::string report;
    long peak_kib = 0;  // counting what it inherited
};

// Runs `work` (giving a report) in a child process. Every step of the
// benchmark runs this way, so the parent stays small: a child would reuse
// the parent's freed memory without it showing in its peak.
template <class Work>
child_outcome in_child(Work&& work)
{
    child_outcome outcome;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return outcome;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::string report;
        try {
            report = work();
        } catch (...) {
            _exit(1);
        }
        _exit(write_all(pipe_ends[1], report.data(), report.size()) ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    if (child < 0) {
        ::close(pipe_ends[0]);
        return outcome;
    }
    outcome.report = read_all(pipe_ends[0]);
    ::close(pipe_ends[0]);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) == child) {
        outcome.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        outcome.peak_kib = usage.ru_maxrss;
    }
    return outcome;
}

// A report's fields are length-prefixed texts: "5:abcde".
void put_field(std::string& report, const std::string& field)
{
    report += std::to_string(field.size()) + ":" + field;
}

std::string take_field(const std::string& report, std::size_t& at)
{
    const std::size_t colon = report.find(':', at);
    if (colon == std::string::npos) {
        at = report.size();
        return {};
    }
    const std::size_t size = std::strtoul(report.c_str() + at, nullptr, 10);
    at = std::min(report.size(), colon + 1 + size);
    return report.substr(colon + 1, size);
}

struct decrypt_run {
    bool completed = false;
    double seconds = 0;
    long peak_kib = 0;
    std::string warning;  // empty: none shown
    std::string failure;
};

decrypt_run decrypt(const std::string& password, const fs::path& encrypted, const fs::path& decrypted)
{
    // What a child inherits counts in its peak; one that does nothing shows how much.
    const long baseline = in_child([] { return std::string(); }).peak_kib;
    const child_outcome outcome = in_child([&] {
        work_control control;
        const auto start = std::chrono::steady_clock::now();
        const auto cipher = make_block_cipher(password);
        // Stored whatever it reads as, for its lines to be counted.
        transform_options options;
        options.store_unreadable = [](const text_evidence&) { return true; };
        const transform_result result = transform_file(transform_direction::decrypt, encrypted.string(),
                                                       decrypted.string(), *cipher, control, options);
        const bool completed = result.status == transform_result::outcome::completed;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::string report;
        put_field(report, completed ? "1" : "0");
        put_field(report, std::to_string(took.count()));
        std::string warnings;
        for (const std::string& warning : closing_warning(transform_direction::decrypt, result.evidence)) {
            warnings += (warnings.empty() ? "" : " | ") + warning;
        }
        put_field(report, completed ? warnings : "");
        put_field(report, result.failure);
        return report;
    });
    decrypt_run run;
    if (!outcome.exited) {
        run.failure = "the decrypting process ended without a report";
        return run;
    }
    std::size_t at = 0;
    run.completed = take_field(outcome.report, at) == "1";
    run.seconds = std::strtod(take_field(outcome.report, at).c_str(), nullptr);
    run.warning = take_field(outcome.report, at);
    run.failure = take_field(outcome.report, at);
    run.peak_kib = std::max(0L, outcome.peak_kib - baseline);
    return run;
}

bool encrypt(const std::string& password, const fs::path& text, const fs::path& encrypted)
{
    return in_child([&] {
               work_control control;
               const auto cipher = make_block_cipher(password);
               const transform_result result = transform_file(
                   transform_direction::encrypt, text.string(), encrypted.string(), *cipher, control);
               return std::string(result.status == transform_result::outcome::completed ? "1" : "0");
           }).report == "1";
}

std::optional<comparison> compare_in_child(const fs::path& text, const fs::path& decrypted)
{
    const child_outcome outcome = in_child([&] {
        const comparison c = compare(text, decrypted);
        std::string report;
        for (const std::uint64_t value : {c.lines_in, c.lines_out, c.lost, c.wrong}) {
            put_field(report, std::to_string(value));
        }
        return report;
    });
    if (!outcome.exited) {
        return std::nullopt;
    }
    comparison c;
    std::size_t at = 0;
    for (std::uint64_t* value : {&c.lines_in, &c.lines_out, &c.lost, &c.wrong}) {
        *value = std::strtoull(take_field(outcome.report, at).c_str(), nullptr, 10);
    }
    return c;
}

std::uint64_t write_text_in_child(const text_kind& kind, const fs::path& path, std::uint64_t size)
{
    const child_outcome outcome = in_child([&] { return std::to_string(write_text(kind, path, size)); });
    return outcome.exited ? std::strtoull(outcome.report.c_str(), nullptr, 10) : 0;
}

struct kind_row {
    std::string_view name;
    double mib = 0;
    std::size_t passwords = 0;
    std::uint64_t lines_in = 0;
    std::uint64_t lost = 0;
    std::uint64_t wrong = 0;
    std::int64_t line_difference = 0;  // summed over the passwords
    std::size_t runs_losing = 0;
    std::size_t runs_warned = 0;
    std::size_t runs_failed = 0;
    std::map<std::string, std::size_t> warnings;
    std::vector<double> speeds;
    long peak_kib = 0;
    std::vector<std::string> notes;
};

std::string abbreviated(const std::string& text)
{
    return text.size() <= warning_shown_chars ? text : text.substr(0, warning_shown_chars - 3) + "...";
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void print_header()
{
    std::printf("%-17s %6s %3s %10s %8s %8s %7s %7s %6s %8s %8s  %s\n", "kind", "MiB", "pw", "lines in",
                "lost", "wrong", "d.lines", "losing", "warned", "MiB/s", "peak MiB", "warnings seen");
}

void print_row(const kind_row& row)
{
    std::string seen;
    for (const auto& [text, count] : row.warnings) {
        seen += (seen.empty() ? "" : "; ") + std::to_string(count) + "x " + abbreviated(text);
    }
    std::printf("%-17.*s %6.1f %3zu %10llu %8llu %8llu %+7lld %3zu/%-3zu %2zu/%-3zu %8.1f %8.1f  %s\n",
                static_cast<int>(row.name.size()), row.name.data(), row.mib, row.passwords,
                static_cast<unsigned long long>(row.lines_in), static_cast<unsigned long long>(row.lost),
                static_cast<unsigned long long>(row.wrong), static_cast<long long>(row.line_difference),
                row.runs_losing, row.passwords, row.runs_warned, row.passwords, median(row.speeds),
                static_cast<double>(row.peak_kib) / 1024.0, seen.empty() ? "-" : seen.c_str());
}

kind_row run_kind(const text_kind& kind, const options& o, const std::vector<std::string>& passwords,
                  const fs::path& work)
{
    kind_row row;
    row.name = kind.name;
    row.passwords = passwords.size();
    const fs::path text = work / "text.txt";
    const fs::path encrypted = work / "text.enc";
    const fs::path decrypted = work / "text.dec";
    const std::uint64_t size = write_text_in_child(kind, text, o.mib << 20);
    if (size == 0) {
        row.runs_failed = passwords.size();
        row.notes.push_back("the text could not be written in " + work.string());
        return row;
    }
    row.mib = static_cast<double>(size) / (1 << 20);
    for (std::size_t p = 0; p < passwords.size(); ++p) {
        const std::string& password = passwords[p];
        if (o.progress) {
            std::fprintf(stderr, "\r%-17.*s password %zu of %zu ", static_cast<int>(kind.name.size()),
                         kind.name.data(), p + 1, passwords.size());
        }
        if (!encrypt(password, text, encrypted)) {
            ++row.runs_failed;
            row.notes.push_back("encryption failed under " + password);
            continue;
        }
        const decrypt_run run = decrypt(password, encrypted, decrypted);
        if (!run.completed) {
            ++row.runs_failed;
            row.notes.push_back("decryption failed under " + password + ": " + run.failure);
            continue;
        }
        const std::optional<comparison> compared = compare_in_child(text, decrypted);
        if (!compared) {
            ++row.runs_failed;
            row.notes.push_back("the comparison failed under " + password);
            continue;
        }
        const comparison& c = *compared;
        row.lines_in = c.lines_in;
        row.lost += c.lost;
        row.wrong += c.wrong;
        const auto difference = static_cast<std::int64_t>(c.lines_out) - static_cast<std::int64_t>(c.lines_in);
        row.line_difference += difference;
        row.runs_losing += c.lost > 0 || c.wrong > 0;
        if (!run.warning.empty()) {
            ++row.runs_warned;
            ++row.warnings[run.warning];
        }
        if (run.seconds > 0) {
            row.speeds.push_back(static_cast<double>(fs::file_size(encrypted)) / (1 << 20) / run.seconds);
        }
        row.peak_kib = std::max(row.peak_kib, run.peak_kib);
        if (c.lost > 0 || c.wrong > 0) {
            row.notes.push_back("under " + password + ": " + std::to_string(c.lost) + " of " +
                                std::to_string(c.lines_in) + " lines lost, " + std::to_string(c.wrong) +
                                " wrong lines out, " + std::to_string(c.lines_out) + " lines out" +
                                (run.warning.empty() ? ", no warning" : ", warned"));
        }
    }
    if (o.progress) {
        std::fprintf(stderr, "\r%40s\r", "");
    }
    std::error_code ignored;
    fs::remove(text, ignored);
    fs::remove(encrypted, ignored);
    fs::remove(decrypted, ignored);
    return row;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<options> o = parse(argc, argv);
    if (!o) {
        std::fprintf(stderr, "usage: fidelity [--mib N] [--kinds a,b,c] [--passwords N] [--dir DIR]\n");
        return 2;
    }
    std::vector<const text_kind*> chosen;
    for (const text_kind& kind : text_kinds()) {
        if (o->kinds.empty() || std::find(o->kinds.begin(), o->kinds.end(), kind.name) != o->kinds.end()) {
            chosen.push_back(&kind);
        }
    }
    for (const std::string& name : o->kinds) {
        if (std::none_of(chosen.begin(), chosen.end(), [&](const text_kind* k) { return k->name == name; })) {
            std::fprintf(stderr, "fidelity: no kind %s; the kinds:", name.c_str());
            for (const text_kind& kind : text_kinds()) {
                std::fprintf(stderr, " %.*s", static_cast<int>(kind.name.size()), kind.name.data());
            }
            std::fprintf(stderr, "\n");
            return 2;
        }
    }

    std::string pattern = (o->dir / "varnelle-fidelity-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror(pattern.c_str());
        return 1;
    }
    const fs::path work = pattern;
    const std::vector<std::string> passwords = make_passwords(o->passwords);

    std::vector<kind_row> rows;
    for (const text_kind* kind : chosen) {
        rows.push_back(run_kind(*kind, *o, passwords, work));
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);

    print_header();
    bool text_lost = false;
    for (const kind_row& row : rows) {
        print_row(row);
        text_lost |= row.runs_failed > 0 || (row.name != binary_kind && (row.lost > 0 || row.wrong > 0));
    }
    std::printf("\nlost: lines of the text not given back; wrong: decrypted lines that are no line of it;\n"
                "d.lines: lines out less lines in, summed over the passwords; losing, warned: runs.\n");
    for (const kind_row& row : rows) {
        for (const std::string& note : row.notes) {
            std::printf("%.*s: %s\n", static_cast<int>(row.name.size()), row.name.data(), note.c_str());
        }
    }
    return text_lost ? 1 : 0;
}
