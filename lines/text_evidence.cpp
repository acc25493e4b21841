#include "lines/text_evidence.h"

#include "lines/log_gamma.h"

#include "engine/table_texts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace varnelle {

namespace {

// The trailing blanks of a last group, learnt from the lines themselves
// (a neutral prior over the 9 counts, as the bytes), against noise, where
// each of them is a blank one time in 256.
double filling_log_odds(const std::array<std::uint64_t, 9>& trailing_blanks)
{
    constexpr double prior = 0.5;
    const double kinds = static_cast<double>(trailing_blanks.size());
    double lines = 0;
    double log_text = 0;
    double log_noise = 0;
    for (std::size_t k = 0; k < trailing_blanks.size(); ++k) {
        const auto count = static_cast<double>(trailing_blanks[k]);
        lines += count;
        log_text += log_gamma(prior + count) - log_gamma(prior);
        const double noise = k < 8 ? static_cast<double>(k) * std::log(1.0 / 256) + std::log(255.0 / 256)
                                   : 8 * std::log(1.0 / 256);
        log_noise += count * noise;
    }
    log_text += log_gamma(prior * kinds) - log_gamma(prior * kinds + lines);
    return log_text - log_noise;
}

// ln B(a, b), the Beta function.
double log_beta(double a, double b)
{
    return log_gamma(a) + log_gamma(b) - log_gamma(a + b);
}

// Log-probability of a sequence with `ones` of `count` bits set, its rate
// unknown (Jeffreys prior).
double log_bits(std::uint64_t ones, std::uint64_t count)
{
    constexpr double prior = 0.5;
    return log_beta(prior + static_cast<double>(ones), prior + static_cast<double>(count - ones)) -
           log_beta(prior, prior);
}

// log_bits for the many pairs of the verdicts, whose counts are mostly
// small and the same again and again: each ln Γ of a small count is worked
// out once a thread (the very values log_gamma gives, so the sums are
// those of log_bits, bit for bit).
class bits_log_odds {
public:
    double operator()(std::uint64_t ones, std::uint64_t count)
    {
        return half(ones) + half(count - ones) - whole(count) - prior_;
    }

private:
    static constexpr std::size_t remembered = 1024;
    static constexpr double prior = 0.5;

    // ln Γ(n + 1/2) and ln Γ(n + 1).
    double half(std::uint64_t n) { return remember(half_, n, prior); }
    double whole(std::uint64_t n) { return remember(whole_, n, 2 * prior); }
    static double remember(std::array<double, remembered>& known, std::uint64_t n, double offset)
    {
        const double x = offset + static_cast<double>(n);
        if (n >= remembered) {
            return log_gamma(x);
        }
        if (std::isnan(known[n])) {
            known[n] = log_gamma(x);
        }
        return known[n];
    }

    static std::array<double, remembered> unknown()
    {
        std::array<double, remembered> values;
        values.fill(std::numeric_limits<double>::quiet_NaN());
        return values;
    }
    std::array<double, remembered> half_ = unknown();
    std::array<double, remembered> whole_ = unknown();
    double prior_ = log_beta(prior, prior);
};

}  // namespace

namespace {

// ln of the mean of exp(x) over `logs`.
double log_mean_exp(std::span<const double> logs)
{
    const double most = *std::max_element(logs.begin(), logs.end());
    double sum = 0;
    for (const double log : logs) {
        sum += std::exp(log - most);
    }
    return most + std::log(sum / static_cast<double>(logs.size()));
}

bool is_control(std::size_t b)
{
    return (b < 0x20 && b != '\t') || b == 0x7f;
}

}  // namespace

std::uint64_t block_places::all_bytes(std::size_t place) const
{
    std::uint64_t count = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        count += anywhere[place][b];
    }
    return count;
}

std::uint64_t block_places::controls(std::size_t place) const
{
    std::uint64_t count = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        count += is_control(b) ? anywhere[place][b] : 0;
    }
    return count;
}

namespace {

// Log-odds, in nats, that bytes of a kind (`of_kind` at each place, of
// `all` there) are not as often at every place.
double uneven(const std::array<std::uint64_t, 8>& of_kind, const std::array<std::uint64_t, 8>& all)
{
    double apart = 0;
    std::uint64_t all_of_kind = 0;
    std::uint64_t every = 0;
    for (std::size_t place = 0; place < 8; ++place) {
        apart += log_bits(of_kind[place], all[place]);
        all_of_kind += of_kind[place];
        every += all[place];
    }
    return apart - log_bits(all_of_kind, every);
}

}  // namespace

double block_places::uneven_controls() const
{
    std::array<std::uint64_t, 8> of_kind{};
    std::array<std::uint64_t, 8> all{};
    for (std::size_t place = 0; place < 8; ++place) {
        of_kind[place] = controls(place);
        all[place] = all_bytes(place);
    }
    return uneven(of_kind, all);
}

