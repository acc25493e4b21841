#include "lines/cipher_chunks.h"

#include "lines/trailing_blanks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace varnelle {

namespace {

constexpr std::size_t group = 8;
constexpr unsigned char line_end[] = {'\r', '\n'};

// All of a file's first bytes count in the evidence, then one chunk in so
// many: the verdict is settled long before, and counting all of a large
// file would cost a tenth of its time.
constexpr std::uint64_t counted_whole = std::uint64_t{1} << 20;
constexpr std::uint64_t then_one_chunk_in = 64;


void add_evidence(text_evidence& into, const text_evidence& from)
{
    into.lines += from.lines;
    into.damaged += from.damaged;
    if (from.byte_total == 0) {
        return;  // not sampled: nothing else counted
    }
    into.byte_total += from.byte_total;
    for (std::size_t i = 0; i < into.bytes.size(); ++i) {
        into.bytes[i] += from.bytes[i];
    }
    for (std::size_t i = 0; i < into.trailing_blanks.size(); ++i) {
        into.trailing_blanks[i] += from.trailing_blanks[i];
    }
    for (std::size_t place = 0; place < group; ++place) {
        for (std::size_t value = 0; value < 256; ++value) {
            into.places.inside[place][value] += from.places.inside[place][value];
            into.places.anywhere[place][value] += from.places.anywhere[place][value];
        }
    }
}

// One chunk's lines: their whole groups gathered a few thousand at a time,
// decrypted, and laid out trimmed with a CR LF after each; the line open at
// the chunk's start or end is settled with the chunks beside it.
class chunk_framer {
public:
    chunk_framer(cipher_chunk& chunk, const block_cipher& cipher)
        : chunk_(chunk), cipher_(cipher), blocks_(chunk.blocks.data()), ends_(chunk.block_line_ends.data()),
          out_(chunk.output.data()), head_open_(chunk.inside_line)
    {
    }

    void frame()
    {
        if (chunk_.sampled && !chunk_.seen) {
            chunk_.seen = std::make_unique<cipher_chunk::seen_tables>();
        }
        const unsigned char* const in = chunk_.input.data();
        const std::uint32_t* const line_ends = chunk_.line_ends.data();
        std::size_t from = 0;
        const std::size_t ends = chunk_.line_ends.size();
        for (std::size_t i = 0; i < ends; ++i) {
            i = add_one_group_lines(in, line_ends, ends, i, from);
            if (i == ends) {
                break;
            }
            const std::size_t at = line_ends[i];
            add_line(in + from, at - from);
            from = at + (i + 1 == ends && chunk_.ends_without_pair ? 0 : sizeof line_end);
        }
        // The line open at the end goes on in the next chunk: whole groups.
        add_groups(in + from, (chunk_.size - from) / group);
        lay_out();
        if (chunk_.sampled) {
            add_places();
            // Each byte counted is counted at its place in every group too.
            text_evidence& evidence = chunk_.evidence;
            for (std::size_t value = 0; value < evidence.bytes.size(); ++value) {
                for (std::size_t place = 0; place < group; ++place) {
                    evidence.bytes[value] += evidence.places.anywhere[place][value];
                }
            }
        }
        chunk_.tail_blanks = held_blanks_;
        chunk_.tail_groups = line_has_groups_;
        chunk_.tail_last_group = last_group_;
        chunk_.written = static_cast<std::size_t>(out_ - chunk_.output.data());
    }

private:
    // Lines of one group from line end `i` on, gathered while there is
    // room, with no call each (the shortest lines are nearly all of them);
    // `from` is the next line's first byte. Returns the first line end left.
    std::size_t add_one_group_lines(const unsigned char* in, const std::uint32_t* line_ends, std::size_t ends,
                                    std::size_t i, std::size_t& from)
    {
        // In locals: the bytes copied could alias the members.
        unsigned char* blocks = blocks_ + count_ * group;
        std::uint32_t* line_end_at = ends_ + end_count_;
        auto count = static_cast<std::uint32_t>(count_);
        std::size_t next = from;
        const std::size_t most = std::min(ends - i, chunk_decipher_blocks - std::max(count_, end_count_));
        const std::size_t last = i + most;
        // The file's end, with no CR LF after it, is left to the last.
        const std::size_t with_pairs = last == ends && chunk_.ends_without_pair ? last - 1 : last;
        for (; i < with_pairs && line_ends[i] - next == group; ++i) {
            std::memcpy(blocks, in + next, group);
            blocks += group;
            *line_end_at++ = ++count;
            next = line_ends[i] + sizeof line_end;
        }
        if (i == with_pairs && i < last && line_ends[i] - next == group) {
            std::memcpy(blocks, in + next, group);
            *line_end_at++ = ++count;
            next = line_ends[i++];
        }
        end_count_ += static_cast<std::size_t>(line_end_at - (ends_ + end_count_));
        count_ = count;
        from = next;
        return i;
    }

