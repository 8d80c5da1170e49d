// PLACEHOLDER: replaced by the real implementation.
#include "sysaccess/ini.hpp"

namespace tarvik {
std::string Read_INI(Services&, const std::string&, const std::string&, int32_t, const std::string&) { throw Failure(-1, "unbuilt"); }
void Write_INI(Services&, const std::string&, const std::string&, const std::string&, const std::string&) { throw Failure(-1, "unbuilt"); }
}  // namespace tarvik
