// The real main window: draws the model's controls and feeds the user's input back
// into it. Behaviour stays in the model and its handlers; after every handler the
// window re-reads every control from the model.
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

class MainWindow {
public:
    // Creates the window hidden, with every control, and starts Timer1 when the
    // model has it running. Timer1's first period counts from timerSince
    // (GetTickCount), when the form was loaded; 0 means now.
    explicit MainWindow(Tarvik& model, DWORD timerSince = 0);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return hwnd_; }
    // Re-reads every control, the caption, the size and the icon from the model.
    void sync();
    void showCentred();
    // Until the window is closed; returns the exit code.
    int run();

    struct Slot;

private:
    static void registerClasses();
    static LRESULT CALLBACK mainProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK frameProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK pictureProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK lockedEditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void onCommand(int id, int code);
    void onTimer();
    // Runs one handler; reports a failure that escapes it, then re-syncs.
    template <class F>
    void dispatch(F&& handler);
    void syncSlot(Slot& slot);
    RECT pixelRect(const Control& control) const;
    std::wstring captionOf(const Slot& slot) const;
    Slot* slotById(int id);
    Slot* slotByHwnd(HWND hwnd);
    void paintPicture(HWND hwnd);
    void report(const std::string& description);

    Tarvik& model_;
    HWND hwnd_ = nullptr;
    int dpiX_ = 96, dpiY_ = 96;
    UniqueFont font_;
    HFONT fontHandle_ = nullptr;
    std::vector<std::unique_ptr<Slot>> slots_;
    bool syncing_ = false;
    bool timerRunning_ = false;
    DWORD timerSince_ = 0;
    bool timerShortened_ = false;  // the first period was cut to what was left of it
    PictureRef shownIcon_;
    bool iconSent_ = false;
    HWND blueLabel_ = nullptr;
    std::wstring caption_;
};

}  // namespace tarvik::win32
