// The work control of the windows program on Windows: a running command's
// yields let the message queue run (PeekMessageW/DispatchMessageW through
// the windows' keyboard handling), and the program's end is WM_QUIT.
#pragma once

#include "ui/logic/window_services.h"

namespace varnelle::win32 {

class win32_window_services : public window_services {
public:
    explicit win32_window_services(const logic_clock& clock) : window_services(clock) {}

protected:
    void pump_events() override;
    void leave_event_loop() override;
};

}  // namespace varnelle::win32