double block_places::uneven_high_bytes() const
{
    constexpr std::size_t high = 0x80;
    std::array<std::uint64_t, 8> of_kind{};
    std::array<std::uint64_t, 8> all{};
    for (std::size_t place = 0; place < 8; ++place) {
        for (std::size_t b = 0; b < 256; ++b) {
            of_kind[place] += b >= high ? anywhere[place][b] : 0;
        }
        all[place] = all_bytes(place);
    }
    return uneven(of_kind, all);
}

double block_places::widest_control_gap() const
{
    std::uint64_t all_controls = 0;
    std::uint64_t all = 0;
    for (std::size_t place = 0; place < 8; ++place) {
        all_controls += controls(place);
        all += all_bytes(place);
    }
    double widest = 0;
    for (std::size_t place = 0; place < 8; ++place) {
        if (all_bytes(place) > 0) {
            widest = std::max(widest, static_cast<double>(controls(place)) / static_cast<double>(all_bytes(place)) -
                                          static_cast<double>(all_controls) / static_cast<double>(all));
        }
    }
    return widest;
}

namespace {

// The logs a pair needs of the other places' proportion of it: its own
// two, for text, and those of each share's rate, for a garbled bit. Many
// pairs have the same counts elsewhere (few bytes of either value), in one
// verdict and in the next file's (a run of small files meets the same few
// again and again), so each is worked out once a thread, up to as many as
// are kept; then the memory starts afresh.
class share_logs {
public:
    // The share of the bytes a garbled bit changes is not known: evenly
    // one of these many, from nearly none to nearly all.
    static constexpr std::size_t shares = 10;
    static constexpr std::size_t last = shares - 1;
    // What a bound needs, in one cache line: the pair's counts elsewhere
    // and when they were kept, ln of the other places' proportion (rate)
    // and of its other side, those of the first and last shares, and the
    // slope, in the share, of the first share's logs ((1 - 2 rate) over its
    // rate and over the last's).
    struct alignas(64) logs {
        std::uint64_t key;
        std::uint64_t kept_in;
        double of_rate;
        double of_other_rate;
        double of_first_share;
        double of_last_share;
        double first_slope;
        double last_slope;
    };

    // The share of the bytes garbled, the first one (k = 0) least.
    static double changed(std::size_t k) { return (static_cast<double>(k) + 0.5) / shares; }

    // The logs of a pair with `there` and `there_too` bytes of its two
    // values at the other places.
    const logs& at(std::uint64_t there, std::uint64_t there_too) { return hot_[find(there, there_too)]; }

    // Those and the logs of every share, in order.
    const logs& of_every_share(std::uint64_t there, std::uint64_t there_too, std::array<double, shares>& of_share)
    {
        const std::size_t slot = find(there, there_too);
        middle& others = middle_[slot];
        if (others.kept_in != generation_) {
            for (std::size_t k = 1; k < last; ++k) {
                others.of_share[k - 1] = share_log(rate_of(there, there_too), k);
            }
            others.kept_in = generation_;
        }
        const logs& known = hot_[slot];
        of_share[0] = known.of_first_share;
        std::copy(others.of_share.begin(), others.of_share.end(), of_share.begin() + 1);
        of_share[last] = known.of_last_share;
        return known;
    }

private:
    static constexpr std::size_t slot_bits = 9;
    static constexpr std::size_t slots = std::size_t{1} << slot_bits;
    // Half full at most: a count not kept yet is found out in a probe or two.
    static constexpr std::size_t most_kept = slots / 2;
    static constexpr std::uint64_t count_bits = 32;
    static constexpr std::uint64_t largest_kept = (std::uint64_t{1} << count_bits) - 1;
    // Counts past those kept go to a slot of their own, worked out afresh.
    static constexpr std::size_t spare = slots;

    struct middle {
        std::uint64_t kept_in;
        std::array<double, shares - 2> of_share;
    };

    // The other places' proportion, half a byte of each beforehand.
    static double rate_of(std::uint64_t there, std::uint64_t there_too)
    {
        return (static_cast<double>(there) + 0.5) / (static_cast<double>(there + there_too) + 1);
    }

    std::size_t find(std::uint64_t there, std::uint64_t there_too)
    {
        if (there > largest_kept || there_too > largest_kept) {
            work_out(there, there_too, hot_[spare]);
            middle_[spare].kept_in = 0;
            return spare;
        }
        const std::uint64_t key = there << count_bits | there_too;
        constexpr std::uint64_t spread = 0x9e3779b97f4a7c15;
        for (std::size_t slot = (key * spread) >> (64 - slot_bits);; slot = (slot + 1) % slots) {
            logs& known = hot_[slot];
            if (known.kept_in != generation_) {
                if (kept_ == most_kept) {
                    // Forget them all: none is of this generation.
                    ++generation_;
                    kept_ = 0;
                    return find(there, there_too);
                }
                ++kept_;
                known.key = key;
                known.kept_in = generation_;
                work_out(there, there_too, known);
                return slot;
            }
            if (known.key == key) {
                return slot;
            }
        }
    }

