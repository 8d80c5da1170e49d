#include "sysaccess/probe.hpp"

#include <charconv>
#include <variant>

#include "platform/rules.hpp"
#include "sysaccess/ending.hpp"
#include "sysaccess/numbers.hpp"
#include "sysaccess/regimes.hpp"
#include "sysaccess/registry.hpp"
#include "sysaccess/target.hpp"

namespace tarvik {

namespace {

// Maps the library without running its DllMain or loading what it depends on, which is enough for
// looking up an export.
constexpr uint32_t kDontResolveDllReferences = 1;
constexpr uint32_t kInitCommonControlsSize = 8;
constexpr uint32_t kUserExClasses = 0x200;
constexpr int32_t kFirstWindows11Build = 22000;

}  // namespace

bool Init_Controls(Session& os) {
    return attempt([&] { os.host.initCommonControls(kInitCommonControlsSize, kUserExClasses); });
}

bool Has_API(Session& os, const std::string& function, const std::string& library) {
    void* module = os.host.moduleHandle(library);
    bool loadedHere = false;
    if (!module) {
        module = os.host.loadLibraryEx(library, kDontResolveDllReferences);
        loadedHere = module != nullptr;
    }
    if (!module) return false;
    void* address = os.host.procedureAddress(module, function);
    // Only a load made here is undone; a module that moduleHandle found was already in use and
    // must stay. The address is merely compared with null afterwards, so it may outlive the
    // library.
    if (loadedHere) os.host.freeLibrary(module);
    return address != nullptr;
}

std::string Get_OSBIT(Session& os) {
    if (!Has_API(os, "GetNativeSystemInfo", "kernel32")) return {};
    return isSixtyFourBitArchitecture(os.host.nativeProcessorArchitecture()) ? "64" : "32";
}

void startUp(Session& os) {
    // The result is ignored on purpose of the flow: a failure has been reported by attempt, and
    // start-up goes on without it.
    Init_Controls(os);
    std::string bits = Get_OSBIT(os);
    // stoi sees only "64" or "32". An empty answer becomes 0, which viewFlag later refuses with
    // failure 11.
    os.OS_Bit = bits.empty() ? 0 : static_cast<int16_t>(std::stoi(bits));
}

std::string formatNumber(double value) { return formatGeneral(value, 7); }

namespace {

// "<product> 64bit": no blank before the bitness when there is no product name.
std::string productAndBits(const std::string& productName, int16_t osBit) {
    return productName + (productName.empty() ? "" : " ") + std::to_string(osBit) + "bit";
}

}  // namespace

std::string formatOsText(const std::string& productName, int16_t osBit, float osVersion) {
    return productAndBits(productName, osBit) + " [" + formatNumber(osVersion) + "]";
}

float parseVersion(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    // Text of blanks only has no begin or end to cut at. The 0 returned here counts as an
    // unsupported version in refuseOldHost.
    if (begin == std::string::npos) return 0;
    float value = 0;
    // The trimmed text must be a number as a whole: " 6.1 " gives 6.1, "6.1 beta" gives 0.
    return readDecimal(text.substr(begin, end - begin + 1), value) == std::errc() ? value : 0;
}

bool isSupportedVersion(float osVersion) { return osVersion >= 6.0f; }
// Exact comparison works because parseVersion yields the float nearest to 6.1, which is also what
// the literal 6.1f is; comparing with the double 6.1 would be false.
bool offersLogonScreen(float osVersion) { return osVersion == 6.1f; }

bool isWindows10OrLater(const HostRelease& release) {
    return release.major && *release.major >= 10;
}

bool isWindows11(const HostRelease& release) {
    return isWindows10OrLater(release) && release.build >= kFirstWindows11Build;
}

// Matches prefixes and is case-sensitive, so "EnterpriseS" counts too. An edition that could not
// be read is empty and gives false.
bool honoursLockScreen(const std::string& editionId) {
    // CloudEdition and CloudEditionN are Windows 11 SE.
    for (const char* prefix : {"Enterprise", "Education", "IoTEnterprise", "Server", "CloudEdition"})
        if (editionId.starts_with(prefix)) return true;
    return false;
}

LogonPart logonPartFor(float osVersion, const HostRelease& release) {
    // The major number decides before osVersion is looked at, since "CurrentVersion" alone cannot
    // show Windows 10.
    if (isWindows10OrLater(release)) return LogonPart::LockScreen;
    return offersLogonScreen(osVersion) ? LogonPart::Windows7Logon : LogonPart::None;
}

std::string formatHostText(const std::string& productName, int16_t osBit, float osVersion,
                           const HostRelease& release) {
    // Past this line release.major is known to hold a value, which the dereference below relies
    // on.
    if (!isWindows10OrLater(release)) return formatOsText(productName, osBit, osVersion);
    std::string product = productName;
    const std::string ten = "Windows 10";
    size_t at = product.find(ten);
    // "Windows 10 Pro" at build 22631 becomes "Windows 11 Pro 64bit [10.0.22631]"; a name without
    // "Windows 10" in it is left alone.
    if (isWindows11(release) && at != std::string::npos) product.replace(at, ten.size(), "Windows 11");
    return productAndBits(product, osBit) + " [" + std::to_string(*release.major) + "." +
           std::to_string(release.minor) + "." + std::to_string(release.build) + "]";
}

float probeVersion(const KeyReader& key) { return parseVersion(valueText(key.read("CurrentVersion"))); }

float probeVersion(Session& os, const std::string& versionKey) {
    return probeVersion(KeyReader(os, kHkeyLocalMachine, versionKey));
}

HostRelease probeRelease(const KeyReader& key) {
    HostRelease release;
    // Both numbers are DWORDs on every host that has them.
    attempt([&] {
        REG_Value major = key.read("CurrentMajorVersionNumber");
        if (auto* number = std::get_if<int32_t>(&major)) release.major = *number;
    });
    attempt([&] {
        REG_Value minor = key.read("CurrentMinorVersionNumber");
        if (auto* number = std::get_if<int32_t>(&minor)) release.minor = *number;
    });
    // CurrentBuildNumber says the same where CurrentBuild is missing or no number.
    for (const char* name : {"CurrentBuild", "CurrentBuildNumber"}) {
        if (release.build != 0) break;
        attempt([&] {
            const std::string build = valueText(key.read(name));
            int32_t number = 0;
            auto [rest, error] = std::from_chars(build.data(), build.data() + build.size(), number);
            if (error == std::errc() && rest == build.data() + build.size()) release.build = number;
        });
    }
    attempt([&] { release.edition = valueText(key.read("EditionID")); });
    return release;
}

HostRelease probeRelease(Session& os, const std::string& versionKey) {
    return probeRelease(KeyReader(os, kHkeyLocalMachine, versionKey));
}

std::string probeDescription(Session& os, const KeyReader& key, float v, const HostRelease& release) {
    std::string product;
    attempt([&] { product = valueText(key.read("ProductName")); });
    return formatHostText(product, describedBits(os), v, release);
}

std::string probeDescription(Session& os, const std::string& versionKey, float v,
                             const HostRelease& release) {
    return probeDescription(os, KeyReader(os, kHkeyLocalMachine, versionKey), v, release);
}

std::string probeDescription(Session& os, const std::string& versionKey, float v) {
    const KeyReader key(os, kHkeyLocalMachine, versionKey);
    HostRelease release;
    attempt([&] { release = probeRelease(key); });
    return probeDescription(os, key, v, release);
}

void refuseOldHost(Session& os, float v) {
    if (isSupportedVersion(v)) return;
    endAfterMessage(os, kEndUnsupportedHost, kUnsupportedHostText, kIconInformation, kProgramTitle);
}

void disableRedirection(Session& os) {
    // Depends on startUp having set OS_Bit; while it is 0 this does nothing.
    if (os.OS_Bit == 64) os.host.disableFsRedirection();
}

bool probeLogonScreenOff(float v) { return !offersLogonScreen(v); }

}  // namespace tarvik
