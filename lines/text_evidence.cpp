#include "lines/text_evidence.h"

#include <algorithm>
#include <cmath>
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
        log_text += std::lgamma(prior + count) - std::lgamma(prior);
        const double noise = k < 8 ? static_cast<double>(k) * std::log(1.0 / 256) + std::log(255.0 / 256)
                                   : 8 * std::log(1.0 / 256);
        log_noise += count * noise;
    }
    log_text += std::lgamma(prior * kinds) - std::lgamma(prior * kinds + lines);
    return log_text - log_noise;
}

// ln B(a, b), the Beta function.
double log_beta(double a, double b)
{
    return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
}

// Log-probability of a sequence with `ones` of `count` bits set, its rate
// unknown (Jeffreys prior).
double log_bits(std::uint64_t ones, std::uint64_t count)
{
    constexpr double prior = 0.5;
    return log_beta(prior + static_cast<double>(ones), prior + static_cast<double>(count - ones)) -
           log_beta(prior, prior);
}

}  // namespace

double block_places::uneven(std::size_t bit) const
{
    double apart = 0;
    std::uint64_t all_ones = 0;
    std::uint64_t all = 0;
    for (std::size_t place = 0; place < 8; ++place) {
        apart += log_bits(ones(place, bit), bytes(place));
        all_ones += ones(place, bit);
        all += bytes(place);
    }
    return apart - log_bits(all_ones, all);
}

namespace {

// The widest of `gap(share at a place, share over all)` over the places.
template <class Gap>
double widest_of(const block_places& places, std::size_t bit, Gap gap)
{
    std::uint64_t all_ones = 0;
    std::uint64_t all = 0;
    for (std::size_t place = 0; place < 8; ++place) {
        all_ones += places.ones(place, bit);
        all += places.bytes(place);
    }
    if (all == 0) {
        return 0;
    }
    const double overall = static_cast<double>(all_ones) / static_cast<double>(all);
    double widest = 0;
    for (std::size_t place = 0; place < 8; ++place) {
        if (places.bytes(place) > 0) {
            const double share =
                static_cast<double>(places.ones(place, bit)) / static_cast<double>(places.bytes(place));
            widest = std::max(widest, gap(share, overall));
        }
    }
    return widest;
}

}  // namespace

double block_places::widest_gap(std::size_t bit) const
{
    return widest_of(*this, bit, [](double share, double overall) { return std::abs(share - overall); });
}

double block_places::widest_gap_towards_half(std::size_t bit) const
{
    // Against the middle place's share: a few garbled places do not move it.
    std::vector<double> shares;
    for (std::size_t place = 0; place < 8; ++place) {
        if (bytes(place) > 0) {
            shares.push_back(static_cast<double>(ones(place, bit)) / static_cast<double>(bytes(place)));
        }
    }
    if (shares.empty()) {
        return 0;
    }
    std::sort(shares.begin(), shares.end());
    const double middle = shares[shares.size() / 2];
    double widest = 0;
    for (const double share : shares) {
        widest = std::max(widest, std::abs(middle - 0.5) - std::abs(share - 0.5));
    }
    return widest;
}

namespace {

bool is_control(std::size_t b)
{
    return (b < 0x20 && b != '\t') || b == 0x7f;
}

}  // namespace

namespace {

// Blanks fill a line's last group; digits stand in columns of numbers
// among letters, a place of their own in a table.
bool judged_for_bits(std::size_t b)
{
    return b != ' ' && (b < '0' || b > '9');
}

}  // namespace

std::uint64_t block_places::bytes(std::size_t place) const
{
    std::uint64_t count = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        count += judged_for_bits(b) ? inside[place][b] : 0;
    }
    return count;
}

std::uint64_t block_places::ones(std::size_t place, std::size_t bit) const
{
    std::uint64_t count = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        count += judged_for_bits(b) && ((b >> bit) & 1u) != 0 ? inside[place][b] : 0;
    }
    return count;
}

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

double block_places::uneven_controls() const
{
    double apart = 0;
    std::uint64_t all_controls = 0;
    std::uint64_t all = 0;
    for (std::size_t place = 0; place < 8; ++place) {
        apart += log_bits(controls(place), all_bytes(place));
        all_controls += controls(place);
        all += all_bytes(place);
    }
    return apart - log_bits(all_controls, all);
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

bool block_places::garbled() const
{
    // Set by bench/warning_figures.cpp over real text files (no false alarm
    // at 3 lines and more). Control bytes: text has none to gather at one
    // place, so a little evidence and a small gap are enough.
    constexpr double most_uneven_controls = 6.0;
    constexpr double widest_controls = 0.02;
    if (uneven_controls() > most_uneven_controls && widest_control_gap() >= widest_controls) {
        return true;
    }
    // Bits: large files show small true differences beyond doubt (the words
    // of aligned columns), so the gap must also be wide, as a bit at random
    // makes it.
    constexpr double most_uneven = 20.0;
    constexpr double widest = 0.25;
    // A place this much nearer half needs little evidence (a file of a few
    // lines).
    constexpr double little_uneven = 4.0;
    constexpr double widest_by_far = 0.35;
    // The bits text sets unevenly by kind of byte, the same at every place:
    // 0x20 (small letters, digits, blanks) and 0x40 (letters); the low
    // bits vary with the letter, and a column of numbers sets them at
    // random where its digits are.
    constexpr std::size_t highest = 7;
    constexpr std::size_t lowest_judged = 5;
    for (std::size_t bit = lowest_judged; bit < 8; ++bit) {
        const double gap = bit == highest ? widest_gap(bit) : widest_gap_towards_half(bit);
        const double evidence = uneven(bit);
        if ((evidence > most_uneven && gap >= widest) || (evidence > little_uneven && gap >= widest_by_far)) {
            return true;
        }
    }
    return false;
}

double text_evidence::password_log_odds() const
{
    // The file may itself hold noise-like bytes (compressed or encrypted
    // data stored as lines): that much is all the bytes can say against
    // the password, however many there are.
    constexpr double noise_like_content = -8.0;
    const text_model any_text;
    const double content = any_text.evidence(bytes, byte_total);
    const double bounded = content > noise_like_content
                               ? content + std::log1p(std::exp(noise_like_content - content))
                               : noise_like_content + std::log1p(std::exp(content - noise_like_content));
    return bounded + filling_log_odds(trailing_blanks);
}

bool text_evidence::looks_like_noise() const
{
    // Set by bench/warning_figures.cpp over real text files: no false alarm,
    // and a warning for all but the shortest files under a wrong password.
    constexpr double least_log_odds = 0.0;
    const bool partial_key = places.garbled();
    return password_log_odds() < least_log_odds || partial_key || line_ends.not_cipher_lines ||
           (damaged >= 2 && damaged > lines);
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
