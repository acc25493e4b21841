/*
 * Asks for a password in a modal dialog built in memory rather than from a resource. ask_password
 * lays out the four controls in a dialog_template, then runs the dialog with a question_state on
 * its own stack. question_proc keeps a pointer to that state in the dialog, fills in the prompt
 * and stores an answer on OK only. Both ways out wipe the edit box before the dialog ends.
 */
#include "ui/win32/password_question.h"

#include "engine/secure_wipe.h"
#include "ui/win32/password_box.h"
#include "ui/win32/wide_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace varnelle::win32 {

namespace {

// Dialog units: the system scales them with the font and the DPI.
constexpr short question_width = 200;
constexpr short question_height = 70;
constexpr short margin = 7;
constexpr short button_width = 50;
constexpr short button_height = 14;
constexpr WORD button_class = 0x0080;
constexpr WORD edit_class = 0x0081;
constexpr WORD static_class = 0x0082;

// An in-memory dialog template (DLGTEMPLATE and its items, WORD-aligned
// texts, DWORD-aligned items).
class dialog_template {
public:
    // The fields must be written in exactly this order, and item_count must equal the number of
    // add_item calls that follow, since the system reads that many items.
    dialog_template(DWORD style, const std::wstring& title, short cx, short cy, const LOGFONTW& font, int item_count)
    {
        add_dword(style);
        add_dword(0);
        words_.push_back(static_cast<WORD>(item_count));
        add_rect(0, 0, cx, cy);
        words_.push_back(0);  // no menu
        words_.push_back(0);  // the standard class
        add_text(title);
        // DS_SETFONT: point size, then the face name.
        HDC screen = GetDC(nullptr);
        // A negative lfHeight is a character height in pixels, and MulDiv turns it into points:
        // -12 at 96 DPI gives 12 * 72 / 96 = 9. A height of zero falls back to 9 below.
        const int points = MulDiv(font.lfHeight < 0 ? -font.lfHeight : font.lfHeight, 72,
                                  GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
        words_.push_back(static_cast<WORD>(points > 0 ? points : 9));
        add_text(font.lfFaceName);
    }

    void add_item(DWORD style, DWORD ex_style, short x, short y, short cx, short cy, WORD id, WORD atom,
                  const std::wstring& text)
    {
        // Each item has to start on a DWORD boundary, which is an even index here; the texts
        // before it can leave the count odd.
        if (words_.size() % 2 != 0) {
            words_.push_back(0);
        }
        add_dword(style | WS_CHILD | WS_VISIBLE);
        add_dword(ex_style);
        add_rect(x, y, cx, cy);
        words_.push_back(id);
        // 0xFFFF says that the next word is the number of a predefined class and not the start of
        // a class name.
        words_.push_back(0xFFFF);
        words_.push_back(atom);
        add_text(text);
        words_.push_back(0);  // no creation data
    }

    // Points into words_, so take it after the last add_item: a later one may move the buffer.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void add_dword(DWORD value)
    {
        // Low word first, as a DWORD lies in memory on Windows.
        words_.push_back(static_cast<WORD>(value & 0xFFFF));
        words_.push_back(static_cast<WORD>(value >> 16));
    }
    void add_rect(short x, short y, short cx, short cy)
    {
        for (short value : {x, y, cx, cy}) {
            words_.push_back(static_cast<WORD>(value));
        }
    }
    void add_text(const std::wstring& text)
    {
        for (wchar_t unit : text) {
            words_.push_back(static_cast<WORD>(unit));
        }
        words_.push_back(0);
    }

    // The vector of WORDs is DWORD-aligned by its allocator.
    std::vector<WORD> words_;
};

struct question_state {
    std::wstring prompt;
    std::optional<std::string> answer;
};

INT_PTR CALLBACK question_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // Later messages do not carry the creation parameter, so the pointer is kept in the dialog
        // for WM_COMMAND.
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        const auto* state = reinterpret_cast<question_state*>(lparam);
        SetDlgItemTextW(dialog, password_question_prompt, state->prompt.c_str());
        HWND box = GetDlgItem(dialog, password_question_box);
        make_password_box(box);
        SetFocus(box);
        return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
        auto* state = reinterpret_cast<question_state*>(GetWindowLongPtrW(dialog, DWLP_USER));
        HWND box = GetDlgItem(dialog, password_question_box);
        if (LOWORD(wparam) == IDOK) {
            // The text has to be read before the wipe empties the box.
            state->answer = password_box_text(box);
            wipe_password_box(box);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        // Esc and the title bar's close button also arrive as IDCANCEL, as does the message
        // main_frm::close_boxes posts. The answer stays nullopt.
        if (LOWORD(wparam) == IDCANCEL) {
            wipe_password_box(box);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}

}  // namespace

std::optional<std::string> ask_password(HINSTANCE instance, HWND owner, const std::string& prompt)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);

    const short inner = question_width - 2 * margin;
    // 70 - 7 - 14 puts the top of the buttons at 49, below the edit box, which ends at 31 + 14 =
    // 45.
    const short buttons_top = question_height - margin - button_height;
    dialog_template question(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                             L"Varnelle", question_width, question_height, metrics.lfMessageFont, 4);
    question.add_item(SS_LEFT | SS_NOPREFIX, 0, margin, margin, inner, 20, password_question_prompt, static_class,
                      L"");
    question.add_item(WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_PASSWORD, 0, margin, 31, inner, 14,
                      password_question_box, edit_class, L"");
    // OK starts at 200 - 2 * 57 + 3 = 89 and ends at 139; Cancel starts at 143, leaving a gap of
    // 4.
    question.add_item(WS_TABSTOP | BS_DEFPUSHBUTTON, 0, question_width - 2 * (margin + button_width) + 3,
                      buttons_top, button_width, button_height, IDOK, button_class, L"OK");
    question.add_item(WS_TABSTOP | BS_PUSHBUTTON, 0, question_width - margin - button_width, buttons_top,
                      button_width, button_height, IDCANCEL, button_class, L"Cancel");

    question_state state{to_wide(prompt), std::nullopt};
    // The result is not needed: if the dialog cannot be made, the answer is still nullopt, the
    // same as a cancel.
    DialogBoxIndirectParamW(instance, question.get(), owner, question_proc, reinterpret_cast<LPARAM>(&state));
    return std::move(state.answer);
}

}  // namespace varnelle::win32
