// The frames and picture boxes, painted by the main window itself as the system's
// own child windows would draw them: a frame's etched edge on the face colour, a
// picture box's background, picture and border; the logo box is a child window of
// its own that the same code paints (WM_DRAWITEM), and the labels are static
// controls whose colours come from here. Each is clipped to its containers' client
// areas, and drawn from the bottom of the Z-order up. Under a high-contrast theme
// every colour is a system colour.
#include "ui/win32/window.hpp"

#include <olectl.h>

#include <cstdlib>
#include <cstring>

#include <exception>

#include "profile/apply.hpp"

namespace tarvik::win32 {

namespace {

// A DC's clipping and colours, put back at the end of a scope.
class SavedDc {
public:
    explicit SavedDc(HDC dc) : dc_(dc), saved_(::SaveDC(dc)) {}
    ~SavedDc() { ::RestoreDC(dc_, saved_); }
    SavedDc(const SavedDc&) = delete;
    SavedDc& operator=(const SavedDc&) = delete;

private:
    HDC dc_;
    int saved_;
};

COLORREF resolved(uint32_t color) {
    COLORREF out = 0;
    if (FAILED(::OleTranslateColor(color, nullptr, &out))) out = color & 0xFFFFFF;
    return out;
}

COLORREF shownColor(uint32_t color, uint32_t role, bool highContrast) {
    return resolved(drawnColor(color, role, highContrast));
}

// Pictures are drawn at 96 pixels an inch: at another DPI they are scaled with it.
void drawScaled(HDC dc, const Picture& picture, int x, int y, int dpi) {
    if (dpi == 96) return renderPicture(dc, picture, x, y);
    int w = picture.width(), h = picture.height();
    HDC memory = ::CreateCompatibleDC(dc);
    if (!memory) return;
    struct Dc {
        HDC h;
        ~Dc() { ::DeleteDC(h); }
    } kept{memory};
    UniqueBitmap bitmap(::CreateCompatibleBitmap(dc, w, h));
    if (!bitmap) return;
    HGDIOBJ old = ::SelectObject(memory, bitmap.get());
    renderPicture(memory, picture, 0, 0);
    ::SetStretchBltMode(dc, HALFTONE);
    ::SetBrushOrgEx(dc, 0, 0, nullptr);
    ::StretchBlt(dc, x, y, ::MulDiv(w, dpi, 96), ::MulDiv(h, dpi, 96), memory, 0, 0, w, h, SRCCOPY);
    ::SelectObject(memory, old);
}

}  // namespace

void MainWindow::paint(HDC dc) { paintChildren(dc, nullptr); }

bool MainWindow::highContrast() {
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

LRESULT MainWindow::onCtlColorStatic(HDC dc, HWND control) {
    const Slot* s = slotByHandle(control);
    if (!s || s->kind != Kind::Label) return ::DefWindowProcW(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                              reinterpret_cast<LPARAM>(control));
    // DefWindowProc's colours for a static control, in the label's own text colour.
    ::SetTextColor(dc, shownColor(s->as<Label>().foreColor, kWindowTextColor, highContrast()));
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

void MainWindow::drawLogoBox(const DRAWITEMSTRUCT& item) {
    const Slot* s = slotByHandle(item.hwndItem);
    if (!s) return;
    SavedDc saved(item.hDC);
    // The box's own DC, moved so that the window's coordinates draw into it.
    RECT place = placeOf(*s);
    ::SetViewportOrgEx(item.hDC, -place.left, -place.top, nullptr);
    paintSlot(item.hDC, *s);
    paintChildren(item.hDC, s);
}

void MainWindow::paintPreview(HDC dc, const Slot& s, const RECT& client) {
    const PictureBox& box = s.as<PictureBox>();
    const Slot& slot = s;
    if (!slot.previewMade || slot.previewOf != box.picture || slot.previewBack != box.backColor) {
        slot.previewMade = true;
        slot.previewOf = box.picture;
        slot.previewBack = box.backColor;
        slot.previewFile.clear();
        try {
            slot.previewFile = logoBitmap(model_);
        } catch (const std::exception&) {
        }
    }
    const auto& file = slot.previewFile;
    if (file.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return;
    BITMAPFILEHEADER head;
    std::memcpy(&head, file.data(), sizeof head);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(file.data() + sizeof head);
    if (head.bfOffBits >= file.size()) return;
    int w = info->bmiHeader.biWidth, h = std::abs(info->bmiHeader.biHeight);
    ::SetStretchBltMode(dc, dpiX_ == 96 && dpiY_ == 96 ? COLORONCOLOR : HALFTONE);
    ::SetBrushOrgEx(dc, 0, 0, nullptr);
    ::StretchDIBits(dc, client.left, client.top, ::MulDiv(w, dpiX_, 96), ::MulDiv(h, dpiY_, 96), 0, 0, w, h,
                    file.data() + head.bfOffBits, info, DIB_RGB_COLORS, SRCCOPY);
}

void MainWindow::paintChildren(HDC dc, const Slot* container) {
    // slots_ holds each container's children top first: paint them the other way round.
    for (auto s = slots_.rbegin(); s != slots_.rend(); ++s) {
        const Slot& slot = **s;
        if (slot.parent != container || slot.windowed() || !shown(slot)) continue;
        SavedDc saved(dc);
        paintSlot(dc, slot);
        paintChildren(dc, &slot);
    }
}

void MainWindow::paintSlot(HDC dc, const Slot& s) {
    // Clipped to the containers' client areas, as a child window is.
    for (const Slot* at = s.parent; at; at = at->parent) {
        RECT place = placeOf(*at);
        POINT inside = originOf(at);
        int border = inside.x - place.left;
        ::IntersectClipRect(dc, place.left + border, place.top + border, place.right - border,
                            place.bottom - border);
    }
    RECT r = placeOf(s);
    ::IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    switch (s.kind) {
    case Kind::Frame:
        ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
        ::DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
        break;
    case Kind::Picture: {
        const PictureBox& box = s.as<PictureBox>();
        RECT client = r;
        bool contrast = highContrast();
        if (box.border) {
            ::FrameRect(dc, &r, ::GetSysColorBrush(COLOR_WINDOWFRAME));
            ::InflateRect(&client, -1, -1);
            ::IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
        }
        COLORREF back = s.isImage ? ::GetSysColor(COLOR_BTNFACE) : shownColor(box.backColor, kWindowColor, contrast);
        UniqueBrush brush(::CreateSolidBrush(back));
        ::FillRect(dc, &client, brush.get());
        if (s.isPreview) {
            paintPreview(dc, s, client);
            break;
        }
        // Drawn at its own size from the top-left; the box clips what does not fit. A
        // picture that cannot be drawn leaves the box blank.
        if (box.picture) {
            try {
                drawScaled(dc, *box.picture, client.left, client.top, dpiY_);
            } catch (const std::exception&) {
            }
        }
        break;
    }
    default: break;
    }
}

}  // namespace tarvik::win32
