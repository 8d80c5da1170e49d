#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "fakes/fake_platform.hpp"
#include "form/form.hpp"

namespace tarvik {
namespace {

class ReadingOrder : public ::testing::Test {
protected:
    fake::Platform p;
    Tarvik w{p.services};
    std::vector<Control*> order = w.readingOrder();

    bool isLabel(const Control* c) const {
        for (const Label* l : {&w.L_OS, &w.Label2, &w.L_logo, &w.L_Manufacturer, &w.L_Model, &w.L_SupportHours,
                               &w.L_SupportPhone, &w.L_SupportURL, &w.L_Owner, &w.L_Organization, &w.L_LogonUI})
            if (c == l) return true;
        return false;
    }
};

bool overlap(double a0, double a1, double b0, double b1) { return a0 < b1 && b0 < a1; }

// A reader meets a before b: one above the other (sharing columns), or side by side
// on one line with a to the left.
bool mustPrecede(const Control& a, const Control& b) {
    const Rect &r = a.rect, &s = b.rect;
    bool columns = overlap(r.left, r.left + r.width, s.left, s.left + s.width);
    bool lines = overlap(r.top, r.top + r.height, s.top, s.top + s.height);
    if (columns) return r.top < s.top;
    return lines && r.left < s.left;
}

TEST_F(ReadingOrder, HoldsEveryControlOfTheEditingFrameOnce) {
    std::set<const Control*> want = {
        &w.L_OS, &w.Label2, &w.C_BACKUP, &w.Combo1, &w.P_OEM, &w.L_logo, &w.T_logo, &w.L_Manufacturer,
        &w.T_Manufacturer, &w.L_Model, &w.T_Model, &w.L_SupportHours, &w.T_SupportHours, &w.L_SupportPhone,
        &w.T_SupportPhone, &w.L_SupportURL, &w.T_SupportURL, &w.L_Owner, &w.T_Organization,
        &w.L_Organization, &w.T_Owner, &w.L_LogonUI, &w.T_LogonUI, &w.C_CLogonUI, &w.C_MLogonUI,
        &w.Command1, &w.Command2, &w.Command3, &w.Command4};
    EXPECT_EQ(order.size(), want.size());
    EXPECT_EQ(std::set<const Control*>(order.begin(), order.end()), want);
}

TEST_F(ReadingOrder, GoesDownThenAcrossForAllButTheLabelsHeadingAnInput) {
    // The labels that head an input move to just before it (checked below); the
    // rest keep the order of the page.
    std::vector<const Control*> placed;
    for (const Control* c : order)
        if (!isLabel(c) || !std::any_of(order.begin(), order.end(), [&](Control* i) { return w.labelOf(*i) == c; }))
            placed.push_back(c);
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(mustPrecede(*placed[j], *placed[i]))
                << "entry " << j << " stands before entry " << i << " on the page";
}

TEST_F(ReadingOrder, EachInputIsHeadedByTheLabelStandingOverIt) {
    // The organization's box is headed "注册单位：" and the owner's "注册用户：": the
    // label on the screen above each one, whatever the names say.
    std::map<const Control*, std::string> captions = {
        {&w.Combo1, "预设方案："},      {&w.T_logo, "商标："},         {&w.T_Manufacturer, "制造商："},
        {&w.T_Model, "型号："},         {&w.T_SupportHours, "服务时间："}, {&w.T_SupportPhone, "服务电话："},
        {&w.T_SupportURL, "支持链接："}, {&w.T_Organization, "注册单位："}, {&w.T_Owner, "注册用户："},
        {&w.T_LogonUI, "Win7登陆界面："}};
    for (size_t i = 0; i < order.size(); ++i) {
        const Control& input = *order[i];
        auto want = captions.find(&input);
        const Label* label = w.labelOf(input);
        if (want == captions.end()) {
            EXPECT_EQ(label, nullptr) << "entry " << i;
            continue;
        }
        ASSERT_NE(label, nullptr) << want->second;
        EXPECT_EQ(label->caption, want->second);
        ASSERT_GT(i, 0u);
        EXPECT_EQ(order[i - 1], label) << want->second << " is not just before its input";
        EXPECT_EQ(label->rect.left, input.rect.left) << want->second;
        EXPECT_NEAR(label->rect.top + label->rect.height, input.rect.top, 30) << want->second;
    }
}

TEST_F(ReadingOrder, TheLogoBoxIsNamedByItsLabelWithoutTheColon) {
    EXPECT_EQ(w.logoBoxName(), "商标");
    w.L_logo.caption = "Logo:";
    EXPECT_EQ(w.logoBoxName(), "Logo");
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

TEST(DrawnColor, HighContrastTurnsEveryFixedColourIntoItsRolesSystemColour) {
    constexpr uint32_t kBlue = 0xFF0000, kWhite = 0xFFFFFF, kFace = kSystemColor | 15;
    struct Case {
        uint32_t designed, role;
        bool contrast;
        uint32_t drawn;
    } cases[] = {
        {kBlue, kWindowTextColor, false, kBlue},              // the OS line's blue
        {kBlue, kWindowTextColor, true, kWindowTextColor},
        {kWhite, kWindowColor, false, kWhite},                // the logo box's white
        {kWhite, kWindowColor, true, kWindowColor},
        {0, kWindowTextColor, true, kWindowTextColor},        // black is a fixed colour too
        {kFace, kWindowColor, true, kFace},                   // a system colour stays itself
        {kWindowTextColor, kWindowTextColor, false, kWindowTextColor},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawnColor(c.designed, c.role, c.contrast), c.drawn)
            << std::hex << c.designed << " contrast " << c.contrast;
}

TEST(DrawnColor, TheDesignedFixedColoursAreTheOsLineAndTheLogoBox) {
    fake::Platform p;
    Tarvik w{p.services};
    EXPECT_EQ(w.L_OS.foreColor, 0xFF0000u);  // red 0, green 0, blue 255
    EXPECT_TRUE(w.L_OS.centred);
    EXPECT_EQ(w.P_OEM.backColor, 0xFFFFFFu);
    for (const Label* l : {&w.Label2, &w.L_logo, &w.L_Manufacturer, &w.L_LogonUI})
        EXPECT_EQ(l->foreColor, kWindowTextColor);
}

}  // namespace
}  // namespace tarvik
