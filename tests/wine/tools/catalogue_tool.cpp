// Runs Tarvik's start sequence against the real services, without a window, then
// works the catalogue as the user would and prints what the window would show,
// as UTF-8 lines "name=value". Install it beside Tarvik.exe: the default logo is
// taken from Tarvik.exe's resources.
//   catalogue_tool.exe [tick] [select=N]...
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "form/form.hpp"
#include "platform/win32/win32.hpp"
#include "resources/resource_ids.hpp"
#include "startup/start.hpp"
#include "sysaccess/probe.hpp"
#include "sysaccess/regimes.hpp"
#include "ui/commands.hpp"

namespace {

using tarvik::Tarvik;

// Returns null when the program, its resource or the picture cannot be loaded, so the caller
// simply goes on without a default logo.
tarvik::PictureRef defaultLogoOfTheProgram(tarvik::Services& os) {
    std::wstring exe = tarvik::win32::widen(os.system.programDirectory() + "\\Tarvik.exe");
    // Mapped as data only: no code of the program runs, and its resources can still be found.
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return nullptr;
    tarvik::PictureRef picture;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(TARVIK_DEFAULT_LOGO), L"CUSTOM");
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    if (loaded) {
        auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
        DWORD size = SizeofResource(module, found);
        // The bytes lie inside the mapped module, so the picture has to be made before
        // FreeLibrary.
        tarvik::attempt([&] { picture = os.pictures.loadBytes({bytes, size}); });
    }
    FreeLibrary(module);
    return picture;
}

// Compares the references, not the pixels: a separately loaded copy of the default logo counts as
// "other". The empty case is tested first, because two empty slots would otherwise compare as
// equal and read "default".
const char* previewKind(const Tarvik& w) {
    if (!w.P_LOGO[0].picture) return "none";
    return w.P_LOGO[0].picture == w.P_LOGO[1].picture ? "default" : "other";
}

// Prints one block, closed by "--" so that a reader can split the output. The item lines vary in
// number, and preview_size appears only when there is a picture.
void show(const Tarvik& w) {
    std::printf("count=%d\n", w.Combo1.count());
    for (const auto& item : w.Combo1.items()) std::printf("item=%s\n", item.c_str());
    std::printf("selected=%d\n", w.Combo1.selectedIndex());
    std::printf("box=%d\n", w.C_BACKUP.value());
    std::printf("manufacturer=%s\n", w.T_Manufacturer.text.c_str());
    std::printf("model=%s\n", w.T_Model.text.c_str());
    std::printf("owner=%s\n", w.T_Owner.text.c_str());
    std::printf("organization=%s\n", w.T_Organization.text.c_str());
    std::printf("logo=%s\n", w.T_logo.text.c_str());
    std::printf("back=%s\n", w.Back_Path.c_str());
    std::printf("change=%d\n", w.C_CLogonUI.value());
    std::printf("restore=%d\n", w.C_MLogonUI.value());
    std::printf("preview=%s\n", previewKind(w));
    if (w.P_LOGO[0].picture)
        std::printf("preview_size=%dx%d\n", w.P_LOGO[0].picture->width(),
                    w.P_LOGO[0].picture->height());
    std::printf("--\n");
}

}  // namespace

int main(int argc, char** argv) {
    tarvik::win32::ComScope com;
    tarvik::win32::Platform platform;
    tarvik::Services& os = platform.services();
    tarvik::startUp(os);
    Tarvik w(os);
    tarvik::connectHandlers(w);
    // Both slots get the same reference before the start sequence runs, so previewKind can
    // recognise the default logo. A picture that is already there is kept.
    if (!w.P_LOGO[1].picture) {
        w.P_LOGO[1].picture = defaultLogoOfTheProgram(os);
        w.P_LOGO[0].picture = w.P_LOGO[1].picture;
    }
    try {
        tarvik::startSequence(w);
        show(w);
        for (int i = 1; i < argc; ++i) {
            std::string step = argv[i];
            // click and setSelectedIndex work the controls after connectHandlers, in place of a
            // user's input. For "select=2" the text after the seven characters of "select=" gives
            // index 2. An unknown argument changes nothing but still prints a block.
            if (step == "tick") w.C_BACKUP.click();
            else if (step.rfind("select=", 0) == 0) w.Combo1.setSelectedIndex(std::atoi(step.c_str() + 7));
            show(w);
        }
    } catch (const tarvik::Failure& f) {
        // Exit code 2 means a Failure and 3 that the program ended itself; blocks printed before
        // either remain valid output.
        std::printf("failure=%d %s\n", f.number(), f.description().c_str());
        return 2;
    } catch (const tarvik::ProgramEnded&) {
        std::printf("ended\n");
        return 3;
    }
    std::fflush(stdout);
    return 0;
}
