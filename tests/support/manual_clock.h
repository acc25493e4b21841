// The one fake of the window logic's clock: stands still until moved on.
#pragma once

#include "ui/logic/logic_clock.h"

#include <chrono>

namespace varnelle::testing {

class manual_clock : public logic_clock {
public:
    std::chrono::steady_clock::time_point now() const override { return time; }
    void advance(std::chrono::milliseconds by) { time += by; }

    std::chrono::steady_clock::time_point time{};
};

}  // namespace varnelle::testing
