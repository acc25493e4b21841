#include "ui/win32/password_box.h"

#include "charset/windows_1252.h"
#include "engine/secure_wipe.h"
#include "ui/logic/refused_character.h"
#include "ui/win32/wide_text.h"

#include <commctrl.h>

#include <cwchar>
#include <string>

namespace varnelle::win32 {

namespace {

constexpr UINT_PTR subclass_id = 1252;
constexpr wchar_t mask_character = L'*';

bool has_byte(wchar_t unit)
{
    // Halves of a surrogate pair stand for characters past U+FFFF, none of
    // which has a byte.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return false;
    }
    return windows_1252_byte(static_cast<char32_t>(unit)).has_value();
}

bool all_have_bytes(const wchar_t* text)
{
    for (; text && *text; ++text) {
        if (!has_byte(*text)) {
            return false;
        }
    }
    return true;
}

// What the clipboard would paste; the first line only, as a one-line box
// takes it.
bool clipboard_has_bytes(HWND edit)
{
    if (!OpenClipboard(edit)) {
        return true;
    }
    bool fits = true;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            for (const wchar_t* c = text; *c && *c != L'\r' && *c != L'\n'; ++c) {
                fits = fits && has_byte(*c);
            }
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return fits;
}

// The system's sign of a refused character: a balloon tip pointing at the
// box, which keeps the focus (as a number box does for a letter).
void show_refusal(HWND edit)
{
    static const std::wstring title = to_wide(refused_character_title);
    static const std::wstring text = to_wide(refused_character_text);
    EDITBALLOONTIP tip{};
    tip.cbStruct = sizeof tip;
    tip.pszTitle = title.c_str();
    tip.pszText = text.c_str();
    tip.ttiIcon = TTI_ERROR;
    SendMessageW(edit, EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(&tip));
}

LRESULT CALLBACK password_box_proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                   DWORD_PTR)
{
    switch (message) {
    case WM_CHAR:
        // Control characters (Backspace, Ctrl+C and the like) are the box's own.
        if (wparam >= 0x20 && !has_byte(static_cast<wchar_t>(wparam))) {
            show_refusal(edit);
            return 0;
        }
        break;
    case WM_PASTE:
        if (!clipboard_has_bytes(edit)) {
            show_refusal(edit);
            return 0;
        }
        break;
    case WM_SETTEXT:
        if (!all_have_bytes(reinterpret_cast<const wchar_t*>(lparam))) {
            return FALSE;
        }
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(edit, password_box_proc, subclass_id);
        break;
    default:
        break;
    }
    return DefSubclassProc(edit, message, wparam, lparam);
}

}  // namespace

void make_password_box(HWND edit)
{
    // Visual styles would show a dot.
    SendMessageW(edit, EM_SETPASSWORDCHAR, mask_character, 0);
    SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);  // no limit of its own
    SetWindowSubclass(edit, password_box_proc, subclass_id, 0);
}

std::optional<std::string> windows_1252_text(const wchar_t* text, std::size_t length)
{
    std::string bytes;
    bytes.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        if (!has_byte(text[i])) {
            secure_wipe(bytes);
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(*windows_1252_byte(static_cast<char32_t>(text[i]))));
    }
    return bytes;
}

std::string password_box_text(HWND edit)
{
    const int length = GetWindowTextLengthW(edit);
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    const int read = GetWindowTextW(edit, wide.data(), length + 1);
    // The box takes only characters with a byte.
    std::string bytes = windows_1252_text(wide.data(), static_cast<std::size_t>(read > 0 ? read : 0))
                            .value_or(std::string());
    SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    return bytes;
}

void wipe_password_box(HWND edit)
{
    const int length = GetWindowTextLengthW(edit);
    if (length > 0) {
        std::wstring masks(static_cast<std::size_t>(length), mask_character);
        SetWindowTextW(edit, masks.c_str());
    }
    SetWindowTextW(edit, L"");
}

}  // namespace varnelle::win32
