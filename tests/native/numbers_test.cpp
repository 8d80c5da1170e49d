// readDecimal and formatGeneral against what they replace: std::from_chars and
// snprintf's %G. The Windows test program runs this file too, so the same cases
// are compared with the MinGW run-time's own from_chars and printf under Wine.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "sysaccess/numbers.hpp"

namespace tarvik {
namespace {

std::string printed(double value, int precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*G", precision, value);
    return text;
}

// Doubles worth a look: the edges of both forms and of rounding, ties (exact
// values with a 5 just after the last digit kept), carries, denormals, the
// extremes, the host versions the registry holds and screen sizes at several
// densities, then a fixed pseudo-random spread over every bit pattern.
std::vector<double> formatCases() {
    std::vector<double> cases = {
        0.0, -0.0, 1, -1, 6.1f, 6.0f, 6.3f, 5.1f, 10, 819.2, 1024, 0.5, 1234567, 12345675,
        12345665, 12345685, 123456.75, 123456.85, 9999999, 9999999.5, 9999999.4, 99999995,
        1e7, 1e6, 0.0001, 0.00009999999, 0.000099999995, 0.00001, 1.5e-5, 1e30, 1e100, -1e-100,
        1e-300, 0.1, 0.2, 0.3, 2.5, 3.5, 0.125, 1e21, 1e22, 1e23, 4.9e-324, 2.2250738585072014e-308,
        2.225073858507201e-308, std::numeric_limits<double>::max(), 16777215, 16777216, 65536,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double pixels : {640.0, 800.0, 1024.0, 1280.0, 1366.0, 1440.0, 1920.0, 2560.0, 3840.0})
        for (double twipsPerPixel : {15.0, 12.0, 10.0, 9.6, 7.5})
            cases.push_back(pixels * twipsPerPixel / 15);
    std::mt19937_64 random(20260305);
    for (int i = 0; i < 5000; ++i) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) cases.push_back(value);
        float single;
        uint32_t low = static_cast<uint32_t>(bits);
        std::memcpy(&single, &low, sizeof single);
        if (std::isfinite(single)) cases.push_back(single);
        cases.push_back(static_cast<double>(bits % 100000000) / std::pow(10.0, static_cast<int>(bits >> 60)));
    }
    return cases;
}

TEST(Numbers, GeneralFormatIsPrintfs) {
    for (double value : formatCases())
        for (int precision : {7, 1, 2, 6, 15, 17})
            ASSERT_EQ(formatGeneral(value, precision), printed(value, precision))
                << precision << " " << value;
}

struct FromChars {
    std::errc error;
    double value;
};

// from_chars on the whole text: a number that stops early is no number (whether
// or not its part was in range), and so are inf and nan, which readDecimal refuses.
template <typename T>
FromChars fromChars(const std::string& text) {
    T value = 42;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size() || (error == std::errc() && !std::isfinite(value)))
        return {std::errc::invalid_argument, 42};
    return {error, value};
}

template <typename T>
void expectReadAsFromChars(const std::string& text) {
    T value = 42;
    const std::errc error = readDecimal(text, value);
    const FromChars expected = fromChars<T>(text);
    ASSERT_EQ(error, expected.error) << text;
    ASSERT_EQ(value, static_cast<T>(expected.value)) << text;
    ASSERT_EQ(std::signbit(value), std::signbit(expected.value)) << text;
}

std::vector<std::string> readCases() {
    std::vector<std::string> cases = {
        "6.1", "6.0", "10", "0", "-0", "-0.0e5", "5.", ".5", "-.5", ".", "-", "-.", "", " 6.1",
        "6.1 ", "+6.1", "6,1", "0x1p3", "1e", "1e+", "1e-", "1e5", "1E-5", "1e+5", "1e--5", "1.2.3",
        "inf", "-inf", "infinity", "nan", "nan(1)", "1e39", "-1e39", "1e-46", "1e-40", "-1e-46",
        "1e308", "1e309", "1e-320", "1e-330", "-1e-330", "2.4703282292062327e-324",
        "2.4703282292062328e-324", "4.9e-324", "1.7976931348623157e308", "1.7976931348623159e308",
        "3.4028235e38", "3.4028236e38", "1.4e-45", "7e-46", "0.0000000000000000000000000000000000001e-300",
        "123456789012345678901234567890", "000000000000000000000000000000000001", "1e99999999999",
        "1e-99999999999", "0e99999999999", "00.000e-99999", "\t5", "5\n", "1_0", "1d5", "١"};
    cases.push_back("0." + std::string(400, '0') + "1");
    cases.push_back("1" + std::string(400, '0'));
    std::mt19937 random(61);
    const std::string alphabet = "0123456789.-+eE";
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (int n = static_cast<int>(random() % 12); n > 0; --n) text += alphabet[random() % alphabet.size()];
        cases.push_back(text);
    }
    // Long digit strings across both formats' whole range, subnormals and the edges
    // of overflow included: the rounding of values near halfway between two.
    for (int i = 0; i < 20000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 30);
        const int point = static_cast<int>(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        text += "e" + std::to_string(static_cast<int>(random() % 700) - 350);
        cases.push_back(text);
    }
    // Exactly halfway between two doubles (and two floats), and a hair either side.
    for (const char* halfway : {"9007199254740993", "9007199254740995", "16777217", "16777219",
                                "2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328125e-324"}) {
        cases.push_back(halfway);
        cases.push_back(std::string(halfway) + "1");
    }
    cases.push_back("9007199254740992.9999999999999999999999");
    cases.push_back("1.7976931348623158e308");  // rounds to the largest double, one more digit past it does not
    cases.push_back("1.797693134862315807e308");
    cases.push_back("3.40282356779733661637539395458142568448e38");  // halfway to a float's overflow
    return cases;
}

TEST(Numbers, ReadsAsFromCharsDoes) {
    for (const std::string& text : readCases()) {
        expectReadAsFromChars<double>(text);
        expectReadAsFromChars<float>(text);
    }
}

}  // namespace
}  // namespace tarvik
