#include "files/cipher_line_reader.h"

#include "files/text_evidence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace varnelle {

namespace {

constexpr std::uint64_t group = 8;

}  // namespace

// The first reads as text, as eight printable bytes at least do, and the
// second does not, or far less: a stretch of two or three groups of noise
// shows a repeated byte by chance often enough. Neither wins when both read
// as noise: a wrong password, or content that is not text; the line
// structure decides then.
bool cipher_line_reader::clearly_better(const reading& first, const reading& second)
{
    return first.content() >= 6.0 &&
           (second.content() < 0.0 || first.content() - second.content() >= 12.0);
}

double cipher_line_reader::reading::content() const
{
    // Text: 1 byte in 100 a control byte, 1 in 5 above 127 (UTF-8, Latin-1),
    // the rest printable; noise: 30, 128 and 95 in 256.
    const double as_text = noise * std::log(0.01 / (30.0 / 256)) + high * std::log(0.2 / 0.5) +
                           printable * std::log(0.79 / (95.0 / 256));
    // Content in any script or format (UTF-8 beyond Latin, records padded
    // with zeros) repeats its bytes within a group: taken as one pair of the
    // 28 in 20, where noise has one in 256.
    const double pairs = static_cast<double>(bytes / group * 28);
    const double as_content = repeats * std::log((1.0 / 20) / (1.0 / 256)) +
                              (pairs - repeats) * std::log((19.0 / 20) / (255.0 / 256));
    return std::max(as_text, as_content);
}

cipher_line_reader::cipher_line_reader(byte_source& source, block_cipher& cipher)
    : cipher_line_reader(source, cipher, limits{})
{
}

cipher_line_reader::cipher_line_reader(byte_source& source, block_cipher& cipher,
                                       const limits& limits)
    : source_(source), cipher_(cipher), limits_(limits),
      buffer_(limits.hold_limit + limits.read_size + 64), scratch_(group * limits.test_blocks)
{
}

bool cipher_line_reader::next(line_piece& piece)
{
    for (;;) {
        const bool cut_pending = first_cut_ < cuts_.size();
        if (cut_pending && out_ == cuts_[first_cut_].at) {
            out_ += cuts_[first_cut_].skip;
            if (++first_cut_ == cuts_.size()) {
                cuts_.clear();
                first_cut_ = 0;
            }
            piece = {nullptr, 0, true};
            return true;
        }
        const std::uint64_t limit = cut_pending ? cuts_[first_cut_].at : decided();
        if (out_ < limit) {
            piece = {at(out_), static_cast<std::size_t>(limit - out_), false};
            out_ = limit;
            if (cut_pending) {
                // The line's last bytes and its end in one piece.
                out_ += cuts_[first_cut_].skip;
                if (++first_cut_ == cuts_.size()) {
                    cuts_.clear();
                    first_cut_ = 0;
                }
                piece.ends_line = true;
            }
            return true;
        }
        if (finished_) {
            return false;
        }
        advance();
    }
}

bool cipher_line_reader::at_end()
{
    for (;;) {
        if (first_cut_ < cuts_.size() || out_ < decided()) {
            return false;
        }
        if (finished_) {
            return true;
        }
        advance();
    }
}

std::uint64_t cipher_line_reader::decided() const
{
    if (tentative_) {
        return tentative_->at;
    }
    if (!suspects_.empty()) {
        return suspects_.front();
    }
    return scanned_;
}

void cipher_line_reader::compact()
{
    // A few bytes before the next one handed out stay: the last block of a
    // line that a later pair may still show to have been its end. Up to 63
    // more stay, so that the next read lands on a 64-byte boundary.
    std::uint64_t keep = out_ >= base_ + 16 ? out_ - 16 : base_;
    const std::uint64_t moved = (end_ - keep + aligned_buffer::alignment - 1) /
                                aligned_buffer::alignment * aligned_buffer::alignment;
    if (end_ - base_ >= moved && buffer_.size() - moved >= limits_.read_size) {
        keep = end_ - moved;
    }
    if (keep == base_) {
        return;
    }
    std::memmove(buffer_.data(), at(keep), static_cast<std::size_t>(end_ - keep));
    base_ = keep;
}

