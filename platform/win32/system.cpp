// PLACEHOLDER: replaced by the real implementation.
#include "platform/win32/win32.hpp"

namespace tarvik::win32 {
std::unique_ptr<System> makeSystem() { return nullptr; }
}  // namespace tarvik::win32
