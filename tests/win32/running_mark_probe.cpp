// For the installer's test: exit status 0 while a running Varnelle holds
// its mark (the mutex the installer looks for), 1 when none does.
#include "app/win32/running_mark.h"

int main()
{
    const HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, varnelle::win32::running_mark_name);
    if (mark == nullptr) {
        return 1;
    }
    CloseHandle(mark);
    return 0;
}
