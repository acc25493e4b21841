// Cipher lines written through the output's buffer, each with its CR LF:
// room for many lines is taken at once, and a short line is copied as one
// word with its line end. Shared by the streaming codecs.
#pragma once

#include "file_io/output_file.h"
#include "lines/batch_pipeline.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace varnelle {

inline constexpr std::size_t group = 8;
inline constexpr unsigned char line_end[] = {'\r', '\n'};

// `size` bytes and a line end, in one step where the buffer takes them.
inline void write_ended_line(output_file& output, const unsigned char* bytes, std::size_t size)
{
    if (size + sizeof line_end > output_file::buffer_size) {
        output.write(bytes, size);
        output.write(line_end, sizeof line_end);
        return;
    }
    unsigned char* const into = output.space(size + sizeof line_end);
    std::memcpy(into, bytes, size);
    std::memcpy(into + size, line_end, sizeof line_end);
    output.advance(size + sizeof line_end);
}

class line_writer {
public:
    explicit line_writer(output_file& output) : output_(output) {}
    ~line_writer() { output_.advance(used_); }
    line_writer(const line_writer&) = delete;
    line_writer& operator=(const line_writer&) = delete;

    // `bytes` must have cipher_batch::slack readable bytes after `size`.
    void line(const unsigned char* bytes, std::size_t size)
    {
        constexpr std::size_t word = cipher_batch::slack;
        if (used_ + std::max(size, word) + sizeof line_end > room_) {
            output_.advance(used_);
            used_ = 0;
            room_ = 0;
            if (size + sizeof line_end > room) {
                write_ended_line(output_, bytes, size);
                return;
            }
            into_ = output_.space(room);
            room_ = room;
        }
        unsigned char* const at = into_ + used_;
        if (size <= word) {
            std::memcpy(at, bytes, word);
        } else {
            std::memcpy(at, bytes, size);
        }
        std::memcpy(at + size, line_end, sizeof line_end);
        used_ += size + sizeof line_end;
    }

private:
    static constexpr std::size_t room = std::size_t{64} << 10;
    static_assert(room <= output_file::buffer_size);

    output_file& output_;
    unsigned char* into_ = nullptr;
    std::size_t used_ = 0;
    std::size_t room_ = 0;
};

}  // namespace varnelle
