// A fresh folder for one test, removed with everything in it afterwards;
// and whole-file reads and writes as bytes.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnelle::testing {

// Gives a test a folder of its own and moves whole files in and out as bytes. The temp_folder
// constructor makes the folder, its / operator builds paths to hand to read_bytes and write_bytes,
// and the destructor deletes the tree, so those paths are good only while the object lives.
// Failing to open a file or make the folder throws; failing to clean up is ignored.
inline std::string read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed through the write, so this check covers it too.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

class temp_folder {
public:
    temp_folder()
    {
#ifdef _WIN32
        // No mkdtemp there: random names until one is new.
        std::random_device random;
        // create_directory returns false when the name is taken, which draws another.
        do {
            path_ = std::filesystem::temp_directory_path() /
                    ("varnelle-files-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(path_));
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "varnelle-files-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern then holds the real name.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = pattern;
#endif
    }
    ~temp_folder()
    {
        std::error_code ignored;
        // A test may have taken the owner's rights away; without them remove_all could not empty
        // the folder.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the same folder twice.
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    // The names in the folder, sorted: shows any file left behind.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            found.push_back(entry.path().filename().string());
        }
        // directory_iterator gives no fixed order.
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    std::filesystem::path path_;
};

}  // namespace varnelle::testing
