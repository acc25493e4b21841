// The work control and window services of the windows program, in Qt: a
// running command lets Qt's event loop run (at most every 5 ms), and the
// program ends by leaving it. The pacing, the stop and the progress clock
// are the window logic's.
#pragma once

#include "ui/logic/logic_clock.h"
#include "ui/logic/window_services.h"

#include <functional>

class QWidget;

namespace varnelle::qt {

class qt_window_services : public window_services {
public:
    qt_window_services();
    ~qt_window_services() override;

    // Loads a window if needed and shows it modeless, in front.
    static void show_window(QWidget& window);
    // Closes (and so unloads) a window.
    static void close_window(QWidget& window);

    // What ending the program does once nothing runs: by default it leaves
    // the event loop. Tests replace it to see that the program ended.
    void set_program_end(std::function<void()> end);

protected:
    void pump_events() override;
    void leave_event_loop() override;

private:
    steady_logic_clock clock_;
    std::function<void()> program_end_;
};

}  // namespace varnelle::qt
