// The window procedure of the main window: the controls' notifications into the
// model's handlers, the splash's timer, the locked text boxes' clicks, the loop.
#include "ui/win32/window.hpp"

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "sysaccess/regimes.hpp"

namespace tarvik::win32 {

namespace {

// A locked text box was clicked; wParam is its id. Posted, so the handler runs
// after the edit has finished with the mouse.
constexpr UINT kLockedClick = WM_APP + 1;
// Windows 8.1's; the headers for XP do not have it.
constexpr UINT kDpiChanged = 0x02E0;

// comctl32 is bound when the window is built, not when the program starts.
struct Subclassing {
    decltype(&::SetWindowSubclass) set;
    decltype(&::DefSubclassProc) next;
    decltype(&::RemoveWindowSubclass) remove;
};
// The three entries are looked up on the first call and kept in the function's static, so every
// later call reuses the same pointers.
const Subclassing& subclassing() {
    static const Subclassing entries{
        lateEntry<decltype(&::SetWindowSubclass)>(L"comctl32.dll", "SetWindowSubclass"),
        lateEntry<decltype(&::DefSubclassProc)>(L"comctl32.dll", "DefSubclassProc"),
        lateEntry<decltype(&::RemoveWindowSubclass)>(L"comctl32.dll", "RemoveWindowSubclass")};
    return entries;
}

// Null until mainProc has stored the pointer during WM_NCCREATE; messages that come earlier find
// no object.
MainWindow* windowOf(HWND hwnd) {
    return reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace

// The slot's address travels as the subclass's reference data, so the slot must stay at that
// address for as long as its edit window lives. The id 1 with lockedEditProc names the subclass,
// and the removal must pass the same pair.
void MainWindow::watchClicks(Slot& s) {
    subclassing().set(s.hwnd, &MainWindow::lockedEditProc, 1, reinterpret_cast<DWORD_PTR>(&s));
}

void MainWindow::serveAccessibility(Slot& s) {
    subclassing().set(s.hwnd, &MainWindow::accessProc, 2, reinterpret_cast<DWORD_PTR>(&s));
}

int MainWindow::run() {
    finishInputs();
    MSG msg{};
    // WM_QUIT gives 0 and a failed call gives -1; comparing with > 0 ends the loop on both.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Tab, the arrow keys and the access keys, as in a dialog.
        if (hwnd_ && ::IsDialogMessageW(hwnd_, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // For WM_QUIT this is the code given to PostQuitMessage, which WM_DESTROY sets to 0.
    return static_cast<int>(msg.wParam);
}

void MainWindow::report(const std::string& description) {
    showMessageBox(description, "Tarvik", MB_OK | MB_ICONINFORMATION);
}

// Runs a handler at once, on the caller's stack, which is why the lambdas may capture locals by
// reference.
template <class F>
void MainWindow::dispatch(F&& handler) {
    // A box is modal: whatever reaches the window under it (a timer, a message
    // another program posts) waits for no handler. Timer1 comes again.
    if (messageBoxOpen()) return;
    // Failures must not unwind through Windows' frames.
    auto tell = [this](const Failure& failure) { report(failure.description()); };
    trap(handler, tell);
    // Trapped apart from the handler, so a failure in one is reported without being mixed up with
    // a failure in the other.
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
        // CB_ERR means that nothing is selected, and then the model is left alone. Otherwise the
        // index is noted as already shown before the model's handler and the sync after it run.
        if (code == CBN_SELCHANGE) {
            LRESULT index = ::SendMessageW(s->hwnd, CB_GETCURSEL, 0, 0);
            if (index != CB_ERR) {
                s->shownSelection = static_cast<int>(index);
                dispatch([&] { s->as<ListBox>().setSelectedIndex(static_cast<int>(index)); });
            }
        }
        break;
    case Kind::Text:
        // An edit also sends EN_CHANGE when its text is set by code, so changes made while
        // syncing_ is set are not read back. Typed text goes straight into the model, with no
        // dispatch and so no sync.
        if (code == EN_CHANGE && !syncing_) {
            s->shownText = windowText(s->hwnd);
            s->as<TextBox>().text = narrow(s->shownText);
        }
        break;
    default: break;
    }
}

void MainWindow::onActivate(bool active) {
    // As a dialog does: the focus leaves with the window and comes back to where it was.
    if (!active) {
        HWND focus = ::GetFocus();
        focusKept_ = focus && ::IsChild(hwnd_, focus) ? focus : nullptr;
        return;
    }
    HWND kept = std::exchange(focusKept_, nullptr);
    if (kept && ::IsChild(hwnd_, kept) && ::IsWindowVisible(kept) && ::IsWindowEnabled(kept))
        ::SetFocus(kept);
    else
        focusFirst();
}

void MainWindow::focusFirst() {
    if (::GetActiveWindow() != hwnd_) return;
    HWND focus = ::GetFocus();
    if (focus && focus != hwnd_) return;
    HWND first = ::GetNextDlgTabItem(hwnd_, nullptr, FALSE);
    if (first && ::IsWindowVisible(first) && ::IsWindowEnabled(first))
        ::SetFocus(first);
    else if (!focus)
        ::SetFocus(hwnd_);
}

void MainWindow::onTimer() {
    // The exchange clears the flag, so the normal interval is restored once, on the first tick
    // after a shortened one. SetTimer with the same window and id replaces the running timer. This
    // comes before dispatch, which may return without doing anything while a box is open.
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
    case WM_ACTIVATE:
        onActivate(LOWORD(wParam) != WA_INACTIVE);
        return 0;
    case WM_CTLCOLORSTATIC:
        return onCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item && item->CtlType == ODT_STATIC) drawLogoBox(*item);
        return TRUE;
    }
    case kDpiChanged:
        if (lParam) onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // A high-contrast theme turned on or off: every colour may change.
        ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd_, &ps);
        struct End {
            HWND h;
            PAINTSTRUCT* p;
            ~End() { ::EndPaint(h, p); }
        } end{hwnd_, &ps};
        paint(dc);
        return 0;
    }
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
    // The creation parameter carries the object. hwnd_ is set here because onMessage uses it for
    // the messages that arrive before CreateWindowEx has returned.
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<MainWindow*>(created->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        setMessageBoxOwner(hwnd);
    }
    MainWindow* self = windowOf(hwnd);
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    try {
        // The last message a window receives. Clearing hwnd_ stops run from passing a dead handle
        // to IsDialogMessageW, and the message box owner is dropped for the same reason.
        if (message == WM_NCDESTROY) {
            self->hwnd_ = nullptr;
            self->model_.hwnd = 0;
            setMessageBoxOwner(nullptr);
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
        }
        return self->onMessage(message, wParam, lParam);
    } catch (const std::exception&) {
        // An exception must not leave a window procedure, so it is shown in a box and the message
        // counts as handled.
        Failure failure = failureOf(std::current_exception());
        showMessageBox(failure.description(), "Tarvik", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
}

LRESULT CALLBACK MainWindow::accessProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR data) {
    if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == static_cast<LONG>(OBJID_CLIENT)) {
        auto* slot = reinterpret_cast<Slot*>(data);
        try {
            if (LRESULT object = slot->owner->accessibleObject(*slot, wParam)) return object;
        } catch (const std::exception&) {
            // No oleacc: the system answers, as for any window.
        }
    }
    if (message == WM_NCDESTROY) subclassing().remove(hwnd, &MainWindow::accessProc, 2);
    return subclassing().next(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::lockedEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR data) {
    if (message == WM_LBUTTONUP) {
        auto* slot = reinterpret_cast<Slot*>(data);
        // The edit handles the button release first; the click is posted only afterwards.
        LRESULT result = subclassing().next(hwnd, message, wParam, lParam);
        ::PostMessageW(slot->owner->hwnd_, kLockedClick, static_cast<WPARAM>(slot->id), 0);
        return result;
    }
    // The subclass must be taken off before the window is gone; the message still goes on down the
    // chain below.
    if (message == WM_NCDESTROY) subclassing().remove(hwnd, &MainWindow::lockedEditProc, 1);
    return subclassing().next(hwnd, message, wParam, lParam);
}

}  // namespace tarvik::win32
