// The line reader for text files (the input of encryption): a line ends at
// CR LF, at a lone CR and at a lone LF. Every other byte value belongs to
// the line, 0 included.
#pragma once

#include "file_io/aligned_buffer.h"
#include "file_io/byte_source.h"
#include "lines/line_reader.h"

namespace varnelle {

class text_line_reader final : public line_reader {
public:
    static constexpr std::size_t buffer_size = std::size_t{1} << 20;

    explicit text_line_reader(byte_source& source, std::size_t buffer = buffer_size);

    bool next(line_piece& piece) override;
    std::size_t next_pieces(line_piece* pieces, std::size_t most) override;
    bool at_end() override;

private:
    // Reads more when everything buffered has been handed out; false at the end.
    bool fill();
    // The next piece of what is buffered, which must not be empty.
    void take_piece(line_piece& piece);

    byte_source& source_;
    aligned_buffer buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool exhausted_ = false;
    bool skip_lf_ = false;    // the last line ended at a CR: a following LF is its partner
    bool line_open_ = false;  // part of a line was handed out without its end
};

}  // namespace varnelle
