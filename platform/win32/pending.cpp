// PLACEHOLDER: each factory moves to its service's own file.
#include "platform/win32/win32.hpp"

namespace tarvik::win32 {
// Each factory here returns an empty pointer: no service object is made, no system call happens
// and nothing is thrown, so a caller has to test the result before using it.
std::unique_ptr<AnsiCodec> makeAnsiCodec() { return nullptr; }
std::unique_ptr<Registry> makeRegistry() { return nullptr; }
std::unique_ptr<ProfileStrings> makeProfileStrings() { return nullptr; }
std::unique_ptr<FileSystem> makeFileSystem() { return nullptr; }
std::unique_ptr<Pictures> makePictures() { return nullptr; }
std::unique_ptr<System> makeSystem() { return nullptr; }
std::unique_ptr<Host> makeHost() { return nullptr; }
std::unique_ptr<CommonDialogs> makeCommonDialogs() { return nullptr; }
}  // namespace tarvik::win32