    // The shares are even about one half, so the rate one share gives a
    // byte with the bit is what the opposite share gives one without: a
    // log each.
    static double share_log(double rate, std::size_t k)
    {
        return std::log((1 - changed(k)) * rate + changed(k) * (1 - rate));
    }
    static void work_out(std::uint64_t there, std::uint64_t there_too, logs& into)
    {
        const double rate = rate_of(there, there_too);
        into.of_rate = std::log(rate);
        into.of_other_rate = std::log1p(-rate);
        into.of_first_share = share_log(rate, 0);
        into.of_last_share = share_log(rate, last);
        const double c = changed(0);
        into.first_slope = (1 - 2 * rate) / ((1 - c) * rate + c * (1 - rate));
        into.last_slope = (1 - 2 * rate) / (c * rate + (1 - c) * (1 - rate));
    }

    // Generation 0 is none: every slot starts out free.
    std::unique_ptr<logs[]> hot_{new logs[slots + 1]()};
    std::unique_ptr<middle[]> middle_{new middle[slots + 1]()};
    std::uint64_t generation_ = 1;
    std::size_t kept_ = 0;
};

// The memories of the verdicts' pairs, kept by each thread from one verdict
// to the next (what they hold depends on nothing but the counts).
struct pair_memories {
    bits_log_odds own;
    share_logs garbled;

    static pair_memories& of_this_thread()
    {
        thread_local const std::unique_ptr<pair_memories> memories = std::make_unique<pair_memories>();
        return *memories;
    }
};

// One place's bytes against those of the other places, a pair of values
// that differ in one bit at a time.
class place_pairs {
public:
    // How often, in text, a pair is at a place in a proportion of its own
    // (a column of a table: a case, a sign, a script of its own there)
    // rather than in that of the other places.
    static constexpr double own_column = 0.1;
    static inline const double log_alike = std::log(1 - own_column);
    static inline const double log_own = std::log(own_column);
    static constexpr std::size_t shares = share_logs::shares;

    place_pairs(std::size_t bit, pair_memories& memories) : mask_(std::size_t{1} << bit), memories_(memories) {}

    // The bytes of the pair's value without the bit (`here`) and with it
    // (`here_too`) at the place, and at the other places (`there`,
    // `there_too`).
    void add(std::uint64_t here, std::uint64_t here_too, std::uint64_t there, std::uint64_t there_too)
    {
        if (here + here_too == 0) {
            return;
        }
        std::array<double, shares> of_share;
        const share_logs::logs& logs = memories_.garbled.of_every_share(there, there_too, of_share);
        const double text = text_log(here, here_too, logs, memories_);
        for (std::size_t k = 0; k < shares; ++k) {
            garbled_[k] += static_cast<double>(here) * of_share[k] +
                           static_cast<double>(here_too) * of_share[shares - 1 - k] - text;
        }
    }

    // Log-probability of the pair's bytes at the place as text: in the
    // other places' proportion, or (a column) in one of its own.
    static double text_log(std::uint64_t here, std::uint64_t here_too, const share_logs::logs& logs,
                           pair_memories& memories)
    {
        // A count of none adds nothing.
        const double alike = (here == 0 ? 0.0 : static_cast<double>(here) * logs.of_rate) +
                             (here_too == 0 ? 0.0 : static_cast<double>(here_too) * logs.of_other_rate);
        const double own = memories.own(here, here + here_too);
        // ln((1 - own_column) e^alike + own_column e^own), the larger one's
        // exponential being 1.
        const double most = std::max(alike, own);
        const double alike_part = alike == most ? 1.0 : std::exp(alike - most);
        const double own_part = own == most ? 1.0 : std::exp(own - most);
        return most + std::log((1 - own_column) * alike_part + own_column * own_part);
    }
    // At most text_log, with no exponential: the larger of its two terms.
    static double text_at_least(std::uint64_t here, std::uint64_t here_too, const share_logs::logs& logs,
                                pair_memories& memories)
    {
        const double alike = (here == 0 ? 0.0 : static_cast<double>(here) * logs.of_rate) +
                             (here_too == 0 ? 0.0 : static_cast<double>(here_too) * logs.of_other_rate);
        const double own = memories.own(here, here + here_too);
        return std::max(log_alike + alike, log_own + own);
    }

    std::size_t mask() const { return mask_; }

    // Log-odds that the bit is garbled at the place, against text.
    double log_odds() const { return log_mean_exp(garbled_); }

private:
    std::size_t mask_;
    pair_memories& memories_;
    std::array<double, shares> garbled_{};
};

// An upper bound on place_pairs' log-odds from the first share's logs
// alone, and text's likelihood bounded by the larger of its two terms: no
// exponential, and a third of the logs. What a pair adds for a share c, ln
// of the likelihood of its bytes at rate + c (1 - 2 rate), is concave in c,
// and so is the sum: it lies below its tangent at the first share, whose
// slope takes no log. Text, garbled nowhere, is far below the odds that
// matter, so the bound mostly settles the verdict without the other shares.
class place_pairs_bound {
public:
    static constexpr std::size_t shares = share_logs::shares;

