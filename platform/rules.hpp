// Choices the Win32 implementation makes from what Windows reports, kept apart from
// the calls so that they are tested natively: the code page's conversion rules, the
// native machine, and when a refused whole-file replacement is made as a move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace tarvik {

inline constexpr uint32_t kCodePageUtf8 = 65001;

// How WideCharToMultiByte is called for one ANSI code page.
struct NarrowArguments {
    uint32_t flags = 0;
    // "?" for the characters the code page lacks; null where the call refuses any
    // (UTF-7 and UTF-8, which lack no character).
    const char* defaultCharacter = nullptr;
};
NarrowArguments narrowArguments(uint32_t codePage);

// The bytes of the character that begins with `lead` in this code page;
// dbcsLead is IsDBCSLeadByte's answer, which a UTF-8 code page does not give. A
// byte that begins no character counts as one.
size_t characterBytes(uint32_t codePage, unsigned char lead, bool dbcsLead);

inline constexpr uint16_t kArchitectureIntel = 0;   // PROCESSOR_ARCHITECTURE_INTEL
inline constexpr uint16_t kArchitectureArm = 5;     // PROCESSOR_ARCHITECTURE_ARM
inline constexpr uint16_t kArchitectureAmd64 = 9;   // PROCESSOR_ARCHITECTURE_AMD64
inline constexpr uint16_t kArchitectureArm64 = 12;  // PROCESSOR_ARCHITECTURE_ARM64
// IsWow64Process2's native machine (IMAGE_FILE_MACHINE_*) as GetNativeSystemInfo
// names the architecture; none for a machine not known here.
std::optional<uint16_t> architectureOfMachine(uint16_t machine);
// A host whose own programs are 64-bit, whatever this process is.
bool isSixtyFourBitArchitecture(uint16_t architecture);

// Whether a ReplaceFileW that failed with this error is made as a plain move over
// the target instead: the target vanished meanwhile, or the file system (some SMB
// redirectors and NAS servers) does not do what ReplaceFileW asks of it.
bool moveAfterRefusedReplace(uint32_t error);
// Puts our finished file in place: `replace` (ReplaceFileW, which keeps the replaced
// file's security) where the target is a plain file, else or after such a refusal
// `move` (MoveFileExW with MOVEFILE_REPLACE_EXISTING). Each gives 0 or its error;
// the result is the error that counts.
uint32_t replaceOrMove(bool targetIsPlainFile, const std::function<uint32_t()>& replace,
                       const std::function<uint32_t()>& move);

}  // namespace tarvik