    void add_line(const unsigned char* data, std::size_t size)
    {
        const std::size_t whole = size / group;
        if (size == group && count_ < chunk_decipher_blocks && end_count_ < chunk_decipher_blocks) {
            std::memcpy(blocks_ + count_ * group, data, group);  // a line of one group
            ++count_;
            ends_[end_count_++] = static_cast<std::uint32_t>(count_);
            return;
        }
        add_groups(data, whole);
        if (size % group != 0) {
            lay_out();
            end_damaged_line(data + whole * group, size % group);
            return;
        }
        if (end_count_ == chunk_decipher_blocks) {
            lay_out();
        }
        ends_[end_count_++] = static_cast<std::uint32_t>(count_);
    }

    void add_groups(const unsigned char* data, std::size_t whole)
    {
        while (whole > 0) {
            if (count_ == chunk_decipher_blocks) {
                lay_out();
            }
            const std::size_t count = std::min(whole, chunk_decipher_blocks - count_);
            std::memcpy(blocks_ + count_ * group, data, count * group);
            count_ += count;
            data += count * group;
            whole -= count;
        }
    }

    // The line begun before the gathered groups (in an earlier lay-out or
    // chunk) is still open.
    bool line_open() const { return line_has_groups_ || head_open_; }

    void lay_out()
    {
        if (count_ > 0) {
            cipher_.decrypt_blocks(blocks_, count_);
        }
        if (chunk_.sampled) {
            sample_bytes();
        }
        std::size_t from = 0;
        std::size_t i = 0;
        if (end_count_ > 0 && line_open()) {
            // Only the first line can have begun before.
            write_text(blocks_, std::size_t{ends_[0]} * group);
            end_whole_line();
            from = ends_[0];
            i = 1;
        }
        from = chunk_.sampled ? lay_out_lines<true>(i, from) : lay_out_lines<false>(i, from);
        write_text(blocks_ + from * group, (count_ - from) * group);
        chunk_.groups += count_;
        count_ = 0;
        end_count_ = 0;
    }

    // The lines begun in the gathered groups, from line end `i` on, whose
    // first group is `from`: trimmed and written with their CR LF. Returns
    // the first group after the last.
    template <bool sampled>
    std::size_t lay_out_lines(std::size_t i, std::size_t from)
    {
        // In locals: the bytes written could alias the members.
        unsigned char* out = out_;
        std::uint64_t lines = 0;
        const std::uint32_t* const ends = ends_;
        const std::size_t end_count = end_count_;
        for (; i < end_count; ++i) {
            const std::size_t end = ends[i];
            const unsigned char* const line = blocks_ + from * group;
            if (end == from + 1) {
                // A line of one group, the most of short lines: its word,
                // then its CR LF over the blanks it ends in.
                from = end;
                const std::size_t kept = without_trailing_blanks(line, group);
                ++lines;
                if constexpr (sampled) {
                    count_trailing_blanks(line, group - kept);
                }
                std::memcpy(out, line, group);
                std::memcpy(out + kept, line_end, sizeof line_end);
                out += kept + sizeof line_end;
                continue;
            }
            const std::size_t size = (end - from) * group;
            from = end;
            const std::size_t kept = without_trailing_blanks(line, size);
            if (size > 0) {
                ++lines;
                if constexpr (sampled) {
                    count_trailing_blanks(line + size - group, size - kept);
                }
            }
            // A short line as one word: both buffers have the slack.
            std::memcpy(out, line, kept <= cipher_chunk::slack ? cipher_chunk::slack : kept);
            out[kept] = '\r';
            out[kept + 1] = '\n';
            out += kept + sizeof line_end;
        }
        out_ = out;
        chunk_.evidence.lines += lines;
        return from;
    }

