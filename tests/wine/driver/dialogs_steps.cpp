// The program's file dialogs with the real common dialogs; answer them with
// dialog_driver.exe. FILTERS is 1 (the pictures) or 2 (and "所有文件", "*.*").
//   Open_FILE FILTERS   as the logo picker opens it: "选择图片文件", flags 4, 255 bytes
// Each gives the nFilterIndex before and after, whether the answer was a cancel
// (one blank), the answer up to its first NUL, that NUL's index (-1
// for none) and the answer's whole length, in characters.
#include <optional>

#include "tests/wine/driver/driver.hpp"
#include "ui/dialogs.hpp"

namespace tarvik::driver {
namespace {

size_t characters(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

std::string filter(const std::string& count) {
    std::string text = std::string("图片(*.JPG;*.JPEG;*.BMP;*.GIF;*.DIB;*.WFM;*.EFM)") + '\0' +
                       "*.JPG;*.JPEG;*.BMP;*.GIF;*.DIB;*.WFM;*.EFM";
    if (count == "2") text += std::string(1, '\0') + "所有文件" + '\0' + "*.*";
    return text;
}

void answer(Record& out, uint32_t indexBefore, bool cancelled, const std::string& text) {
    size_t nul = text.find('\0');
    out.number("index_in", indexBefore)
        .flag("cancel", cancelled)
        .text("path", text.substr(0, nul))
        .number("nul", nul == std::string::npos ? -1 : int64_t(characters(text.substr(0, nul))))
        .number("length", int64_t(characters(text)))
        .number("index_out", OFN_Record.nFilterIndex);
}

const Steps dialogsSteps{
    {"Open_FILE", 1,
     [](Context& c, Arguments a, Record& out) {
         uint32_t before = OFN_Record.nFilterIndex;
         std::string text = Open_FILE(c.os, 0, "选择图片文件", filter(a[0]), 4, 255);
         answer(out, before, text == " ", text);
     }},
};

}  // namespace
}  // namespace tarvik::driver
