#include "ui/win32/win32_window_services.h"

#include "ui/win32/message_loop.h"

#include <windows.h>

namespace varnelle::win32 {

void win32_window_services::pump_events()
{
    if (!pump_pending()) {
        // WM_QUIT from elsewhere (the session ending): stop as Quit does.
        end_program();
    }
}

void win32_window_services::leave_event_loop()
{
    PostQuitMessage(0);
}

}  // namespace varnelle::win32
