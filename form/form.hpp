// The main window as data: every control's value, caption and state, and the rule
// that assigning a check box or the list's selection in code runs its click
// handler at once. The Win32 window only draws this and feeds user input back;
// the native tests drive it directly. The form holds no behaviour of its own:
// whoever builds it wires the handlers (the entry wires the program's).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sysaccess/session.hpp"
#include "sysaccess/probe.hpp"

namespace tarvik {

// 380 is what an out-of-range property assignment has always raised.
inline constexpr int32_t kInvalidPropertyValue = 380;
inline const char* const kInvalidPropertyText = "无效的属性值";

// The colour a control is drawn in (OLE_COLORs): its designed one, except that under
// a high-contrast theme a colour that is no system colour gives way to the system
// colour of its role (kWindowTextColor for text, kWindowColor for a box's ground).
uint32_t drawnColor(uint32_t designed, uint32_t role, bool highContrast);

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
    uint32_t foreColor = kWindowTextColor;  // OLE_COLOR (platform.hpp)
    bool centred = false;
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
    uint32_t backColor = 0xFFFFFF;  // OLE_COLOR (platform.hpp)
    uint32_t foreColor = 0;
    bool border = false;
};

struct Timer {
    int intervalMs = 0;
    bool enabled = false;
    std::function<void()> onTimer;
};

// The main window `Tarvik`: its controls hold the working profile. Names are the
// design's own; the comments say what each numbered one is.
class Tarvik {
public:
    explicit Tarvik(Session& services);
    Tarvik(const Tarvik&) = delete;
    Tarvik& operator=(const Tarvik&) = delete;

    // Image1's picture is wanted only where the form is drawn, so it is decoded on
    // first need rather than by the constructor.
    void loadSplashPicture();
    // The design's logo (P_LOGO(1)), decoded on first need for the same reason: an
    // unattended run that draws no picture never starts the platform's decoder.
    // Null when the build has none.
    const PictureRef& defaultLogo();
    // For a run that shows the window: both pictures begin decoding now, beside the
    // start sequence, and the two above take what came of it.
    void decodeWindowPicturesAhead();

    // The editing frame's controls as a reader meets them, which is their Z order
    // and, for those that take the focus, the Tab key's: top to bottom and, side by
    // side, left to right. Each label comes just before the control it heads, since
    // Active Accessibility names an input by the label before it.
    std::vector<Control*> readingOrder();
    // The label that heads a control in readingOrder, or null.
    const Label* labelOf(const Control& control) const;
    // What a screen reader calls the logo box: its label's text without the colon.
    std::string logoBoxName() const;

    Session& os;

    std::string caption;
    double widthTwips = 0, heightTwips = 0;
    PictureRef smallIcon;  // null: the window shows no small icon
    uintptr_t hwnd = 0;    // the real window once it exists; owner of dialogs

    Frame F_logo;    // the splash frame over the editing frame
    Frame F_Tarvik;  // the editing frame, disabled until the splash goes
    Timer Timer1;    // takes the splash away after two seconds
    PictureBox Image1;  // the splash picture display
    Label L_OS;         // the host description
    Label Label2;       // "预设方案：", the catalogue's caption
    Label L_logo, L_Manufacturer, L_Model, L_SupportHours, L_SupportPhone, L_SupportURL, L_Owner,
        L_Organization;
    Label L_LogonUI;    // the logon picture's caption, with the advised picture size
    CheckBox C_BACKUP;    // "查看备份(&E)": the catalogue lists backups instead of presets
    CheckBox C_CLogonUI;  // "修改界面": apply the logon part
    CheckBox C_MLogonUI;  // "恢复默认": the logon part restores the default
    ListBox Combo1;     // the catalogue: the system's profile, then presets or backups
    PictureBox P_OEM;   // the white box the logo sits in
    std::array<PictureBox, 2> P_LOGO;  // (0) the logo shown and saved, (1) the built-in logo kept
    TextBox T_logo;     // the logo's file name; a click opens the logo picker
    TextBox T_Manufacturer, T_Model, T_SupportHours, T_SupportPhone, T_SupportURL, T_Owner,
        T_Organization;
    TextBox T_LogonUI;  // the logon picture's name; a click opens its picker
    Button Command1;    // "退出程序(&Q)": exit
    Button Command2;    // "帮助支持(&H)": the help text in Notepad
    Button Command3;    // "备份OEM(&B)": back the system's profile up
    Button Command4;    // "保存OEM(&S)": apply the profile

    // (0) OEM information, (1) Windows NT CurrentVersion, (2) the logon background.
    std::array<std::string, 3> REG_Path;
    std::string Back_Path;     // the logon picture the profile brings
    // Windows 10 and later: the name Get Help gives the support provider, and the
    // support app's protocol, as the profile brings them (empty: it has none).
    // The window shows no field for them; they go from the load to Save.
    std::string supportProvider, supportAppUrl;
    // Set by each reading of the system's profile into the form (Input_REG) that
    // ran to its end: the system logo's refusal, if it was refused. The start
    // sequence reads the profile once by it, and the unattended job's backup takes
    // what the start sequence read instead of reading it again.
    std::optional<std::optional<Failure>> systemProfileRead;
    // The logon part is not offered: the host has none, or its edition ignores it.
    bool LogonUI_Off = false;

    // What the start learnt of the host for the logon part.
    LogonPart logonPart = LogonPart::Windows7Logon;
    bool lockScreenEdition = false;  // the edition shows a lock-screen picture set by policy

    // The process's exit code once the window closes: the number of the failure
    // that ended an unattended run (the window then opens), else 0.
    int exitCode = 0;

private:
    bool defaultLogoTried_ = false;
    std::function<PictureRef()> splashAhead_, logoAhead_;
};

// The seven text fields, in the order the system's profile and a profile file
// list them: the box, its key in a profile file, and where the registry keeps it
// (REG_Path[0], the OEM information, or REG_Path[1], the registered owner)
// under which value, which is also its element in an answer file.
struct TextField {
    TextBox Tarvik::*box;
    const char* profileKey;
    int regPath;
    const char* value;
};
inline constexpr std::array<TextField, 7> kTextFields = {{
    {&Tarvik::T_Manufacturer, "Manufacturer", 0, "Manufacturer"},
    {&Tarvik::T_Model, "Model", 0, "Model"},
    {&Tarvik::T_SupportHours, "SupportHours", 0, "SupportHours"},
    {&Tarvik::T_SupportPhone, "SupportPhone", 0, "SupportPhone"},
    {&Tarvik::T_SupportURL, "SupportURL", 0, "SupportURL"},
    {&Tarvik::T_Owner, "Owner", 1, "RegisteredOwner"},
    {&Tarvik::T_Organization, "Organization", 1, "RegisteredOrganization"},
}};

}  // namespace tarvik
