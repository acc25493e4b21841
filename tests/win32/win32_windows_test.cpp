// The program's two windows as Windows makes them, driven with messages.

#include "tests/win32/win32_fixture.h"
#include "tests/windows/windows_fixture.h"

#include <gtest/gtest.h>

#include <oleacc.h>
#include <shellapi.h>
#include <shlobj.h>

#include <array>
#include <filesystem>
#include <tuple>
#include <utility>
#include <vector>

namespace varnelle::testing {
namespace {

using box = std::tuple<LONG, LONG, LONG, LONG>;  // left, top, width, height

// Turns edges into left, top, width and height, so one tuple compare checks place and size
// together. A RECT of {24, 48, 209, 73} gives {24, 48, 185, 25}.
box box_of(const RECT& rect)
{
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// What one DPI should give. The two inner boxes are client areas, so they start at 0, 0; the
// others are placed in their parent's client area, which for text1 is Frame1 and not the window.
struct dpi_case {
    unsigned dpi;
    box password_inner;
    box frame;
    box text1;
    box main_inner;
    box quit_btn;
    box enc_btn;
};

// Twips at 15 a pixel (96 DPI) and 10 a pixel (144 DPI), halves rounded up.
constexpr std::array<dpi_case, 2> dpi_cases{{
    {96, {0, 0, 234, 123}, {0, 0, 233, 121}, {24, 48, 185, 25}, {0, 0, 352, 265}, {256, 224, 81, 25},
     {151, 85, 97, 41}},
    {144, {0, 0, 351, 185}, {0, 0, 350, 182}, {36, 72, 278, 38}, {0, 0, 528, 398}, {384, 336, 122, 38},
     {226, 128, 145, 61}},
}};

// Carries the parameter and nothing else. The program is made in the test body, so each DPI begins
// with new windows.
class windows_at_dpi : public ::testing::TestWithParam<dpi_case> {};

TEST_P(windows_at_dpi, are_their_twips_in_pixels)
{
    const dpi_case& expected = GetParam();
    win32_fixture program;
    HWND password_window = program.password_window().handle();
    // The 96 DPI case is measured as the windows open. For 144 the message carries the window's
    // present outer rectangle as the suggested one, so the expected growth from 234 to 351 pixels
    // has to come from the program's own layout.
    if (expected.dpi != win32::standard_dpi) {
        change_dpi(password_window, expected.dpi);
    }
    EXPECT_EQ(box_of(inner_area(password_window)), expected.password_inner);
    EXPECT_EQ(box_of(placed(program.password("Frame1"))), expected.frame);
    EXPECT_EQ(box_of(placed(program.password("Text1"))), expected.text1);

    // The password window closes here, so its measurements must come first. The main window is a
    // new one and is told of the DPI change separately.
    program.hand_over();
    HWND main_window = program.program.main_window().handle();
    if (expected.dpi != win32::standard_dpi) {
        change_dpi(main_window, expected.dpi);
    }
    EXPECT_EQ(box_of(inner_area(main_window)), expected.main_inner);
    EXPECT_EQ(box_of(placed(program.main("quit_btn"))), expected.quit_btn);
    EXPECT_EQ(box_of(placed(program.main("enc_btn"))), expected.enc_btn);
    // The pictures fill their boxes.
    const box image = box_of(placed(program.main("Image1")));
    // 705 twips are 47 pixels at 96 DPI; at 144 DPI they are 70.5, rounded up to 71.
    EXPECT_EQ(std::get<2>(image), win32::twips_to_pixels(705, expected.dpi));
    // The control answers with its icon's handle, and 0 would mean that no picture was set.
    EXPECT_NE(SendMessageW(program.main("Image2"), STM_GETIMAGE, IMAGE_ICON, 0), 0);
}

// Ends the test names in the DPI, /96 and /144, instead of a running index.
INSTANTIATE_TEST_SUITE_P(dpi, windows_at_dpi, ::testing::ValuesIn(dpi_cases),
                         [](const auto& each) { return std::to_string(each.param.dpi); });

TEST(get_password_frm, is_borderless_masked_and_starts_in_Text1)
{
    win32_fixture program;
    HWND window = program.password_window().handle();
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so this fails if either one is set.
    EXPECT_FALSE(style & WS_CAPTION);
    EXPECT_FALSE(style & WS_THICKFRAME);
    // A tool window is not in the task bar.
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(program.text_of(program.password("Frame1")), L"Enter a 8-Char Password...");
    EXPECT_EQ(program.text_of(program.password("Command1")), L"Ok");
    EXPECT_EQ(program.text_of(program.password("Label1")), L"Confirm Password:");
    for (const char* name : {"Text1", "Text2"}) {
        // An edit box without masking answers 0 here.
        EXPECT_EQ(SendMessageW(program.password(name), EM_GETPASSWORDCHAR, 0, 0), L'*') << name;
    }
    EXPECT_EQ(GetFocus(), program.password("Text1"));
    // Inside the frame, cut off at its edge.
    EXPECT_EQ(GetParent(program.password("Text1")), program.password("Frame1"));
    // Text2 sits on the window itself, below the frame, where the window's growth reveals it.
    EXPECT_EQ(GetParent(program.password("Text2")), window);
}

// With its controls inside it the window does not paint beneath the frame:
// unless the frame fills its face, what lay there shows through (black, or
// its old edges as it grows).
TEST(get_password_frm, Frame1_fills_its_own_face)
{
    win32_fixture program;
    HDC screen = GetDC(nullptr);
    HDC canvas = CreateCompatibleDC(screen);
    // Made from the screen's DC, because a new memory DC is monochrome and a bitmap compatible
    // with it could not hold the face colour.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(canvas, bitmap);
    const RECT all{0, 0, 16, 16};
    // Black stands for whatever lay beneath: a pixel the frame leaves unpainted stays black and
    // fails the colour check.
    FillRect(canvas, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    // A nonzero answer says the background was erased; the pixel read next shows that it was
    // really painted.
    EXPECT_TRUE(SendMessageW(program.password("Frame1"), WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas), 0));
    EXPECT_EQ(GetPixel(canvas, 8, 8), GetSysColor(COLOR_BTNFACE));

    // The bitmap has to leave the DC before it is deleted, as GDI does not delete one that is
    // still selected.
    SelectObject(canvas, old);
    DeleteObject(bitmap);
    DeleteDC(canvas);
}

// The balloon tips a box of this thread is asked to show, by their titles:
// Wine's edit box shows none, so the request is what can be seen.
std::vector<std::wstring> balloon_titles;

// Sees messages sent to this thread's windows before their window procedures do. The title is
// copied at once, since the structure belongs to the sender and need not outlive the message.
// Other messages pass through unrecorded.
LRESULT CALLBACK watch_balloons(int code, WPARAM wparam, LPARAM lparam)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && sent->message == EM_SHOWBALLOONTIP) {
        balloon_titles.emplace_back(reinterpret_cast<const EDITBALLOONTIP*>(sent->lParam)->pszTitle);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST(get_password_frm, boxes_take_only_characters_with_a_windows_1252_byte)
{
    win32_fixture program;
    HWND text1 = program.password("Text1");
    SetFocus(text1);
    // The list is shared by the whole file, so titles left from an earlier run would spoil the
    // comparison.
    balloon_titles.clear();
    // The hook covers this thread alone, which is why no module handle is needed, and it is set
    // before the typing so that the tip is caught.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, watch_balloons, nullptr, GetCurrentThreadId());
    program.type(text1, L"Ab\u20AC\u0100\u00E9");  // U+0100 has no byte
    EXPECT_EQ(program.text_of(text1), L"Ab\u20AC\u00E9");
    // Refused with the system's balloon tip on the box, the focus kept.
    EXPECT_EQ(GetFocus(), text1);
    EXPECT_EQ(balloon_titles, std::vector<std::wstring>{L"Unacceptable Character"});
    UnhookWindowsHookEx(hook);
    // Text set from outside is refused as a whole. The read below still gives what was typed
    // before, with U+20AC as byte 80 hex and U+00E9 as E9.
    EXPECT_FALSE(SetWindowTextW(text1, L"\u4E2D"));
    secret_text read;
    program.password_window().read_box(password_box::Text1, read);
    EXPECT_EQ(read.text, "Ab\x80\xE9");
}

TEST(get_password_frm, first_ok_with_a_wrong_length_says_so_and_empties_Text1)
{
    // Seven, nine and no characters: one short of eight, one over, and the empty box. Each gets a
    // new program, so messages and focus do not carry over.
    for (const std::wstring& typed : {std::wstring(L"Secret1"), std::wstring(L"Secret#12"), std::wstring()}) {
        win32_fixture program;
        SetWindowTextW(program.password("Text1"), typed.c_str());
        // The focus is moved off Text1 first; otherwise finding it there afterwards would prove
        // nothing.
        SetFocus(program.password("Command1"));
        program.click(program.password("Command1"));
        EXPECT_EQ(program.boxes.messages, std::vector<std::string>{"Password Should be of 8 Characters length"});
        EXPECT_EQ(program.text_of(program.password("Text1")), L"");
        EXPECT_EQ(GetFocus(), program.password("Text1"));  // the next try is typed there
        // A refused password must not start the growth that reveals the second box.
        EXPECT_FALSE(program.password_window().logic().timer_running());
    }
}

TEST(get_password_frm, grows_on_Timer1_ticks_to_reveal_the_second_box)
{
    win32_fixture program;
    win32::get_password_frm& window = program.password_window();
    SetWindowTextW(program.password("Text1"), L"Secret#1");
    program.click(program.password("Command1"));
    ASSERT_TRUE(window.logic().timer_running());
    // Sent straight to the window procedure, so the test does not wait for real time and decides
    // exactly how many ticks are handled.
    const auto tick = [&] { SendMessageW(window.handle(), WM_TIMER, window.timer_id("Timer1"), 0); };
    // The window opens 123 pixels high, about 1845 twips, and ends at 3345: some 1500 twips in 15
    // ticks, or 100 a tick on average.
    for (int i = 0; i < 15; ++i) {
        tick();
    }
    EXPECT_FLOAT_EQ(window.window_height(), 3345);
    EXPECT_EQ(inner_area(window.handle()).bottom, 223);  // 3345 twips at 96 DPI
    EXPECT_EQ(placed(program.password("Frame1")).bottom, 221);
    // The full height is reached on the fifteenth tick, but it is the sixteenth that stops the
    // timer, without growing the window further.
    tick();
    EXPECT_FALSE(window.logic().timer_running());
    EXPECT_EQ(inner_area(window.handle()).bottom, 223);
}

TEST(get_password_frm, tab_goes_Text1_Command1_Text2_Command2_and_enter_and_esc_press_nothing)
{
    win32_fixture program;
    // The order crosses the frame's edge in both directions, since Text1 is inside Frame1 and
    // Text2 outside it, and the fourth Tab wraps round to Text1.
    for (const char* next : {"Command1", "Text2", "Command2", "Text1"}) {
        program.press(VK_TAB);
        EXPECT_EQ(GetFocus(), program.password(next)) << next;
    }
    // Five characters would bring up the length message if Enter pressed Ok, so an empty message
    // list shows that it did not. Esc must likewise leave the window open.
    SetWindowTextW(program.password("Text1"), L"short");
    program.press(VK_RETURN);
    program.press(VK_ESCAPE);
    EXPECT_TRUE(program.boxes.messages.empty());
    EXPECT_TRUE(IsWindow(program.password_window().handle()));
    EXPECT_EQ(program.text_of(program.password("Text1")), L"short");
}

TEST(get_password_frm, second_ok_with_a_good_pair_hands_over_and_closes)
{
    win32_fixture program;
    // The handle is kept from before the hand-over, as the window it names is gone afterwards.
    HWND window = program.password_window().handle();
    program.hand_over();
    ASSERT_TRUE(program.program.existing_main_window());
    EXPECT_EQ(program.program.main_window().logic().password.text, good_password);
    EXPECT_TRUE(IsWindowVisible(program.program.main_window().handle()));
    EXPECT_FALSE(IsWindow(window));
    // Closing the password window after a good pair is not the end of the program, unlike closing
    // the main window.
    EXPECT_FALSE(program.services.ending());
}

TEST(get_password_frm, second_ok_with_a_mismatch_empties_Text2_only)
{
    win32_fixture program;
    SetWindowTextW(program.password("Text1"), L"Secret#1");
    // Differs from Text1 in the case of its first letter alone, so the comparison must be exact.
    // Both have eight characters, which keeps the length out of it.
    SetWindowTextW(program.password("Text2"), L"secret#1");
    SetFocus(program.password("Command2"));
    program.click(program.password("Command2"));
    EXPECT_EQ(program.boxes.messages, std::vector<std::string>{"Please verify the password again! ! !"});
    EXPECT_EQ(program.text_of(program.password("Text2")), L"");
    EXPECT_EQ(GetFocus(), program.password("Text2"));
    EXPECT_EQ(program.text_of(program.password("Text1")), L"Secret#1");
    // Without a matching pair no main window may have been made.
    EXPECT_FALSE(program.program.existing_main_window());
}

TEST(main_frm, opens_with_its_captions_and_the_focus_on_quit_btn)
{
    win32_fixture program;
    program.hand_over();
    win32::main_frm& window = program.program.main_window();
    EXPECT_EQ(program.text_of(window.handle()), L"Varnelle");
    EXPECT_TRUE(GetWindowLongW(window.handle(), GWL_STYLE) & WS_THICKFRAME);
    // Without this style Windows would send the window no WM_DROPFILES.
    EXPECT_TRUE(GetWindowLongW(window.handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    EXPECT_EQ(program.text_of(program.main("enc_btn")), L"Encrypt a File");
    EXPECT_EQ(program.text_of(program.main("dec_btn")), L"Decrypt a File");
    // The ampersand marks Q as the button's Alt key; it is part of the window text but is not
    // drawn as a character.
    EXPECT_EQ(program.text_of(program.main("quit_btn")), L"&Quit");
    for (const char* hidden : {"Text1", "Text2", "Text3", "Label1", "Label2", "Label3", "encrypt_btn",
                               "decrypt_btn", "progress_bar"}) {
        EXPECT_FALSE(IsWindowVisible(program.main(hidden))) << hidden;
    }
    EXPECT_EQ(GetFocus(), program.main("quit_btn"));
    // Tab starts from quit_btn and comes back to it after the two command buttons; the hidden
    // controls are passed over.
    for (const char* next : {"enc_btn", "dec_btn", "quit_btn"}) {
        program.press(VK_TAB);
        EXPECT_EQ(GetFocus(), program.main(next)) << next;
    }
}

TEST(main_frm, quit_by_enter_or_alt_q_ends_the_program)
{
    {
        // Each way of quitting has its own block, so the first program and the WM_QUIT it leaves
        // are gone before the second starts.
        win32_fixture program;
        program.hand_over();
        program.press(VK_RETURN);  // the focus is on quit_btn
        EXPECT_TRUE(program.services.ended());
        // The message loop has met WM_QUIT, which is what makes the real program return.
        EXPECT_FALSE(program.pump());
    }
    {
        win32_fixture program;
        program.hand_over();
        program.press(VK_TAB);  // away from quit_btn
        // Bit 29 says that Alt is down. The message is posted, not sent, because the key has to
        // pass through the program's message loop to be matched with a button's marked letter.
        PostMessageW(GetFocus(), WM_SYSCHAR, L'q', 1 << 29);
        program.pump();
        EXPECT_TRUE(program.services.ended());
    }
}

TEST(main_frm, encrypts_the_chosen_file_with_the_buttons_disabled_meanwhile)
{
    win32_fixture program;
    program.hand_over();
    temp_folder folder;
    const auto input = folder.path() / "notes.txt";
    write_bytes(input, "first line\r\nsecond\r\n");
    // Queued before the click, since the command asks for its file while the click is being
    // handled.
    program.boxes.chosen_files.push_back(utf8(input));
    bool disabled_meanwhile = false;
    // Runs while the command is showing its message, the moment at which both buttons must be
    // disabled. After the click returns they are enabled again, so a later look would miss it.
    program.boxes.on_message = [&](const std::string&) {
        disabled_meanwhile = !IsWindowEnabled(program.main("enc_btn")) && !IsWindowEnabled(program.main("dec_btn"));
    };
    program.click(program.main("enc_btn"));
    EXPECT_EQ(read_bytes(folder.path() / "notes.enc"), expected_cipher_file(good_password, {"first line", "second"}));
    ASSERT_EQ(program.boxes.messages.size(), 1u);
    EXPECT_NE(program.boxes.messages[0].find("notes.enc"), std::string::npos);
    EXPECT_TRUE(program.boxes.prompts.empty());  // the password was handed over
    EXPECT_TRUE(disabled_meanwhile);
    EXPECT_TRUE(IsWindowEnabled(program.main("enc_btn")));
}

TEST(main_frm, shows_progress_along_its_bottom_edge_while_a_command_runs)
{
    win32_fixture program;
    program.hand_over();
    // With no delay the bar appears even for work that is over quickly, so the test does not
    // depend on the machine's speed.
    program.program.main_window().logic().set_progress_delay(std::chrono::milliseconds(0));
    temp_folder folder;
    const auto input = folder.path() / "long.txt";
    write_bytes(input, std::string(64 * 1024, 'x') + "\r\n");
    program.boxes.chosen_files.push_back(utf8(input));
    box strip{};
    bool shown = false;
    // The bar is measured while the message is up, as it is hidden again by the time the click
    // returns.
    program.boxes.on_message = [&](const std::string&) {
        HWND bar = program.main("progress_bar");
        shown = IsWindowVisible(bar);
        strip = box_of(placed(bar));
    };
    program.click(program.main("enc_btn"));
    EXPECT_TRUE(shown);
    // 90 twips are 6 pixels at 96 DPI, and the inner height is 265, so the strip starts at 265 - 6
    // = 259.
    EXPECT_EQ(strip, box(0, 259, 352, 6));  // 90 twips at the bottom, full width
    EXPECT_FALSE(IsWindowVisible(program.main("progress_bar")));
}

TEST(main_frm, runs_dropped_files_one_after_another)
{
    win32_fixture program;
    program.hand_over();
    temp_folder folder;
    write_bytes(folder.path() / "a.txt", "alpha\r\n");
    write_bytes(folder.path() / "b.txt", "beta\r\n");
    // The third path is the folder itself. It must be passed over without a message and without
    // stopping the two files.
    SendMessageW(program.program.main_window().handle(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(drop_of({folder.path() / "a.txt", folder.path() / "b.txt", folder.path()})),
                 0);
    program.pump();
    EXPECT_EQ(read_bytes(folder.path() / "a.enc"), expected_cipher_file(good_password, {"alpha"}));
    EXPECT_EQ(read_bytes(folder.path() / "b.enc"), expected_cipher_file(good_password, {"beta"}));
    EXPECT_EQ(program.boxes.messages.size(), 2u);  // the folder is no file
}

// Files named on the command line (Explorer's "Open" of a .enc file, "Send
// to") wait for the password, then run as a drop: each .enc decrypted, any
// other file encrypted.
TEST(main_frm, files_named_on_the_command_line_run_as_a_drop_once_the_password_is_in)
{
    // The folder comes before the program, so the files exist when the command line is read and
    // are removed after the program has gone.
    temp_folder folder;
    // The input comes from the reference cipher and not from the program's own encryption, so a
    // fault shared by both directions could not hide.
    write_bytes(folder.path() / "notes.enc", expected_cipher_file(good_password, {"dear diary"}));
    write_bytes(folder.path() / "todo.txt", "milk\r\n");
    win32_fixture program({utf8(folder.path() / "notes.enc"), utf8(folder.path() / "todo.txt")});
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "notes.dec"));  // not before the password
    program.hand_over();
    program.pump();
    EXPECT_EQ(read_bytes(folder.path() / "notes.dec"), "dear diary\r\n");
    EXPECT_EQ(read_bytes(folder.path() / "todo.enc"), expected_cipher_file(good_password, {"milk"}));
    EXPECT_EQ(program.boxes.messages.size(), 2u);
    EXPECT_TRUE(program.boxes.extensions_at_choice.empty());  // no dialog
}

// What a screen reader is told of a control, through oleacc.
struct spoken {
    // The name stays empty and the numbers 0 when a query fails, so the caller's checks fail
    // rather than read leftovers.
    std::wstring name;
    long role = 0;
    long state = 0;
};

// Asks the control's client object for its name, role and state. COM must be initialised on the
// calling thread, as the test below does.
spoken accessible_of(HWND control)
{
    spoken found;
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object)))) {
        return found;
    }
    VARIANT self{};
    self.vt = VT_I4;
    // Asks about the object itself rather than one of its children.
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    // A control without a name can answer with a success code and a null string, so both are
    // checked. The string is the caller's to free.
    if (SUCCEEDED(object->get_accName(self, &name)) && name) {
        found.name = name;
        SysFreeString(name);
    }
    VARIANT value{};
    // A role can also be given as text; a number is the one form kept.
    if (SUCCEEDED(object->get_accRole(self, &value)) && value.vt == VT_I4) {
        found.role = value.lVal;
    }
    if (SUCCEEDED(object->get_accState(self, &value)) && value.vt == VT_I4) {
        found.state = value.lVal;
    }
    object->Release();
    return found;
}

