/*
 * Passes a file through a ring of slots from a helper thread, which fills them and finds their CR
 * LF pairs, to a reader, which copies them out. A slot's ready flag, guarded by the mutex, says
 * whose it is: the helper's while clear, the reader's while set, so its bytes and pairs need no
 * lock. Both sides take the slots in the same order, by sequence modulo their number, which keeps
 * the file's order.
 */
#include "lines/read_ahead.h"

#include "lines/pair_search.h"

#include <algorithm>
#include <cstring>

namespace varnelle {

// `reads_ahead` must be at least 1, as slots are picked modulo their number.
read_ahead::read_ahead(byte_source& source, std::size_t read_size, std::size_t reads_ahead)
    : source_(source), read_size_(read_size)
{
    // Pairs are kept as offsets within a read.
    static_assert(sizeof(std::int32_t) == 4);
    // At most 2^30, so that a read's size and each offset in it fit an int32_t.
    if (read_size > std::size_t{1} << 30) {
        read_size_ = std::size_t{1} << 30;
    }
    slots_.reserve(reads_ahead);
    for (std::size_t i = 0; i < reads_ahead; ++i) {
        slots_.emplace_back(read_size);
    }
    helper_ = std::thread([this] { work(); });
}

read_ahead::~read_ahead()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Waits out a source read under way, as stopping_ is looked at only between reads.
    helper_.join();
}

void read_ahead::work()
{
    bool cr_last = false;  // the last byte read before is a CR
    for (std::uint64_t sequence = 0;; ++sequence) {
        slot& s = slots_[sequence % slots_.size()];
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !s.ready; });
            if (stopping_) {
                return;
            }
        }
        // The slot is the helper's until it is marked ready.
        s.pairs.clear();
        s.failure = nullptr;
        try {
            s.size = source_.read(s.bytes.data(), read_size_);
        } catch (...) {
            s.size = 0;
            s.failure = std::current_exception();
        }
        if (cr_last && s.size > 0 && s.bytes.data()[0] == '\n') {
            s.pairs.push_back(-1);  // a pair across two reads
        }
        // The room for every pair a read can hold is taken already.
        append_pairs(s.bytes.data(), s.size, std::int32_t{0}, s.pairs, [](std::size_t) {});
        // append_pairs finds a pair only where both bytes are in this read, so a CR at its end is
        // left for the next one to settle.
        cr_last = s.size > 0 && s.bytes.data()[s.size - 1] == '\r';
        const bool last = s.size == 0;
        {
            const std::lock_guard lock(mutex_);
            s.ready = true;
        }
        changed_.notify_all();
        if (last) {
            return;  // the end, or a failure: nothing more is read
        }
    }
}

std::size_t read_ahead::read(unsigned char* into, std::size_t capacity, std::vector<std::uint32_t>& pairs,
                             std::uint64_t base, const std::function<void(std::size_t pairs)>& before_growing)
{
    std::size_t filled = 0;
    while (filled < capacity) {
        slot& s = slots_[next_ % slots_.size()];
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return s.ready; });
        }
        if (s.size == 0) {
            // The end, or a failure, kept for every read after: thrown by
            // the first that reaches it with nothing filled.
            if (s.failure && filled == 0) {
                std::rethrow_exception(s.failure);
            }
            break;
        }
        const std::size_t part = std::min(capacity - filled, s.size - taken_from_);
        std::memcpy(into + filled, s.bytes.data() + taken_from_, part);
        filled += part;
        taken_from_ += part;
        const auto first = s.pairs.begin() + static_cast<std::ptrdiff_t>(pairs_given_);
        // A pair is given once its CR is handed out, even if its LF is not: with 10 bytes taken, a
        // CR at 9 is given and one at 10 waits.
        const auto last = std::lower_bound(first, s.pairs.end(), static_cast<std::int32_t>(taken_from_));
        const std::size_t had = pairs.size();
        const std::size_t total = had + static_cast<std::size_t>(last - first);
        if (total > pairs.capacity()) {
            before_growing(total);
        }
        pairs.resize(total);
        const std::uint64_t from = offset_ - base;
        // A place of -1 keeps its sign when widened, so the unsigned sum wraps to one less: from
        // 4096 it gives 4095, the last byte of the read before.
        std::transform(first, last, pairs.begin() + static_cast<std::ptrdiff_t>(had), [from](std::int32_t at) {
            return static_cast<std::uint32_t>(from + static_cast<std::uint64_t>(static_cast<std::int64_t>(at)));
        });
        pairs_given_ = static_cast<std::size_t>(last - s.pairs.begin());
        if (taken_from_ == s.size) {
            offset_ += s.size;
            taken_from_ = 0;
            pairs_given_ = 0;
            ++next_;
            {
                const std::lock_guard lock(mutex_);
                // Cleared only after the last use of the slot, since the helper may refill it at
                // once.
                s.ready = false;
            }
            changed_.notify_all();
        }
    }
    return filled;
}

}  // namespace varnelle
