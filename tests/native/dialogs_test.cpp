#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "ui/dialogs.hpp"

namespace tarvik {
namespace {

using fake::Dialogs;

// The full paths of the last multiple selection that Split_FILES took apart.
std::vector<std::string> File_List;

// Replaces File_List with the paths of a dialog's answer; returns its highest index.
int16_t Split_FILES(const std::string& text) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t nul = text.find('\0', start);
        parts.push_back(text.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
        if (nul == std::string::npos) break;
        start = nul + 1;
    }
    const size_t u = parts.size() - 1;
    if (u < 3) {
        File_List = {parts[0] == " " ? std::string() : parts[0]};
        return 0;
    }
    const auto c = static_cast<int16_t>(u - 3);
    const std::string& folder = parts[0];
    const bool rooted = !folder.empty() && folder.back() == '\\';
    std::vector<std::string> list;
    for (int i = 0; i <= c; ++i) list.push_back(folder + (rooted ? "" : "\\") + parts[i + 1]);
    File_List = std::move(list);
    return c;
}

const std::string kFilter = std::string("图片(*.JPG)") + '\0' + "*.JPG";

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        OFN_Record = {};
        File_List.clear();
    }
    std::string open(uintptr_t owner = 0x1234, int32_t size = 255) {
        return Open_FILE(p.services, owner, "选择图片文件", kFilter, 4, size);
    }
    fake::Platform p;
};

TEST_F(FileDialogs, OpenHandsTheDialogAFullRecordAndReturnsTheWholeBuffer) {
    p.dialogs.answers.push_back(Dialogs::choose("C:\\a.jpg"));
    std::string answer = open();

    ASSERT_EQ(p.dialogs.seen.size(), 1u);
    const OpenFileNameRecord& passed = p.dialogs.seen[0];
    EXPECT_EQ(passed.lStructSize, 76u);
    EXPECT_EQ(passed.hwndOwner, 0x1234u);
    EXPECT_EQ(passed.hInstance, 0x400000u);
    EXPECT_EQ(passed.Flags, 4u);
    EXPECT_EQ(passed.nMaxFile, 255u);
    EXPECT_EQ(passed.nMaxFileTitle, 255u);
    EXPECT_EQ(passed.lpstrFile, std::string(254, ' ') + '\0');
    EXPECT_EQ(passed.lpstrFileTitle, std::string(254, ' ') + '\0');
    EXPECT_EQ(passed.lpstrFilter, kFilter + '\0' + '\0');
    EXPECT_EQ(passed.lpstrTitle, "选择图片文件");
    EXPECT_FALSE(passed.lpstrInitialDir.has_value());
    EXPECT_FALSE(passed.lpstrDefExt.has_value());

    EXPECT_EQ(answer, "C:\\a.jpg" + std::string(1, '\0') + std::string(245, ' '));
    EXPECT_EQ(answer.size(), 254u);
    // What the dialog wrote stays in the record.
    EXPECT_EQ(OFN_Record.lpstrFileTitle->substr(0, 6), std::string("a.jpg") + '\0');
    EXPECT_EQ(OFN_Record.nFileOffset, 3u);
}

TEST_F(FileDialogs, APathThatFillsTheBufferComesBackWithoutANul) {
    const std::string path = "C:\\" + std::string(247, 'x') + ".jpg";
    ASSERT_EQ(path.size(), 254u);
    p.dialogs.answers.push_back(Dialogs::choose(path));
    EXPECT_EQ(open(), path);
}

TEST_F(FileDialogs, CancelAndAPathTooLongForTheBufferBothAnswerOneBlank) {
    p.dialogs.answers.push_back(Dialogs::cancel());
    p.dialogs.answers.push_back(Dialogs::choose("C:\\" + std::string(252, 'x')));
    EXPECT_EQ(open(), " ");
    EXPECT_EQ(open(), " ");
}

