// The one fake of the windows' work control: the window logic's pacing,
// stop and progress clock run as in the program, and the event loop is a
// hook that a test fills with what the user does while a command runs.
#pragma once

#include "ui/logic/window_services.h"

#include <functional>

namespace varnelle::testing {

class fake_window_services : public window_services {
public:
    using window_services::window_services;

    // Runs at each poll of the event loop during a command.
    std::function<void()> on_pump;
    int pumps = 0;
    int program_ends = 0;  // times the event loop was left

protected:
    void pump_events() override
    {
        ++pumps;
        if (on_pump) {
            on_pump();
        }
    }
    void leave_event_loop() override { ++program_ends; }
};

}  // namespace varnelle::testing
