#include "lines/text_evidence.h"

#include <cmath>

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

double block_places::uneven_high_bit() const
{
    double apart = 0;
    std::uint64_t all_high = 0;
    std::uint64_t all = 0;
    for (std::size_t place = 0; place < 8; ++place) {
        apart += log_bits(high_bits[place], bytes[place]);
        all_high += high_bits[place];
        all += bytes[place];
    }
    return apart - log_bits(all_high, all);
}

double block_places::widest_high_bit_gap() const
{
    std::uint64_t all_high = 0;
    std::uint64_t all = 0;
    for (std::size_t place = 0; place < 8; ++place) {
        all_high += high_bits[place];
        all += bytes[place];
    }
    double widest = 0;
    for (std::size_t place = 0; place < 8; ++place) {
        if (bytes[place] > 0 && all > 0) {
            const double share = static_cast<double>(high_bits[place]) / static_cast<double>(bytes[place]);
            widest = std::max(widest, std::abs(share - static_cast<double>(all_high) / static_cast<double>(all)));
        }
    }
    return widest;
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
    // Over 4000 real text files the right password never gave more than 0;
    // large files show small true differences beyond doubt (the first words
    // of lines), so the gap must also be wide, as a bit at random makes it
    // (half the bytes high at that place, against few or many at the rest).
    constexpr double most_uneven = 60.0;
    constexpr double widest_gap = 0.15;
    const bool partial_key =
        places.uneven_high_bit() > most_uneven && places.widest_high_bit_gap() >= widest_gap;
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
