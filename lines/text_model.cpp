#include "lines/text_model.h"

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

text_model::text_model()
{
    pseudo_counts_.fill(prior_count);
    log_pseudo_counts_.fill(std::log(prior_count));
    pseudo_total_ = prior_count * 256;
}

void text_model::learn(const byte_counts& counts)
{
    std::uint64_t total = 0;
    for (const std::uint64_t count : counts) {
        total += count;
    }
    const double scale =
        total > most_weight ? most_weight / static_cast<double>(total) : 1.0;
    pseudo_total_ = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        pseudo_counts_[b] = prior_count + scale * static_cast<double>(counts[b]);
        log_pseudo_counts_[b] = std::log(pseudo_counts_[b]);
        pseudo_total_ += pseudo_counts_[b];
    }
}

double text_model::evidence(const byte_counts& counts, std::uint64_t total) const
{
    // The probability of the bytes, one after another, each predicted from
    // the pseudo-counts and the bytes before it: a ratio of Gamma functions,
    // whatever their order.
    double log_text = std::lgamma(pseudo_total_) -
                      std::lgamma(pseudo_total_ + static_cast<double>(total));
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
            log_text += std::lgamma(pseudo_counts_[b] + static_cast<double>(count)) -
                        std::lgamma(pseudo_counts_[b]);
        }
    }
    return log_text + static_cast<double>(total) * std::log(256.0);
}

}  // namespace varnelle
