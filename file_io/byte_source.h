// Where the line readers take their bytes from: a file, or memory in tests.
#pragma once

#include "file_io/file_error.h"
#include "file_io/platform_files.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnelle {

// How the failure of a changed input ends: its output was not stored. A
// result going out on a stream says otherwise, and replaces this.
inline constexpr std::string_view nothing_written = ". Nothing was written.";

class byte_source {
public:
    virtual ~byte_source() = default;

    // Fills up to `capacity` bytes; 0 only at the end. May throw file_error.
    virtual std::size_t read(unsigned char* into, std::size_t capacity) = 0;

    // The number of bytes in all, where known; 0 otherwise.
    virtual std::uint64_t size() const { return 0; }
};

// An input file, opened on construction (throws file_error). It must be the
// same file, of the same size and modification, from the first read to the
// end, or the read fails: a file changed midway would give an output that
// is neither its old content nor its new.
class file_source final : public byte_source {
public:
    explicit file_source(std::string path)
        : path_(std::move(path)), file_(platform::open_for_reading(path_, &at_start_))
    {
    }

    std::size_t read(unsigned char* into, std::size_t capacity) override
    {
        const std::size_t got = platform::read_some(file_, into, capacity, path_);
        read_ += got;
        if (read_ > at_start_.size || (got == 0 && !unchanged_at_end())) {
            throw file_error(path_, "changed while it was read" + std::string(nothing_written));
        }
        return got;
    }
    std::uint64_t size() const override { return at_start_.size; }
    const std::string& path() const { return path_; }
    const platform::native_file& file() const { return file_; }

private:
    // A name that now leads to another file means the file was replaced;
    // one removed while read leaves its whole content to be read.
    bool unchanged_at_end() const
    {
        if (read_ != at_start_.size || platform::state_of(file_, path_) != at_start_) {
            return false;
        }
        const std::optional<platform::file_state> named = platform::state_at(path_);
        return !named || (named->volume == at_start_.volume && named->index == at_start_.index);
    }

    std::string path_;
    platform::file_state at_start_;  // before file_, which sets it
    platform::native_file file_;
    std::uint64_t read_ = 0;
};

}  // namespace varnelle
