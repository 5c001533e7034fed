// The number rules: IsFloat, IsNonNegativeInt, ParseFloat and FloatToStr under
// an English ('.' decimal, ',' thousands) or an Italian (',' and '.') format,
// chosen by the lowest bit of the first byte.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text_helpers.h"

namespace {
void Check(bool ok)
{
    if (!ok)
        std::abort();
}

bool Parses(const std::string& text, double& value)
{
    try {
        value = ParseFloat(text);
        return true;
    } catch (const EConvertError& e) {
        // The message names the text exactly as given (what() ends at a NUL).
        const std::string message = "\"" + text + "\" is an invalid float";
        Check(std::string(e.what()) == message.substr(0, message.find('\0')));
        return false;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    NumberFormat = (data[0] & 1) ? TNumberFormat{',', '.'} : TNumberFormat{'.', ','};
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const bool isFloat = IsFloat(text);
    const bool isInt = IsNonNegativeInt(text);
    double value = 0;
    const bool parses = Parses(text, value);

    // A whole number is a number by every rule, and converts exactly.
    if (isInt) {
        Check(isFloat);
        Check(parses);
        Check(value >= 0 && value <= 2147483647.0 && value == std::floor(value));
        Check(value == static_cast<double>(std::strtoll(text.c_str(), nullptr, 10)));
    }
    // Without a thousands separator to remove, the check and the conversion
    // agree; only an exponent can make a checked number too large for a double.
    const bool hasExponent = text.find_first_of("eE") != std::string::npos;
    if (isFloat && text.find(NumberFormat.ThousandSeparator) == std::string::npos && !hasExponent)
        Check(parses);
    if (parses) {
        Check(!std::isnan(value) && !std::isinf(value));
        // The trimmed text with the locale's point in place passes the check.
        std::string s = text;
        const std::size_t at = s.find(NumberFormat.DecimalSeparator);
        if (at != std::string::npos)
            s[at] = '.';
        Check(IsFloat(Trim(s)));
        // Number to text reads back to the same value within 15 digits.
        const double magnitude = std::fabs(value);
        if (value == 0.0 || (magnitude >= 1e-300 && magnitude <= 1e308)) {
            double back = 0;
            Check(Parses(FloatToStr(value), back));
            Check(std::fabs(back - value) <= 1e-14 * magnitude);
        }
    }
    return 0;
}
