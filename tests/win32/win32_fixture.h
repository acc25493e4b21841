// The real Win32 windows of the program, made in this process with the fake
// dialogs, and the means to drive them as a user's keys and clicks would:
// messages posted go through the program's own message handling.
#pragma once

#include "tests/support/fake_dialogs.h"
#include "ui/logic/logic_clock.h"
#include "ui/win32/dpi.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/program.h"
#include "ui/win32/win32_window_services.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include <string>

namespace varnelle::testing {

inline const std::string good_password = "Secret#1";

struct win32_fixture {
    // `files`: as named on the program's command line.
    explicit win32_fixture(std::vector<std::string> files = {})
    {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        services.set_poll_interval(std::chrono::milliseconds(0));
        // Ending the program is seen, not acted on: the test goes on.
        program.start(std::move(files));
        pump();
    }

    win32::get_password_frm& password_window() { return *program.password_window(); }
    HWND password(const char* name) { return password_window().control(name); }
    HWND main(const char* name) { return program.main_window().control(name); }

    // Handles what is waiting, as the program's loop would; false once the
    // program ended (WM_QUIT).
    bool pump() { return win32::pump_pending(); }

    // A key pressed where the focus is.
    void press(WPARAM key)
    {
        HWND target = GetFocus();
        PostMessageW(target, WM_KEYDOWN, key, 1);
        PostMessageW(target, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
        pump();
    }
    void type(HWND box, const std::wstring& text)
    {
        for (wchar_t c : text) {
            SendMessageW(box, WM_CHAR, c, 1);
        }
    }
    void click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); pump(); }

    // Both boxes filled and the second Ok: the main window opens.
    void hand_over(const std::string& typed = good_password)
    {
        const std::wstring wide(typed.begin(), typed.end());
        SetWindowTextW(password("Text1"), wide.c_str());
        SetWindowTextW(password("Text2"), wide.c_str());
        click(password("Command2"));
    }

    std::wstring text_of(HWND window)
    {
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        return text;
    }

    // Last to go: a WM_QUIT left by the program's end (its windows close as
    // the fixture goes) must not reach the next test.
    struct quit_drain {
        ~quit_drain()
        {
            MSG message;
            while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
            }
        }
    } drain;
    fake_dialogs boxes;
    steady_logic_clock clock;
    win32::win32_window_services services{clock};
    win32::program program{GetModuleHandleW(nullptr), boxes, services};
};

// A window's inner area and a control's place in its parent, in pixels.
inline RECT inner_area(HWND window)
{
    RECT rect;
    GetClientRect(window, &rect);
    return rect;
}
inline RECT placed(HWND control)
{
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

inline void change_dpi(HWND window, unsigned dpi)
{
    RECT outer;
    GetWindowRect(window, &outer);
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&outer));
}

// An HDROP as Explorer would give it, for `paths`.
inline HDROP drop_of(const std::vector<std::filesystem::path>& paths)
{
    std::wstring names;
    for (const auto& path : paths) {
        names += path.wstring();
        names.push_back(L'\0');
    }
    names.push_back(L'\0');
    const SIZE_T size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, size);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

}  // namespace varnelle::testing
