// The first bytes of a fuzz input set how a target runs (chunk and buffer
// sizes, reader limits); the rest is the data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace varnelle::fuzzing {

class fuzz_input {
public:
    fuzz_input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next setting byte; 0 once the input has run out.
    std::uint8_t take_byte()
    {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }

    // One of `choices`, picked by the next setting byte.
    template <class T, std::size_t N>
    T pick(const std::array<T, N>& choices)
    {
        return choices[take_byte() % N];
    }

    std::string rest() const { return {reinterpret_cast<const char*>(data_), size_}; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace varnelle::fuzzing