    explicit place_pairs_bound(pair_memories& memories) : memories_(memories) {}

    void add(std::uint64_t here, std::uint64_t here_too, std::uint64_t there, std::uint64_t there_too)
    {
        if (here + here_too == 0) {
            return;
        }
        const share_logs::logs& logs = memories_.garbled.at(there, there_too);
        const double text = place_pairs::text_at_least(here, here_too, logs, memories_);
        const double with = static_cast<double>(here) * logs.of_first_share;
        const double without = static_cast<double>(here_too) * logs.of_last_share;
        first_ += with + without - text;
        size_ += std::abs(with) + std::abs(without) + std::abs(text);
        slope_ += static_cast<double>(here) * logs.first_slope - static_cast<double>(here_too) * logs.last_slope;
    }

    // At least place_pairs' log-odds: ln of the mean over the shares of
    // e^(first + slope (c_k - c_0)), c_k - c_0 = k / shares.
    double log_odds_at_most() const
    {
        const double step = slope_ / shares;
        // Rising or near flat, the mean is at most its largest term;
        // falling, a geometric series.
        constexpr double flat = -1e-3;
        const double of_mean = step > flat ? std::max(0.0, step * (shares - 1))
                                           : std::log(std::expm1(step * shares) / std::expm1(step) / shares);
        return first_ + of_mean;
    }

    // The sum of the sizes of what was added: rounding errs by far less
    // than a millionth of it.
    double size() const { return size_; }

private:
    pair_memories& memories_;
    double first_ = 0;
    double slope_ = 0;
    double size_ = 0;
};

}  // namespace

namespace {

using place_counts = std::array<std::array<std::uint32_t, 256>, 8>;
using place_totals = std::array<std::array<std::uint64_t, 256>, 8>;

constexpr std::size_t bits = 8;
constexpr std::size_t cells = 8 * bits;

// How many bytes of each value are at the places other than each.
place_totals others_of(const place_counts& at)
{
    std::array<std::uint64_t, 256> everywhere{};
    for (std::size_t place = 0; place < 8; ++place) {
        for (std::size_t b = 0; b < 256; ++b) {
            everywhere[b] += at[place][b];
        }
    }
    place_totals others;
    for (std::size_t place = 0; place < 8; ++place) {
        for (std::size_t b = 0; b < 256; ++b) {
            others[place][b] = everywhere[b] - at[place][b];
        }
    }
    return others;
}

// Pairs of ASCII values and, for 0x80, their partners in the upper half:
// two bytes of the upper half are letters of some script, whose low bits
// are the letter's own.
constexpr std::size_t ascii = 0x80;

// Upper bounds on the log-odds of each place and bit of `bounded` from
// `first_bit` up (place_pairs_bound), into `logs` (place * (8 - first_bit)
// + bit - first_bit). Returns the largest size of their sums: rounding
// errs by far less than a millionth of it.
double bounded_cell_log_odds(const place_counts& at, const place_totals& others, std::size_t first_bit,
                             std::size_t bounded, pair_memories& memories, std::span<double> logs)
{
    double largest = 0;
    for (std::size_t place = 0; place < 8; ++place) {
        // The values at the place, for the pairs they are in: the
        // order of a bound's sum does not matter.
        std::array<std::uint8_t, 256> present;
        std::size_t present_ascii = 0;
        for (std::size_t b = 0; b < ascii; ++b) {
            present[present_ascii] = static_cast<std::uint8_t>(b);
            present_ascii += at[place][b] > 0 ? 1 : 0;
        }
        std::size_t present_all = present_ascii;
        for (std::size_t b = ascii; b < 256; ++b) {
            present[present_all] = static_cast<std::uint8_t>(b);
            present_all += at[place][b] > 0 ? 1 : 0;
        }
        for (std::size_t bit = first_bit; bit < bits; ++bit) {
            const std::size_t mask = std::size_t{1} << bit;
            if ((bounded & mask) == 0) {
                continue;
            }
            place_pairs_bound pairs(memories);
            const std::size_t values = mask == ascii ? present_all : present_ascii;
            for (std::size_t i = 0; i < values; ++i) {
                const std::size_t x = present[i] & ~mask;
                // A pair of two values present is added once, by its lower one.
                if (x == present[i] || at[place][x] == 0) {
                    pairs.add(at[place][x], at[place][x | mask], others[place][x], others[place][x | mask]);
                }
            }
            logs[place * (bits - first_bit) + bit - first_bit] = pairs.log_odds_at_most();
            largest = std::max(largest, pairs.size());
        }
    }
    return largest;
}

// The exact log-odds that `bit` is garbled at `place` (place_pairs).
double cell_log_odds(const place_counts& at, const place_totals& others, std::size_t place, std::size_t bit,
                     pair_memories& memories)
{
    place_pairs pairs(bit, memories);
    for (std::size_t x = 0; x < ascii; ++x) {
        if ((x & pairs.mask()) == 0) {
            const std::size_t y = x | pairs.mask();
            pairs.add(at[place][x], at[place][y], others[place][x], others[place][y]);
        }
    }
    return pairs.log_odds();
}

// A bound below `enough` by more than rounding: the exact odds are too.
bool settled_below(double bound, double enough, double largest, double terms)
{
    constexpr double beyond_rounding = 1e-6;
    constexpr double rounding_share = 1e-9;
    return bound < enough - terms * (beyond_rounding + rounding_share * largest);
}

// The log-odds of each place and bit from a first bit up, worked out when
// first asked for and kept: the test over single places and bits and that
// over an S-box's four share them.
class cell_odds {
public:
    // Bounds are worked out for the bits of `bounded` only.
    cell_odds(const place_counts& at, std::size_t first_bit, std::size_t bounded = 0xff)
        : at_(at), first_bit_(first_bit), bounded_bits_(bounded), others_(others_of(at)),
          memories_(pair_memories::of_this_thread())
    {
    }

