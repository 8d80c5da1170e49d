// Decimal numbers read and written without std::from_chars for floating point,
// strtod and the printf family, whose run-time code (gdtoa's) is most of what they
// would add to the program: both ways are exact, from the binary value.
#pragma once

#include <optional>
#include <string>
#include <system_error>

namespace tarvik {

// The whole text as one decimal number, read as std::from_chars reads one: an
// optional '-', digits with at most one '.' among them, then an optional exponent
// ('e' or 'E', an optional sign, digits). std::errc() and the nearest value;
// invalid_argument for any other text (blanks, '+', hexadecimal, inf and nan
// included); result_out_of_range when the value is too large, or is not zero but
// nearer zero than the least denormal. value is left as it was on failure.
std::errc readDecimal(const std::string& text, float& value);
std::errc readDecimal(const std::string& text, double& value);

// printf's "%.<precision>G" (precision 1 to 17) in the C locale, rounded from the
// exact binary value, halves to even: 6.1, 1024, 1.234568E+07, 1E-05, -0, INF, NAN.
std::string formatGeneral(double value, int precision);

// The profile file's two readings of a switch, as the design's basic reads a
// number: sign, digits, one '.', an exponent with 'e' or 'd', blanks and line
// breaks between. Lenient takes what leads the text (0 when nothing does);
// strict throws 13 unless the whole text, blanks around it allowed, is one.
// Too large gives infinity, too small 0.
double lenientNumber(const std::string& text);
double strictNumber(const std::string& text);
// A number as a backup reads a value it copies: readDecimal's form with blanks
// around it and a '+' in front allowed; nothing for anything else.
std::optional<double> plainNumber(const std::string& text);

}  // namespace tarvik
