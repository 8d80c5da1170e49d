#include "ui/win32/window.hpp"


#include <algorithm>
#include <cstddef>
#include <cmath>
#include <utility>

#include "resources/resource_ids.hpp"
#include "sysaccess/regimes.hpp"

namespace tarvik::win32 {

namespace {

// Height of the drop-down part of the list, below its field, at 96 dpi.
constexpr int kDropDownPixels = 200;

HINSTANCE instance() { return ::GetModuleHandleW(nullptr); }

// Newer hosts' entries, looked up: Vista and 7 have none of them.
template <class Entry>
Entry user32Entry(const char* name) {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Entry>(reinterpret_cast<void*>(::GetProcAddress(user32, name))) : nullptr;
}

// The window's DPI where each monitor has its own (Windows 10 1607 on); before that
// the system's, which the window's DC gives.
int windowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto forWindow = user32Entry<GetDpiForWindowFn>("GetDpiForWindow");
    if (forWindow)
        if (UINT dpi = forWindow(hwnd)) return static_cast<int>(dpi);
    HDC dc = ::GetDC(hwnd);
    int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(hwnd, dc);
    return dpi;
}

}  // namespace

std::wstring windowText(HWND hwnd) {
    int n = ::GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    n = ::GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
}

int twipsToPixels(double twips, int pixelsPerInch) {
    return static_cast<int>(std::floor(twips * pixelsPerInch / 1440.0 + 0.5));
}

void MainWindow::registerClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = &MainWindow::mainProc;
    wc.lpszClassName = kMainClass;
    // No class icon: the window shows only the small icon that the start sequence sets.
    ::RegisterClassExW(&wc);
}

