/*
 * Converts between twips and pixels at a given DPI, and gets the font and frame size that suit it.
 * The newer user32 calls are looked up by name once, on first use, and kept in function-local
 * statics. Where a lookup or the call itself fails, the older system-wide call answers instead,
 * with the font's height rescaled by hand.
 */
#include "ui/win32/dpi.h"

#include <cmath>

namespace varnelle::win32 {

namespace {

// Functions of Windows 10 (1607 and later), looked up so that the program
// still starts where they are missing.
template <typename Function>
Function user32_function(const char* name)
{
    // GetModuleHandleW takes no reference, so there is nothing to free.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                  : nullptr;
}

using get_dpi_for_window_fn = UINT(WINAPI*)(HWND);
using parameters_for_dpi_fn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
using adjust_rect_for_dpi_fn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

unsigned screen_dpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : standard_dpi;
}

}  // namespace

unsigned window_dpi(HWND window)
{
    static const auto get_dpi_for_window = user32_function<get_dpi_for_window_fn>("GetDpiForWindow");
    if (get_dpi_for_window && window) {
        const UINT dpi = get_dpi_for_window(window);
        if (dpi > 0) {
            return dpi;
        }
    }
    return screen_dpi();
}

int twips_to_pixels(double twips, unsigned dpi)
{
    // Rounds to the nearest pixel: 1000 twips at 96 DPI are 66.67, so 67; at 144 DPI exactly 100.
    return static_cast<int>(std::lround(twips * dpi / twips_per_inch));
}

double pixels_to_twips(int pixels, unsigned dpi)
{
    return pixels * twips_per_inch / dpi;
}

HFONT make_message_font(unsigned dpi)
{
    static const auto parameters_for_dpi = user32_function<parameters_for_dpi_fn>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (parameters_for_dpi && parameters_for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        return CreateFontIndirectW(&metrics.lfMessageFont);
    }
    // The height may be negative (a character height) and MulDiv keeps the sign: -12 at 96 DPI
    // becomes -18 at 144.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        // Given at the system's DPI: scaled to the window's.
        metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                                                static_cast<int>(screen_dpi()));
        return CreateFontIndirectW(&metrics.lfMessageFont);
    }
    // A stock font does no harm when passed to DeleteObject, so the caller can treat all three
    // results alike.
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

SIZE outer_size(int width, int height, DWORD style, DWORD ex_style, unsigned dpi)
{
    static const auto adjust_for_dpi = user32_function<adjust_rect_for_dpi_fn>("AdjustWindowRectExForDpi");
    RECT rect{0, 0, width, height};
    if (!adjust_for_dpi || !adjust_for_dpi(&rect, style, FALSE, ex_style, dpi)) {
        AdjustWindowRectEx(&rect, style, FALSE, ex_style);
    }
    // The frame grows outwards from (0, 0), so left and top can be negative and must be
    // subtracted.
    return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace varnelle::win32
