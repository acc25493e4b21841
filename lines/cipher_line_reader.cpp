#include "lines/cipher_line_reader.h"

#include "lines/pair_search.h"

#include <algorithm>
#include <bit>
#include <cstring>


namespace varnelle {

namespace {

constexpr std::uint64_t group = 8;
// Blocks decrypted at once when a reading's content is weighed.
constexpr std::size_t weighing_blocks = 4096;
// The first pairs tell whether the file is cipher lines at all.
constexpr std::uint64_t pairs_judging_the_file = 256;
// The text is learnt from every line decided until this much is known,
// then from one line in so many: enough to follow a file whose text
// changes, at a small part of the cost of decrypting it.
constexpr std::uint64_t learnt_whole = std::uint64_t{1} << 20;
constexpr std::uint64_t then_one_line_in = 64;

// Bytes kept before the next one handed out (see compact()).
std::size_t kept_before_next(const cipher_line_reader::limits& limits)
{
    return 16 + static_cast<std::size_t>(limits.weights.shared_context);
}

// A pair waits for the next few to be found: they can confirm it as a line
// end at once.
constexpr std::size_t confirming = 5;

// The bytes one read brings, for a source of `source_size` (0: unknown).
std::uint64_t bytes_of_a_read(const cipher_line_reader::limits& limits, std::uint64_t source_size)
{
    return source_size == 0 ? limits.read_size : std::min<std::uint64_t>(limits.read_size, source_size + 1);
}

// Pairs held at most: those of a read (one in two bytes, and one across
// its start) beside the few waiting from the read before.
std::size_t most_pairs_held(const cipher_line_reader::limits& limits, std::uint64_t source_size)
{
    return static_cast<std::size_t>(bytes_of_a_read(limits, source_size) / 2) + confirming + 3;
}

// Room for pairs at the start: a read of lines of one group, the shortest
// text gives (ten bytes a line end); denser pairs ask first for the rest.
std::size_t pairs_at_start(const cipher_line_reader::limits& limits, std::uint64_t source_size)
{
    return std::min(most_pairs_held(limits, source_size),
                    static_cast<std::size_t>(bytes_of_a_read(limits, source_size) / 10) + confirming + 3);
}

// Line ends decided and not handed out at most: those left waiting, and
// what one decision adds (every pair the readings hold in doubt, the file's
// end); no more than the file has.
std::size_t most_cuts_held(const cipher_line_reader::limits& limits, std::uint64_t source_size)
{
    std::uint64_t most = cipher_line_reader::most_cuts_waiting + limits.weights.most_pairs_in_doubt + 4;
    if (source_size != 0) {
        most = std::min(most, source_size / 2 + 2);
    }
    return static_cast<std::size_t>(most);
}

std::size_t buffer_at_start(const cipher_line_reader::limits& bounds, std::uint64_t source_size)
{
    std::uint64_t held = std::min(bounds.hold_limit + bounds.read_size, 2 * bounds.read_size);
    if (source_size != 0) {
        held = std::min<std::uint64_t>(held, source_size);
    }
    return static_cast<std::size_t>(held) + kept_before_next(bounds) + 64;
}


}  // namespace

cipher_line_reader::cipher_line_reader(byte_source& source, const block_cipher& cipher)
    : cipher_line_reader(source, cipher, limits{})
{
}

cipher_line_reader::cipher_line_reader(byte_source& source, const block_cipher& cipher,
                                       const limits& bounds)
    : source_(source), cipher_(cipher), learning_(group * weighing_blocks), limits_(bounds),
      lattice_(*this, bounds.weights),
      buffer_(0),
      most_held_(bounds.hold_limit + bounds.read_size + kept_before_next(bounds) + 64),
      scratch_(group * weighing_blocks)
{
}

void cipher_line_reader::take_room_at_start()
{
    // At the first read, not before: a file of a run waiting for its share
    // holds nothing yet. The lists' room is taken once, so that neither
    // grows (a vector grown holds its old and new room at once).
    buffer_ = aligned_buffer(buffer_at_start(limits_, source_.size()));
    pairs_.reserve(pairs_at_start(limits_, source_.size()));
    lattice_.decided().reserve(most_cuts_held(limits_, source_.size()));
}

std::size_t cipher_line_reader::bytes_at_start(const limits& bounds, std::uint64_t source_size)
{
    return buffer_at_start(bounds, source_size) + pairs_at_start(bounds, source_size) * sizeof(std::uint32_t) +
           most_cuts_held(bounds, source_size) * sizeof(decided_cut);
}

void cipher_line_reader::make_room_for_pairs(std::size_t count)
{
    if (count <= pairs_.capacity()) {
        return;
    }
    // Once, to the most a read can hold.
    const std::size_t grown = std::max(count, most_pairs_held(limits_, source_.size()));
    if (limits_.before_growing) {
        limits_.before_growing((grown - pairs_.capacity()) * sizeof(std::uint32_t));
    }
    pairs_.reserve(grown);
}

void cipher_line_reader::make_room(std::size_t held)
{
    if (held <= buffer_.size()) {
        return;
    }
    const std::size_t grown = std::min(most_held_, std::max(held, 2 * buffer_.size()));
    if (limits_.before_growing) {
        limits_.before_growing(grown - buffer_.size());
    }
    aligned_buffer larger(grown);
    std::memcpy(larger.data(), buffer_.data(), static_cast<std::size_t>(end_ - base_));
    buffer_ = std::move(larger);
}

void cipher_line_reader::read_ahead_on_a_thread(std::size_t reads)
{
    // A regular file only: its reads are whole whoever makes them, so the
    // bytes come in the same reads, and a stream is not waited on. A file
    // of a read or two is over before a thread would help.
    if (!ahead_ && end_ == 0 && dynamic_cast<file_source*>(&source_) != nullptr &&
        source_.size() > 2 * limits_.read_size) {
        // A file of a few dozen reads is over before more reads ahead than
        // one pay for their fresh buffers (16 MiB: 0.93x the time with one
        // read ahead, 64 MiB 0.92-0.97x; 128 MiB 1.02x, 256 MiB 1.15x).
        if (source_.size() <= one_read_ahead_up_to * std::uint64_t{limits_.read_size}) {
            reads = 1;
        }
        ahead_ = std::make_unique<read_ahead>(source_, limits_.read_size, std::max<std::size_t>(1, reads));
    }
}

line_end_facts cipher_line_reader::facts() const
{
    line_end_facts facts = facts_;
    facts.doubtful = lattice_.doubtful();
    return facts;
}

bool cipher_line_reader::next(line_piece& piece)
{
    for (;;) {
        if (take_piece(piece)) {
            return true;
        }
        if (finished_) {
            return false;
        }
        advance();
    }
}

std::size_t cipher_line_reader::next_pieces(line_piece* pieces, std::size_t most)
{
    if (most == 0 || !next(pieces[0])) {
        return 0;
    }
    // More of what is decided, read no further (which would move the bytes).
    std::size_t count = 1;
    while (count < most && take_piece(pieces[count])) {
        ++count;
    }
    return count;
}

bool cipher_line_reader::take_piece(line_piece& piece)
{
    std::vector<decided_cut>& cuts = lattice_.decided();
    const bool cut_pending = first_cut_ < cuts.size();
    if (cut_pending && out_ == cuts[first_cut_].at) {
        out_ += cuts[first_cut_].skip;
        next_cut();
        piece = {nullptr, 0, true};
        return true;
    }
    const std::uint64_t limit = cut_pending ? cuts[first_cut_].at : decided();
    if (out_ < limit) {
        piece = {at(out_), static_cast<std::size_t>(limit - out_), false};
        out_ = limit;
        if (cut_pending) {
            // The line's last bytes and its end in one piece.
            out_ += cuts[first_cut_].skip;
            next_cut();
            piece.ends_line = true;
        }
        return true;
    }
    return false;
}

bool cipher_line_reader::next_run(decided_run& run)
{
    for (;;) {
        if (take_run(run)) {
            return true;
        }
        if (finished_) {
            return false;
        }
        advance();
    }
}

bool cipher_line_reader::take_run(decided_run& run)
{
    std::vector<decided_cut>& cuts = lattice_.decided();
    if (first_cut_ == cuts.size() && learnt_cuts_ == cuts.size()) {
        cuts.clear();  // those handed out by the last run
        first_cut_ = 0;
        learnt_cuts_ = 0;
    }
    // Every line end decided, and the bytes decided after the last: as far
    // as take_piece() would go before it found nothing more.
    std::uint64_t to = decided();
    if (first_cut_ < cuts.size()) {
        to = std::max(to, cuts.back().at + cuts.back().skip);
    }
    if (to <= out_ && first_cut_ == cuts.size()) {
        return false;
    }
    run = {at(out_), out_, std::max(to, out_), cuts.data() + first_cut_, cuts.size() - first_cut_};
    out_ = run.to;
    first_cut_ = cuts.size();
    return true;
}

bool cipher_line_reader::at_end()
{
    for (;;) {
        if (first_cut_ < lattice_.decided().size() || out_ < decided()) {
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
    std::uint64_t decided = std::min(scanned_, lattice_.undecided_from());
    if (first_pair_ < pairs_.size()) {
        decided = std::min(decided, pair_at(first_pair_));
    }
    return decided;
}

void cipher_line_reader::compact()
{
    // Some bytes before the next one handed out stay: the block in which
    // two readings part may begin up to 7 bytes before it, and the line
    // they share before it is the context their content is judged in. Up to
    // 63 more stay, so that the next read lands on a 64-byte boundary.
    const std::uint64_t kept_before = kept_before_next(limits_);
    std::uint64_t keep = out_ >= base_ + kept_before ? out_ - kept_before : base_;
    const std::uint64_t moved = (end_ - keep + aligned_buffer::alignment - 1) /
                                aligned_buffer::alignment * aligned_buffer::alignment;
    if (end_ - base_ >= moved && most_held_ - moved >= limits_.read_size) {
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
    // A step left part way (too many line ends waiting to be handed out)
    // goes on first, with nothing read or moved meanwhile.
    if (step_ != step::reading) {
        if ((step_ == step::taking && !take_pairs(take_all_)) || !keep_doubt_within_limits()) {
            return;
        }
        end_step();
        return;
    }
    compact();
    // The pairs left, as offsets from the buffer's new start (none is
    // before it: they are not decided yet).
    const std::uint64_t moved = base_ - pairs_base_;
    const std::size_t left = pairs_.size() - first_pair_;
    for (std::size_t i = 0; i < left; ++i) {
        pairs_[i] = static_cast<std::uint32_t>(pairs_[first_pair_ + i] - moved);
    }
    pairs_.resize(left);
    first_pair_ = 0;
    pairs_base_ = base_;
    pairs_read_from_ = pairs_.size();
    const std::size_t room = most_held_ - static_cast<std::size_t>(end_ - base_);
    if (!exhausted_ && room > 0) {
        std::size_t capacity = std::min(room, limits_.read_size);
        // A file of known size gives no more than what is left of it: room
        // for one byte past that sees its end (a small file needs no more).
        if (const std::uint64_t size = source_.size(); size != 0) {
            capacity = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size - std::min(size, end_) + 1));
        }
        if (buffer_.size() == 0) {
            take_room_at_start();
        }
        make_room(static_cast<std::size_t>(end_ - base_) + capacity);
        unsigned char* const into = buffer_.data() + (end_ - base_);
        const std::size_t got =
            ahead_ ? ahead_->read(into, capacity, pairs_, pairs_base_,
                                  [this](std::size_t count) { make_room_for_pairs(count + 1); })
                   : source_.read(into, capacity);
        if (got == 0) {
            exhausted_ = true;
        } else {
            const bool first = end_ == 0;
            if (first) {
                facts_.first_bytes = got;
                facts_.first_lone_lfs = count_lone_lfs(into, got);
            }
            end_ += got;
            if (first) {
                learn_first_lines();
            }
            count_read(got);
        }
    }
    scan();
    // With no room left to read, everything held must be decided.
    full_ = end_ - base_ == most_held_;
    take_all_ = full_ || (exhausted_ && scanned_ == end_);
    step_ = step::taking;
    if (!take_pairs(take_all_) || !keep_doubt_within_limits()) {
        return;
    }
    end_step();
}

void cipher_line_reader::end_step()
{
    step_ = step::reading;
    if (full_) {
        lattice_.decide_now(scanned_);
        take_decided();
    }
    if (exhausted_ && scanned_ == end_) {
        const bool ends_with_pair = facts_.pairs > 0 && end_after_last_pair_ == end_;
        if (end_ > 0 && !ends_with_pair) {
            lattice_.at_end_without_pair(end_);
        }
        take_decided();
        finished_ = true;
    }
}

void cipher_line_reader::scan()
{
    if (ahead_) {
        // Found by the thread reading ahead and put after the pairs by the
        // read: those whose LF is read too are kept, once the file is
        // judged by the first. One whose CR is the last byte read (its LF
        // is not) is held back until the next read, as the search would.
        if (held_pair_ != no_pair && held_pair_ + 1 < end_) {
            make_room_for_pairs(pairs_.size() + 1);
            pairs_.insert(pairs_.begin() + static_cast<std::ptrdiff_t>(pairs_read_from_),
                          static_cast<std::uint32_t>(held_pair_ - pairs_base_));
            held_pair_ = no_pair;
        }
        if (pairs_.size() > pairs_read_from_ && pair_at(pairs_.size() - 1) + 1 >= end_) {
            held_pair_ = pair_at(pairs_.size() - 1);
            pairs_.pop_back();
        }
        count_pairs_from(pairs_read_from_);
    } else if (end_ > scanned_) {
        const std::uint64_t from = scanned_;
        const std::size_t had = pairs_.size();
        append_pairs(at(from), static_cast<std::size_t>(end_ - from), static_cast<std::uint32_t>(from - pairs_base_),
                     pairs_, [this](std::size_t count) { make_room_for_pairs(count); });
        count_pairs_from(had);
    }
    // A CR in the last byte may yet be the first half of a pair.
    if (end_ > scanned_) {
        scanned_ = !exhausted_ && *at(end_ - 1) == '\r' ? end_ - 1 : end_;
    }
}

void cipher_line_reader::count_pairs_from(std::size_t first)
{
    // The file is judged by its first pairs, each after the one before.
    const std::size_t count = pairs_.size();
    for (std::size_t i = first; i < count && pairs_judged_ < pairs_judging_the_file; ++i) {
        judge_file_by(pair_at(i));
        end_after_last_pair_ = pair_at(i) + 2;
    }
    if (count > first) {
        facts_.pairs += count - first;
        end_after_last_pair_ = pair_at(count - 1) + 2;
    }
}

void cipher_line_reader::judge_file_by(std::uint64_t pair)
{
    // In cipher lines a pair ends no whole line after the one before only
    // where cipher bytes hold one by chance (7 of 8 of the pairs in 65,536
    // places, and the line end after such a pair); in other text, 7 pairs
    // in 8 do. A file of the latter is not weighed pair by pair (every line
    // would be in doubt): each pair ends a line, as the simple reader has
    // it, and the verdict says so.
    constexpr std::uint64_t margin = 32;
    not_ending_whole_ += (pair - end_after_last_pair_) % group != 0 ? 1 : 0;
    if (++pairs_judged_ == pairs_judging_the_file) {
        const std::uint64_t by_chance = 2 * pair * 7 / (8 * 65536);
        facts_.not_cipher_lines = not_ending_whole_ > 4 * by_chance + margin;
    }
}

bool cipher_line_reader::take_pairs(bool all)
{
    // Left part way once this many line ends wait to be handed out, so
    // that a read of the shortest lines does not hold all of its own.
    const auto waiting = [this] { return lattice_.decided().size() - first_cut_; };
    const auto pause_at = [this, &waiting](std::size_t i) {
        if (waiting() < most_cuts_waiting) {
            return false;
        }
        first_pair_ = i;
        take_decided();
        return true;
    };
    const std::size_t count = pairs_.size();
    if (facts_.not_cipher_lines) {
        for (std::size_t i = first_pair_; i < count; ++i) {
            if (pause_at(i)) {
                return false;
            }
            lattice_.end_line_at(pair_at(i));
        }
        pairs_.clear();
        first_pair_ = 0;
        take_decided();
        return true;
    }
    const pair_list pairs{pairs_.data(), pairs_base_};
    const std::uint64_t longest_wait =
        std::min<std::uint64_t>(limits_.weights.line_ends_alone, limits_.hold_limit / 2);
    std::size_t i = first_pair_;
    for (; i < count; ++i) {
        if (pause_at(i)) {
            return false;
        }
        // Runs of ordinary line ends in one go; they leave the last few
        // pairs, which wait for the pairs after them. A run cut short by
        // the line ends waiting goes on where it was left.
        if (count - i > confirming || (run_cut_short_ && count - i >= confirming)) {
            const std::size_t wanted = count - i - confirming + 1;
            const std::size_t room = most_cuts_waiting - waiting();
            const std::size_t taken = lattice_.end_lines_at_once(pairs + i, std::min(wanted, room),
                                                                 count - i, room < wanted);
            run_cut_short_ = room < wanted && taken == room;
            i += taken;
            if (run_cut_short_) {
                first_pair_ = i;
                take_decided();
                return false;
            }
            if (i == count) {
                break;
            }
        }
        const std::uint64_t pair = pairs[i];
        const std::size_t later = count - i - 1;
        if (!all && later < confirming && scanned_ - pair <= longest_wait) {
            break;
        }
        if (pair + 2 == end_ && !exhausted_) {
            break;  // it may be the file's last line end, which every reading must take
        }
        const bool last = exhausted_ && later == 0 && pair + 2 == end_;
        lattice_.on_pair(pair, pairs + (i + 1), later, last);
    }
    first_pair_ = i;
    if (first_pair_ == pairs_.size()) {
        pairs_.clear();
        first_pair_ = 0;
    }
    take_decided();
    return true;
}

bool cipher_line_reader::keep_doubt_within_limits()
{
    // The readings are known up to the first pair not yet given to the
    // lattice: what lies beyond it they may yet read otherwise.
    const auto known_to = [this] {
        return first_pair_ < pairs_.size() ? pair_at(first_pair_) : scanned_;
    };
    if (step_ == step::taking) {
        if (!lattice_.in_doubt()) {
            next_weighing_ = limits_.weigh_held_from;
            step_ = step::settling;
            return true;
        }
        const std::uint64_t held = scanned_ - std::min(scanned_, lattice_.undecided_from());
        if (held >= next_weighing_) {
            lattice_.weigh_content(known_to());
            next_weighing_ *= 2;
        }
        step_ = step::settling;
        if (lattice_.in_doubt() && end_ - decided() > limits_.hold_limit) {
            step_ = step::taking_in_doubt;
        }
    }
    if (step_ == step::taking_in_doubt) {
        if (!take_pairs(true)) {
            return false;
        }
        lattice_.decide_now(known_to());
        step_ = step::settling;
    }
    take_decided();
    return true;
}

void cipher_line_reader::next_cut()
{
    std::vector<decided_cut>& cuts = lattice_.decided();
    if (++first_cut_ == cuts.size() && learnt_cuts_ == cuts.size()) {
        cuts.clear();
        first_cut_ = 0;
        learnt_cuts_ = 0;
    }
}

void cipher_line_reader::take_decided()
{
    const std::vector<decided_cut>& cuts = lattice_.decided();
    while (learnt_cuts_ < cuts.size()) {
        if (learnt_total_ + learning_count_ * group >= learnt_whole) {
            // The lines learn_line() would leave out, passed over at once.
            const std::size_t passed = static_cast<std::size_t>(std::min<std::uint64_t>(
                then_one_line_in - 1 - lines_decided_ % then_one_line_in, cuts.size() - learnt_cuts_));
            if (passed > 0) {
                lines_decided_ += passed;
                learnt_cuts_ += passed;
                decided_line_start_ = cuts[learnt_cuts_ - 1].at + cuts[learnt_cuts_ - 1].skip;
                continue;
            }
        }
        const decided_cut& c = cuts[learnt_cuts_++];
        learn_line(decided_line_start_, c.at);
        decided_line_start_ = c.at + c.skip;
    }
}

void cipher_line_reader::bring_model_up_to_date()
{
    take_decided();  // the lines decided so far are learnt first
    learn_gathered();
    // The model follows the counts once they have grown by a part.
    constexpr std::uint64_t grown_by = 8;
    if (learnt_total_ != learnt_when_modelled_ &&
        (learnt_total_ - learnt_when_modelled_) * grown_by >= learnt_when_modelled_) {
        model_.learn(learnt_);
        learnt_when_modelled_ = learnt_total_;
    }
}

void cipher_line_reader::learn_first_lines()
{
    // The first lines are learnt before any is decided, so that the first
    // decisions of a file see its text, not only the few bytes they weigh:
    // every stretch between two pairs that is a whole number of blocks. Its
    // blocks are in step with a line of the text whether the pair before it
    // ends a line or is cipher data at a block's end (a line cut by 2 bytes,
    // read on into the next); a chance pair anywhere else leaves the stretch
    // after it no whole number of blocks. So even a file of a few lines is
    // judged with what its own text is like.
    constexpr std::uint64_t learnt_first = std::uint64_t{64} << 10;
    const std::uint64_t until = std::min<std::uint64_t>(end_, learnt_first);
    std::uint64_t line_start = 0;
    for (std::uint64_t i = 0; i + 1 < until; ++i) {
        const auto* cr = static_cast<const unsigned char*>(
            std::memchr(at(i), '\r', static_cast<std::size_t>(until - 1 - i)));
        if (cr == nullptr) {
            break;
        }
        i = static_cast<std::uint64_t>(cr - at(0));
        if (cr[1] != '\n') {
            continue;
        }
        if ((i - line_start) % group == 0) {
            gather_to_learn(line_start, i);
            learnt_until_ = i + 2;
        }
        line_start = ++i + 1;
    }
}

void cipher_line_reader::learn_line(std::uint64_t start, std::uint64_t end)
{
    if (learnt_total_ + learning_count_ * group >= learnt_whole && ++lines_decided_ % then_one_line_in != 0) {
        return;
    }
    if (end < learnt_until_ || (end - start) % group != 0) {
        return;  // learnt with the first lines (or left out there), or damaged
    }
    // A line handed out in part may have left the buffer already.
    std::uint64_t from = start;
    if (from < base_) {
        from += (base_ - from + group - 1) / group * group;
    }
    gather_to_learn(from, end);
}

void cipher_line_reader::gather_to_learn(std::uint64_t from, std::uint64_t end)
{
    // As many whole blocks at once as there is room for.
    while (from < end) {
        const std::size_t blocks =
            static_cast<std::size_t>(std::min<std::uint64_t>((end - from) / group, weighing_blocks - learning_count_));
        std::memcpy(learning_.data() + learning_count_ * group, at(from), blocks * group);
        from += blocks * group;
        learning_count_ += blocks;
        if (learning_count_ == weighing_blocks) {
            learn_gathered();
        }
    }
}

void cipher_line_reader::learn_gathered()
{
    if (learning_count_ == 0) {
        return;
    }
    cipher_.decrypt_blocks(learning_.data(), learning_count_);
    count_bytes(learnt_, learning_.data(), learning_count_ * group);
    learnt_total_ += learning_count_ * group;
    learning_count_ = 0;
}

content_weight cipher_line_reader::content_evidence(const std::vector<line_stretch>& stretches,
                                                    std::size_t context)
{
    bring_model_up_to_date();
    // Once this much text is learnt, the context adds little to it.
    constexpr std::uint64_t context_learnt = std::uint64_t{64} << 10;
    const std::size_t first = learnt_total_ >= context_learnt ? context : 0;
    byte_counts counts{};
    std::uint64_t total = 0;
    seen_blocks_.forget();
    std::size_t gathered = 0;
    const auto decrypt_gathered = [&] {
        cipher_.decrypt_blocks(scratch_.data(), gathered);
        count_bytes(counts, scratch_.data(), gathered * group);
        total += gathered * group;
        gathered = 0;
    };
    content_weight weight;
    std::uint64_t context_total = 0;
    for (std::size_t i = first; i < stretches.size(); ++i) {
        if (i == context && i > first) {
            decrypt_gathered();
            weight.context = model_.evidence(counts, total);
            context_total = total;
        }
        const line_stretch& stretch = stretches[i];
        // Context from before the buffer's start is left out.
        std::uint64_t from = stretch.from;
        if (from < base_) {
            from += (base_ - from + group - 1) / group * group;
        }
        for (std::uint64_t block = from; block + group <= stretch.to; block += group) {
            if (seen_blocks_.seen_before(at(block))) {
                continue;
            }
            std::memcpy(scratch_.data() + gathered * group, at(block), group);
            if (++gathered == weighing_blocks) {
                decrypt_gathered();
            }
        }
    }
    if (gathered > 0) {
        decrypt_gathered();
    }
    weight.all = model_.evidence(counts, total);
    weight.noise = model_.noise_per_byte() * static_cast<double>(total - context_total);
    return weight;
}

}  // namespace varnelle