    std::size_t first_bit() const { return first_bit_; }
    // The places and bits, each at place * (8 - first bit) + bit - first bit.
    std::size_t size() const { return 8 * (bits - first_bit_); }

    // Upper bounds on each one's log-odds (place_pairs_bound).
    std::span<const double> bounds()
    {
        if (!bounded_) {
            largest_ = bounded_cell_log_odds(at_, others_, first_bit_, bounded_bits_, memories_,
                                             std::span(bounds_.data(), size()));
            bounded_ = true;
        }
        return {bounds_.data(), size()};
    }
    // The largest size of the bounds' sums: rounding errs by far less than
    // a millionth of it.
    double largest()
    {
        bounds();
        return largest_;
    }

    double exact(std::size_t index)
    {
        if (!known_[index]) {
            exact_[index] = cell_log_odds(at_, others_, index / (bits - first_bit_),
                                          first_bit_ + index % (bits - first_bit_), memories_);
            known_[index] = true;
        }
        return exact_[index];
    }

private:
    const place_counts& at_;
    std::size_t first_bit_;
    std::size_t bounded_bits_;
    place_totals others_;
    pair_memories& memories_;
    bool bounded_ = false;
    double largest_ = 0;
    std::array<double, cells> bounds_{};
    std::array<double, cells> exact_{};
    std::array<bool, cells> known_{};
};

// Log-odds, in nats, that a bit from the first bit up at some place is
// changed at random in a share of the bytes, against the place holding
// text: in each pair of values that differ in that bit, the proportion of
// the other places, or (a column) one of its own. Where they are at most
// `enough`, exactly or an upper bound that is still below it; above, a
// lower bound that is still above it.
double flipped_bit_log_odds_of(cell_odds& odds, double enough)
{
    std::array<double, cells> all_logs;
    const std::span<double> logs(all_logs.data(), odds.size());
    // Each place and bit alike beforehand.
    if (std::isfinite(enough)) {
        const double at_most = log_mean_exp(odds.bounds());
        if (settled_below(at_most, enough, odds.largest(), 1)) {
            return at_most;
        }
    }
    double most_likely = -std::numeric_limits<double>::infinity();
    const std::size_t per_place = bits - odds.first_bit();
    for (std::size_t place = 0; place < 8; ++place) {
        for (std::size_t index = place * per_place; index < (place + 1) * per_place; ++index) {
            logs[index] = odds.exact(index);
            most_likely = std::max(most_likely, logs[index]);
        }
        // The odds are at least those of the most likely place and bit
        // alone, less the log of how many there are: once that is past
        // `enough`, the places left cannot change the outcome.
        constexpr double beyond_rounding = 1e-6;
        const double at_least = most_likely - std::log(static_cast<double>(logs.size()));
        if (at_least > enough + beyond_rounding) {
            return at_least;
        }
    }
    return log_mean_exp(logs);
}

// Entry n (from 1) of a table text: two decimal digits.
std::size_t table_entry(std::string_view table, std::size_t n)
{
    return static_cast<std::size_t>(table[2 * n - 2] - '0') * 10 + static_cast<std::size_t>(table[2 * n - 1] - '0');
}

// The cells (place * 8 + bit, bit 0 the lowest) of the four outputs of
// each S-box, from the engine's own tables: in the last round of
// decryption (`[0][box]`, the first half of the block before the final
// permutation) and in the one before it (`[1][box]`, the second half),
// through P and the final permutation.
using sbox_cells = std::array<std::array<std::array<std::uint8_t, 4>, 8>, 2>;

sbox_cells cells_of_each_sbox()
{
    constexpr std::size_t half = 32;
    sbox_cells of{};
    std::array<std::array<std::size_t, 8>, 2> found{};
    for (std::size_t out = 1; out <= 2 * half; ++out) {
        const std::size_t before = table_entry(table_texts::ip_inverse, out);
        const std::size_t round = before > half ? 1 : 0;
        const std::size_t box = (table_entry(table_texts::p, before - round * half) - 1) / 4;
        const std::size_t place = (out - 1) / bits;
        const std::size_t bit = bits - 1 - (out - 1) % bits;
        of[round][box][found[round][box]++] = static_cast<std::uint8_t>(place * bits + bit);
    }
    return of;
}

const sbox_cells& cells_of_sboxes()
{
    static const sbox_cells of_sbox = cells_of_each_sbox();
    return of_sbox;
}

// The bits of a byte the last round's S-box outputs reach (the same in
// every byte).
std::size_t last_round_bits()
{
    std::size_t mask = 0;
    for (const auto& outputs : cells_of_sboxes()[0]) {
        for (const std::uint8_t cell : outputs) {
            mask |= std::size_t{1} << (cell % bits);
        }
    }
    return mask;
}

// Log-odds, in nats, that the four outputs of one S-box of the last round
// (or, with `rounds` 2, of the one before it too) are garbled (the sum of
// their cells' log-odds), against text, each S-box alike beforehand; as
// exact as flipped_bit_log_odds_of about `enough`. Bounds are needed for
// the bits those rounds reach only.
double sbox_log_odds_of(cell_odds& odds, double enough, std::size_t rounds)
{
    const sbox_cells& of_sbox = cells_of_sboxes();
    constexpr std::size_t outputs = 4;
    std::array<double, 2 * 8> all_sboxes;
    const std::span<double> sboxes(all_sboxes.data(), rounds * 8);
    std::array<std::size_t, 2 * 8> order;
    for (std::size_t box = 0; box < sboxes.size(); ++box) {
        order[box] = box;
    }
    const bool bounded = std::isfinite(enough);
    if (bounded) {
        const std::span<const double> bounds = odds.bounds();
        for (std::size_t box = 0; box < sboxes.size(); ++box) {
            sboxes[box] = 0;
            for (const std::uint8_t cell : of_sbox[box / 8][box % 8]) {
                sboxes[box] += bounds[cell];
            }
        }
        const double at_most = log_mean_exp(sboxes);
        if (settled_below(at_most, enough, odds.largest(), outputs)) {
            return at_most;
        }
        // The likeliest first: the bounds of the rest may settle it then.
        std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(sboxes.size()),
                  [&](std::size_t a, std::size_t b) { return sboxes[a] > sboxes[b]; });
    }
    const double log_count = std::log(static_cast<double>(sboxes.size()));
    for (std::size_t k = 0; k < sboxes.size(); ++k) {
        const std::size_t box = order[k];
        sboxes[box] = 0;
        for (const std::uint8_t cell : of_sbox[box / 8][box % 8]) {
            sboxes[box] += odds.exact(cell);
        }
        // As for single cells: past `enough` alone, the rest cannot matter;
        // and the exact odds so far with the bounds of the rest are still
        // a bound.
        constexpr double beyond_rounding = 1e-6;
        if (sboxes[box] - log_count > enough + beyond_rounding) {
            return sboxes[box] - log_count;
        }
        if (bounded && k + 1 < sboxes.size()) {
            const double at_most = log_mean_exp(sboxes);
            if (settled_below(at_most, enough, odds.largest(), outputs)) {
                return at_most;
            }
        }
    }
    return log_mean_exp(sboxes);
}

