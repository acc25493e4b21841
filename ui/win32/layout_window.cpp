/*
 * Builds a top-level window and its controls from a layout in twips, and keeps them in place as
 * size and DPI change. create makes the window, then its font and controls; after that window_proc
 * finds the object through GWLP_USERDATA, and handle_message turns system messages into calls such
 * as clicked, timer_ticked and destroyed, which derived classes override. controls_ is the shared
 * table that pairs a layout entry with its handle, id and current height, and lookups by name, id
 * or handle search it. Sizes stay in twips and become pixels at dpi_ when a control or the window
 * is placed.
 */
#include "ui/win32/layout_window.h"

#include "ui/win32/dpi.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/password_box.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/wide_text.h"

#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>

#include <algorithm>

namespace varnelle::win32 {

namespace {

constexpr int first_control_id = 100;  // clear of IDOK and IDCANCEL
constexpr UINT_PTR frame_subclass_id = 1;
constexpr int progress_steps = 1000;

// A frame (a group box) holds controls of its own; what they report goes on
// to the window. A group box draws only its edge and caption, and with its
// controls inside it the window no longer paints beneath it: it fills its
// own face, or what it covered shows through (old edges as it grows).
LRESULT CALLBACK frame_proc(HWND frame, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR)
{
    switch (message) {
    case WM_ERASEBKGND: {
        RECT inner;
        GetClientRect(frame, &inner);
        FillRect(reinterpret_cast<HDC>(wparam), &inner, GetSysColorBrush(COLOR_BTNFACE));
        return TRUE;
    }
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        // The parameters go on unchanged, so the window sees the control's own id and handle, and
        // the brush it returns for a colour message travels back to the control.
        return SendMessageW(GetAncestor(frame, GA_ROOT), message, wparam, lparam);
    case WM_NCDESTROY:
        // A subclass has to be removed before its window is gone; the message still goes on to the
        // group box below.
        RemoveWindowSubclass(frame, frame_proc, frame_subclass_id);
        break;
    default:
        break;
    }
    return DefSubclassProc(frame, message, wparam, lparam);
}

// A box has no caption: without a name of its own a screen reader would
// take one from a label near it (for Text1, "Confirm Password:"). The
// name is kept with the window by the system's accessibility (a dynamic
// annotation) once set.
void name_for_screen_readers(HWND control, std::string_view name)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    IAccPropServices* annotations = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                   reinterpret_cast<void**>(&annotations)))) {
        const std::wstring wide = to_wide(name);
        annotations->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                                    wide.c_str());
        annotations->Release();
    }
    // Only a successful CoInitializeEx is balanced. It fails when the thread already runs COM in
    // another mode, and the annotation can still be made then.
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
}

// A timer has no window, hence nullptr: make_controls then creates nothing for it but still gives
// it an entry and an id.
const wchar_t* class_of(control_kind kind)
{
    switch (kind) {
    case control_kind::push_button:
    case control_kind::frame:
        return L"BUTTON";
    case control_kind::masked_text_box:
    case control_kind::text_box:
        return L"EDIT";
    case control_kind::label:
    case control_kind::picture:
        return L"STATIC";
    case control_kind::progress_bar:
        return PROGRESS_CLASSW;
    case control_kind::timer:
        break;
    }
    return nullptr;
}

DWORD style_of(const control_layout& control)
{
    // Controls may overlap, and WS_CLIPSIBLINGS keeps one from painting over another that lies in
    // front of it.
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    if (control.visible) {
        style |= WS_VISIBLE;
    }
    if (!control.enabled) {
        style |= WS_DISABLED;
    }
    switch (control.kind) {
    case control_kind::push_button:
        return style | WS_TABSTOP | BS_PUSHBUTTON;
    case control_kind::frame:
        return style | BS_GROUPBOX;
    case control_kind::masked_text_box:
        return style | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD;
    case control_kind::text_box:
        return style | WS_TABSTOP | ES_AUTOHSCROLL;
    case control_kind::label:
        // SS_NOPREFIX draws an ampersand as it stands, which matches pixel_rect: it measures the
        // caption with the ampersand counted as a character.
        return style | SS_LEFT | SS_NOPREFIX;
    case control_kind::picture:
        return style | SS_ICON | SS_REALSIZECONTROL;
    case control_kind::progress_bar:
    case control_kind::timer:
        break;
    }
    return style;
}

