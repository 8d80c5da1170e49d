// The C++ library's own throws for Tarvik.exe, linked into the executable only.
//
// A string's length check, a position out of range and their kin call these
// functions of libstdc++, whose std::length_error and friends keep the message in
// a reference-counted string of the old ABI: their constructors bring that
// string's code and, through it, std::random_device and another copy of
// std::string, some 75 KB. Defined here, libstdc++'s copies stay out of the link
// (a use of one not defined here would bring them back and fail the link on the
// duplicates). The program tells failures apart only as std::bad_alloc or another
// std::exception (failureOf), whose what() it shows: the stand-in says the same.
#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>

namespace {

class LibraryError : public std::exception {
public:
    // As libstdc++'s __snprintf_lite: %s, %zu and %% expand, anything else is copied.
    // Its formats and names are literals far shorter than the text.
    LibraryError(const char* format, va_list* arguments) noexcept {
        char* out = text_;
        char* const limit = text_ + sizeof text_ - 1;
        auto put = [&](char c) {
            if (out < limit) *out++ = c;
        };
        for (const char* s = format; *s; ++s) {
            if (arguments && s[0] == '%' && s[1] == 's') {
                for (const char* v = va_arg(*arguments, const char*); *v; ++v) put(*v);
                ++s;
            } else if (arguments && s[0] == '%' && s[1] == 'z' && s[2] == 'u') {
                char digits[3 * sizeof(size_t)];
                size_t n = 0;
                for (size_t v = va_arg(*arguments, size_t); n == 0 || v; v /= 10)
                    digits[n++] = static_cast<char>('0' + v % 10);
                while (n) put(digits[--n]);
                s += 2;
            } else if (arguments && s[0] == '%' && s[1] == '%') {
                put('%');
                ++s;
            } else {
                put(*s);
            }
        }
        *out = '\0';
    }
    const char* what() const noexcept override { return text_; }

private:
    char text_[512];
};

}  // namespace

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_logic_error(const char* what) { throw LibraryError(what, nullptr); }
void __throw_invalid_argument(const char* what) { throw LibraryError(what, nullptr); }
void __throw_length_error(const char* what) { throw LibraryError(what, nullptr); }
void __throw_out_of_range(const char* what) { throw LibraryError(what, nullptr); }

void __throw_out_of_range_fmt(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    LibraryError error(format, &arguments);
    va_end(arguments);
    throw error;
}

}  // namespace std
