/*
 * Reads decimal text into a float or double and writes a double back as text. Reading checks the
 * whole text against a small grammar first, and only text that passes is handed to strtof or
 * strtod. Writing expands the binary value into all its decimal digits, rounds once on that digit
 * string, and only then chooses between plain and exponent form. Nothing is remembered between
 * calls.
 */
#include "sysaccess/numbers.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tarvik {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether text is one number of readDecimal's form, and whether a digit before
// its exponent is not 0 (a value of zero is then an underflow).
bool isDecimal(const std::string& text, bool& nonZero) {
    size_t i = 0, n = text.size();
    if (i < n && text[i] == '-') ++i;
    size_t digits = 0;
    nonZero = false;
    bool point = false;
    for (; i < n; ++i) {
        if (isDigit(text[i])) {
            ++digits;
            nonZero = nonZero || text[i] != '0';
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // At least one digit must stand before the exponent, on either side of the point: "5." and
    // ".5" pass, "." and "-" do not.
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent mark or sign with nothing behind it, as in "1e" or "1e+", makes the text
        // invalid.
        if (i == n) return false;
        while (i < n && isDigit(text[i])) ++i;
        return i == n && isDigit(text[n - 1]);
    }
    return i == n;
}

float convert(const std::string& text, float) { return std::strtof(text.c_str(), nullptr); }
double convert(const std::string& text, double) { return std::strtod(text.c_str(), nullptr); }

template <typename T>
std::errc read(const std::string& text, T& value) {
    bool nonZero = false;
    if (!isDecimal(text, nonZero)) return std::errc::invalid_argument;
    const T read = convert(text, T{});
    // The grammar admits no "inf", so an infinite result can only be overflow. A zero result is
    // genuine for "0.0e5" but an underflow for "1e-9999", which nonZero tells apart.
    if (std::isinf(read) || (read == 0 && nonZero)) return std::errc::result_out_of_range;
    value = read;
    return std::errc();
}

// The exact decimal digits of a finite positive value: value = digits x 10^exponent.
// value = m x 2^e with a 53-bit m, and 2^-k = 5^k x 10^-k, so multiplying m by 2
// or 5 often enough gives an integer, kept in base-10^9 limbs, lowest first.
std::string exactDigits(double value, int& exponent) {
    constexpr uint32_t kLimb = 1000000000;
    int binary = 0;
    const double fraction = std::frexp(value, &binary);
    // frexp gives a fraction from 0.5 up to 1, so scaling by 2^53 yields an exact integer; taking
    // 53 off the exponent keeps the value unchanged.
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    binary -= 53;
    // A 53-bit mantissa is below 10^18, so two limbs hold it. The upper one may be 0 and is
    // trimmed before printing.
    std::vector<uint32_t> limbs{static_cast<uint32_t>(mantissa % kLimb),
                                static_cast<uint32_t>(mantissa / kLimb)};
    auto multiply = [&](uint32_t factor) {
        uint64_t carry = 0;
        for (uint32_t& limb : limbs) {
            const uint64_t product = uint64_t{limb} * factor + carry;
            limb = static_cast<uint32_t>(product % kLimb);
            carry = product / kLimb;
        }
        // The carry stays below factor, but 5^13 is itself more than one limb holds, so a single
        // push might not be enough.
        for (; carry; carry /= kLimb) limbs.push_back(static_cast<uint32_t>(carry % kLimb));
    };
    exponent = 0;
    while (binary > 0) {
        const int step = binary < 28 ? binary : 28;
        multiply(uint32_t{1} << step);
        binary -= step;
    }
    while (binary < 0) {
        // 5^13 is the largest power of five that fits in 32 bits. For 0.5 the loop multiplies 2^52
        // by 5^53 in five rounds, giving a 5 with 52 zeros and exponent -53.
        const int step = -binary < 13 ? -binary : 13;
        uint32_t power = 1;
        for (int i = 0; i < step; ++i) power *= 5;
        multiply(power);
        exponent -= step;
        binary += step;
    }
    while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
    std::string digits = std::to_string(limbs.back());
    for (size_t i = limbs.size() - 1; i-- > 0;) {
        const std::string limb = std::to_string(limbs[i]);
        // Lower limbs get their leading zeros back: limbs {5, 1} print as "1000000005".
        digits.append(9 - limb.size(), '0').append(limb);
    }
    return digits;
}

}  // namespace

std::errc readDecimal(const std::string& text, float& value) {
    return read(text, value);
}

std::errc readDecimal(const std::string& text, double& value) {
    return read(text, value);
}

std::string formatGeneral(double value, int precision) {
    const size_t p = static_cast<size_t>(precision);
    if (std::isnan(value)) return "NAN";  // MinGW's printf gives no sign to a nan
    std::string out = std::signbit(value) ? "-" : "";
    if (std::isinf(value)) return out + "INF";
    if (value == 0) return out + "0";
    int exponent = 0;
    std::string digits = exactDigits(std::fabs(value), exponent);
    if (digits.size() > p) {
        const char next = digits[p];
        const bool beyondHalf = digits.find_first_not_of('0', p + 1) != std::string::npos;
        // An exact half goes to the even neighbour: 0.125 at precision 2 becomes 0.12, because
        // nothing follows the 5 and the 2 before it is even.
        const bool up = next > '5' || (next == '5' && (beyondHalf || (digits[p - 1] - '0') % 2 == 1));
        exponent += static_cast<int>(digits.size() - p);
        digits.resize(p);
        if (up) {
            size_t i = p;
            while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
            // With all digits 9 the carry runs off the front: 9.996 at precision 3 turns "999"
            // into "000", then "100" with the exponent one higher, printed as 10.
            if (i > 0) {
                ++digits[i - 1];
            } else {
                digits.insert(digits.begin(), '1');
                digits.pop_back();
                ++exponent;
            }
        }
    }
    // The power of ten of the first digit decides between the two forms.
    const int x = exponent + static_cast<int>(digits.size()) - 1;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    auto withFraction = [](std::string whole, const std::string& fraction) {
        return fraction.empty() ? whole : whole + "." + fraction;
    };
    // x is taken after rounding, so 9999999.6 at precision 7 has already become 10^7 and prints as
    // 1E+07.
    if (x < -4 || x >= precision) {
        const std::string power = std::to_string(x < 0 ? -x : x);
        return out + withFraction(digits.substr(0, 1), digits.substr(1)) + (x < 0 ? "E-" : "E+") +
               (power.size() < 2 ? "0" : "") + power;
    }
    if (x < 0) return out + "0." + std::string(static_cast<size_t>(-x - 1), '0') + digits;
    const size_t whole = static_cast<size_t>(x) + 1;
    if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
    return out + withFraction(digits.substr(0, whole), digits.substr(whole));
}

}  // namespace tarvik
