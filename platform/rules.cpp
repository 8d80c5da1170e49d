/*
 * Small decisions kept apart from the system calls they serve: each function works only from its
 * arguments, and replaceOrMove reaches the file system solely through the two callbacks it is
 * given, with moveAfterRefusedReplace choosing between them.
 */
#include "platform/rules.hpp"

namespace tarvik {

NarrowArguments narrowArguments(uint32_t codePage) {
    // WideCharToMultiByte fails with ERROR_INVALID_PARAMETER when UTF-7 or UTF-8
    // is given a default character or its flag.
    if (codePage == kCodePageUtf8 || codePage == 65000) return {0, nullptr};
    return {0, "?"};
}

// dbcsLead counts only outside UTF-8. There, E4 gives 3, while continuation bytes and invalid
// leads such as C0 or F5 give 1, so a scan still advances.
size_t characterBytes(uint32_t codePage, unsigned char lead, bool dbcsLead) {
    if (codePage != kCodePageUtf8) return dbcsLead ? 2 : 1;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

std::optional<uint16_t> architectureOfMachine(uint16_t machine) {
    switch (machine) {
    case 0x014C: return kArchitectureIntel;  // IMAGE_FILE_MACHINE_I386
    case 0x01C4: return kArchitectureArm;    // IMAGE_FILE_MACHINE_ARMNT
    case 0x8664: return kArchitectureAmd64;  // IMAGE_FILE_MACHINE_AMD64
    case 0xAA64: return kArchitectureArm64;  // IMAGE_FILE_MACHINE_ARM64
    default: return std::nullopt;
    }
}

bool isSixtyFourBitArchitecture(uint16_t architecture) {
    return architecture == kArchitectureAmd64 || architecture == kArchitectureArm64;
}

bool moveAfterRefusedReplace(uint32_t error) {
    switch (error) {
    case 2:   // ERROR_FILE_NOT_FOUND: gone meanwhile
    case 1:   // ERROR_INVALID_FUNCTION
    case 50:  // ERROR_NOT_SUPPORTED
    case 87:  // ERROR_INVALID_PARAMETER
        return true;
    default:
        return false;
    }
}

// Returns 0 or the error of the last call made. A replace refused with 50 falls through to move;
// one refused with 5 is returned and move is never tried.
uint32_t replaceOrMove(bool targetIsPlainFile, const std::function<uint32_t()>& replace,
                       const std::function<uint32_t()>& move) {
    if (targetIsPlainFile) {
        uint32_t error = replace();
        if (error == 0 || !moveAfterRefusedReplace(error)) return error;
    }
    return move();
}

}  // namespace tarvik
