// While varnelle.exe or varnelle-cli.exe runs, it holds a mutex of this name
// in the user's session: the installer and the uninstaller look for it
// before they change anything, since a running program's files can be
// neither replaced nor removed. Windows only.
#pragma once

#include <windows.h>

namespace varnelle::win32 {

// packaging/windows/varnelle.nsi.in spells the same name.
inline constexpr const wchar_t* running_mark_name = L"Local\\org.varnelle.Varnelle.running";

// Held until the program ends (the system lets it go then, however it ends).
// Another copy of the program holds the same mutex; either keeps it there.
inline void hold_running_mark()
{
    CreateMutexW(nullptr, FALSE, running_mark_name);
}

}  // namespace varnelle::win32
