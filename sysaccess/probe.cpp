#include "sysaccess/probe.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "sysaccess/regimes.hpp"
#include "sysaccess/registry.hpp"
#include "sysaccess/target.hpp"

namespace tarvik {

namespace {

constexpr uint32_t kDontResolveDllReferences = 1;
constexpr uint32_t kInitCommonControlsSize = 8;
constexpr uint32_t kUserExClasses = 0x200;
constexpr uint16_t kArchitectureAmd64 = 9;

}  // namespace

bool Init_Controls(Services& os) {
    return attempt([&] { os.host.initCommonControls(kInitCommonControlsSize, kUserExClasses); });
}

bool Has_API(Services& os, const std::string& function, const std::string& library) {
    void* module = os.host.moduleHandle(library);
    bool loadedHere = false;
    if (!module) {
        module = os.host.loadLibraryEx(library, kDontResolveDllReferences);
        loadedHere = module != nullptr;
    }
    if (!module) return false;
    void* address = os.host.procedureAddress(module, function);
    if (loadedHere) os.host.freeLibrary(module);
    return address != nullptr;
}

std::string Get_OSBIT(Services& os) {
    if (!Has_API(os, "GetNativeSystemInfo", "kernel32")) return {};
    return os.host.nativeProcessorArchitecture() == kArchitectureAmd64 ? "64" : "32";
}

void startUp(Services& os) {
    Init_Controls(os);
    std::string bits = Get_OSBIT(os);
    os.OS_Bit = bits.empty() ? 0 : static_cast<int16_t>(std::stoi(bits));
}

std::string formatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7G", value);
    return text;
}

std::string formatOsText(const std::string& productName, int16_t osBit, float osVersion) {
    return productName + " " + std::to_string(osBit) + "bit [" + formatNumber(osVersion) + "]";
}

float parseVersion(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos) return 0;
    float value = 0;
    auto [rest, error] = std::from_chars(text.data() + begin, text.data() + end + 1, value);
    if (error != std::errc() || rest != text.data() + end + 1 || !std::isfinite(value)) return 0;
    return value;
}

bool isSupportedVersion(float osVersion) { return osVersion >= 6.0f; }
bool offersLogonScreen(float osVersion) { return osVersion == 6.1f; }

float probeVersion(Services& os, const std::string& versionKey) {
    return parseVersion(valueText(Read_REG(os, kHkeyLocalMachine, versionKey, "CurrentVersion")));
}

std::string probeDescription(Services& os, const std::string& versionKey, float v) {
    std::string product;
    attempt([&] { product = valueText(Read_REG(os, kHkeyLocalMachine, versionKey, "ProductName")); });
    return formatOsText(product, describedBits(os), v);
}

void refuseOldHost(Services& os, float v) {
    if (isSupportedVersion(v)) return;
    endAfterMessage(os, kUnsupportedHostText, kIconInformation, kProgramTitle);
}

void disableRedirection(Services& os) {
    if (os.OS_Bit == 64) os.host.disableFsRedirection();
}

bool probeLogonScreenOff(float v) { return !offersLogonScreen(v); }

}  // namespace tarvik