void cipher_line_reader::advance()
{
    compact();
    if (!exhausted_) {
        const std::size_t room = buffer_.size() - static_cast<std::size_t>(end_ - base_);
        const std::size_t got =
            source_.read(buffer_.data() + (end_ - base_), std::min(room, limits_.read_size));
        if (got == 0) {
            exhausted_ = true;
        } else {
            end_ += got;
            count_read(got);
        }
    }

    std::uint64_t i = scanned_;
    while (i + 1 < end_) {
        const auto* from = at(i);
        const auto* cr = static_cast<const unsigned char*>(
            std::memchr(from, '\r', static_cast<std::size_t>(end_ - 1 - i)));
        if (cr == nullptr) {
            i = end_ - 1;
            break;
        }
        i += static_cast<std::uint64_t>(cr - from);
        if (cr[1] == '\n') {
            scanned_ = i + 2;
            on_pair(i);
            i += 2;
        } else {
            ++i;
        }
    }
    // A CR in the last byte may yet be the first half of a pair.
    if (i < end_ && (exhausted_ || *at(i) != '\r')) {
        i = end_;
    }
    scanned_ = std::max(scanned_, i);

    hold_within_limit();
    if (exhausted_ && scanned_ == end_) {
        at_end_of_input();
    }
}

void cipher_line_reader::on_pair(std::uint64_t pair)
{
    if (tentative_) {
        const std::uint64_t next_start = tentative_->at + 2;
        if ((pair - line_start_) % group == 0) {
            // Joined and cut, both readings are whole: the text decides.
            const auto [joined, cut] = join_against_cut(pair, true);
            if (joined.score() > cut.score()) {
                drop_tentative();
                on_pair(pair);
            } else {
                commit_tentative();  // and this pair is data, 6 into a block
            }
            return;
        }
        // The next line ending whole confirms the cut, unless that line is
        // long enough to hold a chance pair; a pair inside it is a chance
        // pair in one of the two readings.
        const bool confirms = (pair - next_start) % group == 0;
        if (!confirms || pair - next_start > limits_.long_line) {
            const auto [joined, cut] = join_against_cut(pair, false);
            if (clearly_better(joined, cut)) {
                drop_tentative();
                on_pair(pair);
                return;
            }
        }
        commit_tentative();
    }

    const std::uint64_t offset = pair - line_start_;
    if (offset % group == 0) {
        // A whole line ends here, unless one of the suspects was the end of
        // a damaged line and this pair only chance data after it.
        for (const std::uint64_t suspect : suspects_) {
            const auto [cut, continued] = continue_against_cut_at(suspect, pair);
            if (clearly_better(cut, continued)) {
                commit(suspect, 2);
                keep_suspects_after(line_start_);
                on_pair(pair);
                return;
            }
        }
        suspects_.clear();
        make_tentative(pair);
        return;
    }
    for (std::size_t k = 0; k < suspects_.size(); ++k) {
        const std::uint64_t suspect = suspects_[k];
        if ((pair - suspect - 2) % group != 0) {
            continue;
        }
        // Counted from just after the suspect, this line is whole: the
        // suspect ended a damaged line, unless the text says otherwise.
        const auto [cut, continued] = continue_against_cut_at(suspect, pair);
        if (!clearly_better(continued, cut)) {
            commit(suspect, 2);
            keep_suspects_after(line_start_);
            on_pair(pair);
            return;
        }
        suspects_.erase(suspects_.begin() + static_cast<std::ptrdiff_t>(k));
        --k;
    }
    if (offset % group == 6) {
        return;  // cutting here is never better than joining
    }
    suspects_.push_back(pair);
    if (suspects_.size() > limits_.max_suspects) {
        suspects_.erase(suspects_.begin());
    }
}

void cipher_line_reader::at_end_of_input()
{
    const std::uint64_t end = end_;
    if (tentative_) {
        if (end == tentative_->at + 2) {
            commit_tentative();
        } else if ((end - line_start_) % group == 0) {
            drop_tentative();  // joined, the last line is whole; cut, it would not be
        } else {
            commit_tentative();
        }
    }
    if (end > line_start_ && (end - line_start_) % group != 0) {
        for (const std::uint64_t suspect : suspects_) {
            if ((end - suspect - 2) % group == 0) {
                commit(suspect, 2);
                break;
            }
        }
    }
    suspects_.clear();
    if (end > line_start_) {
        commit(end, 0);
    }
    scanned_ = end;
    finished_ = true;
}

void cipher_line_reader::hold_within_limit()
{
    while (end_ - decided() > limits_.hold_limit) {
        if (tentative_) {
            // No line end within reach: the text of what is held decides.
            const auto [joined, cut] = join_against_cut(scanned_, false);
            if (clearly_better(joined, cut)) {
                drop_tentative();
            } else {
                commit_tentative();
            }
            continue;
        }
        const std::uint64_t suspect = suspects_.front();
        const auto [cut, continued] = continue_against_cut_at(suspect, scanned_);
        if (clearly_better(cut, continued)) {
            commit(suspect, 2);
            keep_suspects_after(line_start_);
        } else {
            suspects_.erase(suspects_.begin());
        }
    }
}

void cipher_line_reader::commit(std::uint64_t at, std::uint8_t skip)
{
    cuts_.push_back({at, skip});
    line_start_ = at + skip;
}

