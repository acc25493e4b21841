// The one fake of a window's timer: ticks as time is moved on, and starts
// its countdown afresh each time it is started, as a real timer does (so a
// restart that holds the ticks back shows).
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace varnelle::testing {

class fake_timer {
public:
    explicit fake_timer(std::chrono::milliseconds interval) : interval_(interval) {}

    std::function<void()> on_tick;
    int starts = 0;  // how often it was started
    int ticks = 0;

    void start()
    {
        running_ = true;
        elapsed_ = {};
        ++starts;
    }
    void stop() { running_ = false; }
    bool running() const { return running_; }

    // Moves time on by `by`, ticking at every interval passed while running.
    void advance(std::chrono::milliseconds by)
    {
        while (running_ && by.count() > 0) {
            const auto step = std::min(by, interval_ - elapsed_);
            elapsed_ += step;
            by -= step;
            if (elapsed_ == interval_) {
                elapsed_ = {};
                ++ticks;
                if (on_tick) {
                    on_tick();
                }
            }
        }
    }
    // One tick now, as if the interval had passed.
    void tick() { advance(interval_ - elapsed_); }

private:
    std::chrono::milliseconds interval_;
    std::chrono::milliseconds elapsed_{};
    bool running_ = false;
};

}  // namespace varnelle::testing
