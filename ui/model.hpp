// The main window as data: every control's value, caption and state, and the rule
// that assigning a check box or the list's selection in code runs its click
// handler at once. The Win32 window only draws this and feeds user input back;
// the native tests drive it directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace tarvik {

// 380 is what an out-of-range property assignment has always raised.
inline constexpr int32_t kInvalidPropertyValue = 380;
inline const char* const kInvalidPropertyText = "无效的属性值";

struct Rect {
    double left = 0, top = 0, width = 0, height = 0;  // twips, relative to the container
};

struct Control {
    Rect rect;
    int tabIndex = -1;
    bool enabled = true;
    bool visible = true;
};

struct Label : Control {
    std::string caption;
};

struct TextBox : Control {
    std::string text;
    bool locked = false;  // read-only for the keyboard; clicks still reach onClick
    std::function<void()> onClick;
};

struct Button : Control {
    std::string caption;
    std::function<void()> onClick;
};

struct Frame : Control {};

class CheckBox : public Control {
public:
    std::string caption;
    std::function<void()> onClick;

    int value() const { return value_; }
    // Runs onClick, nested, when the value changes; 0, 1 and 2 only.
    void setValue(int value);
    // A user's click: the value changes first, then the handler runs.
    void click();

private:
    int value_ = 0;
};

// Combo1: a drop-down list that keeps its entries in the order they were added.
class ListBox : public Control {
public:
    std::function<void()> onClick;

    void clear();
    void addItem(std::string text);
    int count() const { return static_cast<int>(items_.size()); }
    const std::vector<std::string>& items() const { return items_; }
    int selectedIndex() const { return selected_; }
    // Runs onClick, nested, every time; -1 clears the selection.
    void setSelectedIndex(int index);
    // The selected entry's text, empty when nothing is selected.
    std::string text() const;

private:
    std::vector<std::string> items_;
    int selected_ = -1;
};

struct PictureBox : Control {
    PictureRef picture;  // null: only the background shows
    uint32_t backColor = 0xFFFFFF;
    uint32_t foreColor = 0;
    bool border = false;
};

struct Timer {
    int intervalMs = 0;
    bool enabled = false;
    std::function<void()> onTimer;
};

// The main window `Tarvik`: its controls hold the working profile.
class Tarvik {
public:
    explicit Tarvik(Services& services);
    Tarvik(const Tarvik&) = delete;
    Tarvik& operator=(const Tarvik&) = delete;

    // Image1's picture is wanted only where the form is drawn, so it is decoded on
    // first need rather than by the constructor.
    void loadSplashPicture();

    Services& os;

    std::string caption;
    double widthTwips = 0, heightTwips = 0;
    PictureRef smallIcon;  // null: the window shows no small icon
    uintptr_t hwnd = 0;    // the real window once it exists; owner of dialogs

    Frame F_logo, F_Tarvik;
    Timer Timer1;
    PictureBox Image1;  // the splash picture display
    Label L_OS, Label2, L_logo, L_Manufacturer, L_Model, L_SupportHours, L_SupportPhone,
        L_SupportURL, L_Owner, L_Organization, L_LogonUI;
    CheckBox C_BACKUP, C_CLogonUI, C_MLogonUI;
    ListBox Combo1;
    PictureBox P_OEM;
    std::array<PictureBox, 2> P_LOGO;
    TextBox T_logo, T_Manufacturer, T_Model, T_SupportHours, T_SupportPhone, T_SupportURL,
        T_Owner, T_Organization, T_LogonUI;
    Button Command1, Command2, Command3, Command4;

    std::array<std::string, 3> REG_Path;
    std::string Back_Path;
    bool LogonUI_Off = false;
};

}  // namespace tarvik
