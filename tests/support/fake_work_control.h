// The one fake of the work control: counts the yields and progress reports,
// and stops the work at a chosen yield as a user's Quit would.
#pragma once

#include "lines/work_control.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace varnelle::testing {

class fake_work_control : public work_control {
public:
    // Throws command_interrupted from this yield on (1 = the first).
    std::optional<std::uint64_t> interrupt_at_yield;
    // Forcing the output to disk in steps, as a window asks (zero: at the end).
    std::chrono::milliseconds longest_sync_wait_time{};
    // Runs at each due yield with its number (1 = the first), inside the
    // work: a test changes the files there, or stops the work by throwing.
    std::function<void(std::uint64_t)> on_yield;
    // Yields between two calls of yield_due, as a front end that polls sets it.
    void poll_every(std::uint32_t stride) { set_yield_stride(stride); }

    std::uint64_t yields = 0;  // calls of yield_due
    std::uint64_t progress_reports = 0;
    std::uint64_t last_done = 0;
    std::uint64_t last_total = 0;

    std::chrono::milliseconds longest_sync_wait() const override { return longest_sync_wait_time; }
    void report_progress(std::uint64_t done, std::uint64_t total) override
    {
        ++progress_reports;
        last_done = done;
        last_total = total;
    }

protected:
    void yield_due() override
    {
        ++yields;
        if (on_yield) {
            on_yield(yields);
        }
        if (interrupt_at_yield && yields >= *interrupt_at_yield) {
            throw command_interrupted{};
        }
    }
};

}  // namespace varnelle::testing
