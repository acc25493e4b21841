/*
 * Supplies the Qt calls through which the base class pumps events and leaves the loop.
 */
#include "ui/qt/qt_window_services.h"

#include <QCoreApplication>
#include <QWidget>

#include <utility>

namespace varnelle::qt {

// Bases are built before members, so the base constructor must not read clock_ yet.
qt_window_services::qt_window_services() : window_services(clock_) {}

qt_window_services::~qt_window_services() = default;

void qt_window_services::show_window(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

void qt_window_services::close_window(QWidget& window)
{
    window.close();
}

void qt_window_services::set_program_end(std::function<void()> end)
{
    program_end_ = std::move(end);
}

void qt_window_services::pump_events()
{
    QCoreApplication::processEvents();
}

void qt_window_services::leave_event_loop()
{
    // A handler set here replaces the exit, so the event loop keeps running unless the handler
    // ends it.
    if (program_end_) {
        program_end_();
    } else {
        QCoreApplication::exit(0);
    }
}

}  // namespace varnelle::qt
