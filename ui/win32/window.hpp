// The real main window: draws the model's controls and feeds the user's input back
// into it. Behaviour stays in the model and its handlers; after every handler the
// window re-reads every control from the model.
//
// The controls a user or a screen reader meets are child windows: the labels (static
// controls, each just before the input it heads, which names that input for Active
// Accessibility), the inputs and the logo box; the window paints the frames and the
// splash picture itself, and the logo box paints the logo inside it.
//   window.cpp        creation, and the synchronisation with the model
//   window_proc.cpp   the window procedure: messages, input, the message loop
//   window_access.cpp what a screen reader is told
//   window_paint.cpp  the painting of the frames and pictures, the labels' colours
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "form/form.hpp"
#include "platform/win32/win32.hpp"

namespace tarvik::win32 {

// Control ids: 100 + the control's tab index, so a reader of the window can tell
// each control and its designed place in the tab order. Image1 has no tab index.
inline constexpr int kControlIdBase = 100;
inline constexpr int kImage1Id = 200;
inline constexpr UINT_PTR kSplashTimerId = 1;
inline const wchar_t* const kMainClass = L"Tarvik";

// Twips to pixels at this density, rounded to the nearest pixel, halves up.
int twipsToPixels(double twips, int pixelsPerInch);
// A window's whole text.
std::wstring windowText(HWND hwnd);

class MainWindow {
public:
    // Creates the window hidden and starts Timer1 when the model has it running.
    // Laid out at the window's DPI, and again at each WM_DPICHANGED.
    // Timer1's first period counts from timerSince (GetTickCount), when the form was
    // loaded; 0 means now. The input controls' child windows are made here when one of
    // them would be seen at the first show, else right after it (showCentred), all
    // together; until then their slots have no window and the sync passes them by.
    explicit MainWindow(Tarvik& model, DWORD timerSince = 0);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return hwnd_; }
    // Re-reads every control, the caption, the size and the icon from the model.
    void sync();
    // Shows and paints the window, then makes the input controls it does not have yet.
    void showCentred();
    // Until the window is closed; returns the exit code.
    int run();

    enum class Kind { Frame, Label, Text, Check, List, Button, Picture };
    struct Slot;

private:
    static void registerClasses();
    static LRESULT CALLBACK mainProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK lockedEditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    static LRESULT CALLBACK accessProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    // The message font at the window's DPI.
    void makeFont();
    void onDpiChanged(int dpi, const RECT& suggested);
    LRESULT onCtlColorStatic(HDC dc, HWND control);
    void drawLogoBox(const DRAWITEMSTRUCT& item);
    // Whether the painted colours must all be system colours.
    static bool highContrast();
    // Whether an input control would be seen: shown, and not under the splash.
    bool inputSeen() const;
    // The input controls' child windows, once.
    void createInputs();
    // Those made after the first paint, then synced.
    void finishInputs();
    void createWindowed(Slot& slot);
    // A locked text box tells its clicks (lockedEditProc).
    static void watchClicks(Slot& slot);
    // Labels, the logo box and the inputs they head answer a screen reader
    // themselves (window_access.cpp).
    static void serveAccessibility(Slot& slot);
    LRESULT accessibleObject(const Slot& slot, WPARAM wParam);
    void onCommand(int id, int code);
    void onTimer();
    void onActivate(bool active);
    // The window active and no control focused: the first that takes it.
    void focusFirst();
    // Runs one handler; reports a failure that escapes it, then re-syncs.
    template <class F>
    void dispatch(F&& handler);
    void syncSlot(Slot& slot);
    void syncWindowed(Slot& slot);
    void syncPainted(Slot& slot);
    RECT pixelRect(const Control& control) const;
    // In the main window's client pixels: the slot's place, and where its children's
    // coordinates start (inside a picture box's border).
    RECT placeOf(const Slot& slot) const;
    POINT originOf(const Slot* container) const;
    // Shown: the control and every container visible. Covered: a frame above the
    // slot's own lies whole over it (the splash over the editing frame).
    bool shown(const Slot& slot) const;
    bool covered(const Slot& slot) const;
    bool enabledWithContainers(const Slot& slot) const;
    bool enabledOf(const Slot& slot) const;
    std::wstring captionOf(const Slot& slot) const;
    Slot* slotById(int id);
    void paint(HDC dc);
    void paintChildren(HDC dc, const Slot* container);
    void paintSlot(HDC dc, const Slot& slot);
    // The logo preview: the bitmap Save writes, scaled to the window's DPI.
    void paintPreview(HDC dc, const Slot& slot, const RECT& client);
    Slot* slotByHandle(HWND control);
    void report(const std::string& description);

    Tarvik& model_;
    HWND hwnd_ = nullptr;
    int dpiX_ = 96, dpiY_ = 96;
    UniqueFont font_;
    HFONT fontHandle_ = nullptr;
    // Top of the Z-order first among each container's children, as Win32 keeps them.
    std::vector<std::unique_ptr<Slot>> slots_;
    bool syncing_ = false;
    bool inputsMade_ = false;
    bool timerRunning_ = false;
    DWORD timerSince_ = 0;
    bool timerShortened_ = false;  // the first period was cut to what was left of it
    PictureRef shownIcon_;
    bool iconSent_ = false;
    // Above 96 dpi: the program's own icon at the small icon's size for the DPI
    // (the icon resource the start sets holds 16 pixels only).
    UniqueIcon scaledIcon_;
    int iconDpi_ = 0;
    std::wstring caption_;
    HWND focusKept_ = nullptr;  // the control that had the focus when the window lost it
};

struct MainWindow::Slot {
    MainWindow* owner = nullptr;
    Kind kind = Kind::Label;
    Control* control = nullptr;
    Slot* parent = nullptr;  // null: the main window
    int id = 0;
    HWND hwnd = nullptr;  // null for the painted ones
    std::wstring shownText;
    RECT shownRect{-1, -1, -1, -1};
    int shownCheck = -1;
    std::vector<std::string> shownItems;
    int shownSelection = -2;
    // Held, not just compared: a freed picture's address may come back for the next one.
    PictureRef shownPicture;
    bool shownVisible = false, shownEnabled = true;
    uint32_t shownBack = 0;
    bool isImage = false;    // Image1: no background of its own
    bool isOs = false;       // L_OS: the host's text, no access key in it
    bool isLogoBox = false;  // P_OEM: a child window, for a screen reader
    bool isPreview = false;  // P_LOGO(0): shows the bitmap Save writes
    // The preview's bitmap file, and what it was made of.
    mutable std::vector<uint8_t> previewFile;
    mutable PictureRef previewOf;
    mutable uint32_t previewBack = 0;
    mutable bool previewMade = false;

    bool windowed() const { return kind != Kind::Frame && (kind != Kind::Picture || isLogoBox); }
    bool input() const { return windowed() && kind != Kind::Label && kind != Kind::Picture; }
    template <class T>
    T& as() const {
        return *static_cast<T*>(control);
    }
};

}  // namespace tarvik::win32
