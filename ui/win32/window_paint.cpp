// The frames, labels and picture boxes, painted by the main window itself as the
// system's own child windows would draw them: a frame's etched edge on the face
// colour, a label's text as the static control lays it out, a picture box's
// background, picture and border. Each is clipped to its containers' client areas,
// and drawn from the bottom of the Z-order up.
#include "ui/win32/window.hpp"

#include <olectl.h>

#include <exception>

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

}  // namespace

void MainWindow::paint(HDC dc) { paintChildren(dc, nullptr); }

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
    case Kind::Label: {
        // The static control's own colours (DefWindowProc's WM_CTLCOLORSTATIC) and layout.
        ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        COLORREF text = s.blue ? RGB(0, 0, 255) : ::GetSysColor(COLOR_WINDOWTEXT);
        if (!s.control->enabled) text = ::GetSysColor(COLOR_GRAYTEXT);
        ::SetTextColor(dc, text);
        ::SelectObject(dc, fontHandle_);
        std::wstring caption = captionOf(s);
        UINT format = (s.blue ? DT_CENTER : DT_LEFT) | DT_EXPANDTABS | DT_WORDBREAK;
        ::DrawTextW(dc, caption.c_str(), -1, &r, format);
        break;
    }
    case Kind::Picture: {
        const PictureBox& box = s.as<PictureBox>();
        RECT client = r;
        if (box.border) {
            ::FrameRect(dc, &r, ::GetSysColorBrush(COLOR_WINDOWFRAME));
            ::InflateRect(&client, -1, -1);
            ::IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
        }
        COLORREF back = s.isImage ? ::GetSysColor(COLOR_BTNFACE) : resolved(box.backColor);
        UniqueBrush brush(::CreateSolidBrush(back));
        ::FillRect(dc, &client, brush.get());
        // Drawn at its own size from the top-left; the box clips what does not fit. A
        // picture that cannot be drawn leaves the box blank.
        if (box.picture) {
            try {
                renderPicture(dc, *box.picture, client.left, client.top);
            } catch (const std::exception&) {
            }
        }
        break;
    }
    default: break;
    }
}

}  // namespace tarvik::win32
