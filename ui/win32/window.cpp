#include "ui/win32/window.hpp"


#include <algorithm>
#include <cmath>
#include <utility>

#include "sysaccess/regimes.hpp"

namespace tarvik::win32 {

namespace {

// Height of the drop-down part of the list, below its field.
constexpr int kDropDownPixels = 200;

HINSTANCE instance() { return ::GetModuleHandleW(nullptr); }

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
        HDC screen = ::GetDC(nullptr);
        dpiX_ = ::GetDeviceCaps(screen, LOGPIXELSX);
        dpiY_ = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font_.reset(::CreateFontIndirectW(&metrics.lfMessageFont));
    fontHandle_ = font_ ? font_.get() : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));

    // Born at its size and centred, so that showing it has nothing to move.
    int width = twipsToPixels(model_.widthTwips > 0 ? model_.widthTwips : 7080, dpiX_);
    int height = twipsToPixels(model_.heightTwips > 0 ? model_.heightTwips : 6660, dpiY_);
    hwnd_ = ::CreateWindowExW(0, kMainClass, widen(model_.caption).c_str(),
                              WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                              (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                              (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr,
                              nullptr, instance(), this);
    if (!hwnd_) throw lastErrorFailure();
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
        slot->blue = &control == &m.L_OS;
        slots_.push_back(std::move(slot));
        return slots_.back().get();
    };
    // The splash frame is first in the Z-order so that it lies above the editing frame.
    Slot* logo = add(Kind::Frame, m.F_logo, nullptr);
    Slot* editing = add(Kind::Frame, m.F_Tarvik, nullptr);
    add(Kind::Picture, m.Image1, logo);
    std::vector<std::pair<Kind, Control*>> inEditing = {
        {Kind::Label, &m.L_OS},           {Kind::Label, &m.Label2},
        {Kind::Check, &m.C_BACKUP},       {Kind::List, &m.Combo1},
        {Kind::Picture, &m.P_OEM},        {Kind::Label, &m.L_logo},
        {Kind::Text, &m.T_logo},          {Kind::Label, &m.L_Manufacturer},
        {Kind::Text, &m.T_Manufacturer},  {Kind::Label, &m.L_Model},
        {Kind::Text, &m.T_Model},         {Kind::Label, &m.L_SupportHours},
        {Kind::Text, &m.T_SupportHours},  {Kind::Label, &m.L_SupportPhone},
        {Kind::Text, &m.T_SupportPhone},  {Kind::Label, &m.L_SupportURL},
        {Kind::Text, &m.T_SupportURL},    {Kind::Label, &m.L_Owner},
        {Kind::Text, &m.T_Organization},  {Kind::Label, &m.L_Organization},
        {Kind::Text, &m.T_Owner},         {Kind::Label, &m.L_LogonUI},
        {Kind::Text, &m.T_LogonUI},       {Kind::Check, &m.C_CLogonUI},
        {Kind::Check, &m.C_MLogonUI},     {Kind::Button, &m.Command1},
        {Kind::Button, &m.Command2},      {Kind::Button, &m.Command3},
        {Kind::Button, &m.Command4},
    };
    // Win32 tabs through siblings in Z-order: the child windows are made in tab-index
    // order. The labels go beneath the rest, so that one touching a text box never
    // paints over its border.
    std::stable_sort(inEditing.begin(), inEditing.end(), [](const auto& a, const auto& b) {
        bool aLabel = a.first == Kind::Label, bLabel = b.first == Kind::Label;
        if (aLabel != bLabel) return bLabel;
        return a.second->tabIndex < b.second->tabIndex;
    });
    Slot* oem = nullptr;
    for (auto [kind, control] : inEditing) {
        Slot* s = add(kind, *control, editing);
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
    default: return;
    }
    // Born in place, with its text and state, so the first sync has little to do.
    s.shownVisible = shown(s) && !covered(s);
    s.shownEnabled = enabledWithContainers(s);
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
}

MainWindow::Slot* MainWindow::slotById(int id) {
    for (auto& s : slots_)
        if (s->id == id && s->hwnd) return s.get();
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
    POINT origin = originOf(s.parent);
    ::OffsetRect(&r, origin.x, origin.y);
    return r;
}

bool MainWindow::shown(const Slot& s) const {
    for (const Slot* at = &s; at; at = at->parent)
        if (!at->control->visible) return false;
    return true;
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
    if (!iconSent_ || model_.smallIcon != shownIcon_) {
        HICON handle = model_.smallIcon ? iconHandle(*model_.smallIcon) : nullptr;
        ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(handle));
        shownIcon_ = model_.smallIcon;  // keeps the handle alive while the window shows it
        iconSent_ = true;
    }
    for (auto& s : slots_) syncSlot(*s);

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
    if (s.shownVisible) ::InvalidateRect(hwnd_, &s.shownRect, TRUE);
    if (visible) ::InvalidateRect(hwnd_, &want, TRUE);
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
        if (s.kind == Kind::List) height += kDropDownPixels;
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
    bool enabled = enabledWithContainers(s);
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
    int x = (::GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (::GetSystemMetrics(SM_CYSCREEN) - h) / 2;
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
