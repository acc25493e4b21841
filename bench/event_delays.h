// Delays of events in the windows' liveness benchmarks, in milliseconds, and
// their figures: median, 99th percentile and maximum against the aim that
// every event is handled within 50 ms.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace varnelle::bench {

inline constexpr double liveness_target_ms = 50;

inline double as_ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct event_delays {
    std::vector<double> ms;

    double longest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    bool within_target() const { return !ms.empty() && longest() <= liveness_target_ms; }

    void print(const char* what) const
    {
        if (ms.empty()) {
            std::printf("%-34s none\n", what);
            return;
        }
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&sorted](std::size_t percent) {
            return sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
        };
        std::printf("%-34s %6zu   median %6.2f ms   99th percentile %7.2f ms   max %7.2f ms   %s\n", what,
                    sorted.size(), at(50), at(99), sorted.back(),
                    sorted.back() <= liveness_target_ms ? "within 50 ms" : "OVER 50 ms");
    }
};

}  // namespace varnelle::bench
