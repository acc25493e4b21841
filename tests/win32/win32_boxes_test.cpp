// The real boxes of the program on Windows: the password question and the
// message box, answered from a timer while they wait, and what the
// open-file dialog is asked to show.

#include "tests/win32/win32_fixture.h"
#include "tests/windows/windows_fixture.h"
#include "ui/logic/logic_clock.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/password_question.h"
#include "ui/win32/program.h"
#include "ui/win32/win32_dialogs.h"
#include "ui/win32/win32_window_services.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

namespace varnelle::win32 {
namespace {

// Runs `answer` on the box titled "Varnelle" once it is up (from a timer of
// the thread, which the box's own message loop serves).
std::function<void(HWND)> pending_answer;

// This thread's box titled "Varnelle" (another program's is not this test's).
HWND varnelle_box()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t title[16] = {};
            wchar_t kind[16] = {};
            GetWindowTextW(window, title, 16);
            GetClassNameW(window, kind, 16);
            if (std::wstring(title) == L"Varnelle" && std::wstring(kind) == L"#32770") {
                *reinterpret_cast<HWND*>(result) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

void CALLBACK answer_box(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = varnelle_box();
    if (!box || !pending_answer) {
        return;
    }
    KillTimer(nullptr, timer);
    auto answer = std::move(pending_answer);
    pending_answer = nullptr;
    answer(box);
}

void answer_with(std::function<void(HWND)> answer)
{
    pending_answer = std::move(answer);
    SetTimer(nullptr, 0, 10, answer_box);
}

TEST(password_question, gives_the_typed_characters_as_windows_1252_bytes)
{
    std::wstring prompt;
    LRESULT mask = 0;
    answer_with([&](HWND box) {
        wchar_t text[128] = {};
        GetDlgItemTextW(box, password_question_prompt, text, 128);
        prompt = text;
        HWND entry = GetDlgItem(box, password_question_box);
        mask = SendMessageW(entry, EM_GETPASSWORDCHAR, 0, 0);
        SetWindowTextW(entry, L"Pass\u20AC\u00E9!!");
        SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    });
    const auto answer = ask_password(GetModuleHandleW(nullptr), nullptr, "Enter 8 character Password");
    EXPECT_EQ(prompt, L"Enter 8 character Password");
    EXPECT_EQ(mask, L'*');
    EXPECT_EQ(answer, std::optional<std::string>("Pass\x80\xE9!!"));
}

TEST(password_question, cancel_gives_nothing)
{
    answer_with([](HWND box) {
        SetWindowTextW(GetDlgItem(box, password_question_box), L"typed");
        SendMessageW(GetDlgItem(box, IDCANCEL), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(ask_password(GetModuleHandleW(nullptr), nullptr, "Enter 8 character Password"), std::nullopt);
}

TEST(message_box, is_titled_Varnelle_and_shows_the_text)
{
    std::wstring shown;
    answer_with([&](HWND box) {
        wchar_t text[256] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 256);  // the message's static
        shown = text;
        SendMessageW(box, WM_COMMAND, IDOK, 0);
    });
    win32_dialogs boxes(GetModuleHandleW(nullptr));
    boxes.show_message("C:\\notes.txt encrypted to C:\\notes.enc");
    EXPECT_EQ(shown, L"C:\\notes.txt encrypted to C:\\notes.enc");
}

// "Store it anyway?": OK and Cancel, Cancel the default; each warning on
// a line of its own, then the question.
TEST(message_box, a_question_defaults_to_cancel)
{
    for (const int pressed : {IDOK, IDCANCEL}) {
        std::wstring shown;
        bool cancel_is_default = false;
        bool ok_is_default = true;
        answer_with([&](HWND box) {
            wchar_t text[512] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 512);
            shown = text;
            const auto is_default = [box](int id) {
                return (GetWindowLongW(GetDlgItem(box, id), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
            };
            cancel_is_default = is_default(IDCANCEL) && GetFocus() == GetDlgItem(box, IDCANCEL);
            ok_is_default = is_default(IDOK);
            SendMessageW(box, WM_COMMAND, pressed, 0);
        });
        win32_dialogs boxes(GetModuleHandleW(nullptr));
        const bool answer = boxes.confirm("The File a.enc is Decrypted but not Stored as a.dec",
                                          {"The result does not read as text.", "Some lines may be wrong."},
                                          "Store it anyway?");
        EXPECT_EQ(answer, pressed == IDOK);
        EXPECT_EQ(shown, L"The File a.enc is Decrypted but not Stored as a.dec\n\nThe result does not read as "
                         L"text.\nSome lines may be wrong.\n\nStore it anyway?");
        EXPECT_TRUE(cancel_is_default);
        EXPECT_FALSE(ok_is_default);
    }
}

// The program's windows over the real boxes, the password window up.
struct with_real_boxes {
    // Last to go: the WM_QUIT the windows' end leaves.
    struct quit_drain {
        ~quit_drain()
        {
            MSG message;
            while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
            }
        }
    } drain;
    win32_dialogs boxes{GetModuleHandleW(nullptr)};
    steady_logic_clock clock;
    win32_window_services services{clock};
    program windows{GetModuleHandleW(nullptr), boxes, services};

    with_real_boxes()
    {
        windows.start();
        pump_pending();
    }
};

// With the real message box: once it is closed, the focus is in the box it
// emptied, so that what the user types next is not lost on the Ok button.
TEST(message_box, after_a_password_message_the_focus_is_in_the_emptied_box)
{
    with_real_boxes real;
    get_password_frm& window = *real.windows.password_window();
    const struct {
        const char* ok;
        const char* emptied;
    } cases[] = {{"Command1", "Text1"}, {"Command2", "Text2"}};
    for (const auto& each : cases) {
        SetWindowTextW(window.control("Text1"), L"short");
        SetFocus(window.control(each.ok));
        answer_with([](HWND box) { SendMessageW(box, WM_COMMAND, IDOK, 0); });
        SendMessageW(window.control(each.ok), BM_CLICK, 0, 0);
        pump_pending();
        EXPECT_EQ(GetFocus(), window.control(each.emptied)) << each.ok;
    }
}

// Closed while its closing message is up, the main window takes the box
// down with it and the program ends, as Quit would: nothing waits on a box
// no window is left for.
TEST(message_box, closing_the_main_window_while_a_box_is_up_closes_it_and_ends_the_program)
{
    with_real_boxes real;
    program& windows = real.windows;
    get_password_frm& password = *windows.password_window();
    SetWindowTextW(password.control("Text1"), L"Secret#1");
    SetWindowTextW(password.control("Text2"), L"Secret#1");
    SendMessageW(password.control("Command2"), BM_CLICK, 0, 0);
    HWND main = windows.main_window().handle();

    testing::temp_folder folder;
    testing::write_bytes(folder.path() / "a.txt", "alpha\r\n");
    testing::write_bytes(folder.path() / "b.txt", "beta\r\n");
    bool box_was_up = false;
    answer_with([&](HWND) {
        box_was_up = true;
        PostMessageW(main, WM_CLOSE, 0, 0);  // the box is left unanswered
    });
    SendMessageW(main, WM_DROPFILES,
                 reinterpret_cast<WPARAM>(testing::drop_of({folder.path() / "a.txt", folder.path() / "b.txt"})), 0);
    // Returns once the box has gone; a box left up would wait here.
    const bool running = pump_pending();
    EXPECT_TRUE(box_was_up);
    EXPECT_TRUE(real.services.ended());
    EXPECT_FALSE(running);
    EXPECT_EQ(varnelle_box(), nullptr);
}

// A filter list as GetOpenFileNameW takes it, its NULs included.
template <std::size_t length>
std::wstring with_nuls(const wchar_t (&text)[length])
{
    return std::wstring(text, length - 1);
}

TEST(open_file_dialog, offers_all_files_first_and_the_default_extension_second)
{
    struct {
        std::string extension;
        std::wstring filters;
        std::wstring suffix;
    } cases[] = {
        {"*.*", with_nuls(L"All files (*.*)\0*.*\0\0"), L""},
        {"*.enc", with_nuls(L"All files (*.*)\0*.*\0Encrypted files (*.enc)\0*.enc\0\0"), L"enc"},
    };
    for (const auto& each : cases) {
        const open_file_request request = make_open_file_request(L"C:\\", each.extension);
        EXPECT_EQ(request.title, L"Select File...");
        EXPECT_EQ(request.folder, L"C:\\");
        EXPECT_EQ(request.filters, each.filters) << each.extension;
        EXPECT_EQ(request.default_suffix, each.suffix) << each.extension;
        // IFileOpenDialog takes the same filters as name and pattern.
        ASSERT_FALSE(request.types.empty());
        EXPECT_EQ(request.types.front().name, L"All files (*.*)");
        EXPECT_EQ(request.types.back().pattern, std::wstring(each.extension.begin(), each.extension.end()));
    }
    // The setting lasts: a later dialog shows what "Decrypt a File" set.
    win32_dialogs boxes(GetModuleHandleW(nullptr));
    EXPECT_EQ(boxes.next_open_file().default_suffix, L"");
    boxes.set_default_extension("*.enc");
    EXPECT_EQ(boxes.next_open_file().default_suffix, L"enc");
    EXPECT_EQ(boxes.next_open_file().folder, L"C:\\");
}

}  // namespace
}  // namespace varnelle::win32
