// The work control of the windows program, and its end: a running command
// lets the event loop run at most every poll interval (so the windows stay
// live and Quit is seen), reports how far it is, and is stopped by Quit or
// the main window closing.
//
// How a front end drives it: derive from `window_services` and implement
// `pump_events()` (handle every pending event: Qt's processEvents, Win32's
// PeekMessageW/DispatchMessageW loop) and `leave_event_loop()` (the
// program's end once nothing runs). Hand the object to main_window_logic
// and password_window_logic, which bracket each command, stop it and end the
// program through it. Nothing else is needed: the pacing, the stop and the
// progress clock live here.
#pragma once

#include "lines/work_control.h"
#include "ui/logic/logic_clock.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace varnelle {

// How far a running command is through its input file, in bytes, and how
// long it has been working on it.
struct command_progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::chrono::steady_clock::duration working_for{};
};

class window_services : public work_control {
public:
    // How often a running command lets the event loop run: often enough for
    // the windows to answer within 50 ms with room for the work between.
    static constexpr std::chrono::milliseconds default_poll_interval{5};
    // Yields between two looks at the clock; a look costs tens of
    // nanoseconds, a block of the cipher a few.
    static constexpr std::uint32_t yields_per_clock_check = 32;
    // Half the 50 ms within which the windows answer, the rest for the work
    // between two yields.
    static constexpr std::chrono::milliseconds sync_wait{25};

    explicit window_services(const logic_clock& clock);
    ~window_services() override;
    window_services(const window_services&) = delete;
    window_services& operator=(const window_services&) = delete;

    void report_progress(std::uint64_t done, std::uint64_t total) override;
    std::chrono::milliseconds longest_sync_wait() const override { return sync_wait; }

    // Ends the program at once. Mid-command the command is stopped first:
    // its next yield throws command_interrupted, it unwinds (leaving no
    // partial output), and the program ends as the command returns.
    void end_program();
    bool ending() const { return ending_; }
    bool ended() const { return ended_; }
    bool command_running() const { return commands_running_ > 0; }

    // Brackets one file command, so that end_program knows one runs; the
    // yield count, the poll clock and the progress start again.
    class running_command {
    public:
        explicit running_command(window_services& services);
        ~running_command();
        running_command(const running_command&) = delete;
        running_command& operator=(const running_command&) = delete;

    private:
        window_services& services_;
    };

    // Told after each poll of the event loop during a command how far it is
    // and how long it has worked on its file (from its first progress
    // report: the time spent in the command's boxes does not count).
    void set_progress_listener(std::function<void(const command_progress&)> listener);

    // Tests set zero so that events are handled at the first poll.
    void set_poll_interval(std::chrono::steady_clock::duration interval);

protected:
    // Handles every pending event, running their handlers inside the call.
    virtual void pump_events() = 0;
    // Leaves the event loop: the program ends.
    virtual void leave_event_loop() = 0;

private:
    void yield_due() override;

    const logic_clock& clock_;
    std::function<void(const command_progress&)> progress_listener_;
    bool ending_ = false;
    bool ended_ = false;
    int commands_running_ = 0;

    std::chrono::steady_clock::duration poll_interval_ = default_poll_interval;
    std::chrono::steady_clock::time_point last_poll_{};
    bool work_started_ = false;
    std::chrono::steady_clock::time_point work_start_{};
    std::uint64_t progress_done_ = 0;
    std::uint64_t progress_total_ = 0;
};

}  // namespace varnelle
