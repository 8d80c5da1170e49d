#include "sysaccess/numbers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/platform.hpp"
#include "platform/text.hpp"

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

// A non-negative integer in 32-bit limbs, lowest first: just what the exact
// reading below needs.
struct Big {
    std::vector<uint32_t> limbs;

    size_t bits() const {
        size_t n = limbs.size();
        while (n > 0 && limbs[n - 1] == 0) --n;
        if (n == 0) return 0;
        size_t top = 0;
        for (uint32_t v = limbs[n - 1]; v; v >>= 1) ++top;
        return (n - 1) * 32 + top;
    }
    void multiplyAdd(uint32_t factor, uint32_t add) {
        uint64_t carry = add;
        for (uint32_t& limb : limbs) {
            const uint64_t product = uint64_t{limb} * factor + carry;
            limb = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry) limbs.push_back(static_cast<uint32_t>(carry));
    }
    void shiftLeft(size_t count) {
        limbs.insert(limbs.begin(), count / 32, 0);
        const unsigned bitsLeft = count % 32;
        if (bitsLeft == 0) return;
        uint32_t carry = 0;
        for (uint32_t& limb : limbs) {
            const uint32_t next = limb >> (32 - bitsLeft);
            limb = (limb << bitsLeft) | carry;
            carry = next;
        }
        if (carry) limbs.push_back(carry);
    }
    void shiftRightOne() {
        for (size_t i = 0; i < limbs.size(); ++i)
            limbs[i] = (limbs[i] >> 1) | (i + 1 < limbs.size() ? limbs[i + 1] << 31 : 0);
    }
    bool atLeast(const Big& other) const {
        for (size_t i = std::max(limbs.size(), other.limbs.size()); i-- > 0;) {
            const uint32_t a = i < limbs.size() ? limbs[i] : 0;
            const uint32_t b = i < other.limbs.size() ? other.limbs[i] : 0;
            if (a != b) return a > b;
        }
        return true;
    }
    void subtract(const Big& other) {  // *this >= other
        int64_t borrow = 0;
        for (size_t i = 0; i < limbs.size(); ++i) {
            int64_t d = int64_t{limbs[i]} - (i < other.limbs.size() ? other.limbs[i] : 0) - borrow;
            borrow = d < 0;
            limbs[i] = static_cast<uint32_t>(d + (borrow << 32));
        }
    }
    bool zero() const { return bits() == 0; }
};

// Binary floating point of `precision` bits whose least normal value is
// 2^minExponent and largest finite below 2^(maxExponent + 1).
struct Format {
    int precision, minExponent, maxExponent;
};

// The number nearest digits x 10^exponent in that format (halves to even), as a
// double (the format's values all are doubles); HUGE_VAL when it is too large.
double nearest(const std::string& digits, long exponent, const Format& f) {
    Big a{{0}}, b{{1}};
    for (char c : digits) a.multiplyAdd(10, static_cast<uint32_t>(c - '0'));
    if (a.zero()) return 0;
    for (long i = 0; i < (exponent < 0 ? -exponent : exponent); ++i) (exponent < 0 ? b : a).multiplyAdd(10, 0);
    // a / b scaled by 2^shift into [2^(precision + 2), 2^(precision + 4)): its
    // integer part holds every bit the rounding looks at, the rest is a sticky bit.
    const long shift = static_cast<long>(f.precision) + 3 - static_cast<long>(a.bits()) +
                       static_cast<long>(b.bits());
    if (shift > 0) a.shiftLeft(static_cast<size_t>(shift));
    if (shift < 0) b.shiftLeft(static_cast<size_t>(-shift));
    const int quotientBits = f.precision + 4;
    b.shiftLeft(static_cast<size_t>(quotientBits) + 1);
    uint64_t q = 0;
    for (int i = quotientBits; i >= 0; --i) {
        b.shiftRightOne();
        q <<= 1;
        if (a.atLeast(b)) {
            a.subtract(b);
            q |= 1;
        }
    }
    const bool sticky = !a.zero();
    int top = 0;  // q's highest bit
    while ((q >> (top + 1)) != 0) ++top;
    long binary = top - shift;  // the value is in [2^binary, 2^(binary + 1))
    if (binary > f.maxExponent) return HUGE_VAL;
    // The bits kept: precision of them, fewer below the least normal value.
    long kept = f.precision;
    if (binary < f.minExponent) kept -= f.minExponent - binary;
    if (kept < 0) return 0;
    const int dropped = top + 1 - static_cast<int>(kept);
    uint64_t mantissa = dropped > 0 ? q >> dropped : q;
    if (dropped > 0) {
        const uint64_t rest = q & ((uint64_t{1} << dropped) - 1);
        const uint64_t half = uint64_t{1} << (dropped - 1);
        if (rest > half || (rest == half && (sticky || (mantissa & 1)))) ++mantissa;
    }
    const double value = std::ldexp(static_cast<double>(mantissa), dropped - static_cast<int>(shift));
    if (std::ilogb(value) > f.maxExponent) return HUGE_VAL;
    return value;
}

