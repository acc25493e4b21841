#include "lines/text_model.h"

#include "lines/log_gamma.h"

#include <algorithm>
#include <cmath>

namespace varnelle {

void count_bytes(byte_counts& counts, const unsigned char* data, std::size_t size)
{
    constexpr std::size_t worth_tables = 4096;
    if (size < worth_tables) {
        for (std::size_t i = 0; i < size; ++i) {
            ++counts[data[i]];
        }
        return;
    }
    // Four tables, so that runs of one byte do not wait on one counter.
    std::array<std::array<std::uint32_t, 256>, 4> part{};
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++part[0][data[i]];
        ++part[1][data[i + 1]];
        ++part[2][data[i + 2]];
        ++part[3][data[i + 3]];
    }
    for (; i < size; ++i) {
        ++part[0][data[i]];
    }
    for (std::size_t b = 0; b < 256; ++b) {
        counts[b] += std::uint64_t{part[0][b]} + part[1][b] + part[2][b] + part[3][b];
    }
}

text_model::byte_kind text_model::kind_of(unsigned char b)
{
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
        return letter;
    }
    if (b == ' ' || b == '\t') {
        return blank;
    }
    if (b > ' ' && b < 0x7f) {
        return punctuation;
    }
    if (b >= 0xc0) {
        return upper_letter;
    }
    if (b >= 0xa0) {
        return upper_sign;
    }
    return b >= 0x80 ? upper_control : control;
}

text_model::text_model(const prior& before_any) : prior_(before_any)
{
    learn(byte_counts{});
}

void text_model::learn(const byte_counts& counts)
{
    std::uint64_t total = 0;
    std::array<double, kinds> kind_counts{};
    std::array<double, kinds> kind_sizes{};
    for (std::size_t b = 0; b < 256; ++b) {
        total += counts[b];
        kind_counts[kind_of(static_cast<unsigned char>(b))] += static_cast<double>(counts[b]);
        kind_sizes[kind_of(static_cast<unsigned char>(b))] += 1;
    }
    const double scale =
        total > most_weight ? most_weight / static_cast<double>(total) : 1.0;
    const double learnt = scale * static_cast<double>(total);
    // Each kind's share: the prior's, blended with the file's.
    std::array<double, kinds> per_byte{};
    for (std::size_t k = 0; k < kinds; ++k) {
        const double share = (kind_weight * prior_.share[k] + scale * kind_counts[k]) / (kind_weight + learnt);
        per_byte[k] = prior_.byte_weight * share / kind_sizes[k];
    }
    pseudo_total_ = 0;
    double log_sum = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        pseudo_counts_[b] = per_byte[kind_of(static_cast<unsigned char>(b))] + scale * static_cast<double>(counts[b]);
        log_pseudo_counts_[b] = std::log(pseudo_counts_[b]);
        pseudo_total_ += pseudo_counts_[b];
        log_sum += log_pseudo_counts_[b];
    }
    noise_per_byte_ = log_sum / 256 - std::log(pseudo_total_) + std::log(256.0);
}

double text_model::evidence(const byte_counts& counts, std::uint64_t total) const
{
    // The probability of the bytes, one after another, each predicted from
    // the pseudo-counts and the bytes before it: a ratio of Gamma functions,
    // whatever their order.
    double log_text = log_gamma(pseudo_total_) -
                      log_gamma(pseudo_total_ + static_cast<double>(total));
    // Most bytes come once or twice in a stretch weighed: then the ratio is
    // a product of one or two terms, the first of them known.
    constexpr std::uint64_t few = 2;
    for (std::size_t b = 0; b < 256; ++b) {
        const std::uint64_t count = counts[b];
        if (count == 0) {
            continue;
        }
        if (count <= few) {
            log_text += log_pseudo_counts_[b] + (count == 2 ? std::log(pseudo_counts_[b] + 1) : 0.0);
        } else {
            log_text += log_gamma(pseudo_counts_[b] + static_cast<double>(count)) -
                        log_gamma(pseudo_counts_[b]);
        }
    }
    return log_text + static_cast<double>(total) * std::log(256.0);
}

}  // namespace varnelle
