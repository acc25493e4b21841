// The one event loop's messages, in the main loop and in a running command's
// yields alike: a message for one of the program's windows goes first to that
// window's keyboard handling (Tab order, access keys), then to its control.
#pragma once

#include <windows.h>

namespace varnelle::win32 {

// Sent to a window of the program (a class named "Varnelle.*") with the MSG
// in lparam before it is dispatched; the window answers TRUE when it has
// handled it.
UINT translate_message_id();

// The prefix of the program's window classes.
inline constexpr wchar_t class_prefix[] = L"Varnelle.";

void dispatch(MSG& message);

// Handles every pending message; false when the program is to end (WM_QUIT,
// which is posted again for the main loop to see).
bool pump_pending();

// Until WM_QUIT; its exit code.
int run_message_loop();

}  // namespace varnelle::win32