MainWindow::MainWindow(Tarvik& model, DWORD timerSince) : model_(model), timerSince_(timerSince) {
    model_.loadSplashPicture();
    model_.defaultLogo();
    registerClasses();
    {
        // The primary monitor's until the window is there to ask.
        HDC screen = ::GetDC(nullptr);
        dpiX_ = ::GetDeviceCaps(screen, LOGPIXELSX);
        dpiY_ = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
    }
    makeFont();

    // Born at its size and centred, so that showing it has nothing to move.
    int width = twipsToPixels(model_.widthTwips > 0 ? model_.widthTwips : 7080, dpiX_);
    int height = twipsToPixels(model_.heightTwips > 0 ? model_.heightTwips : 6660, dpiY_);
    hwnd_ = ::CreateWindowExW(0, kMainClass, widen(model_.caption).c_str(),
                              WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                              (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                              (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr,
                              nullptr, instance(), this);
    if (!hwnd_) throw lastErrorFailure();
    if (int dpi = windowDpi(hwnd_); dpi != dpiY_) {
        // Born on a monitor of another scale: its size follows in sync().
        dpiX_ = dpiY_ = dpi;
        makeFont();
    }
    caption_ = widen(model_.caption);
    model_.hwnd = reinterpret_cast<uintptr_t>(hwnd_);
    try {
        createControls();
        // Child windows hidden under the splash cost the first paint nothing: then
        // showCentred makes them right after it. One that shows is there before.
        if (inputSeen()) createInputs();
        sync();
    } catch (...) {
        // No destructor runs for a half-built window: take it down here.
        model_.hwnd = 0;
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(std::exchange(hwnd_, nullptr));
        throw;
    }
}

MainWindow::~MainWindow() {
    model_.hwnd = 0;
    if (hwnd_) {
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
}

void MainWindow::makeFont() {
    // The record as XP knows it, then the field Vista added, which the per-DPI query
    // of Windows 10 asks for.
    struct {
        NONCLIENTMETRICSW metrics;
        int paddedBorderWidth;
    } all{};
    NONCLIENTMETRICSW& metrics = all.metrics;
    using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = user32Entry<ForDpiFn>("SystemParametersInfoForDpi");
    bool got = false;
    if (forDpi) {
        metrics.cbSize = static_cast<UINT>(offsetof(NONCLIENTMETRICSW, lfMessageFont) + sizeof(LOGFONTW) + sizeof(int));
        got = forDpi(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &all, 0, static_cast<UINT>(dpiY_));
    }
    metrics.cbSize = static_cast<UINT>(offsetof(NONCLIENTMETRICSW, lfMessageFont) + sizeof(LOGFONTW));
    if (!got && ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        // These metrics are for the system's DPI.
        HDC screen = ::GetDC(nullptr);
        int system = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
        if (system > 0 && system != dpiY_)
            metrics.lfMessageFont.lfHeight = ::MulDiv(metrics.lfMessageFont.lfHeight, dpiY_, system);
        got = true;
    }
    font_.reset(got ? ::CreateFontIndirectW(&metrics.lfMessageFont) : nullptr);
    fontHandle_ = font_ ? font_.get() : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

void MainWindow::onDpiChanged(int dpi, const RECT& suggested) {
    dpiX_ = dpiY_ = dpi;
    // The old font stays alive until every child has the new one.
    UniqueFont old = std::move(font_);
    makeFont();
    ::SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    for (auto& s : slots_)
        if (s->hwnd) ::SendMessageW(s->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_), FALSE);
    sync();
    ::InvalidateRect(hwnd_, nullptr, TRUE);
    ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void MainWindow::createControls() {
    Tarvik& m = model_;
    auto add = [&](Kind kind, Control& control, Slot* parent) {
        auto slot = std::make_unique<Slot>();
        slot->owner = this;
        slot->kind = kind;
        slot->control = &control;
        slot->parent = parent;
        slot->id = control.tabIndex >= 0 ? kControlIdBase + control.tabIndex : kImage1Id;
        slot->isImage = &control == &m.Image1;
        slot->isOs = &control == &m.L_OS;
        slot->isLogoBox = &control == &m.P_OEM;
        slot->isPreview = &control == &m.P_LOGO[0];
        slots_.push_back(std::move(slot));
        return slots_.back().get();
    };
    // The splash frame is first in the Z-order so that it lies above the editing frame.
    Slot* logo = add(Kind::Frame, m.F_logo, nullptr);
    Slot* editing = add(Kind::Frame, m.F_Tarvik, nullptr);
    add(Kind::Picture, m.Image1, logo);
    // Win32 tabs through siblings in Z-order, and the Z-order is the order of
    // creation: the model's reading order, each label just before its input.
    auto kindOf = [&](const Control* c) {
        if (c == &m.Combo1) return Kind::List;
        if (c == &m.P_OEM) return Kind::Picture;
        if (c == &m.C_BACKUP || c == &m.C_CLogonUI || c == &m.C_MLogonUI) return Kind::Check;
        for (const Button* b : {&m.Command1, &m.Command2, &m.Command3, &m.Command4})
            if (c == b) return Kind::Button;
        if (c == &m.T_logo || c == &m.T_LogonUI) return Kind::Text;
        for (const TextField& field : kTextFields)
            if (c == &(m.*field.box)) return Kind::Text;
        return Kind::Label;
    };
    Slot* oem = nullptr;
    for (Control* control : m.readingOrder()) {
        Slot* s = add(kindOf(control), *control, editing);
        if (control == &m.P_OEM) oem = s;
    }
    add(Kind::Picture, m.P_LOGO[0], oem);
    add(Kind::Picture, m.P_LOGO[1], oem);
}

bool MainWindow::inputSeen() const {
    return std::any_of(slots_.begin(), slots_.end(),
                       [&](const auto& s) { return s->windowed() && shown(*s) && !covered(*s); });
}

void MainWindow::createInputs() {
    if (std::exchange(inputsMade_, true)) return;
    // The common controls serve these child windows only, not the first paint.
    registerCommonControls();
    // All at once and in slot order: Z-order and tab order are the order of creation.
    for (auto& slot : slots_)
        if (slot->windowed()) createWindowed(*slot);
}

void MainWindow::createWindowed(Slot& s) {
    const wchar_t* cls = nullptr;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS, exStyle = 0;
    switch (s.kind) {
    case Kind::Text:
        cls = L"EDIT";
        style |= WS_TABSTOP | ES_AUTOHSCROLL | (s.as<TextBox>().locked ? ES_READONLY : 0);
        exStyle = WS_EX_CLIENTEDGE;
        break;
    case Kind::Check:
        cls = L"BUTTON";
        style |= WS_TABSTOP | BS_3STATE;
        break;
    case Kind::List:
        cls = L"COMBOBOX";
        style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
        break;
    case Kind::Button:
        cls = L"BUTTON";
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
    case Kind::Label:
        cls = L"STATIC";
        style |= s.as<Label>().centred ? SS_CENTER : SS_LEFT;
        if (s.isOs) style |= SS_NOPREFIX;
        break;
    case Kind::Picture:
        // Drawn by the window (WM_DRAWITEM); its text is its accessible name.
        cls = L"STATIC";
        style |= SS_OWNERDRAW;
        break;
    default: return;
    }
    // Born in place, with its text and state, so the first sync has little to do.
    s.shownVisible = shown(s) && !covered(s);
    s.shownEnabled = enabledOf(s);
    if (s.shownVisible) style |= WS_VISIBLE;
    if (!s.shownEnabled) style |= WS_DISABLED;
    RECT r = placeOf(s);
    s.shownText = captionOf(s);
    s.hwnd = ::CreateWindowExW(exStyle, cls, s.shownText.c_str(), style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(s.id)),
                               instance(), nullptr);
    if (!s.hwnd) throw lastErrorFailure();
    if (s.kind != Kind::List) s.shownRect = r;  // the list's field height is set by the sync
    ::SendMessageW(s.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_), FALSE);
    if (s.kind == Kind::Text && s.as<TextBox>().locked)
        watchClicks(s);
    serveAccessibility(s);
}

MainWindow::Slot* MainWindow::slotById(int id) {
    for (auto& s : slots_)
        if (s->id == id && s->hwnd) return s.get();
    return nullptr;
}

MainWindow::Slot* MainWindow::slotByHandle(HWND control) {
    for (auto& s : slots_)
        if (s->hwnd == control) return s.get();
    return nullptr;
}

RECT MainWindow::pixelRect(const Control& c) const {
    // Both edges are rounded, so neighbours that touch in twips touch in pixels.
    return RECT{twipsToPixels(c.rect.left, dpiX_), twipsToPixels(c.rect.top, dpiY_),
                twipsToPixels(c.rect.left + c.rect.width, dpiX_), twipsToPixels(c.rect.top + c.rect.height, dpiY_)};
}

POINT MainWindow::originOf(const Slot* container) const {
    if (!container) return POINT{0, 0};
    RECT r = placeOf(*container);
    // A picture box's border takes a pixel on each side of its client area.
    int border = container->kind == Kind::Picture && container->as<PictureBox>().border ? 1 : 0;
    return POINT{r.left + border, r.top + border};
}

RECT MainWindow::placeOf(const Slot& s) const {
    RECT r = pixelRect(*s.control);
    if (s.kind == Kind::Label) {
        // A label's last row may fall on the top edge of the box below it, and a
        // label lies above its input: it ends where that box begins.
        for (const auto& other : slots_) {
            if (!other->input() || other->parent != s.parent) continue;
            RECT o = pixelRect(*other->control);
            if (o.left < r.right && r.left < o.right && o.top > r.top && o.top < r.bottom) r.bottom = o.top;
        }
    }
    POINT origin = originOf(s.parent);
    ::OffsetRect(&r, origin.x, origin.y);
    return r;
}

bool MainWindow::shown(const Slot& s) const {
    for (const Slot* at = &s; at; at = at->parent)
        if (!at->control->visible) return false;
    return true;
}

bool MainWindow::enabledOf(const Slot& s) const {
    // A label and a picture box are greyed by their own setting only, as painted ones were.
    return s.input() ? enabledWithContainers(s) : s.control->enabled;
}

bool MainWindow::enabledWithContainers(const Slot& s) const {
    for (const Slot* at = &s; at; at = at->parent)
        if (!at->control->enabled) return false;
    return true;
}

bool MainWindow::covered(const Slot& s) const {
    const Slot* own = &s;
    while (own->parent) own = own->parent;
    RECT place = placeOf(s);
    for (const auto& other : slots_) {
        if (other.get() == own) return false;  // the frames below it cannot cover it
        if (other->parent || other->kind != Kind::Frame || !shown(*other)) continue;
        RECT frame = placeOf(*other), both;
        if (::IntersectRect(&both, &frame, &place) && ::EqualRect(&both, &place)) return true;
    }
    return false;
}

void MainWindow::sync() {
    syncing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{syncing_};

    std::wstring caption = widen(model_.caption);
    if (caption != caption_ || windowText(hwnd_) != caption) {
        ::SetWindowTextW(hwnd_, caption.c_str());
        caption_ = caption;
    }
    if (model_.widthTwips > 0 && model_.heightTwips > 0) {
        RECT r;
        ::GetWindowRect(hwnd_, &r);
        int w = twipsToPixels(model_.widthTwips, dpiX_), h = twipsToPixels(model_.heightTwips, dpiY_);
        if (r.right - r.left != w || r.bottom - r.top != h)
            ::SetWindowPos(hwnd_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!iconSent_ || model_.smallIcon != shownIcon_ || iconDpi_ != dpiY_) {
        HICON handle = model_.smallIcon ? iconHandle(*model_.smallIcon) : nullptr;
        UniqueIcon scaled;
        if (handle && dpiY_ != 96) {
            int size = ::MulDiv(16, dpiY_, 96);
            scaled.reset(static_cast<HICON>(
                ::LoadImageW(instance(), MAKEINTRESOURCEW(TARVIK_ICON_GROUP), IMAGE_ICON, size, size, 0)));
            if (scaled) handle = scaled.get();
        }
        ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(handle));
        scaledIcon_ = std::move(scaled);  // the window has let the old one go
        shownIcon_ = model_.smallIcon;  // keeps the handle alive while the window shows it
        iconSent_ = true;
        iconDpi_ = dpiY_;
    }
    for (auto& s : slots_) syncSlot(*s);
    // The splash has gone and the controls take input: the keyboard starts at the first.
    if (inputsMade_) focusFirst();

    if (model_.Timer1.enabled && !timerRunning_) {
        UINT interval = static_cast<UINT>(model_.Timer1.intervalMs);
        if (timerSince_) {
            // The form was loaded before this window existed: only the rest of the first
            // period is left (none when it is over, and the tick comes at once).
            // Unsigned subtraction stays right across the counter's wrap.
            DWORD gone = ::GetTickCount() - std::exchange(timerSince_, 0);
            UINT left = gone >= interval ? 0 : interval - gone;
            timerShortened_ = left != interval;
            interval = left;
        }
        timerRunning_ = ::SetTimer(hwnd_, kSplashTimerId, interval, nullptr) != 0;
    } else if (!model_.Timer1.enabled && timerRunning_) {
        ::KillTimer(hwnd_, kSplashTimerId);
        timerRunning_ = false;
    }
}

std::wstring MainWindow::captionOf(const Slot& s) const {
    switch (s.kind) {
    case Kind::Label: return widen(s.as<Label>().caption);
    case Kind::Picture: return s.isLogoBox ? widen(model_.logoBoxName()) : std::wstring();
    case Kind::Text: return widen(s.as<TextBox>().text);
    case Kind::Check: return widen(s.as<CheckBox>().caption);
    case Kind::Button: return widen(s.as<Button>().caption);
    default: return {};
    }
}

void MainWindow::syncSlot(Slot& s) {
    if (!s.windowed())
        syncPainted(s);
    else if (s.hwnd)  // none yet: it is born with what the model holds then
        syncWindowed(s);
}

void MainWindow::syncPainted(Slot& s) {
    // What the paint would draw differently is painted again, where it was and where it goes.
    RECT want = placeOf(s);
    bool visible = shown(s);
    std::wstring text = captionOf(s);
    const PictureRef* picture = s.kind == Kind::Picture ? &s.as<PictureBox>().picture : nullptr;
    uint32_t back = s.kind == Kind::Picture ? s.as<PictureBox>().backColor : 0;
    bool same = ::EqualRect(&want, &s.shownRect) && visible == s.shownVisible && text == s.shownText &&
                s.control->enabled == s.shownEnabled && back == s.shownBack &&
                (!picture || *picture == s.shownPicture);
    if (same) return;
    // Inside the logo box, the box's window paints it.
    const Slot* box = s.parent;
    while (box && !box->hwnd) box = box->parent;
    if (box) {
        ::InvalidateRect(box->hwnd, nullptr, FALSE);
    } else {
        if (s.shownVisible) ::InvalidateRect(hwnd_, &s.shownRect, TRUE);
        if (visible) ::InvalidateRect(hwnd_, &want, TRUE);
    }
    s.shownRect = want;
    s.shownVisible = visible;
    s.shownText = std::move(text);
    s.shownEnabled = s.control->enabled;
    s.shownBack = back;
    if (picture) s.shownPicture = *picture;
}

void MainWindow::syncWindowed(Slot& s) {
    RECT want = placeOf(s);
    if (!::EqualRect(&want, &s.shownRect)) {
        int height = want.bottom - want.top;
        if (s.kind == Kind::List) height += ::MulDiv(kDropDownPixels, dpiY_, 96);
        ::SetWindowPos(s.hwnd, nullptr, want.left, want.top, want.right - want.left, height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        if (s.kind == Kind::List) {
            // The field's height follows the font; bring the closed list to its designed height.
            // Setting the field's height also brings the window to its closed size.
            LRESULT item = ::SendMessageW(s.hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
            if (item != CB_ERR) {
                ::SendMessageW(s.hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item);
                RECT shownRect;
                ::GetWindowRect(s.hwnd, &shownRect);
                int delta = (want.bottom - want.top) - (shownRect.bottom - shownRect.top);
                if (delta != 0 && item + delta > 0)
                    ::SendMessageW(s.hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item + delta);
            }
        }
        s.shownRect = want;
    }

    if (s.kind == Kind::Picture) {
        const PictureBox& box = s.as<PictureBox>();
        if (box.backColor != s.shownBack || box.picture != s.shownPicture) ::InvalidateRect(s.hwnd, nullptr, FALSE);
        s.shownBack = box.backColor;
        s.shownPicture = box.picture;
    }
    if (s.kind != Kind::List) {
        std::wstring text = captionOf(s);
        if (text != s.shownText) {
            ::SetWindowTextW(s.hwnd, text.c_str());
            s.shownText = text;
        }
    }
    if (s.kind == Kind::Check) {
        static const int states[] = {BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE};
        int value = std::clamp(s.as<CheckBox>().value(), 0, 2);
        if (value != s.shownCheck) {
            ::SendMessageW(s.hwnd, BM_SETCHECK, states[value], 0);
            s.shownCheck = value;
        }
    }
    if (s.kind == Kind::List) {
        const ListBox& list = s.as<ListBox>();
        if (list.items() != s.shownItems) {
            ::SendMessageW(s.hwnd, CB_RESETCONTENT, 0, 0);
            for (const auto& item : list.items())
                ::SendMessageW(s.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(item).c_str()));
            s.shownItems = list.items();
            s.shownSelection = -2;
        }
        int selected = list.selectedIndex();
        if (selected != s.shownSelection ||
            ::SendMessageW(s.hwnd, CB_GETCURSEL, 0, 0) != static_cast<LRESULT>(selected)) {
            ::SendMessageW(s.hwnd, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
            s.shownSelection = selected;
        }
    }

    // A control takes input only while its frame does, and is hidden under the splash.
    bool enabled = enabledOf(s);
    if (static_cast<bool>(::IsWindowEnabled(s.hwnd)) != enabled) ::EnableWindow(s.hwnd, enabled);
    bool visible = shown(s) && !covered(s);
    bool isVisible = (::GetWindowLongW(s.hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    if (visible != isVisible) ::ShowWindow(s.hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

void MainWindow::showCentred() {
    if (!inputsMade_ && inputSeen()) createInputs();
    sync();
    RECT r;
    ::GetWindowRect(hwnd_, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    // A window larger than the screen (a high scale on a small one) keeps its caption on it.
    int x = std::max(0, (::GetSystemMetrics(SM_CXSCREEN) - w) / 2);
    int y = std::max(0, (::GetSystemMetrics(SM_CYSCREEN) - h) / 2);
    if (r.left != x || r.top != y) ::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::ShowWindow(hwnd_, SW_SHOW);
    ::UpdateWindow(hwnd_);
    // Before any message is handled, so no handler runs without them.
    finishInputs();
}

void MainWindow::finishInputs() {
    if (inputsMade_) return;
    createInputs();
    sync();  // what they are not born with: check states, the list's entries and field height
}

}  // namespace tarvik::win32
