// Which encoding a profile file is read in, on a GBK host as Windows' code page
// 936 converts (glibc's CP936 here): real Chinese texts saved both ways, and the
// files a builder makes by hand.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/fake_platform.hpp"
#include "support/forwarding.hpp"
#include "sysaccess/ini.hpp"

namespace tarvik {
namespace {

std::string convert(const char* to, const char* from, std::string_view in, const std::string& bad) {
    iconv_t cd = iconv_open(to, from);
    std::string out;
    char buffer[16];
    while (!in.empty()) {
        char* src = const_cast<char*>(in.data());
        size_t left = in.size(), room = sizeof buffer;
        char* dst = buffer;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, dst - buffer);
        const size_t used = in.size() - left;
        in.remove_prefix(used);
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            out += bad;  // one byte that begins no character
            in.remove_prefix(1);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

class Cp936 : public AnsiCodec {
public:
    std::string toAnsi(std::string_view utf8) const override { return convert("CP936", "UTF-8", utf8, "?"); }
    std::string fromAnsi(std::string_view ansi) const override {
        return convert("UTF-8", "CP936", ansi, "\xEF\xBF\xBD");
    }
    bool isLeadByte(unsigned char b) const override { return b >= 0x81 && b <= 0xFE; }
};

std::vector<uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

ProfileText read(std::string_view bytes) { return profileText(Cp936(), bytesOf(bytes)); }

std::vector<std::string> corpus() {
    // make_zh_texts.py --all gives the whole corpus for a longer run.
    const char* whole = std::getenv("TARVIK_ZH_TEXTS");
    std::ifstream file(whole ? whole : TARVIK_TEST_DATA "/zh_texts.txt");
    std::vector<std::string> texts;
    for (std::string line; std::getline(file, line);) texts.push_back(line);
    return texts;
}

// Every text alone, as a profile line, and as a whole profile of nine of them,
// saved as GBK and as UTF-8 without a signature: each read in the form saved.
TEST(ProfileEncoding, RealChineseTextsAreReadInTheFormTheyWereSavedIn) {
    const Cp936 gbk;
    std::vector<std::string> texts = corpus();
    ASSERT_GT(texts.size(), 1000u);
    // Every character of GB2312 alone: 930 of them are valid UTF-8 as GBK bytes.
    for (int lead = 0xB0; lead <= 0xF7; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string one = gbk.fromAnsi(bytes);
            if (gbk.toAnsi(one) == bytes && one.find("\xEF\xBF\xBD") == std::string::npos) texts.push_back(one);
        }
    std::vector<std::string> files;
    for (size_t i = 0; i < texts.size(); ++i) {
        files.push_back(texts[i]);
        files.push_back("[General]\r\nOwner=" + texts[i] + "\r\n");
    }
    for (size_t i = 0; i + 9 <= texts.size(); i += 9) {
        std::string profile = "[General]\r\n";
        for (size_t k = 0; k < 9; ++k) profile += "Key" + std::to_string(k) + "=" + texts[i + k] + "\r\n";
        files.push_back(profile);
    }
    size_t gbkMisread = 0, utf8Misread = 0, damaged = 0, damageRefused = 0;
    for (const std::string& utf8 : files) {
        // One byte lost from the middle of a text of four characters or more (of
        // three, two are left, and the code page may read them as well).
        std::vector<size_t> starts;
        for (size_t i = 0; i < utf8.size(); ++i)
            if ((utf8[i] & 0xC0) == 0xC0) starts.push_back(i);
        if (starts.size() >= 4) {
            std::string broken = utf8;
            broken.erase(starts[starts.size() / 2] + 1, 1);
            ++damaged;
            if (read(broken).form == ProfileText::Form::Refused) ++damageRefused;
            else ADD_FAILURE() << "damaged UTF-8 read: " << utf8;
        }
        const ProfileText asGbk = read(gbk.toAnsi(utf8)), asUtf8 = read(utf8);
        if (asGbk.form != ProfileText::Form::CodePage) {
            ++gbkMisread;
            ADD_FAILURE() << "GBK read as UTF-8: " << utf8;
        }
        if (asUtf8.form != ProfileText::Form::Unicode || asUtf8.text != utf8) {
            ++utf8Misread;
            ADD_FAILURE() << "UTF-8 not read as UTF-8: " << utf8;
        }
    }
    std::cout << files.size() << " files each way; misread: GBK " << gbkMisread << ", UTF-8 " << utf8Misread
              << "; damaged UTF-8 refused: " << damageRefused << " of " << damaged << "\n";
}

TEST(ProfileEncoding, FilesMadeByHand) {
    using Form = ProfileText::Form;
    const std::string damaged = std::string("[General]\r\nManufacturer=星河电脑\r\nOwner=张") + "\xE4\xB8" +
                                "三\r\nOrganization=星河电脑有限公司\r\n";
    struct Case { const char* name; std::string bytes; Form form; std::string text; };
    const Case cases[] = {
        {"short GBK that is valid UTF-8", "Manufacturer=\xD7\xBF\xD4\xBD\r\nOwner=\xCB\xBC\xD4\xB6", Form::CodePage, ""},
        {"UTF-8", "Owner=思远", Form::Unicode, "Owner=思远"},
        {"a Latin name in UTF-8", "Owner=Zoë Müller", Form::Unicode, "Owner=Zoë Müller"},
        {"Hangul in UTF-8 (refused later, by key)", "Owner=김철수", Form::Unicode, "Owner=김철수"},
        {"ASCII", "Owner=Kim", Form::CodePage, ""},
        {"UTF-8 with a signature", "\xEF\xBB\xBFOwner=\xD7\xBF", Form::Unicode, "Owner=\xD7\xBF"},
        {"UTF-16 LE", std::string("\xFF\xFE" "A\0=\0-N", 8), Form::Unicode, "A=\xE4\xB8\xAD"},
        {"UTF-8 with one damaged byte", damaged, Form::Refused, "文件是UTF-8编码，但从第48个字节起已损坏"},
        {"a byte no code page text has", "Owner=\xD7\xBF\xFF", Form::Refused,
         "文件既不是有效的UTF-8，也不是系统代码页的文本（第9个字节）"},
        {"a lead byte cut off", "Owner=\xD7", Form::Refused,
         "文件既不是有效的UTF-8，也不是系统代码页的文本（第7个字节）"},
        {"over 64 KiB", std::string(64 * 1024 + 1, 'a'), Form::Refused, "文件大于64KB，不是配置文件"},
    };
    for (const Case& c : cases) {
        const ProfileText got = read(c.bytes);
        EXPECT_EQ(got.form, c.form) << c.name;
        EXPECT_EQ(got.text, c.text) << c.name;
    }
    EXPECT_EQ(read(std::string(64 * 1024, 'a')).form, Form::CodePage);
}

}  // namespace
}  // namespace tarvik
