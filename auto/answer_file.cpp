/*
 * Turns the profile held in the form into a Windows Setup answer file and writes it, with its
 * logo, to the current folder. The export first has that folder checked, then saves the logo,
 * gathers the form's texts into an AnswerValues and writes the composed XML in one call. Composing
 * touches neither form nor disk. Gathering and composing both index by kTextFields, so the order
 * of that table ties them together.
 */
#include "auto/answer_file.hpp"

#include <span>

#include "form/form.hpp"
#include "platform/text.hpp"
#include "profile/apply.hpp"
#include "profile/loaders.hpp"
#include "profile/profile.hpp"
#include "sysaccess/target.hpp"

namespace tarvik {

std::string xmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            // The cast matters where char is signed: bytes from 0x80 up would compare as negative
            // and be dropped with the control characters.
            if (static_cast<unsigned char>(c) >= 0x20) out += c;  // UTF-8 sequences pass whole
        }
    }
    return out;
}

std::string answerFileXml(const AnswerValues& v) {
    // Only the value is escaped; indent and name go in as they are, so they must already be valid
    // XML.
    auto element = [](const std::string& indent, const char* name, std::string_view value) {
        return indent + "<" + name + ">" + xmlEscaped(value) + "</" + name + ">\r\n";
    };
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<unattend xmlns=\"urn:schemas-microsoft-com:unattend\">\r\n"
        "  <settings pass=\"specialize\">\r\n";
    // Setup takes the component of the architecture it installs, so one file
    // serves x86, x64 and ARM64 Windows alike.
    for (const char* architecture : {"x86", "amd64", "arm64"}) {
        xml += std::string("    <component name=\"Microsoft-Windows-Shell-Setup\" processorArchitecture=\"") +
               architecture +
               "\" publicKeyToken=\"31bf3856ad364e35\" language=\"neutral\" versionScope=\"nonSxS\""
               " xmlns:wcm=\"http://schemas.microsoft.com/WMIConfig/2002/State\">\r\n"
               "      <OEMInformation>\r\n";
        const std::string inner = "        ";
        // regPath sorts the fields by place: 0 goes inside OEMInformation, 1 directly under the
        // component after it closes.
        auto texts = [&](const std::string& indent, int regPath) {
            for (size_t i = 0; i < kTextFields.size(); ++i)
                if (kTextFields[i].regPath == regPath) xml += element(indent, kTextFields[i].value, v.texts[i]);
        };
        texts(inner, 0);
        // SupportProvider is written even when empty, whereas an empty app URL leaves its element
        // out.
        if (v.windows10) {
            xml += element(inner, "SupportProvider", v.supportProvider);
            if (!v.supportAppUrl.empty()) xml += element(inner, "SupportAppURL", v.supportAppUrl);
        }
        xml += element(inner, "Logo", v.logo);
        xml += "      </OEMInformation>\r\n";
        texts("      ", 1);
        xml += "    </component>\r\n";
    }
    xml += "  </settings>\r\n</unattend>\r\n";
    return xml;
}

namespace {

// The character after the prefix must be a backslash: for C:\Windows, C:\Windows\System32 matches,
// but C:\WindowsOld has an O at index 10 and does not.
bool sameOrBelow(const std::string& path, std::string folder) {
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    // An empty folder matches nothing; as a prefix it would fit every path.
    if (folder.empty() || !startsWithIgnoringCase(path, folder)) return false;
    return path.size() == folder.size() || path[folder.size()] == '\\';
}

}  // namespace

void refuseExportIntoWindows(Session& os) {
    const std::string here = os.system.currentDirectory();
    for (const std::string& windows : {os.system.windowsDirectory(), windowsFolder(os)}) {
        if (sameOrBelow(here, windows))
            throw Failure(kExportInWindowsError,
                          "-XML 不在 Windows 文件夹中导出：它把 " + std::string(kAnswerFileName) + " 和 " + kLogoFileName + " 写入当前文件夹 " +
                              here + "，请先进入别的文件夹（例如 cd /d D:\\Build）");
    }
}

namespace {

std::array<std::string, kTextFields.size()> fieldTexts(const Tarvik& w) {
    std::array<std::string, kTextFields.size()> texts;
    for (size_t i = 0; i < kTextFields.size(); ++i) texts[i] = (w.*kTextFields[i].box).text;
    return texts;
}

}  // namespace

void exportAnswerFile(Tarvik& w) {
    // Must precede saveLogoBitmap, which already writes to the current folder. runUnattended asks
    // the same before its backup; asking again covers a direct call.
    refuseExportIntoWindows(w.os);
    // The logo first: an answer file that exists has its logo beside it.
    saveLogoBitmap(w, kLogoFileName);
    Session& os = w.os;
    // Asked once, so the flag and the two strings that depend on it agree.
    const bool windows10 = readsSupportProvider(w);
    const std::string xml = answerFileXml(
        {fieldTexts(w),
         pathForTarget(os, systemLogoFile(windowsFolder(os))), windows10,
         windows10 ? supportProviderOf(w) : std::string(), windows10 ? w.supportAppUrl : std::string()});
    w.os.files.writeFile(kAnswerFileName,
                         std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
}

}  // namespace tarvik