    // Groups inside lines (neither first nor last) show whether each place
    // in a block holds the same kind of text. Each place of a group not
    // seen before is counted once, in a counter that holds both figures
    // (every new group below, those inside above), split when the chunk is
    // framed; a group seen before adds nothing, with no branch on what the
    // table held or where lines end (counting it by zero costs less than
    // listing the new groups first: 0.84x the time).
    void sample_bytes()
    {
        const std::size_t count = count_;
        // A line's first and last groups: those at a line end, and the one
        // before it.
        std::array<unsigned char, chunk_decipher_blocks + 1> edge;
        std::memset(edge.data(), 0, count + 1);
        const std::uint32_t* const ends = ends_;
        for (std::size_t i = 0; i < end_count_; ++i) {
            const std::uint32_t end = ends[i];
            edge[end] = 1;
            edge[end - (end > 0 ? 1 : 0)] = 1;
        }
        if (!line_open()) {
            edge[0] = 1;
        }
        repeated_blocks& seen = chunk_.seen->blocks;
        const unsigned char* const blocks = blocks_;
        std::size_t fresh_count = 0;
        for (std::size_t block = 0; block < count; ++block) {
            const unsigned char* const at = blocks + block * group;
            const std::uint64_t is_new = 1 - std::uint64_t{seen.seen_before(at)};
            const std::uint64_t inside = 1 - std::uint64_t{edge[block]};
            const std::uint64_t added = (1 + (inside << inside_shift)) * is_new;
            for (std::size_t place = 0; place < group; ++place) {
                places_[place][at[place]] += added;
            }
            fresh_count += is_new;
        }
        // The bytes themselves: from the places, at the end.
        chunk_.evidence.byte_total += fresh_count * group;
    }

    // Each place's counts of new groups: all of them in the low half, those
    // inside lines in the high half (a chunk has far fewer than 2^32).
    static constexpr unsigned inside_shift = 32;
    using packed_place_counts = std::array<std::array<std::uint64_t, 256>, group>;

    // The places counted, added to the chunk's once it is framed.
    void add_places()
    {
        block_places& places = chunk_.evidence.places;
        constexpr std::uint64_t low_half = (std::uint64_t{1} << inside_shift) - 1;
        for (std::size_t place = 0; place < group; ++place) {
            for (std::size_t value = 0; value < 256; ++value) {
                const std::uint64_t both = places_[place][value];
                places.anywhere[place][value] += static_cast<std::uint32_t>(both & low_half);
                places.inside[place][value] += static_cast<std::uint32_t>(both >> inside_shift);
            }
        }
    }

    void count_line(const unsigned char* last_group, std::uint64_t trailing_blanks)
    {
        ++chunk_.evidence.lines;
        if (chunk_.sampled) {
            count_trailing_blanks(last_group, trailing_blanks);
        }
    }

    void count_trailing_blanks(const unsigned char* last_group, std::uint64_t trailing_blanks)
    {
        const bool seen = chunk_.seen->last_groups.seen_before(last_group);
        chunk_.evidence.trailing_blanks[std::min<std::uint64_t>(trailing_blanks, group)] += seen ? 0 : 1;
    }

    // Decrypted bytes of the open line, its trailing blanks held back.
    void write_text(const unsigned char* bytes, std::size_t size)
    {
        if (size == 0) {
            return;
        }
        line_has_groups_ = true;
        std::memcpy(last_group_.data(), bytes + size - group, group);
        const std::size_t kept = without_trailing_blanks(bytes, size);
        if (kept == 0) {
            held_blanks_ += size;
            return;
        }
        chunk_.head_flushes = chunk_.head_flushes || head_open_;
        write_blanks(held_blanks_);
        std::memcpy(out_, bytes, kept);
        out_ += kept;
        held_blanks_ = size - kept;
    }

    void end_whole_line()
    {
        if (head_open_) {
            // Counted where the chunk is written, with what came before.
            chunk_.head_ends_whole = true;
            chunk_.head_groups = line_has_groups_;
            chunk_.head_blanks = held_blanks_;
            chunk_.head_last_group = last_group_;
            head_open_ = false;
        } else if (line_has_groups_) {
            count_line(last_group_.data(), held_blanks_);
        }
        held_blanks_ = 0;  // trimmed
        line_has_groups_ = false;
        write_line_end();
    }

    // A line that is not whole groups: its short last group is decrypted as
    // it is, and the line written untrimmed.
    void end_damaged_line(const unsigned char* data, std::size_t size)
    {
        if (head_open_) {
            chunk_.head_flushes = true;
            chunk_.head_ends_damaged = true;
            head_open_ = false;
        }
        write_blanks(held_blanks_);
        held_blanks_ = 0;
        const std::string text =
            cipher_.decrypt_short_block(std::string_view(reinterpret_cast<const char*>(data), size));
        std::memcpy(out_, text.data(), text.size());
        out_ += text.size();
        write_line_end();
        line_has_groups_ = false;
        ++chunk_.evidence.damaged;
        ++chunk_.groups;  // one yield for the short group
    }

    void write_line_end()
    {
        std::memcpy(out_, line_end, sizeof line_end);
        out_ += sizeof line_end;
    }