// The text, of readDecimal's form, read exactly: its significant digits and the
// power of ten of the last one. Far out of the formats' range it gives up early.
template <typename T>
T convert(const std::string& text, const Format& f) {
    size_t i = text[0] == '-' ? 1 : 0;
    std::string digits;
    long exponent = 0;
    bool point = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            point = true;
        } else {
            if (!digits.empty() || text[i] != '0') digits += text[i];
            if (point) --exponent;
        }
    }
    if (i < text.size()) {
        ++i;
        const bool negative = text[i] == '-';
        if (text[i] == '+' || text[i] == '-') ++i;
        long power = 0;
        for (; i < text.size(); ++i) power = std::min(power * 10 + (text[i] - '0'), 100000L);
        exponent += negative ? -power : power;
    }
    double value = 0;
    const long magnitude = exponent + static_cast<long>(digits.size());  // value < 10^magnitude
    if (digits.empty() || magnitude < -400) {
        value = 0;
    } else if (magnitude > 400) {
        value = HUGE_VAL;
    } else {
        value = nearest(digits, exponent, f);
    }
    return static_cast<T>(text[0] == '-' ? -value : value);
}

float convert(const std::string& text, float) { return convert<float>(text, {24, -126, 127}); }
double convert(const std::string& text, double) { return convert<double>(text, {53, -1022, 1023}); }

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

namespace {

constexpr int32_t kTypeMismatch = 13;


// Reads sign, digits, one "." and an optional exponent from text[i...] into a
// form that readDecimal takes; skipBlanks lets blanks appear anywhere in between.
struct Scanned {
    std::string number;  // empty when no digit was found
    bool negative = false;
    size_t end = 0;      // first character not taken
};

Scanned scanNumber(const std::string& text, size_t i, bool skipBlanks) {
    Scanned out;
    auto skip = [&] {
        if (skipBlanks)
            while (i < text.size() && isBlankOrBreak(text[i])) ++i;
    };
    skip();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        out.negative = text[i] == '-';
        ++i;
        skip();
    }
    bool digits = false, point = false;
    while (i < text.size()) {
        if (isDigit(text[i])) {
            out.number += text[i];
            digits = true;
        } else if (text[i] == '.' && !point) {
            out.number += '.';
            point = true;
        } else {
            break;
        }
        ++i;
        skip();
    }
    if (!digits) {
        out.number.clear();
        out.end = i;
        return out;
    }
    out.end = i;
    // An exponent counts only when a digit follows it.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        size_t j = i + 1;
        std::string exponent = "e";
        auto skipJ = [&] {
            if (skipBlanks)
                while (j < text.size() && isBlankOrBreak(text[j])) ++j;
        };
        skipJ();
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
        skipJ();
        bool expDigits = false;
        while (j < text.size() && isDigit(text[j])) {
            exponent += text[j++];
            expDigits = true;
            skipJ();
        }
        if (expDigits) {
            out.number += exponent;
            out.end = j;
        }
    }
    if (out.number == ".") out.number.clear();
    return out;
}

double valueOf(const Scanned& s) {
    std::string digits = s.number;
    if (!digits.empty() && digits[0] == '.') digits.insert(digits.begin(), '0');
    double value = 0;
    if (readDecimal(digits, value) == std::errc::result_out_of_range) {
        // Too small gives 0, too large infinity; either way no wrong finite number.
        bool tiny = digits.find("e-") != std::string::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return s.negative ? -value : value;
}

}  // namespace

double lenientNumber(const std::string& text) {
    Scanned s = scanNumber(text, 0, true);
    return s.number.empty() ? 0.0 : valueOf(s);
}

double strictNumber(const std::string& text) {
    size_t begin = 0;
    while (begin < text.size() && isBlankOrBreak(text[begin])) ++begin;
    Scanned s = scanNumber(text, begin, false);
    size_t end = s.end;
    while (end < text.size() && isBlankOrBreak(text[end])) ++end;
    if (s.number.empty() || end != text.size()) throw Failure(kTypeMismatch, "类型不匹配");
    return valueOf(s);
}

std::optional<double> plainNumber(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos) return std::nullopt;
    std::string core = text.substr(begin, end - begin + 1);
    // strtod's form: readDecimal's with a '+' allowed in front.
    if (core.size() > 1 && core[0] == '+' && core[1] != '-') core.erase(0, 1);
    double value = 0;
    if (readDecimal(core, value) != std::errc()) return std::nullopt;
    return value;
}

}  // namespace tarvik
