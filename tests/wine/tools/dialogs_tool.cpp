// Runs the program's file dialogs with the real common dialogs and prints what
// each one answered, as UTF-8 lines (one block per dialog):
//   dialogs_tool.exe open [COUNT] [--two-filters] [--size BYTES]
//   dialogs_tool.exe save
// open: COUNT logo-picker dialogs in a row (title "选择图片文件", flags 4, size 255
// unless --size); --two-filters appends a second filter entry ("所有文件", "*.*").
// save: one open dialog, then one Save_FILE on the same record.
// Per dialog:
//   index_in=N     the nFilterIndex the dialog started with
//   cancel=0|1     the answer was the one-blank text (open) or nothing (save)
//   path=...       the answer up to its first NUL
//   nul=N          the first NUL's index in characters, -1 when none
//   length=N       the answer's length in characters
//   index_out=N    the nFilterIndex the dialog left
// Drive the dialogs with dialog_driver.exe.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/win32.hpp"
#include "ui/dialogs.hpp"

namespace {

size_t characters(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

void report(uint32_t indexIn, bool cancelled, const std::string& answer) {
    size_t nul = answer.find('\0');
    std::printf("index_in=%u\ncancel=%d\npath=%s\nnul=%d\nlength=%u\nindex_out=%u\n", indexIn,
                cancelled ? 1 : 0, answer.substr(0, nul).c_str(),
                nul == std::string::npos ? -1 : int(characters(answer.substr(0, nul))),
                unsigned(characters(answer)), tarvik::OFN_Record.nFilterIndex);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dialogs_tool open [COUNT] [--two-filters] [--size BYTES] | save\n");
        return 2;
    }
    const std::string mode = argv[1];
    int count = 1;
    int size = 255;
    bool twoFilters = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--two-filters")) twoFilters = true;
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) size = std::atoi(argv[++i]);
        else count = std::atoi(argv[i]);
    }

    std::unique_ptr<tarvik::AnsiCodec> ansi = tarvik::win32::makeAnsiCodec();
    std::unique_ptr<tarvik::CommonDialogs> dialogs = tarvik::win32::makeCommonDialogs();

    std::string filter = std::string("图片(*.JPG;*.JPEG;*.BMP;*.GIF;*.DIB;*.WFM;*.EFM)") + '\0' +
                         "*.JPG;*.JPEG;*.BMP;*.GIF;*.DIB;*.WFM;*.EFM";
    if (twoFilters) filter += std::string(1, '\0') + "所有文件" + '\0' + "*.*";

    try {
        for (int i = 0; i < (mode == "save" ? 1 : count); ++i) {
            uint32_t before = tarvik::OFN_Record.nFilterIndex;
            std::string answer = tarvik::Open_FILE(*ansi, *dialogs, 0, "选择图片文件", filter, 4, size);
            report(before, answer == " ", answer);
        }
        if (mode == "save") {
            uint32_t before = tarvik::OFN_Record.nFilterIndex;
            std::optional<std::string> answer = tarvik::Save_FILE(*ansi, *dialogs, filter, "另存为");
            report(before, !answer, answer.value_or(""));
        }
    } catch (const tarvik::Failure& f) {
        std::printf("failure=%d %s\n", f.number(), f.description().c_str());
        return 1;
    }
    return 0;
}
