// PLACEHOLDER: replaced by the real implementation.
#include "sysaccess/registry.hpp"

namespace tarvik {
int16_t viewFlag(int16_t) { throw Failure(-1, "unbuilt"); }
uint32_t accessMask(Services&, uint32_t) { throw Failure(-1, "unbuilt"); }
int32_t Swap_DWORD(int32_t) { throw Failure(-1, "unbuilt"); }
std::string Expand_ENV(Services&, const std::string&) { throw Failure(-1, "unbuilt"); }
REG_Value decodeValue(Services&, uint32_t, std::span<const uint8_t>, uint32_t) { throw Failure(-1, "unbuilt"); }
EncodedValue encodeValue(const AnsiCodec&, const REG_Value&, int32_t) { throw Failure(-1, "unbuilt"); }
REG_Value Read_REG(Services&, uint32_t, const std::string&, const std::string&, const REG_Value&) { throw Failure(-1, "unbuilt"); }
void Write_REG(Services&, uint32_t, const std::string&, const std::string&, const REG_Value&, int32_t) { throw Failure(-1, "unbuilt"); }
void Delete_REG(Services&, uint32_t, const std::string&, const std::string&) { throw Failure(-1, "unbuilt"); }
std::string valueText(const REG_Value&) { throw Failure(-1, "unbuilt"); }
}  // namespace tarvik
