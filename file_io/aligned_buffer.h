// A byte buffer that starts on a 64-byte boundary. The system copies a read
// into such a buffer several times faster than into one 16 bytes off a
// boundary, which is where a large vector's bytes start. It is left
// uninitialised: the system gives its pages only as they are first
// written, so a large one that is rarely filled costs no memory.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace varnelle {

class aligned_buffer {
public:
    static constexpr std::size_t alignment = 64;

    explicit aligned_buffer(std::size_t size)
        : size_(size), bytes_(new (std::align_val_t{alignment}) unsigned char[size])
    {
    }

    unsigned char* data() { return bytes_.get(); }
    const unsigned char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    unsigned char& operator[](std::size_t i) { return bytes_[i]; }
    unsigned char operator[](std::size_t i) const { return bytes_[i]; }

private:
    struct release {
        void operator()(unsigned char* bytes) const
        {
            ::operator delete[](bytes, std::align_val_t{alignment});
        }
    };
    std::size_t size_;
    std::unique_ptr<unsigned char[], release> bytes_;
};

}  // namespace varnelle