DWORD ex_style_of(const control_layout& control)
{
    switch (control.kind) {
    case control_kind::masked_text_box:
    case control_kind::text_box:
        return WS_EX_CLIENTEDGE;
    case control_kind::frame:
        return WS_EX_CONTROLPARENT;
    default:
        return 0;
    }
}

int icon_resource(picture_id picture)
{
    return picture == picture_id::key_tile ? VARNELLE_ICON_KEY_TILE : VARNELLE_ICON_PADLOCK;
}

// The high bit of GetKeyState means the key is down. Tab with Ctrl or Alt is left alone; Shift is
// let through, since translate reads it as the direction.
bool is_tab_key(const MSG& message)
{
    return message.message == WM_KEYDOWN && message.wParam == VK_TAB &&
           (GetKeyState(VK_CONTROL) & 0x8000) == 0 && (GetKeyState(VK_MENU) & 0x8000) == 0;
}

}  // namespace

// No window is made here. The derived constructor calls create, when its own overrides already
// answer the messages that creation sends.
layout_window::layout_window(const window_layout& layout, HINSTANCE instance)
    : layout_(layout),
      instance_(instance),
      class_name_(std::wstring(class_prefix) + to_wide(layout.name)),
      inner_width_(layout.width),
      inner_height_(layout.height)
{
}

