// The one fake of the work control: counts the yields and progress reports,
// and stops the work at a chosen yield as a user's Quit would. A yield or a
// report from any thread but the one that made it ends the test program
// (in a gtest or a fuzz target alike): the work yields only on its caller's
// thread, where a front end's events run.
#pragma once

#include "lines/work_control.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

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
        expect_callers_thread("report_progress");
        ++progress_reports;
        last_done = done;
        last_total = total;
    }

protected:
    void yield_due() override
    {
        expect_callers_thread("a yield");
        ++yields;
        if (on_yield) {
            on_yield(yields);
        }
        if (interrupt_at_yield && yields >= *interrupt_at_yield) {
            throw command_interrupted{};
        }
    }

private:
    void expect_callers_thread(const char* what) const
    {
        if (std::this_thread::get_id() != callers_thread_) {
            std::fprintf(stderr, "fake_work_control: %s came from a thread other than the caller's\n", what);
            std::abort();
        }
    }

    std::thread::id callers_thread_ = std::this_thread::get_id();
};

}  // namespace varnelle::testing
