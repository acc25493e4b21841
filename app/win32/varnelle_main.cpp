// varnelle.exe: the windows program on Windows. Keeps no settings; the
// password window opens first. File names on the command line (Explorer's
// "Open", "Send to", a file dropped on the icon) run as a drop once the
// password is in; nothing else is read from it.
#include "app/win32/running_mark.h"
#include "ui/logic/command_line.h"
#include "ui/logic/logic_clock.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/program.h"
#include "ui/win32/win32_dialogs.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/win32_window_services.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// The arguments after the program's name, as UTF-8 (the file layer's paths).
std::vector<std::string> arguments()
{
    std::vector<std::string> found;
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) {
        return found;
    }
    for (int i = 1; i < count; ++i) {
        found.push_back(varnelle::win32::to_utf8(words[i]));
    }
    LocalFree(words);
    return found;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    varnelle::win32::hold_running_mark();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    varnelle::win32::win32_dialogs boxes(instance);
    const varnelle::start_files start = varnelle::read_command_line(arguments());
    if (start.refusal) {
        boxes.show_failure(*start.refusal);
        return 2;
    }
    varnelle::steady_logic_clock clock;
    varnelle::win32::win32_window_services services(clock);
    varnelle::win32::program program(instance, boxes, services);
    program.start(start.files);
    return varnelle::win32::run_message_loop();
}