void cipher_line_reader::commit_tentative()
{
    commit(tentative_->at, 2);
    tentative_.reset();
}

void cipher_line_reader::drop_tentative() { tentative_.reset(); }

void cipher_line_reader::make_tentative(std::uint64_t pair)
{
    tentative_cut cut{pair, pair - line_start_ >= group, {}};
    if (cut.has_last_group) {
        std::memcpy(cut.last_group.data(), at(pair - group), group);
    }
    tentative_ = cut;
}

void cipher_line_reader::keep_suspects_after(std::uint64_t line_start)
{
    std::erase_if(suspects_, [line_start](std::uint64_t suspect) {
        const std::uint64_t offset = suspect - line_start;
        return suspect < line_start || offset % group == 0 || offset % group == 6;
    });
}

void cipher_line_reader::decrypt_into(reading& into, const unsigned char* blocks,
                                      std::size_t count)
{
    if (count == 0) {
        return;
    }
    std::memcpy(scratch_.data(), blocks, count * group);
    cipher_.decrypt_blocks(scratch_.data(), count);
    for (std::size_t block = 0; block < count; ++block) {
        const unsigned char* const bytes = scratch_.data() + block * group;
        // A block seen before in the stretch says nothing new: a line of
        // repeated groups read out of step repeats the same noise.
        bool seen = false;
        for (std::size_t earlier = 0; earlier < block && !seen; ++earlier) {
            seen = std::memcmp(scratch_.data() + earlier * group, bytes, group) == 0;
        }
        if (seen) {
            continue;
        }
        into.noise += static_cast<int>(count_noise(bytes, group));
        for (std::size_t i = 0; i < group; ++i) {
            into.high += bytes[i] >= 128 ? 1 : 0;
            into.printable += bytes[i] >= 32 && bytes[i] < 127 ? 1 : 0;
            for (std::size_t j = 0; j < i; ++j) {
                into.repeats += bytes[j] == bytes[i] ? 1 : 0;
            }
        }
        into.bytes += group;
    }
}

void cipher_line_reader::last_group_into(reading& into, const unsigned char* block,
                                         double blank_otherwise)
{
    std::memcpy(scratch_.data(), block, group);
    cipher_.decrypt_blocks(scratch_.data(), 1);
    // 7 lines in 8 end in a filled group.
    into.ends += scratch_[group - 1] == ' ' ? std::log((7.0 / 8) / blank_otherwise)
                                             : std::log((1.0 / 8) / (1 - blank_otherwise));
}

std::pair<cipher_line_reader::reading, cipher_line_reader::reading>
cipher_line_reader::join_against_cut(std::uint64_t pair, bool joined_line_ends_at_pair)
{
    // Joined, the blocks run from the tentative cut; cut, from just after
    // it. When the joined line ends at `pair`, the cut reading's blocks run
    // on through the pair, in the line that swallows it; after that both
    // readings see the same blocks.
    const std::uint64_t cut_at = tentative_->at;
    const std::uint64_t span = joined_line_ends_at_pair ? pair - cut_at : pair - cut_at - 2;
    const auto blocks =
        static_cast<std::size_t>(std::min<std::uint64_t>(limits_.test_blocks, span / group));
    reading joined;
    reading cut;
    decrypt_into(joined, at(cut_at), blocks);
    decrypt_into(cut, at(cut_at + 2), blocks);
    // The joined line's last group is noise in the cut reading, which reads
    // those bytes out of step; but the group before the cut is the same
    // group in both, the last of a line in one and amid a line in the other,
    // where text has a blank about one byte in six.
    if (joined_line_ends_at_pair) {
        last_group_into(joined, at(pair - group), 1.0 / 256);
    }
    if (tentative_->has_last_group) {
        last_group_into(cut, tentative_->last_group.data(), 1.0 / 6);
    }
    return {joined, cut};
}

std::pair<cipher_line_reader::reading, cipher_line_reader::reading>
cipher_line_reader::continue_against_cut_at(std::uint64_t suspect, std::uint64_t until)
{
    // The same stretch after the suspect, in the blocks of either reading.
    const std::uint64_t cut_from = suspect + 2;
    const std::uint64_t continued_from =
        line_start_ + (cut_from - line_start_ + group - 1) / group * group;
    std::uint64_t blocks = limits_.test_blocks;
    blocks = std::min(blocks, until > cut_from ? (until - cut_from) / group : 0);
    blocks = std::min(blocks, until > continued_from ? (until - continued_from) / group : 0);
    reading cut;
    reading continued;
    decrypt_into(cut, at(cut_from), static_cast<std::size_t>(blocks));
    decrypt_into(continued, at(continued_from), static_cast<std::size_t>(blocks));
    return {cut, continued};
}

}  // namespace varnelle
