// A top-level window made from a layout table: its controls are the standard
// Windows controls, placed from twips at the window's own DPI and placed
// again when the DPI changes. The Tab order is the table's, access keys and
// the Space bar work through the dialog manager, and Enter and Esc press
// nothing in a box (no button is a default or cancel button).
#pragma once

#include "ui/logic/window_layout.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace varnelle::win32 {

class layout_window {
public:
    layout_window(const window_layout& layout, HINSTANCE instance);
    virtual ~layout_window();
    layout_window(const layout_window&) = delete;
    layout_window& operator=(const layout_window&) = delete;

    HWND handle() const { return window_; }
    // The control of that name; nullptr for a timer or an unknown name.
    HWND control(std::string_view name) const;
    // The name of a control of this window ("" for none).
    std::string_view name_of(HWND control) const;
    // The id a timer's WM_TIMER carries.
    UINT_PTR timer_id(std::string_view name) const;
    unsigned dpi() const { return dpi_; }
    const window_layout& layout() const { return layout_; }

protected:
    // Makes the window (hidden) and its controls.
    void create(DWORD style, DWORD ex_style, int x, int y);

    // A control's height in twips, as last set; changes move it at once.
    double control_height(std::string_view name) const;
    void set_control_height(std::string_view name, double twips);
    // The inner area's height in twips; the window follows.
    double inner_height() const { return inner_height_; }
    void set_inner_height(double twips);

    void set_timer_running(std::string_view timer, bool running);

    // Events for the window that derives.
    virtual void clicked(std::string_view /*control*/) {}
    virtual void timer_ticked(std::string_view /*timer*/) {}
    // WM_CLOSE; by default the window is destroyed.
    virtual void close_requested() { DestroyWindow(window_); }
    virtual void destroyed() {}
    // Other messages; `handled` false passes them on.
    virtual LRESULT other_message(UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
    // Placement of controls that keep to the bottom edge, after a resize.
    void place_bottom_controls();

private:
    struct placed_control {
        const control_layout* layout;
        HWND handle = nullptr;
        int id = 0;
        double height;  // twips
        HICON icon = nullptr;
    };

    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
    bool translate(MSG& message);
    void move_focus(bool backwards);
    void make_controls();
    void place_controls();
    void place_control(placed_control& control);
    void set_picture(placed_control& control, int width, int height);
    RECT pixel_rect(const placed_control& control) const;
    void resize_to_inner_area();
    // Sizes the window so that its inner area is width x height pixels.
    void fit_inner_area(int width, int height, const POINT* at);
    placed_control* find(std::string_view name);
    const placed_control* find(std::string_view name) const;
    placed_control* find_id(int id);

    const window_layout& layout_;
    HINSTANCE instance_;
    std::wstring class_name_;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    unsigned dpi_ = 96;
    double inner_width_;
    double inner_height_;
    DWORD style_ = 0;
    DWORD ex_style_ = 0;
    std::vector<placed_control> controls_;
};

}  // namespace varnelle::win32
