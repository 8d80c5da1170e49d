/*
 * Gives the window's controls their starting layout and captions, and carries out the changes that
 * code and the user make to check boxes and the list. A new value or selection is stored first and
 * then reported through onClick, so a handler reads the new state from the form. The splash and
 * the default logo are not decoded during construction. decodeWindowPicturesAhead may begin them
 * early; loadSplashPicture and defaultLogo collect that work or load the resource on the spot.
 */
#include "form/form.hpp"

#include <string_view>
#include <utility>

#include "resources/resource_ids.hpp"
#include "sysaccess/regimes.hpp"

namespace tarvik {

// A colour with the kSystemColor bit already follows the theme and is kept even under high
// contrast.
uint32_t drawnColor(uint32_t designed, uint32_t role, bool highContrast) {
    return highContrast && !(designed & kSystemColor) ? role : designed;
}

void CheckBox::setValue(int value) {
    if (value < 0 || value > 2) throw Failure(kInvalidPropertyValue, kInvalidPropertyText);
    // Assigning the value already held runs no handler, which also ends the recursion when a
    // handler assigns its own box the same value again.
    if (value == value_) return;
    value_ = value;
    if (onClick) onClick();
}

void CheckBox::click() {
    // A box at 2 goes to 1, as one at 0 does; only 1 goes to 0. Unlike setValue, a click always
    // changes the value, so the handler always runs.
    value_ = value_ == 1 ? 0 : 1;
    if (onClick) onClick();
}

// Runs no handler. The selection is dropped with the entries, since text() indexes items_ with it
// unchecked.
void ListBox::clear() {
    items_.clear();
    selected_ = -1;
}

void ListBox::addItem(std::string text) { items_.push_back(std::move(text)); }

void ListBox::setSelectedIndex(int index) {
    // With an empty list only -1 passes. A refused index leaves the old selection in place and
    // runs no handler.
    if (index < -1 || index >= count()) throw Failure(kInvalidPropertyValue, kInvalidPropertyText);
    selected_ = index;
    if (onClick) onClick();
}

std::string ListBox::text() const {
    return selected_ < 0 ? std::string() : items_[static_cast<size_t>(selected_)];
}

namespace {

template <class C>
void place(C& control, double left, double top, double width, double height, int tab) {
    control.rect = {left, top, width, height};
    control.tabIndex = tab;
}

}  // namespace

// The window's design; the start sequence moves F_logo and centres P_LOGO(0).
Tarvik::Tarvik(Session& services) : os(services) {
    // Positions count from the container's corner, so F_logo and F_Tarvik share one system and the
    // controls inside F_Tarvik another. Inside it the left column spans 120 to 3255 and the right
    // one 3480 to 6615; C_BACKUP ends at 1920 + 1335 = 3255, flush with Combo1.
    place(F_logo, 6960, 120, 6735, 6015, 1);
    Timer1.intervalMs = 2000;
    Timer1.enabled = true;
    place(Image1, 0, 0, 6750, 6075, -1);
    place(F_Tarvik, 120, 120, 6735, 6015, 0);
    F_Tarvik.enabled = false;

    place(L_OS, 120, 240, 6495, 255, 2);
    L_OS.caption = "OS";
    L_OS.foreColor = 0xFF0000;  // pure blue, as OLE_COLOR (red in the low byte)
    L_OS.centred = true;
    place(Label2, 120, 600, 1215, 255, 3);
    Label2.caption = "预设方案：";
    place(C_BACKUP, 1920, 585, 1335, 255, 30);
    C_BACKUP.caption = "查看备份(&E)";
    place(Combo1, 120, 840, 3135, 300, 5);

    place(P_OEM, 240, 1320, 2895, 2775, 4);
    // A literal white, which drawnColor replaces under high contrast; the text colour beside it is
    // a system colour and stays.
    P_OEM.backColor = 0xFFFFFF;
    P_OEM.foreColor = kWindowTextColor;
    P_OEM.border = true;
    place(P_LOGO[1], 1080, 960, 1800, 1800, 32);
    place(P_LOGO[0], 0, 0, 1800, 1800, 31);
    // This element is never shown by the design; it is where defaultLogo keeps its picture.
    P_LOGO[1].visible = false;
    for (auto& logo : P_LOGO) {
        logo.backColor = kWindowColor;
        logo.foreColor = kWindowTextColor;
    }

    place(L_logo, 3480, 600, 1095, 255, 7);
    L_logo.caption = "商标：";
    place(T_logo, 3480, 840, 3135, 270, 6);
    T_logo.locked = true;
    place(L_Manufacturer, 3480, 1200, 1095, 255, 9);
    L_Manufacturer.caption = "制造商：";
    place(T_Manufacturer, 3480, 1440, 3135, 270, 8);
    place(L_Model, 3480, 1800, 1095, 255, 11);
    L_Model.caption = "型号：";
    place(T_Model, 3480, 2040, 3135, 270, 10);
    place(L_SupportHours, 3480, 2400, 1095, 255, 13);
    L_SupportHours.caption = "服务时间：";
    place(T_SupportHours, 3480, 2640, 3135, 270, 12);
    place(L_SupportPhone, 3480, 3000, 1335, 255, 15);
    L_SupportPhone.caption = "服务电话：";
    place(T_SupportPhone, 3480, 3240, 3135, 270, 14);
    place(L_SupportURL, 3480, 3600, 1095, 255, 17);
    L_SupportURL.caption = "支持链接：";
    place(T_SupportURL, 3480, 3840, 3135, 270, 16);
    // The captions are crossed over the boxes on purpose: "注册单位：" heads the
    // organization, "注册用户：" the owner.
    place(L_Owner, 120, 4200, 1095, 255, 19);
    L_Owner.caption = "注册单位：";
    place(T_Organization, 120, 4440, 3135, 270, 20);
    place(L_Organization, 3480, 4200, 1095, 255, 21);
    L_Organization.caption = "注册用户：";
    place(T_Owner, 3480, 4440, 3135, 270, 18);
    place(L_LogonUI, 120, 4800, 6495, 255, 23);
    L_LogonUI.caption = "Win7登陆界面：";
    place(T_LogonUI, 120, 5040, 4095, 270, 22);
    T_LogonUI.locked = true;
    place(C_CLogonUI, 4320, 5040, 1095, 255, 25);
    C_CLogonUI.caption = "修改界面";
    place(C_MLogonUI, 5520, 5040, 1095, 255, 24);
    C_MLogonUI.caption = "恢复默认";

    place(Command1, 120, 5400, 1455, 495, 26);
    Command1.caption = "退出程序(&Q)";
    place(Command2, 1800, 5400, 1455, 495, 27);
    Command2.caption = "帮助支持(&H)";
    place(Command3, 3480, 5400, 1455, 495, 28);
    Command3.caption = "备份OEM(&B)";
    place(Command4, 5160, 5400, 1455, 495, 29);
    Command4.caption = "保存OEM(&S)";

}

// The pointers lead into this form and last as long as it does. The order is independent of
// tabIndex: C_BACKUP has 30 there but comes second here. The frames, Image1 and the P_LOGO boxes
// are left out.
std::vector<Control*> Tarvik::readingOrder() {
    // C_BACKUP stands beside Label2 but above the list: the label goes next to the
    // list it names, the box before both.
    return {&L_OS,           &C_BACKUP,       &Label2,         &Combo1,        &P_OEM,
            &L_logo,         &T_logo,         &L_Manufacturer, &T_Manufacturer, &L_Model,
            &T_Model,        &L_SupportHours, &T_SupportHours, &L_SupportPhone, &T_SupportPhone,
            &L_SupportURL,   &T_SupportURL,   &L_Owner,        &T_Organization, &L_Organization,
            &T_Owner,        &L_LogonUI,      &T_LogonUI,      &C_CLogonUI,    &C_MLogonUI,
            &Command1,       &Command2,       &Command3,       &Command4};
}

const Label* Tarvik::labelOf(const Control& control) const {
    // Matching is by address, so the argument must be the form's own control and not a copy. A
    // control that no label heads, such as P_OEM or a button, gives null. A new input with a label
    // needs a pair here as well as its place in readingOrder.
    const std::pair<const Control*, const Label*> heads[] = {
        {&Combo1, &Label2},
        {&T_logo, &L_logo},
        {&T_Manufacturer, &L_Manufacturer},
        {&T_Model, &L_Model},
        {&T_SupportHours, &L_SupportHours},
        {&T_SupportPhone, &L_SupportPhone},
        {&T_SupportURL, &L_SupportURL},
        {&T_Organization, &L_Owner},
        {&T_Owner, &L_Organization},
        {&T_LogonUI, &L_LogonUI},
    };
    for (auto [input, label] : heads)
        if (input == &control) return label;
    return nullptr;
}

std::string Tarvik::logoBoxName() const {
    std::string name = L_logo.caption;
    // The size is counted in bytes, so the full-width colon is removed whole although it takes
    // several.
    for (std::string_view colon : {"：", ":"})
        if (name.ends_with(colon)) name.resize(name.size() - colon.size());
    return name;
}

namespace {

// What was begun ahead, else the resource loaded now. A build without it still opens.
PictureRef pictureOf(Session& os, std::function<PictureRef()>& ahead, int resource) {
    PictureRef picture;
    // The slot is emptied before the call, so work begun ahead is collected at most once, even if
    // collecting it fails. A null result falls through to the direct load below.
    if (ahead) attempt([&] { picture = std::exchange(ahead, nullptr)(); });
    if (!picture) attempt([&] { picture = os.pictures.loadBytes(os.system.customResource(resource)); });
    return picture;
}

}  // namespace

const PictureRef& Tarvik::defaultLogo() {
    // The flag is set before the load, so a logo that could not be had is not tried again: later
    // calls return the same null picture at once.
    if (!std::exchange(defaultLogoTried_, true)) P_LOGO[1].picture = pictureOf(os, logoAhead_, TARVIK_DEFAULT_LOGO);
    return P_LOGO[1].picture;
}

void Tarvik::loadSplashPicture() {
    // No flag here: while the picture is still null, each call tries again.
    if (!Image1.picture) Image1.picture = pictureOf(os, splashAhead_, TARVIK_SPLASH);
}

// Useful only before the pictures are first asked for; once defaultLogo has run, it never looks at
// logoAhead_ again.
void Tarvik::decodeWindowPicturesAhead() {
    auto begin = [&](std::function<PictureRef()>& ahead, int resource) {
        // Each picture has its own attempt, and a slot left empty merely makes pictureOf load that
        // resource when it is needed.
        attempt([&] { ahead = os.pictures.loadBytesAhead(os.system.customResource(resource)); });
    };
    begin(splashAhead_, TARVIK_SPLASH);
    begin(logoAhead_, TARVIK_DEFAULT_LOGO);
}

}  // namespace tarvik