    void write_blanks(std::uint64_t count)
    {
        std::memset(out_, ' ', static_cast<std::size_t>(count));
        out_ += count;
    }

    cipher_chunk& chunk_;
    const block_cipher& cipher_;
    unsigned char* const blocks_;    // decrypted in place
    std::uint32_t* const ends_;      // of the lines in blocks_, after so many
    std::size_t end_count_ = 0;
    unsigned char* out_;
    std::size_t count_ = 0;  // groups gathered in blocks_
    // The line being laid out.
    bool head_open_;  // it began in an earlier chunk
    std::uint64_t held_blanks_ = 0;
    bool line_has_groups_ = false;
    std::array<unsigned char, 8> last_group_{};
    // Of the new groups (sample_bytes).
    packed_place_counts places_{};
};

std::size_t whole_alignments(std::size_t size)
{
    return std::max(size, aligned_buffer::alignment) / aligned_buffer::alignment *
           aligned_buffer::alignment;
}

}  // namespace

cipher_chunk::cipher_chunk(std::size_t chunk_size)
    : input(chunk_size + slack), output(most_written_per_byte * chunk_size + 2 * group + slack),
      blocks(chunk_decipher_blocks * group + slack)
{
    line_ends.reserve(most_chunk_line_ends);
    block_line_ends.resize(chunk_decipher_blocks);
}

void cipher_chunk::clear()
{
    size = 0;
    line_ends.clear();
    ends_without_pair = inside_line = sampled = false;
    written = 0;
    groups = 0;
    head_flushes = head_ends_whole = head_ends_damaged = head_groups = false;
    head_blanks = tail_blanks = 0;
    tail_groups = false;
    if (evidence.byte_total > 0) {
        evidence = text_evidence{};
        seen->blocks.forget();
        seen->last_groups.forget();
    }
    evidence.lines = 0;
    evidence.damaged = 0;
}

chunked_decryptor::chunked_decryptor(const block_cipher& cipher, work_control& control,
                                     output_file& output, std::size_t threads,
                                     std::size_t chunk_size)
    : cipher_(cipher),
      control_(control),
      output_(output),
      chunk_size_(whole_alignments(chunk_size)),
      threads_(threads == 0 ? machine_threads() : threads)
{
}

void chunked_decryptor::run(cipher_line_reader& reader)
{
    // A file of a few chunks is framed on this thread alone: a fresh chunk
    // for each thread (its pages zeroed by the system) and the threads'
    // start cost about what the threads win there (1 MiB: the same time,
    // a quarter less processor time).
    const std::uint64_t size = reader.input_size();
    const bool alone = size != 0 && size <= most_chunks_framed_alone * std::uint64_t{chunk_size_};
    const std::size_t threads = alone ? 1 : threads_;
    // Its chunks go to the system from where they were laid out: copied,
    // they touched the output's buffer, fresh pages for a few writes. A
    // larger file's buffer is touched once for many, and its writes of the
    // buffer whole fill the system's cache faster.
    written_in_place_ = alone;
    pipeline_.emplace(
        threads, chunk_size_, [this](cipher_chunk& chunk) { frame(chunk); },
        [this](cipher_chunk& chunk) { deliver(chunk); });
    if (threads >= cipher_line_reader::fewest_threads_reading_ahead) {
        reader.read_ahead_on_a_thread();
    }
    decided_run run;
    while (reader.next_run(run)) {
        add(run);
    }
    cipher_chunk& chunk = pipeline_->current();
    chunk.sampled = chunk_from_ < counted_whole || chunks_sampled_after_++ % then_one_chunk_in == 0;
    pipeline_->finish();
    // The disk starts on the last bytes before the chunks and threads are
    // let go and the verdict is weighed, not after.
    output_.write_out_now();
    yield_written();
}

