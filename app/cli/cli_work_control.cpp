/*
 * Hands a command's progress to the progress line, when there is one, and turns an interrupt noted
 * in the signal flag into an exception that unwinds the command.
 */
#include "app/cli/cli_work_control.h"

#include "app/cli/interrupt.h"

namespace varnelle {

namespace {

// Groups between two looks at the interrupt flag.
constexpr std::uint32_t yields_per_interrupt_check = 1024;

}  // namespace

cli_work_control::cli_work_control(progress_line* progress) : progress_(progress)
{
    set_yield_stride(yields_per_interrupt_check);
}

void cli_work_control::report_progress(std::uint64_t done, std::uint64_t total)
{
    if (progress_ != nullptr) {
        progress_->update(done, total);
    }
}

void cli_work_control::yield_due()
{
    // The signal handler only sets a flag; the throw has to come from ordinary code like this.
    if (interrupt_signal() != 0) {
        throw command_interrupted{};
    }
}

}  // namespace varnelle
