// Bytes from memory, handed out at most `chunk` at a time, so that tests
// put buffer boundaries where they want them.
#pragma once

#include "file_io/byte_source.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace varnelle::testing {

class memory_source final : public byte_source {
public:
    explicit memory_source(std::string bytes, std::size_t chunk = 1 << 20)
        : bytes_(std::move(bytes)), chunk_(chunk)
    {
    }

    std::size_t read(unsigned char* into, std::size_t capacity) override
    {
        const std::size_t size = std::min({capacity, chunk_, bytes_.size() - at_});
        std::memcpy(into, bytes_.data() + at_, size);
        at_ += size;
        return size;
    }
    std::uint64_t size() const override { return bytes_.size(); }

private:
    std::string bytes_;
    std::size_t chunk_;
    std::size_t at_ = 0;
};

}  // namespace varnelle::testing
