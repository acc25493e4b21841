// The work control of one file of a run worked on a thread of its own:
// its yields see the run's stop, and its progress is kept for the run to
// pass on. The run's own control (the front end's) is called only on the
// run's thread, where the front end's events run.
#pragma once

#include "lines/work_control.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace varnelle {

class file_at_work_control final : public work_control {
public:
    // `longest_sync_wait`: the front end's; `stopping` is set by the run.
    file_at_work_control(std::chrono::milliseconds longest_sync_wait, const std::atomic<bool>& stopping);

    void report_progress(std::uint64_t done, std::uint64_t total) override;
    std::chrono::milliseconds longest_sync_wait() const override { return longest_sync_wait_; }

    // The last progress reported.
    std::uint64_t done() const { return done_.load(std::memory_order_relaxed); }
    std::uint64_t total() const { return total_.load(std::memory_order_relaxed); }

private:
    void yield_due() override;

    std::chrono::milliseconds longest_sync_wait_;
    const std::atomic<bool>& stopping_;
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
};

}  // namespace varnelle
