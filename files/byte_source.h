// Where the line readers take their bytes from: a file, or memory in tests.
#pragma once

#include "files/platform_files.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnelle {

class byte_source {
public:
    virtual ~byte_source() = default;

    // Fills up to `capacity` bytes; 0 only at the end. May throw file_error.
    virtual std::size_t read(unsigned char* into, std::size_t capacity) = 0;

    // The number of bytes in all, where known; 0 otherwise.
    virtual std::uint64_t size() const { return 0; }
};

// An input file, opened on construction (throws file_error).
class file_source final : public byte_source {
public:
    explicit file_source(std::string path)
        : path_(std::move(path)), file_(platform::open_for_reading(path_)),
          size_(platform::size_of(file_))
    {
    }

    std::size_t read(unsigned char* into, std::size_t capacity) override
    {
        return platform::read_some(file_, into, capacity, path_);
    }
    std::uint64_t size() const override { return size_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    platform::native_file file_;
    std::uint64_t size_;
};

}  // namespace varnelle