// As far as Wine's oleacc goes: it gives every control a plain client
// object (role 10), takes no annotation (the password boxes' names) and
// names an edit box after a label near it; README says what it leaves.
TEST(main_frm, a_screen_reader_is_told_the_buttons_names_and_that_the_boxes_hold_passwords)
{
    // The inner block ends the program and its windows before COM is closed at the bottom.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        win32_fixture program;
        for (const char* control : {"Text1", "Text2"}) {
            const spoken entry = accessible_of(program.password(control));
            EXPECT_EQ(entry.role, ROLE_SYSTEM_TEXT) << control;
            EXPECT_TRUE(entry.state & STATE_SYSTEM_PROTECTED) << control;  // a password box
        }
        EXPECT_EQ(accessible_of(program.password("Command1")).name, L"Ok");
        // The password boxes had to be asked before this, because their window closes here.
        program.hand_over();
        // quit_btn is spoken as "Quit" although its window text is "&Quit": the mark for the Alt
        // key is not part of the name.
        for (const auto& [control, name] : {std::pair<const char*, const wchar_t*>{"enc_btn", L"Encrypt a File"},
                                            {"dec_btn", L"Decrypt a File"},
                                            {"quit_btn", L"Quit"}}) {
            EXPECT_EQ(accessible_of(program.main(control)).name, name) << control;
        }
    }
    CoUninitialize();
}

TEST(main_frm, closing_it_ends_the_program)
{
    win32_fixture program;
    program.hand_over();
    // What the title bar's close button leads to; ending must follow from the window's closing and
    // not just from quit_btn.
    SendMessageW(program.program.main_window().handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.services.ended());
}

}  // namespace
}  // namespace varnelle::testing