// For each S-box of the round before the last, the last round's S-boxes
// whose inputs its outputs reach: through P into the half the last round
// takes, then through E, which gives each of those bits to one S-box or two.
using fed_sboxes = std::array<std::array<bool, 8>, 8>;

fed_sboxes sboxes_each_feeds()
{
    constexpr std::size_t half = 32;
    constexpr std::size_t expanded = 48;
    constexpr std::size_t inputs = 6;
    fed_sboxes feeds{};
    for (std::size_t at = 1; at <= half; ++at) {
        const std::size_t box = (table_entry(table_texts::p, at) - 1) / 4;
        for (std::size_t k = 1; k <= expanded; ++k) {
            if (table_entry(table_texts::e, k) == at) {
                feeds[box][(k - 1) / inputs] = true;
            }
        }
    }
    return feeds;
}

// ln((1 - p) + p e^x): a prior p of what has log-odds x, else nothing.
double maybe(double log_odds, double p)
{
    const double most = std::max(0.0, log_odds);
    return most + std::log((1 - p) * std::exp(-most) + p * std::exp(log_odds - most));
}

// Log-odds, in nats, that the outputs of one S-box of the round before the
// last are garbled, seen through the last round: a typo in its key bits
// changes its four bits of the block, and the half of the block they are
// in is the last round's input, so the outputs of the last round's S-boxes
// those bits reach are garbled too, in the blocks where they change (each
// such S-box weighed as garbled with a small prior, so that a few whose
// cells look garbled by chance add little). As exact as
// flipped_bit_log_odds_of about `enough`: the last round's cells are
// bounded first (their bounds are those the test of its S-boxes needed).
double through_last_round_log_odds_of(cell_odds& odds, double enough)
{
    // One in 20, set by bench/warning_figures.cpp on two corpora (one in
    // 10 let a few such S-boxes of a single line of a change log add up to
    // 5.3 nats under the right password; one in 50 missed a typo).
    constexpr double fed_sbox_garbled = 0.05;
    constexpr std::size_t outputs = 4;
    constexpr std::size_t terms = outputs + 6 * outputs;
    static const fed_sboxes feeds = sboxes_each_feeds();
    const sbox_cells& of_sbox = cells_of_sboxes();
    std::array<double, 8> own{};
    for (std::size_t box = 0; box < 8; ++box) {
        for (const std::uint8_t cell : of_sbox[1][box]) {
            own[box] += odds.exact(cell);
        }
    }
    // The round before's S-boxes with the last round's `last_round` odds.
    const auto with = [&](const std::array<double, 8>& last_round) {
        std::array<double, 8> before = own;
        for (std::size_t box = 0; box < 8; ++box) {
            for (std::size_t fed = 0; fed < 8; ++fed) {
                before[box] += feeds[box][fed] ? maybe(last_round[fed], fed_sbox_garbled) : 0.0;
            }
        }
        return log_mean_exp(before);
    };
    std::array<double, 8> last_round{};
    if (std::isfinite(enough)) {
        // `maybe` rises with the odds: bounds give a bound.
        const std::span<const double> bounds = odds.bounds();
        for (std::size_t box = 0; box < 8; ++box) {
            for (const std::uint8_t cell : of_sbox[0][box]) {
                last_round[box] += bounds[cell];
            }
        }
        const double at_most = with(last_round);
        if (settled_below(at_most, enough, odds.largest(), terms)) {
            return at_most;
        }
        last_round.fill(0);
    }
    for (std::size_t box = 0; box < 8; ++box) {
        for (const std::uint8_t cell : of_sbox[0][box]) {
            last_round[box] += odds.exact(cell);
        }
    }
    return with(last_round);
}

}  // namespace

