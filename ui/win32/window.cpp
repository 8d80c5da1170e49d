#include "ui/win32/window.hpp"

#include <commctrl.h>
#include <olectl.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "sysaccess/regimes.hpp"

namespace tarvik::win32 {

namespace {

const wchar_t* const kFrameClass = L"TarvikFrame";
const wchar_t* const kPictureClass = L"TarvikPicture";
// A locked text box was clicked; wParam is its id. Posted, so the handler runs
// after the edit has finished with the mouse.
constexpr UINT kLockedClick = WM_APP + 1;
// Height of the drop-down part of the list, below its field.
constexpr int kDropDownPixels = 200;

enum class Kind { Frame, Label, Text, Check, List, Button, Picture };

HINSTANCE instance() { return ::GetModuleHandleW(nullptr); }

// comctl32 is bound when the window is built, not when the program starts.
struct Subclassing {
    decltype(&::SetWindowSubclass) set;
    decltype(&::DefSubclassProc) next;
    decltype(&::RemoveWindowSubclass) remove;
};
const Subclassing& subclassing() {
    static const Subclassing entries{
        lateEntry<decltype(&::SetWindowSubclass)>(L"comctl32.dll", "SetWindowSubclass"),
        lateEntry<decltype(&::DefSubclassProc)>(L"comctl32.dll", "DefSubclassProc"),
        lateEntry<decltype(&::RemoveWindowSubclass)>(L"comctl32.dll", "RemoveWindowSubclass")};
    return entries;
}

MainWindow* windowOf(HWND hwnd) {
    return reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

std::wstring windowText(HWND hwnd) {
    int n = ::GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    n = ::GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
}

}  // namespace

int twipsToPixels(double twips, int pixelsPerInch) {
    return static_cast<int>(std::floor(twips * pixelsPerInch / 1440.0 + 0.5));
}

struct MainWindow::Slot {
    MainWindow* owner = nullptr;
    Kind kind = Kind::Label;
    Control* control = nullptr;
    Slot* parent = nullptr;  // null: the main window
    int id = 0;
    HWND hwnd = nullptr;
    std::wstring shownText;
    RECT shownRect{-1, -1, -1, -1};
    int shownCheck = -1;
    std::vector<std::string> shownItems;
    int shownSelection = -2;
    // Held, not just compared: a freed picture's address may come back for the next one.
    PictureRef shownPicture;
    bool isImage = false;  // Image1: no background of its own

    template <class T>
    T& as() const {
        return *static_cast<T*>(control);
    }
};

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

    wc.lpfnWndProc = &MainWindow::frameProc;
    wc.lpszClassName = kFrameClass;
    ::RegisterClassExW(&wc);

    wc.hbrBackground = nullptr;  // painted from the model
    wc.lpfnWndProc = &MainWindow::pictureProc;
    wc.lpszClassName = kPictureClass;
    ::RegisterClassExW(&wc);
}

MainWindow::MainWindow(Tarvik& model, DWORD timerSince) : model_(model), timerSince_(timerSince) {
    model_.loadSplashPicture();
    model_.defaultLogo();
    registerCommonControls();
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
        slots_.push_back(std::move(slot));
        return slots_.back().get();
    };
    // The splash frame is first in the Z-order so that it lies above the editing
    // frame; neither frame takes the focus, so this does not disturb the tab order.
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
    // Win32 tabs through siblings in Z-order: create them in tab-index order. The
    // labels take no focus and go beneath the rest, so that one touching a text box
    // never paints over its border.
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

