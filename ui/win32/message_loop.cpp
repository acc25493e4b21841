/*
 * Takes messages from the thread's queue and offers each one to its top-level program window
 * before normal dispatch. The blocking loop and the non-blocking pump share dispatch, so keys
 * behave alike in both.
 */
#include "ui/win32/message_loop.h"

#include <cwchar>
#include <iterator>

namespace varnelle::win32 {

namespace {

bool is_program_window(HWND window)
{
    wchar_t name[64];
    const int length = GetClassNameW(window, name, static_cast<int>(std::size(name)));
    const std::size_t prefix = std::wcslen(class_prefix);
    return length >= static_cast<int>(prefix) && std::wcsncmp(name, class_prefix, prefix) == 0;
}

}  // namespace

UINT translate_message_id()
{
    static const UINT id = RegisterWindowMessageW(L"Varnelle.translate");
    return id;
}

void dispatch(MSG& message)
{
    if (message.hwnd) {
        // GA_ROOT follows parents but not owners, so a message for a system dialog stops at that
        // dialog, whose class lacks the prefix.
        HWND top = GetAncestor(message.hwnd, GA_ROOT);
        if (top && is_program_window(top) &&
            SendMessageW(top, translate_message_id(), 0, reinterpret_cast<LPARAM>(&message))) {
            return;
        }
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

bool pump_pending()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        dispatch(message);
    }
    return true;
}

int run_message_loop()
{
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        // GetMessageW returns -1 on an error; a plain nonzero test would dispatch a message that
        // was never filled in.
        if (got == -1) {
            return 1;
        }
        dispatch(message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace varnelle::win32