double block_places::flipped_bit_log_odds(double enough) const
{
    cell_odds odds(inside, 0);
    return flipped_bit_log_odds_of(odds, enough);
}

double block_places::flipped_high_bit_log_odds(double enough) const
{
    constexpr std::size_t high_bit = 7;
    cell_odds odds(anywhere, high_bit);
    return flipped_bit_log_odds_of(odds, enough);
}

double block_places::sbox_outputs_log_odds(double enough) const
{
    cell_odds odds(inside, 0);
    return sbox_log_odds_of(odds, enough, 2);
}

double block_places::last_round_outputs_log_odds(double enough) const
{
    cell_odds odds(anywhere, 0, last_round_bits());
    return sbox_log_odds_of(odds, enough, 1);
}

double block_places::through_last_round_log_odds(double enough) const
{
    cell_odds odds(anywhere, 0, last_round_bits());
    return through_last_round_log_odds_of(odds, enough);
}

bool block_places::garbled() const
{
    // Set by bench/warning_figures.cpp over real text files (no false alarm
    // at 3 lines and more). Control bytes: text has none to gather at one
    // place, so a little evidence and a small gap are enough.
    constexpr double most_uneven_controls = 6.0;
    constexpr double widest_controls = 0.02;
    // Bits: odds of about 150 to 1 (text under its password, tables too,
    // stays below 4 over two corpora of this machine's files; see
    // bench/warning_corpus.sh).
    constexpr double least_flipped_bit = 5.0;
    // One S-box's four bits, inside lines and (the last round's) over every
    // group: text under its password stays below 4 at 3 lines and more,
    // 5.5 at 1 or 2, over the same two corpora and a third.
    constexpr double least_sbox_outputs = 6.0;
    const double uneven = uneven_controls();
    if (uneven > most_uneven_controls && widest_control_gap() >= widest_controls) {
        return true;
    }
    // Pairs are judged against text. Data of every byte value (binary kept
    // as lines) has control bytes alike at every place, and its places hold
    // what the data holds there; a typo garbles text, whose control bytes
    // gather where bits were garbled. (A typo that garbles every place puts
    // control bytes at each, but its high bit only at some: the others keep
    // the text's.)
    constexpr double data_controls = 0.01;
    bool controls_everywhere = uneven <= 0 && uneven_high_bytes() <= 0;
    for (std::size_t place = 0; place < 8; ++place) {
        controls_everywhere = controls_everywhere && static_cast<double>(controls(place)) >=
                                                         data_controls * static_cast<double>(all_bytes(place));
    }
    if (controls_everywhere) {
        return false;
    }
    constexpr std::size_t high_bit = 7;
    cell_odds of_inside(inside, 0);
    cell_odds high_anywhere(anywhere, high_bit);
    if (flipped_bit_log_odds_of(of_inside, least_flipped_bit) > least_flipped_bit ||
        flipped_bit_log_odds_of(high_anywhere, least_flipped_bit) > least_flipped_bit) {
        return true;
    }
    const double inside_sboxes = sbox_log_odds_of(of_inside, least_sbox_outputs, 2);
    if (inside_sboxes > least_sbox_outputs) {
        return true;
    }
    // The last round's S-boxes over every group, the costly count: the
    // groups inside lines are part of them, and where those are clearly
    // against any S-box's garbling (odds, or their bound, below 1 in 7),
    // the edges of lines are not weighed (on the corpora, the same
    // verdicts as weighing them always; of 2000 notes, 39 are weighed).
    constexpr double inside_against_sboxes = -2.0;
    if (inside_sboxes < inside_against_sboxes) {
        return false;
    }
    cell_odds last_round_anywhere(anywhere, 0, last_round_bits());
    if (sbox_log_odds_of(last_round_anywhere, least_sbox_outputs, 1) > least_sbox_outputs) {
        return true;
    }
    // The round before's S-boxes through the last round, over every group:
    // a hypothesis with more freedom than one S-box's four bits, so it needs
    // more. Text under its password stays below 4.2 on the three sets and
    // 5.4 on 25,000 first lines (1 to 3) of manual pages, headers, Python
    // files and change logs; the typos of short files it alone warns of
    // score 9 to 18.
    constexpr double least_through_last_round = 8.0;
    return through_last_round_log_odds_of(last_round_anywhere, least_through_last_round) > least_through_last_round;
}

