// varnelle.exe: the windows program on Windows. Takes no command line and
// keeps no settings; the password window opens first.
#include "app/win32/running_mark.h"
#include "ui/logic/logic_clock.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/program.h"
#include "ui/win32/win32_dialogs.h"
#include "ui/win32/win32_window_services.h"

#include <windows.h>

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    varnelle::win32::hold_running_mark();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    varnelle::steady_logic_clock clock;
    varnelle::win32::win32_window_services services(clock);
    varnelle::win32::win32_dialogs boxes(instance);
    varnelle::win32::program program(instance, boxes, services);
    program.start();
    return varnelle::win32::run_message_loop();
}
