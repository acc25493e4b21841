// Lines delivered in pieces, so that a line of any length (a multi-GiB file
// with no line end at all) passes through in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace varnelle {

struct line_piece {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    bool ends_line = false;  // this piece's bytes (maybe none) close the line
};

class line_reader {
public:
    virtual ~line_reader() = default;

    // The next piece of the current line, in file order; a line end is never
    // part of a piece. False once no line is left: a file that ends with a
    // line end has no further empty line, and a last line without a line end
    // is ended like any other. A piece stays valid until the next call.
    virtual bool next(line_piece& piece) = 0;

    // Up to `most` pieces at once, all valid until the next call: what as
    // many calls of next() would give (at least one while any is left, none
    // at the end). Short lines then cost no call each.
    virtual std::size_t next_pieces(line_piece* pieces, std::size_t most)
    {
        return most > 0 && next(pieces[0]) ? 1 : 0;
    }

    // True when no further line follows (nothing of a next line exists).
    virtual bool at_end() = 0;

    // Called with the number of bytes read so far, once per buffer read.
    std::function<void(std::uint64_t)> on_read;

protected:
    void count_read(std::size_t size)
    {
        bytes_read_ += size;
        if (on_read) {
            on_read(bytes_read_);
        }
    }

private:
    std::uint64_t bytes_read_ = 0;
};

}  // namespace varnelle
