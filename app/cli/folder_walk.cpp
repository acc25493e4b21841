#include "app/cli/folder_walk.h"

#include "commands/output_path.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace varnelle {

namespace fs = std::filesystem;

namespace {

// Names are UTF-8 inside the program; a plain std::string path would be
// read in the ANSI code page on Windows.
fs::path to_path(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string from_path(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool ends_in_enc(const std::string& name)
{
    constexpr std::string_view ending = ".enc";
    if (name.size() < ending.size()) {
        return false;
    }
    return std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; });
}

class folder_walker {
public:
    folder_walker(bool encrypting, walked_files& walked) : encrypting_(encrypting), walked_(walked) {}

    void walk(const fs::path& folder)
    {
        // Each entry keeps the kind the folder listing gave it, so a plain
        // file costs no look-up of its own.
        std::vector<fs::directory_entry> entries;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            entries.push_back(*it);
        }
        if (error) {
            walked_.failures.push_back("The Folder " + from_path(folder) +
                                       " cannot be read: " + error.message());
            return;
        }
        std::sort(entries.begin(), entries.end());
        std::unordered_set<std::string> names;
        for (const fs::directory_entry& entry : entries) {
            names.insert(from_path(entry.path().filename()));
        }
        for (const fs::directory_entry& entry : entries) {
            take(entry, names);
        }
    }

private:
    void take(const fs::directory_entry& entry, const std::unordered_set<std::string>& names)
    {
        std::error_code error;
        const bool link = entry.is_symlink(error);
        if (!link && entry.is_directory(error)) {
            walk(entry.path());
            return;
        }
        // A link is taken for what it leads to, but a folder only when named.
        const bool file = link ? fs::is_regular_file(fs::status(entry.path(), error)) : entry.is_regular_file(error);
        const bool wanted = file && ends_in_enc(from_path(entry.path().filename())) != encrypting_;
        if (wanted) {
            std::string path = from_path(entry.path());
            const std::string output = derive_output_path(path, encrypting_ ? "enc" : "dec");
            if (!names.contains(from_path(to_path(output).filename()))) {
                walked_.output_unlisted.insert(path);
            }
            walked_.files.push_back(std::move(path));
        } else {
            ++walked_.skipped;
        }
    }

    bool encrypting_;
    walked_files& walked_;
};

// Whether the path names a folder, a link to one included.
bool is_a_folder(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(fs::status(to_path(path), error));
}

}  // namespace

walked_files walk_folders(const std::vector<std::string>& named, bool encrypting)
{
    walked_files walked;
    folder_walker walker(encrypting, walked);
    for (const std::string& file : named) {
        if (is_a_folder(file)) {
            walker.walk(to_path(file));
        } else {
            walked.files.push_back(file);
        }
    }
    return walked;
}

}  // namespace varnelle