double text_evidence::password_log_odds() const
{
    // The file may itself hold noise-like bytes (compressed or encrypted
    // data stored as lines): that much is all the bytes can say against
    // the password, however many there are.
    constexpr double noise_like_content = -8.0;
    // Text of any script: Latin, a single-byte set with its letters in the
    // upper half, UTF-8's multi-byte sequences. A short line of Greek pays
    // for each letter under the Latin prior alone, yet is far from noise.
    // Latin text, most of what is encrypted, pays ln 1/0.8 for the others;
    // they pay ln 10 (set by bench/warning_figures.cpp: no false alarm on
    // short files of other scripts, noise still as far below text).
    constexpr double latin_weight = 0.8;
    constexpr double other_script_weight = 0.1;
    struct script {
        text_model model;
        double log_weight;
    };
    static const std::array<script, 3> any_text = {
        script{text_model(text_model::latin_text), std::log(latin_weight)},
        script{text_model(text_model::upper_half_text), std::log(other_script_weight)},
        script{text_model(text_model::multi_byte_text), std::log(other_script_weight)}};
    std::array<double, any_text.size()> each{};
    for (std::size_t k = 0; k < any_text.size(); ++k) {
        each[k] = any_text[k].log_weight + any_text[k].model.evidence(bytes, byte_total);
    }
    const double most = *std::max_element(each.begin(), each.end());
    double sum = 0;
    for (const double e : each) {
        sum += std::exp(e - most);
    }
    const double content = most + std::log(sum);
    const double bounded = content > noise_like_content
                               ? content + std::log1p(std::exp(noise_like_content - content))
                               : noise_like_content + std::log1p(std::exp(content - noise_like_content));
    return bounded + filling_log_odds(trailing_blanks);
}

bool text_evidence::looks_like_noise() const
{
    return judged_noise ? *judged_noise : weigh_noise();
}

bool text_evidence::weigh_noise() const
{
    // Set by bench/warning_figures.cpp over real text files: no false alarm,
    // and a warning for all but the shortest files under a wrong password.
    // The typo test last: it costs the most, and it is not needed once
    // another sign has spoken.
    constexpr double least_log_odds = 0.0;
    return line_ends.not_cipher_lines || (damaged >= 2 && damaged > lines) ||
           password_log_odds() < least_log_odds || places.garbled();
}

std::vector<std::string> text_evidence::remarks() const
{
    std::vector<std::string> said;
    const auto add = [&said](std::string remark) { said.push_back(std::move(remark)); };
    if (line_ends.line_ends_changed_to_lf()) {
        add("Its line ends seem to have been changed from CR LF to LF, as a transfer in text "
            "mode does: the lines cannot be read back.");
    } else if (damaged > 0) {
        add(std::to_string(damaged) + (damaged == 1 ? " line is" : " lines are") +
            " not a whole number of 8-byte blocks: the file was cut or changed, and " +
            (damaged == 1 ? "that line is" : "those lines are") + " not the text.");
    }
    if (line_ends.doubtful > 0) {
        add("Some lines could not be told apart from noise and may be wrong.");
    }
    return said;
}

}  // namespace varnelle
