// Ends through std::terminate in one of several ways, with Tarvik.exe's terminate
// handler linked in, so that the test can read what the handler writes.
//   terminate_probe.exe failure|other|none|recursive
#include <cstring>
#include <exception>

#include "platform/platform.hpp"

namespace {

template <typename E>
[[noreturn]] void raise(E e) {
    throw e;
}

// The exception leaves a function that may not throw: std::terminate.
template <typename E>
void escape(E e) noexcept {
    raise(e);
}

// An exception whose what() throws another of its kind: std::terminate again.
struct Recursive : std::exception {
    const char* what() const noexcept override { raise(Recursive()); }
};

}  // namespace

int main(int argc, char** argv) {
    const char* how = argc > 1 ? argv[1] : "";
    if (!std::strcmp(how, "failure")) escape(tarvik::Failure(5, "拒绝访问。"));
    if (!std::strcmp(how, "other")) escape(42);
    if (!std::strcmp(how, "recursive")) escape(Recursive());
    if (!std::strcmp(how, "none")) std::terminate();
    return 2;
}
