/*
 * Paces a long command against the event loop and carries out its stop. report_progress only
 * stores figures; yield_due, once the poll interval has passed, pumps events and hands those
 * figures to the listener. end_program sets a flag that yield_due turns into a command_interrupted
 * exception, and when the last running_command is destroyed it calls end_program again, which then
 * leaves the event loop.
 */
#include "ui/logic/window_services.h"

#include <utility>

namespace varnelle {

window_services::window_services(const logic_clock& clock) : clock_(clock)
{
    set_yield_stride(yields_per_clock_check);
}

window_services::~window_services() = default;

void window_services::yield_due()
{
    if (ending_) {
        throw command_interrupted{};
    }
    const auto now = clock_.now();
    if (now - last_poll_ < poll_interval_) {
        return;
    }
    // Set before the pump, so that a yield made by a handler inside it measures from this poll and
    // not from the one before.
    last_poll_ = now;
    pump_events();
    if (progress_listener_ && commands_running_ > 0 && work_started_) {
        progress_listener_({progress_done_, progress_total_, clock_.now() - work_start_});
    }
    // A handler run by the pump may have called end_program, so the flag is looked at again.
    if (ending_) {
        throw command_interrupted{};
    }
}

void window_services::report_progress(std::uint64_t done, std::uint64_t total)
{
    if (!work_started_) {
        work_started_ = true;
        work_start_ = clock_.now();
    }
    progress_done_ = done;
    progress_total_ = total;
}

void window_services::end_program()
{
    ending_ = true;
    make_next_yield_due();  // a running command stops at its next yield
    if (commands_running_ > 0 || ended_) {
        return;
    }
    ended_ = true;
    leave_event_loop();
}

window_services::running_command::running_command(window_services& services) : services_(services)
{
    ++services_.commands_running_;
    services_.last_poll_ = services_.clock_.now();
    services_.work_started_ = false;
    services_.set_yield_stride(yields_per_clock_check);  // the count starts again
    services_.progress_done_ = 0;
    services_.progress_total_ = 0;
}

window_services::running_command::~running_command()
{
    --services_.commands_running_;
    if (services_.ending_ && services_.commands_running_ == 0) {
        services_.end_program();
    }
}

void window_services::set_progress_listener(std::function<void(const command_progress&)> listener)
{
    progress_listener_ = std::move(listener);
}

void window_services::set_poll_interval(std::chrono::steady_clock::duration interval)
{
    poll_interval_ = interval;
}

}  // namespace varnelle
