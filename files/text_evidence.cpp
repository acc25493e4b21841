/*
 * Weighs line endings and byte counts as text against noise by adding log-likelihood ratios; a sum
 * above zero favours text.
 */
#include "files/text_evidence.h"

#include <algorithm>
#include <cmath>

namespace varnelle {

double text_evidence::password_log_odds() const
{
    constexpr double text_blank_end = 0.5;
    constexpr double noise_blank_end = 1.0 / 256;
    constexpr double text_noise = 0.01;
    constexpr double noise_noise = 30.0 / 256;
    constexpr double not_text = -8.0;  // the odds of binary content, in nats
    const double other_lines = static_cast<double>(lines - blank_ended);
    const double clean = static_cast<double>(bytes - noise);
    // Each blank-ended line adds ln 128, about 4.85; each other line takes off about 0.69.
    const double endings = static_cast<double>(blank_ended) * std::log(text_blank_end / noise_blank_end) +
                           other_lines * std::log((1 - text_blank_end) / (1 - noise_blank_end));
    const double content = static_cast<double>(noise) * std::log(text_noise / noise_noise) +
                           clean * std::log((1 - text_noise) / (1 - noise_noise));
    // The floor lets line endings outweigh binary content: ten noise bytes alone give about -24.6,
    // raised to -8, and two blank-ended lines then bring the total to about 1.7.
    return endings + std::max(content, not_text);
}

}  // namespace varnelle
