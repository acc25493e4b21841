// Where the window logic reads the time: the steady clock in the program,
// a clock that stands still until moved on in tests.
#pragma once

#include <chrono>

namespace varnelle {

class logic_clock {
public:
    virtual ~logic_clock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
};

class steady_logic_clock : public logic_clock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace varnelle