void chunked_decryptor::add(const decided_run& run)
{
    std::uint64_t at = run.from;  // the next byte of the run to take
    std::size_t cut = 0;
    while (at < run.to || cut < run.cut_count) {
        cipher_chunk& chunk = pipeline_->current();
        std::uint64_t end = std::min<std::uint64_t>(run.to, chunk_from_ + chunk_size_);
        // The line ends whose bytes are all in, while there is room for
        // them: counted first, then stored in one go (short lines give one
        // a few bytes).
        const std::size_t had = chunk.line_ends.size();
        const std::size_t most = cut + std::min(run.cut_count - cut, most_chunk_line_ends - had);
        // Found by halving: the line ends are in order.
        const std::size_t taken = static_cast<std::size_t>(
            std::partition_point(run.cuts + cut, run.cuts + most,
                                 [end](const decided_cut& c) { return c.at + c.skip <= end; }) -
            run.cuts);
        if (taken > cut) {
            chunk.line_ends.resize(had + (taken - cut));
            std::uint32_t* into = chunk.line_ends.data() + had;
            const std::uint64_t from = chunk_from_;
            for (std::size_t i = cut; i < taken; ++i) {
                *into++ = static_cast<std::uint32_t>(run.cuts[i].at - from);
            }
            const decided_cut& last = run.cuts[taken - 1];
            chunk.ends_without_pair = last.skip == 0;
            line_start_ = last.at + last.skip;
            cut = taken;
        }
        const bool ends_full = chunk.line_ends.size() == most_chunk_line_ends;
        if (ends_full && cut < run.cut_count) {
            end = std::min(end, run.cuts[cut].at);  // no line end past the last it holds
        }
        std::memcpy(chunk.input.data() + chunk.size, run.data + (at - run.from), static_cast<std::size_t>(end - at));
        chunk.size += static_cast<std::size_t>(end - at);
        at = end;
        if (at == run.to && cut == run.cut_count && !ends_full) {
            return;  // the chunk has room for more
        }
        // Full: cut on a group boundary of its last line, before the CR of
        // a line end it does not hold.
        const std::uint64_t line_from = std::max(line_start_, chunk_from_);
        std::uint64_t split_by = end;
        if (cut < run.cut_count) {
            split_by = std::min(split_by, run.cuts[cut].at);
        }
        hand_over(line_from + (split_by - line_from) / group * group);
    }
}

void chunked_decryptor::hand_over(std::uint64_t end)
{
    cipher_chunk& chunk = pipeline_->current();
    const std::size_t kept = static_cast<std::size_t>(end - chunk_from_);
    std::array<unsigned char, group> carried{};
    const std::size_t carried_size = chunk.size - kept;
    std::memcpy(carried.data(), chunk.input.data() + kept, carried_size);
    chunk.size = kept;
    chunk.sampled = chunk_from_ < counted_whole || chunks_sampled_after_++ % then_one_chunk_in == 0;
    pipeline_->submit();
    yield_written();

    cipher_chunk& next = pipeline_->current();
    chunk_from_ = end;
    next.inside_line = line_start_ < end;
    std::memcpy(next.input.data(), carried.data(), carried_size);
    next.size = carried_size;
}

void chunked_decryptor::frame(cipher_chunk& chunk) const
{
    chunk_framer(chunk, cipher_).frame();
}

void chunked_decryptor::deliver(cipher_chunk& chunk)
{
    if (chunk.head_ends_whole && (chunk.head_groups || line_has_groups_)) {
        // The line earlier chunks began ends here: counted with all of it.
        const std::uint64_t blanks = chunk.head_flushes ? chunk.head_blanks : held_blanks_ + chunk.head_blanks;
        count_line(chunk.head_groups ? chunk.head_last_group.data() : last_group_.data(), blanks, chunk.sampled);
    }
    if (chunk.head_flushes) {
        write_blanks(output_, held_blanks_);
        held_blanks_ = 0;
    }
    if (written_in_place_) {
        output_.write_in_place(chunk.output.data(), chunk.written);
    } else {
        output_.write(chunk.output.data(), chunk.written);
    }
    add_evidence(evidence_, chunk.evidence);
    const bool head_ended = chunk.head_ends_whole || chunk.head_ends_damaged;
    if (!chunk.inside_line || head_ended) {
        held_blanks_ = chunk.tail_blanks;
        line_has_groups_ = chunk.tail_groups;
    } else {
        held_blanks_ += chunk.tail_blanks;
        line_has_groups_ = line_has_groups_ || chunk.tail_groups;
    }
    if (chunk.tail_groups) {
        last_group_ = chunk.tail_last_group;
    }
    groups_written_.fetch_add(chunk.groups, std::memory_order_relaxed);
}

void chunked_decryptor::count_line(const unsigned char* last_group, std::uint64_t trailing_blanks, bool sampled)
{
    ++evidence_.lines;
    if (sampled && !seen_last_groups_.seen_before(last_group)) {
        ++evidence_.trailing_blanks[std::min<std::uint64_t>(trailing_blanks, group)];
    }
}

void chunked_decryptor::yield_written()
{
    const std::uint64_t written = groups_written_.load(std::memory_order_relaxed);
    const std::uint64_t due = written - groups_yielded_;
    groups_yielded_ = written;
    control_.yield_to_events(static_cast<std::size_t>(due));  // one yield per group
}

}  // namespace varnelle
