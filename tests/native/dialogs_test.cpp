#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "ui/dialogs.hpp"

namespace tarvik {
namespace {

using fake::Dialogs;

// The NUL is added as a char because a literal holding it would be cut there on conversion to
// std::string.
const std::string kFilter = std::string("图片(*.JPG)") + '\0' + "*.JPG";

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The record outlives a test, so without this reset an owner or filter index from an
        // earlier test would show up here.
        OFN_Record = {};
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
    // A size of 255 means 254 blanks and a closing NUL.
    EXPECT_EQ(passed.lpstrFile, std::string(254, ' ') + '\0');
    EXPECT_EQ(passed.lpstrFileTitle, std::string(254, ' ') + '\0');
    EXPECT_EQ(passed.lpstrFilter, kFilter + '\0' + '\0');
    EXPECT_EQ(passed.lpstrTitle, "选择图片文件");
    EXPECT_FALSE(passed.lpstrInitialDir.has_value());
    EXPECT_FALSE(passed.lpstrDefExt.has_value());

    // The path takes 8 characters and its NUL one, so 245 of the 254 blanks remain; the buffer's
    // own last NUL is not returned.
    EXPECT_EQ(answer, "C:\\a.jpg" + std::string(1, '\0') + std::string(245, ' '));
    EXPECT_EQ(answer.size(), 254u);
    // What the dialog wrote stays in the record.
    EXPECT_EQ(OFN_Record.lpstrFileTitle->substr(0, 6), std::string("a.jpg") + '\0');
    EXPECT_EQ(OFN_Record.nFileOffset, 3u);
}

TEST_F(FileDialogs, APathThatFillsTheBufferComesBackWithoutANul) {
    // 3 + 247 + 4 = 254 characters, which with the NUL fills all 255 bytes.
    const std::string path = "C:\\" + std::string(247, 'x') + ".jpg";
    ASSERT_EQ(path.size(), 254u);
    p.dialogs.answers.push_back(Dialogs::choose(path));
    EXPECT_EQ(open(), path);
}

TEST_F(FileDialogs, CancelAndAPathTooLongForTheBufferBothAnswerOneBlank) {
    p.dialogs.answers.push_back(Dialogs::cancel());
    // 3 + 252 = 255 characters leave no room for the NUL.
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

}  // namespace
}  // namespace tarvik