    for (auto& slot : slots_) {
        Slot& s = *slot;
        const wchar_t* cls = nullptr;
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS, exStyle = 0;
        switch (s.kind) {
        case Kind::Frame:
            cls = kFrameClass;
            style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
            exStyle = WS_EX_CONTROLPARENT;
            break;
        case Kind::Label:
            cls = L"STATIC";
            style |= &s.as<Label>() == &m.L_OS ? SS_CENTER : SS_LEFT;
            break;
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
        case Kind::Picture:
            cls = kPictureClass;
            style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
            if (s.as<PictureBox>().border) style |= WS_BORDER;
            break;
        }
        // Born in place, with its text and state, so the first sync has little to do.
        if (s.control->visible) style |= WS_VISIBLE;
        if (!s.control->enabled) style |= WS_DISABLED;
        RECT r = pixelRect(*s.control);
        s.shownText = captionOf(s);
        HWND parent = s.parent ? s.parent->hwnd : hwnd_;
        s.hwnd = ::CreateWindowExW(exStyle, cls, s.shownText.c_str(), style, r.left, r.top, r.right - r.left,
                                   r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(s.id)),
                                   instance(), nullptr);
        if (!s.hwnd) throw lastErrorFailure();
        if (s.kind != Kind::List) s.shownRect = r;  // the list's field height is set by the sync
        ::SendMessageW(s.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_), FALSE);
        if (s.kind == Kind::Picture) ::SetWindowLongPtrW(s.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
        if (s.kind == Kind::Text && s.as<TextBox>().locked)
            subclassing().set(s.hwnd, &MainWindow::lockedEditProc, 1, reinterpret_cast<DWORD_PTR>(&s));
        if (s.control == &m.L_OS) blueLabel_ = s.hwnd;
    }
}

MainWindow::Slot* MainWindow::slotById(int id) {
    for (auto& s : slots_)
        if (s->id == id) return s.get();
    return nullptr;
}

