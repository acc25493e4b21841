/*
 * Cuts a byte source into lines without copying: each piece points into the reader's own buffer,
 * so it holds only until the next read refills that buffer. A line that runs past what is buffered
 * comes as several pieces, and ends_line marks the last. Two flags carry over a refill: line_open_
 * for a line handed out in part, skip_lf_ for a CR LF split between two reads.
 */
#include "lines/text_line_reader.h"

#include "lines/line_end_search.h"

namespace varnelle {

text_line_reader::text_line_reader(byte_source& source, std::size_t buffer)
    : source_(source), buffer_(buffer)
{
}

bool text_line_reader::fill()
{
    if (begin_ < end_) {
        return true;
    }
    // A read can bring nothing but the LF partner of an earlier CR: begin_ and end_ are then both
    // 1, and only another read tells whether the file goes on.
    while (!exhausted_) {
        begin_ = 0;
        end_ = source_.read(buffer_.data(), buffer_.size());
        if (end_ == 0) {
            exhausted_ = true;
            break;
        }
        count_read(end_);
        if (skip_lf_) {
            skip_lf_ = false;
            if (buffer_[0] == '\n') {
                begin_ = 1;
            }
        }
        if (begin_ < end_) {
            return true;
        }
    }
    return false;
}

bool text_line_reader::next(line_piece& piece)
{
    if (!fill()) {
        if (!line_open_) {
            return false;
        }
        // The file stopped inside a line: an empty piece closes it, once, since the flag is
        // cleared first.
        line_open_ = false;
        piece = {nullptr, 0, true};
        return true;
    }
    take_piece(piece);
    return true;
}

std::size_t text_line_reader::next_pieces(line_piece* pieces, std::size_t most)
{
    if (most == 0 || !next(pieces[0])) {
        return 0;
    }
    // More from the same buffer, read no further.
    std::size_t count = 1;
    // A refill would overwrite the bytes that the pieces already handed out point to, so the batch
    // stops at the buffer's end.
    while (count < most && pieces[count - 1].ends_line && begin_ < end_) {
        take_piece(pieces[count++]);
    }
    return count;
}

void text_line_reader::take_piece(line_piece& piece)
{
    const unsigned char* const first = buffer_.data() + begin_;
    const unsigned char* const last = buffer_.data() + end_;
    const unsigned char* const p = find_line_end(first, last);
    piece.data = first;
    piece.size = static_cast<std::size_t>(p - first);
    if (p == last) {
        piece.ends_line = false;
        line_open_ = true;
        begin_ = end_;
        return;
    }
    piece.ends_line = true;
    line_open_ = false;
    begin_ = static_cast<std::size_t>(p - buffer_.data()) + 1;
    if (*p == '\r') {
        if (begin_ < end_) {
            if (buffer_[begin_] == '\n') {
                ++begin_;
            }
        } else {
            skip_lf_ = true;  // the partner, if any, is in the next buffer
        }
    }
}

bool text_line_reader::at_end() { return !line_open_ && !fill(); }

}  // namespace varnelle
