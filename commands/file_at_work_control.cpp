#include "commands/file_at_work_control.h"

namespace varnelle {

namespace {

// Groups between two looks at the run's stop: a few microseconds of work,
// so a stop ends every file at work at once.
constexpr std::uint32_t yields_per_stop_check = 256;

}  // namespace

file_at_work_control::file_at_work_control(std::chrono::milliseconds longest_sync_wait,
                                           const std::atomic<bool>& stopping)
    : longest_sync_wait_(longest_sync_wait), stopping_(stopping)
{
    set_yield_stride(yields_per_stop_check);
}

void file_at_work_control::report_progress(std::uint64_t done, std::uint64_t total)
{
    total_.store(total, std::memory_order_relaxed);
    done_.store(done, std::memory_order_relaxed);
}

void file_at_work_control::yield_due()
{
    if (stopping_.load(std::memory_order_relaxed)) {
        throw command_interrupted{};
    }
}

}  // namespace varnelle
