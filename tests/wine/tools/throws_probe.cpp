// Makes the C++ library throw in each way the program's code can, and prints how
// each was caught and what it said, one line each. Built twice: with Tarvik.exe's
// own throws (startup/throws.cpp) and with libstdc++'s (throws_probe_library.exe).
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

void report(const char* name, const std::function<void()>& run) {
    try {
        run();
        std::printf("%s: nothing\n", name);
    } catch (const std::bad_alloc& e) {
        std::printf("%s: bad_alloc: %s\n", name, e.what());
    } catch (const std::exception& e) {
        std::printf("%s: exception: %s\n", name, e.what());
    } catch (...) {
        std::printf("%s: other\n", name);
    }
}

}  // namespace

int main() {
    report("length", [] { std::vector<int>().reserve(std::vector<int>().max_size() + 1); });
    report("string length", [] { std::string().reserve(std::string().max_size() + 1); });
    report("substr", [] { (void)std::string("abc").substr(5); });
    report("at", [] { (void)std::string("abc").at(7); });
    report("null", [] { std::string text(static_cast<const char*>(nullptr)); });
    report("stoi text", [] { (void)std::stoi("x"); });
    report("stoi range", [] { (void)std::stoi("99999999999"); });
    report("allocate", [] { (void)std::allocator<int>().allocate(0x20000000u); });
    report("allocate array", [] { (void)std::allocator<int>().allocate(0x40000000u); });
    // Every branch of the format: %s, %zu, %%, and strays that are copied.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    report("format", [] {
        std::__throw_out_of_range_fmt("%s at %zu of %zu, 100%% %d %zx %", "f", size_t{0},
                                      size_t{4294967295u});
    });
#pragma GCC diagnostic pop
    return 0;
}
