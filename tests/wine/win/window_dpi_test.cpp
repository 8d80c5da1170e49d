// The main window told that it moved to a monitor of another scale, as Windows
// tells a per-monitor aware window (Wine has one DPI and never sends it).
#include <gtest/gtest.h>

#include <cstdlib>

#include "form/form.hpp"
#include "platform/win32/win32.hpp"
#include "resources/resource_ids.hpp"
#include "ui/icon.hpp"
#include "ui/win32/window.hpp"

namespace {

// Sends the main window the DPI change message by hand and compares the result with sizes worked
// out from twips at the new DPI. The helpers ask the live windows for position, font and icon, so
// the checks see what Windows holds and not the form's own fields. The font height and icon size
// are read before the message, as the base for the comparison.
constexpr UINT kDpiChanged = 0x02E0;

// The child's rectangle in client coordinates of the main window. A rectangle is two points, so
// both corners are mapped in one call.
RECT inMain(HWND main, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The height can be negative, which means character height instead of cell height, so the sign is
// dropped. Without a font set the result is 0.
LONG fontHeight(HWND control) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return std::abs(font.lfHeight);
}

int iconSize(HWND main) {
    auto icon = reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, ICON_SMALL, 0));
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return 0;
    // GetIconInfo returns copies that the caller must free; the icon stays with the window.
    tarvik::win32::UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
    BITMAP bitmap{};
    GetObjectW(color.get(), sizeof bitmap, &bitmap);
    return bitmap.bmWidth;
}

}  // namespace

TEST(WindowDpi, AMoveToAMonitorOfAnotherScaleTakesTheSuggestedPlaceAndLaysItselfOutAgain) {
    using tarvik::win32::twipsToPixels;
    // Declared first, so it is destroyed last, after the window and the platform.
    tarvik::win32::ComScope com;
    tarvik::win32::Platform platform;
    tarvik::Session os(platform.services());
    tarvik::Tarvik w(os);
    // The editing frame shown, as after the splash.
    w.F_logo.visible = false;
    w.F_Tarvik.enabled = true;
    w.Timer1.enabled = false;
    w.widthTwips = 7080;
    w.heightTwips = 6660;
    tarvik::Set_ICON(w, TARVIK_ICON_FILE);
    tarvik::win32::MainWindow window(w);
    window.showCentred();
    HWND main = window.handle();
    HWND model = GetDlgItem(main, tarvik::win32::kControlIdBase + w.T_Model.tabIndex);
    HWND label = GetDlgItem(main, tarvik::win32::kControlIdBase + w.L_Model.tabIndex);
    ASSERT_TRUE(model && label);
    HDC screen = GetDC(nullptr);
    const int before = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const LONG fontBefore = fontHeight(model);
    ASSERT_EQ(iconSize(main), before == 96 ? 16 : MulDiv(16, before, 96));

    // From 96 this gives 144 DPI, or 10 twips a pixel: the suggested window is 708 x 666 pixels at
    // (40, 30).
    const int dpi = before * 3 / 2;
    RECT suggested{40, 30, 40 + twipsToPixels(7080, dpi), 30 + twipsToPixels(6660, dpi)};
    // SendMessageW returns only after the window has handled the message, so the new layout can be
    // read at once.
    SendMessageW(main, kDpiChanged, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));

    RECT now;
    GetWindowRect(main, &now);
    EXPECT_TRUE(EqualRect(&now, &suggested)) << now.left << "," << now.top << " " << now.right << "," << now.bottom;
    // T_Model in the editing frame (120, 120 twips), at 3480, 2040: each edge rounded.
    auto px = [&](double twips) { return twipsToPixels(twips, dpi); };
    RECT box = inMain(main, model);
    // At 144 DPI this is 12 + 348 = 360. The width below is the difference of two rounded edges,
    // 661.5 and 348 before rounding, which can differ by a pixel from rounding 3135 twips
    // directly.
    EXPECT_EQ(box.left, px(120) + px(3480));
    EXPECT_EQ(box.top, px(120) + px(2040));
    EXPECT_EQ(box.right - box.left, px(3480 + 3135) - px(3480));
    EXPECT_EQ(box.bottom - box.top, px(2040 + 270) - px(2040));
    RECT heading = inMain(main, label);
    EXPECT_EQ(heading.left, box.left);
    EXPECT_EQ(heading.top, px(120) + px(1800));
    EXPECT_LE(heading.bottom, box.top);
    // The message font and the small icon at the new DPI.
    EXPECT_NEAR(fontHeight(model), fontBefore * 3 / 2, 1);
    EXPECT_EQ(fontHeight(label), fontHeight(model));
    EXPECT_EQ(iconSize(main), MulDiv(16, dpi, 96));
}