MainWindow::Slot* MainWindow::slotByHwnd(HWND hwnd) {
    for (auto& s : slots_)
        if (s->hwnd == hwnd) return s.get();
    return nullptr;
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

RECT MainWindow::pixelRect(const Control& c) const {
    // Both edges are rounded, so neighbours that touch in twips touch in pixels.
    return RECT{twipsToPixels(c.rect.left, dpiX_), twipsToPixels(c.rect.top, dpiY_),
                twipsToPixels(c.rect.left + c.rect.width, dpiX_), twipsToPixels(c.rect.top + c.rect.height, dpiY_)};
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
    const Control& c = *s.control;
    RECT want = pixelRect(c);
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
                RECT shown;
                ::GetWindowRect(s.hwnd, &shown);
                int delta = (want.bottom - want.top) - (shown.bottom - shown.top);
                if (delta != 0 && item + delta > 0)
                    ::SendMessageW(s.hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item + delta);
            }
        }
        s.shownRect = want;
    }

    bool hasText = s.kind != Kind::Frame && s.kind != Kind::Picture && s.kind != Kind::List;
    std::wstring text = hasText ? captionOf(s) : std::wstring();
    if (hasText && text != s.shownText) {
        ::SetWindowTextW(s.hwnd, text.c_str());
        s.shownText = text;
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
    if (s.kind == Kind::Picture) {
        const PictureRef& picture = s.as<PictureBox>().picture;
        if (picture != s.shownPicture) {
            s.shownPicture = picture;
            ::InvalidateRect(s.hwnd, nullptr, FALSE);
        }
    }

    if (static_cast<bool>(::IsWindowEnabled(s.hwnd)) != c.enabled) ::EnableWindow(s.hwnd, c.enabled);
    bool visible = (::GetWindowLongW(s.hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    if (visible != c.visible) ::ShowWindow(s.hwnd, c.visible ? SW_SHOWNA : SW_HIDE);
}

void MainWindow::showCentred() {
    sync();
    RECT r;
    ::GetWindowRect(hwnd_, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = (::GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (::GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    if (r.left != x || r.top != y) ::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::ShowWindow(hwnd_, SW_SHOW);
    ::UpdateWindow(hwnd_);
}

int MainWindow::run() {
    MSG msg{};
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Tab, the arrow keys and the access keys, as in a dialog.
        if (hwnd_ && ::IsDialogMessageW(hwnd_, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

void MainWindow::report(const std::string& description) {
    ::MessageBoxW(hwnd_, widen(description).c_str(), L"Tarvik", MB_OK | MB_ICONINFORMATION);
}

template <class F>
void MainWindow::dispatch(F&& handler) {
    // Failures must not unwind through Windows' frames.
    auto tell = [this](const Failure& failure) { report(failure.description()); };
    trap(handler, tell);
    trap([this] { sync(); }, tell);
}

void MainWindow::onCommand(int id, int code) {
    Slot* s = slotById(id);
    if (!s) return;
    switch (s->kind) {
    case Kind::Button:
        if (code == BN_CLICKED)
            dispatch([&] {
                if (auto& click = s->as<Button>().onClick) click();
            });
        break;
    case Kind::Check:
        if (code == BN_CLICKED) dispatch([&] { s->as<CheckBox>().click(); });
        break;
    case Kind::List:
        if (code == CBN_SELCHANGE) {
            LRESULT index = ::SendMessageW(s->hwnd, CB_GETCURSEL, 0, 0);
            if (index != CB_ERR) {
                s->shownSelection = static_cast<int>(index);
                dispatch([&] { s->as<ListBox>().setSelectedIndex(static_cast<int>(index)); });
            }
        }
        break;
    case Kind::Text:
        if (code == EN_CHANGE && !syncing_) {
            s->shownText = windowText(s->hwnd);
            s->as<TextBox>().text = narrow(s->shownText);
        }
        break;
    default: break;
    }
}

void MainWindow::onTimer() {
    if (std::exchange(timerShortened_, false))
        ::SetTimer(hwnd_, kSplashTimerId, static_cast<UINT>(model_.Timer1.intervalMs), nullptr);
    dispatch([&] {
        if (model_.Timer1.enabled && model_.Timer1.onTimer) model_.Timer1.onTimer();
    });
}

LRESULT MainWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (lParam) onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case kLockedClick:
        if (Slot* s = slotById(static_cast<int>(wParam)); s && s->kind == Kind::Text)
            dispatch([&] {
                if (auto& click = s->as<TextBox>().onClick) click();
            });
        return 0;
    case WM_TIMER:
        if (wParam == kSplashTimerId) onTimer();
        return 0;
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == blueLabel_) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, RGB(0, 0, 255));
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    case WM_CLOSE:
        ::DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY:
        if (timerRunning_) ::KillTimer(hwnd_, kSplashTimerId);
        timerRunning_ = false;
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::mainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<MainWindow*>(created->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    MainWindow* self = windowOf(hwnd);
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    try {
        if (message == WM_NCDESTROY) {
            self->hwnd_ = nullptr;
            self->model_.hwnd = 0;
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
        }
        return self->onMessage(message, wParam, lParam);
    } catch (const std::exception&) {
        Failure failure = failureOf(std::current_exception());
        ::MessageBoxW(hwnd, widen(failure.description()).c_str(), L"Tarvik", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
}

LRESULT CALLBACK MainWindow::frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
        // The controls' owner is the main window; a frame only groups them.
        return ::SendMessageW(::GetAncestor(hwnd, GA_ROOT), message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        RECT r;
        ::GetClientRect(hwnd, &r);
        ::DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::pictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) return 1;  // painted whole in WM_PAINT
    if (message == WM_PAINT) {
        auto* slot = reinterpret_cast<Slot*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (slot) {
            try {
                slot->owner->paintPicture(hwnd);
            } catch (const std::exception&) {
                ::ValidateRect(hwnd, nullptr);  // a picture that cannot be drawn leaves the box blank
            }
            return 0;
        }
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void MainWindow::paintPicture(HWND hwnd) {
    Slot* s = reinterpret_cast<Slot*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    const PictureBox& box = s->as<PictureBox>();
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    struct End {
        HWND h;
        PAINTSTRUCT* p;
        ~End() { ::EndPaint(h, p); }
    } end{hwnd, &ps};
    RECT r;
    ::GetClientRect(hwnd, &r);
    COLORREF back = ::GetSysColor(COLOR_BTNFACE);
    if (!s->isImage && FAILED(::OleTranslateColor(box.backColor, nullptr, &back))) back = box.backColor & 0xFFFFFF;
    UniqueBrush brush(::CreateSolidBrush(back));
    ::FillRect(dc, &r, brush.get());
    // Drawn at its own size from the top-left; the box clips what does not fit.
    if (box.picture) renderPicture(dc, *box.picture, 0, 0);
}

LRESULT CALLBACK MainWindow::lockedEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR data) {
    if (message == WM_LBUTTONUP) {
        auto* slot = reinterpret_cast<Slot*>(data);
        LRESULT result = subclassing().next(hwnd, message, wParam, lParam);
        ::PostMessageW(slot->owner->hwnd_, kLockedClick, static_cast<WPARAM>(slot->id), 0);
        return result;
    }
    if (message == WM_NCDESTROY) subclassing().remove(hwnd, &MainWindow::lockedEditProc, 1);
    return subclassing().next(hwnd, message, wParam, lParam);
}

}  // namespace tarvik::win32
