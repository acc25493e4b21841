// A fresh folder per test (the files tests' temp_folder), with the helpers
// these tests use to name, write and read the files in it.
#pragma once

#include "tests/support/temp_folder.h"

#include <filesystem>
#include <string>

namespace varnelle::testing {

class scratch_folder : public temp_folder {
public:
    std::string path(const std::string& name) const { return (temp_folder::path() / name).string(); }

    std::string write(const std::string& name, const std::string& bytes) const
    {
        write_bytes(temp_folder::path() / name, bytes);
        return path(name);
    }

    std::string read(const std::string& name) const { return read_bytes(temp_folder::path() / name); }

    bool holds(const std::string& name) const { return std::filesystem::exists(temp_folder::path() / name); }
};

}  // namespace varnelle::testing
