// std::terminate's handler for Tarvik.exe, linked into the executable only.
//
// libstdc++'s default handler names the exception's type through its demangler, some
// 45 KB of code for a line that a window program has nowhere to show. Defining the
// handler here keeps libstdc++'s copy, and with it the demangler, out of the link. It
// says what the exception says on the error stream and aborts, as the default does.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    static bool entered = false;  // a what() that throws brings us back here
    if (entered) std::abort();
    entered = true;
    std::exception_ptr current = std::current_exception();
    if (!current) {
        std::fputs("terminate called without an active exception\n", stderr);
    } else {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            const char* what = e.what();
            std::fputs("terminate called after throwing an exception\n  what():  ", stderr);
            std::fputs(what, stderr);
            std::fputs("\n", stderr);
        } catch (...) {
            std::fputs("terminate called after throwing an exception\n", stderr);
        }
    }
    std::abort();
}

}  // namespace __gnu_cxx