TEST_F(FileDialogs, TheNextDialogStartsWithTheFilterIndexTheLastOneLeft) {
    p.dialogs.answers.push_back(Dialogs::choose("C:\\a.jpg", 2));
    p.dialogs.answers.push_back(Dialogs::cancel());
    open();
    open();
    EXPECT_EQ(p.dialogs.seen[0].nFilterIndex, 0u);
    EXPECT_EQ(p.dialogs.seen[1].nFilterIndex, 2u);
}

TEST_F(FileDialogs, ABufferOfNoBytesIsRefusedBeforeAnyDialog) {
    EXPECT_THROW(open(0x1234, 0), Failure);
    EXPECT_TRUE(p.dialogs.seen.empty());
}

TEST_F(FileDialogs, SaveBeforeAnyOpenHasNoOwnerAndNoFileTitle) {
    p.dialogs.answers.push_back(Dialogs::cancel());
    EXPECT_EQ(Save_FILE(p.services, kFilter, "另存为"), std::nullopt);
    const OpenFileNameRecord& passed = p.dialogs.seen.at(0);
    EXPECT_EQ(passed.hwndOwner, 0u);
    EXPECT_EQ(passed.hInstance, 0u);
    EXPECT_FALSE(passed.lpstrFileTitle.has_value());
    EXPECT_EQ(passed.nMaxFileTitle, 0u);
}

TEST_F(FileDialogs, SaveKeepsWhatTheLastOpenLeftAndSetsItsOwnFields) {
    p.dialogs.answers.push_back(Dialogs::choose("C:\\pics\\logo.bmp", 1));
    p.dialogs.answers.push_back(Dialogs::choose("D:\\out.bmp"));
    open(0x5678, 100);
    std::optional<std::string> saved = Save_FILE(p.services, kFilter, "另存为");

    const OpenFileNameRecord& passed = p.dialogs.seen.at(1);
    EXPECT_EQ(passed.lStructSize, 76u);
    EXPECT_EQ(passed.Flags, 0u);
    EXPECT_EQ(passed.hwndOwner, 0x5678u);
    EXPECT_EQ(passed.hInstance, 0x400000u);
    EXPECT_EQ(passed.nMaxFile, 255u);
    EXPECT_EQ(passed.lpstrFile, std::string(254, ' ') + '\0');
    EXPECT_EQ(passed.lpstrTitle, "另存为");
    EXPECT_EQ(passed.nMaxFileTitle, 100u);
    std::string title = std::string("logo.bmp") + '\0' + std::string(99 - 9, ' ') + '\0';
    EXPECT_EQ(passed.lpstrFileTitle, title);

    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, "D:\\out.bmp" + std::string(1, '\0') + std::string(254 - 11, ' '));
}

TEST(SplitFiles, TurnsADialogAnswerIntoFullPaths) {
    const std::string nul(1, '\0');
    struct Case {
        const char* name;
        std::string text;
        int16_t highest;
        std::vector<std::string> list;
    };
    const Case cases[] = {
        {"cancel", " ", 0, {""}},
        {"single path", "C:\\pics\\a.jpg" + nul + "      ", 0, {"C:\\pics\\a.jpg"}},
        {"two names", "C:\\pics" + nul + "a.jpg" + nul + "b.jpg" + nul + nul + "   ", 1,
         {"C:\\pics\\a.jpg", "C:\\pics\\b.jpg"}},
        {"root folder", "C:\\" + nul + "a.jpg" + nul + "b.jpg" + nul + nul + "  ", 1,
         {"C:\\a.jpg", "C:\\b.jpg"}},
        {"no NUL", "C:\\pics\\a.jpg", 0, {"C:\\pics\\a.jpg"}},
        {"three parts", "C:\\pics" + nul + "a.jpg" + nul, 0, {"C:\\pics"}},
    };
    for (const auto& c : cases) {
        File_List = {"stale", "entries"};
        EXPECT_EQ(Split_FILES(c.text), c.highest) << c.name;
        EXPECT_EQ(File_List, c.list) << c.name;
    }
}

}  // namespace
}  // namespace tarvik
