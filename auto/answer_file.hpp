// The profile as an answer file of Windows Setup (unattend.xml): the Shell-Setup
// component of every architecture in the specialize pass, which sets the same
// OEM information and registration as applying the profile does.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "form/form.hpp"
#include "sysaccess/session.hpp"

namespace tarvik {

inline const char* const kAnswerFileName = "Tarvik_OEM.xml";

struct AnswerValues {
    // The seven text fields, in kTextFields' order.
    std::array<std::string, kTextFields.size()> texts;
    // Where Logo points: the plain path -WRITE writes the logo to on that system
    // (Setup stores the text as it is); the user places the exported bitmap there.
    std::string logo;
    // Windows 10 and later only: older Setup refuses elements it does not know.
    bool windows10 = false;
    std::string supportProvider, supportAppUrl;  // the app's URL only when not empty
};

// UTF-8 text as XML character data or attribute value: the five markup
// characters as entities, tab, CR and LF as character references (a parser would
// normalise them otherwise), and the control characters XML 1.0 cannot hold
// dropped.
std::string xmlEscaped(std::string_view text);

// The whole file, UTF-8 with CR LF line ends.
std::string answerFileXml(const AnswerValues& values);

// The program's own number for an export refused in a Windows folder.
inline constexpr int32_t kExportInWindowsError = 1007;

// Fails with kExportInWindowsError when the current folder, where the export
// writes, is the running Windows's folder or the target's, or below one: there
// OEMLOGO.BMP is the system's own logo (System32, or SysWOW64 under WoW64).
void refuseExportIntoWindows(Session& os);

// Tarvik_OEM.xml from the profile that the form holds, and its logo, composed as
// Save_OEM composes it, as OEMLOGO.BMP beside it; both in the current folder.
void exportAnswerFile(Tarvik& w);

}  // namespace tarvik
