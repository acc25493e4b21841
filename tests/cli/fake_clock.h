// A clock that stands still until the test moves it on.
#pragma once

#include <chrono>
#include <functional>

namespace varnelle::testing {

struct fake_clock {
    std::chrono::steady_clock::time_point now{};

    void advance(std::chrono::milliseconds by) { now += by; }
    std::function<std::chrono::steady_clock::time_point()> reader()
    {
        return [this] { return now; };
    }
};

}  // namespace varnelle::testing