layout_window::~layout_window()
{
    if (window_) {
        // The derived part of the object is gone by now. With the pointer cleared, window_proc
        // hands the messages of DestroyWindow to the system and not to this object.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    // Icons and font go after the window, whose controls were using them.
    for (placed_control& each : controls_) {
        if (each.icon) {
            DestroyIcon(each.icon);
        }
    }
    if (font_) {
        DeleteObject(font_);
    }
}

void layout_window::create(DWORD style, DWORD ex_style, int x, int y)
{
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    // The class is registered once per layout name; a second window of the same layout finds it
    // here and goes on to CreateWindowExW.
    if (!GetClassInfoExW(instance_, class_name_.c_str(), &window_class)) {
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = &layout_window::window_proc;
        window_class.hInstance = instance_;
        window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window_class.lpszClassName = class_name_.c_str();
        window_class.hIcon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(VARNELLE_ICON_PADLOCK),
                                                           IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
        window_class.hIconSm = static_cast<HICON>(
            LoadImageW(instance_, MAKEINTRESOURCEW(VARNELLE_ICON_PADLOCK), IMAGE_ICON,
                       GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
        RegisterClassExW(&window_class);
    }
    style_ = style;
    ex_style_ = ex_style | WS_EX_CONTROLPARENT;
    // Made at the system's DPI first; the window's own is known once it exists.
    const SIZE size = outer_size(twips_to_pixels(inner_width_, dpi_), twips_to_pixels(inner_height_, dpi_),
                                 style_, ex_style_, dpi_);
    // `this` travels in the creation parameters to window_proc, which stores it at WM_NCCREATE.
    // Messages therefore reach handle_message before this call returns, while controls_ is still
    // empty.
    window_ = CreateWindowExW(ex_style_, class_name_.c_str(), to_wide(layout_.caption).c_str(), style_, x, y,
                              size.cx, size.cy, nullptr, nullptr, instance_, this);
    if (!window_) {
        return;
    }
    // The order matters: the font depends on the DPI, the controls are given the font, and a
    // control kept to the bottom is placed by the inner area, which must have its final size
    // first.
    dpi_ = window_dpi(window_);
    font_ = make_message_font(dpi_);
    make_controls();
    resize_to_inner_area();
    place_controls();
    if (HWND first = control(layout_.first_focus)) {
        SetFocus(first);
    }
}

void layout_window::make_controls()
{
    int next_id = first_control_id;
    controls_.reserve(layout_.controls.size());
    for (const control_layout& each : layout_.controls) {
        // Ids follow the layout's order, timers included: the first entry gets 100, the second
        // 101. The height starts as the layout's and may change later.
        placed_control placed{&each, nullptr, next_id++, static_cast<double>(each.rect.height)};
        if (const wchar_t* window_class = class_of(each.kind)) {
            HWND parent = window_;
            if (!each.parent.empty()) {
                // A frame must come before its controls in the layout: one not yet in controls_ is
                // not found, and the control becomes a child of the window itself.
                if (const placed_control* frame = find(each.parent); frame && frame->handle) {
                    parent = frame->handle;
                }
            }
            // Made with no size; place_controls gives position and size once the window has its
            // own.
            placed.handle = CreateWindowExW(ex_style_of(each), window_class, to_wide(each.caption).c_str(),
                                            style_of(each), 0, 0, 0, 0, parent,
                                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(placed.id)),
                                            instance_, nullptr);
            SendMessageW(placed.handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
            if (!each.accessible_name.empty()) {
                name_for_screen_readers(placed.handle, each.accessible_name);
            }
            if (each.kind == control_kind::masked_text_box) {
                make_password_box(placed.handle);
            } else if (each.kind == control_kind::frame) {
                SetWindowSubclass(placed.handle, frame_proc, frame_subclass_id, 0);
            } else if (each.kind == control_kind::progress_bar) {
                SendMessageW(placed.handle, PBM_SETRANGE32, 0, progress_steps);
            }
        }
        controls_.push_back(placed);
    }
    // A later control lies in front of an earlier one (Windows puts the
    // first made on top).
    for (placed_control& each : controls_) {
        if (each.handle) {
            SetWindowPos(each.handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
}

RECT layout_window::pixel_rect(const placed_control& control) const
{
    const twips_rect& rect = control.layout->rect;
    // Edges are converted, not widths, so neighbours share an edge whatever the rounding. At 96
    // DPI a control at 100 twips, 100 wide, runs from pixel 7 to 13, and one starting at 200
    // begins at 13. The bottom uses the current height, not the layout's.
    RECT pixels{twips_to_pixels(rect.left, dpi_), twips_to_pixels(rect.top, dpi_),
                twips_to_pixels(rect.left + rect.width, dpi_),
                twips_to_pixels(rect.top + control.height, dpi_)};
    if (control.layout->fit != caption_fit::none && control.handle) {
        // Labels meet their caption in the system's font.
        HDC context = GetDC(control.handle);
        // Without the control's font selected, the text would be measured in the context's default
        // one. The old font goes back before the context is released.
        HGDIOBJ old = SelectObject(context, font_);
        const std::wstring caption = to_wide(control.layout->caption);
        SIZE text{};
        GetTextExtentPoint32W(context, caption.c_str(), static_cast<int>(caption.size()), &text);
        SelectObject(context, old);
        ReleaseDC(control.handle, context);
        if (control.layout->fit == caption_fit::fit) {
            pixels.right = pixels.left + text.cx;
            pixels.bottom = pixels.top + text.cy;
        } else {
            // Here the caption can only widen the control; the layout's width is the least it
            // gets, and its height stays.
            pixels.right = std::max(pixels.right, pixels.left + static_cast<LONG>(text.cx));
        }
    }
    return pixels;
}

void layout_window::place_control(placed_control& control)
{
    if (!control.handle) {
        return;
    }
    RECT pixels = pixel_rect(control);
    // Only the height of the layout's rectangle counts here. In an inner area of 400 x 300 a strip
    // 20 high becomes (0, 280, 400, 300). The numbers are the window's, so such a control must be
    // its direct child.
    if (control.layout->keeps_to_bottom) {
        RECT inner;
        GetClientRect(window_, &inner);
        const int strip = pixels.bottom - pixels.top;
        pixels = {0, inner.bottom - strip, inner.right, inner.bottom};
    }
    const int width = pixels.right - pixels.left;
    const int height = pixels.bottom - pixels.top;
    SetWindowPos(control.handle, nullptr, pixels.left, pixels.top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (control.layout->kind == control_kind::picture) {
        set_picture(control, width, height);
    }
}

void layout_window::set_picture(placed_control& control, int width, int height)
{
    // The icon drawn at the box's size from the nearest of its images.
    HICON icon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(icon_resource(control.layout->picture)),
                                               IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
    // The control gets the new icon before the old one is destroyed, so it does not hold a dead
    // handle in between. The icon is loaded without LR_SHARED and so belongs to this object, which
    // frees it here or in the destructor.
    SendMessageW(control.handle, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    if (control.icon) {
        DestroyIcon(control.icon);
    }
    control.icon = icon;
}

void layout_window::place_controls()
{
    for (placed_control& each : controls_) {
        place_control(each);
    }
}

// Runs on every WM_SIZE that reaches the object, including those sent during creation, when there
// are no controls yet and the loop does nothing.
void layout_window::place_bottom_controls()
{
    for (placed_control& each : controls_) {
        if (each.layout->keeps_to_bottom) {
            place_control(each);
        }
    }
}

void layout_window::resize_to_inner_area()
{
    fit_inner_area(twips_to_pixels(inner_width_, dpi_), twips_to_pixels(inner_height_, dpi_), nullptr);
}

// Gives the window an inner area of width x height pixels. With `at` null the window stays where
// it is; otherwise its outer corner moves there.
void layout_window::fit_inner_area(int width, int height, const POINT* at)
{
    const SIZE size = outer_size(width, height, style_, ex_style_, dpi_);
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (at ? 0 : SWP_NOMOVE);
    SetWindowPos(window_, nullptr, at ? at->x : 0, at ? at->y : 0, size.cx, size.cy, flags);
    // The frame the system draws need not be the one it was asked about
    // (a DPI the title bar does not follow): the inner area decides.
    RECT inner;
    GetClientRect(window_, &inner);
    // The outer size is corrected by what the inner area is off. If 400 was wanted, 410 asked for
    // and the inner width came out as 396, the second call asks for 410 + 400 - 396 = 414.
    if (inner.right != width || inner.bottom != height) {
        SetWindowPos(window_, nullptr, 0, 0, size.cx + width - inner.right, size.cy + height - inner.bottom,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }
}

// Null for an unknown name and also for a timer, so callers check the handle before using it.
HWND layout_window::control(std::string_view name) const
{
    const placed_control* found = find(name);
    return found ? found->handle : nullptr;
}

UINT_PTR layout_window::timer_id(std::string_view name) const
{
    const placed_control* found = find(name);
    // 0 can stand for an unknown name because real ids start at first_control_id.
    return found ? static_cast<UINT_PTR>(found->id) : 0;
}

std::string_view layout_window::name_of(HWND control) const
{
    for (const placed_control& each : controls_) {
        // A timer's entry has a null handle. Without the first test it would match when GetFocus
        // returns null.
        if (each.handle && each.handle == control) {
            return each.layout->name;
        }
    }
    return {};
}

layout_window::placed_control* layout_window::find(std::string_view name)
{
    for (placed_control& each : controls_) {
        if (each.layout->name == name) {
            return &each;
        }
    }
    return nullptr;
}

const layout_window::placed_control* layout_window::find(std::string_view name) const
{
    // The cast is sound because the other overload changes nothing.
    return const_cast<layout_window*>(this)->find(name);
}

layout_window::placed_control* layout_window::find_id(int id)
{
    for (placed_control& each : controls_) {
        if (each.id == id) {
            return &each;
        }
    }
    return nullptr;
}

double layout_window::control_height(std::string_view name) const
{
    const placed_control* found = find(name);
    return found ? found->height : 0;
}

void layout_window::set_control_height(std::string_view name, double twips)
{
    if (placed_control* found = find(name)) {
        // Stored first, because place_control reads the height from the entry. Other controls stay
        // where they are.
        found->height = twips;
        place_control(*found);
    }
}

// Kept in inner_height_ so that a later DPI change can work from the same twips. Controls at the
// bottom follow through the WM_SIZE that resizing sends.
void layout_window::set_inner_height(double twips)
{
    inner_height_ = twips;
    resize_to_inner_area();
}

void layout_window::set_timer_running(std::string_view timer, bool running)
{
    placed_control* found = find(timer);
    if (!found) {
        return;
    }
    if (running) {
        // Setting a timer that already runs replaces it, so repeated calls restart the interval
        // and do not add a second timer.
        SetTimer(window_, static_cast<UINT_PTR>(found->id), static_cast<UINT>(found->layout->interval_ms), nullptr);
    } else {
        // A WM_TIMER already in the queue can still arrive after this.
        KillTimer(window_, static_cast<UINT_PTR>(found->id));
    }
}

void layout_window::move_focus(bool backwards)
{
    const std::vector<const control_layout*> order = layout_.tab_order();
    if (order.empty()) {
        return;
    }
    const std::string_view focused = name_of(GetFocus());
    const auto count = static_cast<std::ptrdiff_t>(order.size());
    std::ptrdiff_t at = -1;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        if (order[static_cast<std::size_t>(i)]->name == focused) {
            at = i;
        }
    }
    // Tries the controls in turn, starting beside the focused one and skipping those that cannot
    // take the focus. The last step comes back to the focused control itself, so the loop ends
    // even when no other qualifies.
    for (std::ptrdiff_t step = 1; step <= count; ++step) {
        std::ptrdiff_t next = backwards ? at - step : at + step;
        // The remainder of a negative number is negative in C++, so count is added before the
        // second one. Going back from entry 0 of 3: -1 % 3 is -1, plus 3 is 2, the last entry.
        next = ((next % count) + count) % count;
        HWND candidate = control(order[static_cast<std::size_t>(next)]->name);
        // The control's own WS_VISIBLE bit is tested. IsWindowVisible would also need the window
        // to be shown.
        if (candidate && IsWindowEnabled(candidate) && (GetWindowLongW(candidate, GWL_STYLE) & WS_VISIBLE)) {
            SetFocus(candidate);
            if (order[static_cast<std::size_t>(next)]->kind == control_kind::masked_text_box ||
                order[static_cast<std::size_t>(next)]->kind == control_kind::text_box) {
                SendMessageW(candidate, EM_SETSEL, 0, -1);
            }
            // Keyboard use shows where the focus is.
            SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
            return;
        }
    }
}

// True means the message is used up and must not be dispatched again; IsDialogMessageW has then
// dispatched it already.
bool layout_window::translate(MSG& message)
{
    if (is_tab_key(message)) {
        move_focus((GetKeyState(VK_SHIFT) & 0x8000) != 0);
        return true;
    }
    if (message.message == WM_KEYDOWN && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE)) {
        // Enter on a button presses it, as Space does; in a box Enter and
        // Esc press nothing.
        wchar_t class_name[16];
        GetClassNameW(message.hwnd, class_name, 16);
        // Sent to the button as a click, so it comes back as BN_CLICKED and takes the same path as
        // the mouse.
        if (message.wParam == VK_RETURN && lstrcmpiW(class_name, L"BUTTON") == 0 && IsWindowEnabled(message.hwnd)) {
            SendMessageW(message.hwnd, BM_CLICK, 0, 0);
        }
        return true;
    }
    // Enter and Esc are also stopped as characters, so neither reaches a box that way.
    if (message.message == WM_CHAR && (message.wParam == L'\r' || message.wParam == 0x1B)) {
        return true;
    }
    return IsDialogMessageW(window_, &message) != FALSE;
}

// The default for derived classes: with handled left false the result is ignored and the message
// goes to DefWindowProcW.
LRESULT layout_window::other_message(UINT message, WPARAM wparam, LPARAM lparam, bool& handled)
{
    handled = false;
    (void)message;
    (void)wparam;
    (void)lparam;
    return 0;
}

LRESULT layout_window::handle_message(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == translate_message_id()) {
        // lparam points to the caller's MSG, so this message has to be sent, not posted: the
        // pointer must hold until the answer is back.
        return translate(*reinterpret_cast<MSG*>(lparam)) ? TRUE : FALSE;
    }
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wparam) == BN_CLICKED) {
            // The kind is checked because a frame is a BUTTON too. Ids that belong to no control
            // are dropped.
            if (placed_control* found = find_id(LOWORD(wparam));
                found && found->layout->kind == control_kind::push_button) {
                clicked(found->layout->name);
            }
            return 0;
        }
        break;
    case WM_TIMER:
        if (placed_control* found = find_id(static_cast<int>(wparam))) {
            timer_ticked(found->layout->name);
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
        // Labels and pictures on the window's own face.
        SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
        // The system owns this brush, so nobody deletes it. Disabled edit boxes ask with this
        // message too and get the same face colour.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DPICHANGED: {
        // The inner area keeps its size in twips; placed where the system
        // suggests.
        RECT inner;
        // Read and converted before dpi_ changes, since these pixels belong to the old DPI: 600
        // pixels at 96 are 9000 twips, which become 900 at 144.
        GetClientRect(window_, &inner);
        const double width_twips = pixels_to_twips(inner.right, dpi_);
        const double height_twips = pixels_to_twips(inner.bottom, dpi_);
        dpi_ = LOWORD(wparam);
        // The old font is deleted only after the controls have the new one; until then they still
        // draw with it.
        HFONT old_font = font_;
        font_ = make_message_font(dpi_);
        for (placed_control& each : controls_) {
            if (each.handle) {
                SendMessageW(each.handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
            }
        }
        if (old_font) {
            DeleteObject(old_font);
        }
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        const bool sizable = (style_ & WS_THICKFRAME) != 0;
        const POINT corner = suggested ? POINT{suggested->left, suggested->top} : POINT{0, 0};
        // A sizable window keeps the size the user gave it. A fixed one goes back to the stored
        // twips, so rounding does not add up over repeated moves between screens.
        fit_inner_area(twips_to_pixels(sizable ? width_twips : inner_width_, dpi_),
                       twips_to_pixels(sizable ? height_twips : inner_height_, dpi_), suggested ? &corner : nullptr);
        place_controls();
        return 0;
    }
    case WM_SIZE:
        place_bottom_controls();
        break;
    case WM_CLOSE:
        // Returning 0 keeps DefWindowProcW from destroying the window, so closing is left to
        // close_requested.
        close_requested();
        return 0;
    case WM_DESTROY:
        // window_ and the controls still exist here; they go after this message, and WM_NCDESTROY
        // comes last.
        destroyed();
        return 0;
    default:
        break;
    }
    bool handled = false;
    const LRESULT result = other_message(message, wparam, lparam, handled);
    return handled ? result : DefWindowProcW(window_, message, wparam, lparam);
}

LRESULT CALLBACK layout_window::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<layout_window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        // Set here and not from the result of CreateWindowExW, because handle_message uses window_
        // for messages that come before that call returns.
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<layout_window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // No object yet, before WM_NCCREATE, or no longer one, after the pointer was cleared: the
    // system handles these messages alone.
    if (!self) {
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // With window_ null the destructor does not destroy the window a second time.
        self->window_ = nullptr;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return self->handle_message(message, wparam, lparam);
}

}  // namespace varnelle::win32
