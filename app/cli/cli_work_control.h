// The work control of varnelle-cli: progress goes to the progress line (on
// a terminal, when there is one), and the yield is where an interrupt
// (Ctrl+C, SIGTERM) is seen.
#pragma once

#include "app/cli/progress_line.h"
#include "lines/work_control.h"

namespace varnelle {

class cli_work_control final : public work_control {
public:
    // `progress`: where progress shows; nullptr: nowhere.
    explicit cli_work_control(progress_line* progress);

    void report_progress(std::uint64_t done, std::uint64_t total) override;

private:
    // Sees an interrupt; every 1024 groups, a few microseconds of work.
    void yield_due() override;

    progress_line* progress_;
};

}  // namespace varnelle
