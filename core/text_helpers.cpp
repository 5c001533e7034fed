#include "core/text_helpers.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string_view>

#include "platform/locale.h"

TNumberFormat NumberFormat;

namespace {

// Number texts longer than this are refused outright, by both number rules.
constexpr std::size_t kMaxNumberTextLength = 255;

// Significant digits of the number-to-text rule.
constexpr int kSignificantDigits = 15;

// Below this magnitude the number-to-text rule switches to the exponent form.
constexpr double kSmallestFixedMagnitude = 0.00001;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipBlanksAndTabs(std::string_view s, std::size_t i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    return i;
}

// The number grammar shared by the check and the conversion rule: blanks and
// tabs, an optional sign, digits with an optional '.' (a digit on at least one
// side of it), an optional exponent, and nothing after.
bool MatchesNumberGrammar(std::string_view s)
{
    if (s.size() > kMaxNumberTextLength)
        return false;
    std::size_t i = SkipBlanksAndTabs(s, 0);
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return i == s.size();
}

void ReplaceFirst(std::string& s, char from, char to)
{
    const std::size_t at = s.find(from);
    if (at != std::string::npos)
        s[at] = to;
}

// The "C" locale for strtod_l, so that reading a number never depends on the
// process's current locale.
locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

}  // namespace

TNumberFormat NumberFormatFromSeparators(const std::string& decimal, const std::string& thousands)
{
    TNumberFormat format;
    // Only a one-byte separator fits the program's 8-bit texts; anything else
    // (empty, or a multi-byte character such as a narrow no-break space)
    // keeps the default.
    if (decimal.size() == 1)
        format.DecimalSeparator = decimal[0];
    if (thousands.size() == 1)
        format.ThousandSeparator = thousands[0];
    // The number check drops every thousands separator, so one that equals the
    // decimal separator would let "4,5,6" pass for a number. The fallback is the
    // other of '.' and ',': the pair the Italian locale uses, or the default.
    if (format.ThousandSeparator == format.DecimalSeparator)
        format.ThousandSeparator = format.DecimalSeparator == ',' ? '.' : ',';
    return format;
}

void LoadNumberFormat()
{
    NumberFormat = TNumberFormat{};
    const platform::NumericSeparators found = platform::UserNumericSeparators();
    if (!found.Found)
        return;
    NumberFormat = NumberFormatFromSeparators(found.Decimal, found.Thousands);
}

int CountChar(const std::string& text, const std::string& c)
{
    if (c.size() != 1)
        return 0;
    int n = 0;
    for (char ch : text)
        if (ch == c[0])
            ++n;
    return n;
}

StringArray SplitString(const std::string& text, char delim)
{
    StringArray result(static_cast<std::size_t>(CountChar(text, std::string(1, delim))) + 1);
    std::string_view rest(text);
    std::size_t i = 0;
    do {
        const std::size_t at = rest.find(delim);
        std::string_view piece;
        if (at == std::string_view::npos) {
            piece = rest;
            rest = {};
        } else {
            piece = rest.substr(0, at);
            rest = rest.substr(at + 1);
        }
        result[i++] = std::string(piece);
    } while (!rest.empty());
    if (result.back().empty())
        result.pop_back();
    return result;
}

std::string ReplaceChar(const std::string& text, char oldChar, const std::string& newChar)
{
    std::string result;
    result.reserve(text.size());
    for (char ch : text) {
        if (ch != oldChar)
            result += ch;
        else if (!newChar.empty())
            result += newChar[0];
    }
    return result;
}

std::string FixDecimalSeparator(const std::string& text)
{
    if (NumberFormat.DecimalSeparator == ',')
        return ReplaceChar(text, '.', ",");
    return ReplaceChar(text, ',', ".");
}

std::string Trim(const std::string& text)
{
    auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isSpace(text[first]))
        ++first;
    while (last > first && isSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool IsFloat(const std::string& text)
{
    std::string s;
    s.reserve(text.size());
    for (char ch : text)
        if (ch != NumberFormat.ThousandSeparator)
            s += ch;
    ReplaceFirst(s, NumberFormat.DecimalSeparator, '.');
    return MatchesNumberGrammar(s);
}

bool IsNonNegativeInt(const std::string& text)
{
    if (text.size() > kMaxNumberTextLength)
        return false;
    std::size_t i = SkipBlanksAndTabs(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return false;
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX)
            return false;  // too large either way: beyond the 32-bit range or below -0
    }
    return !negative || value == 0;
}

double ParseFloat(const std::string& text)
{
    std::string s = text;
    ReplaceFirst(s, NumberFormat.DecimalSeparator, '.');
    s = Trim(s);
    if (MatchesNumberGrammar(s)) {
        errno = 0;
        char* end = nullptr;
        const double value = strtod_l(s.c_str(), &end, CLocale());
        // Underflow gives the nearest double (0 or a subnormal), which is the
        // number written; overflow has no double and is refused.
        const bool overflow = errno == ERANGE && std::isinf(value);
        if (end == s.c_str() + s.size() && !overflow)
            return value;
    }
    throw EConvertError("\"" + text + "\" is an invalid float");
}

std::string FloatToStr(double value)
{
    if (std::isnan(value))
        return "Nan";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    if (value == 0.0)
        return "0";

    // d.dddddddddddddde±X, correctly rounded to 15 significant digits.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                 std::chars_format::scientific, kSignificantDigits - 1);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char ch : sci.substr(0, e))
        if (ch != '.')
            digits += ch;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exponent = 0;
    const std::string_view exp = sci.substr(e + 1);
    std::from_chars(exp.data() + (exp[0] == '+' ? 1 : 0), exp.data() + exp.size(), exponent);

    std::string out = value < 0 ? "-" : "";
    const char point = NumberFormat.DecimalSeparator;
    const bool fixed = exponent < kSignificantDigits && std::fabs(value) >= kSmallestFixedMagnitude;
    if (!fixed) {
        out += digits[0];
        if (digits.size() > 1) {
            out += point;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent >= 0) {
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
        } else {
            out.append(digits, 0, whole);
            out += point;
            out.append(digits, whole);
        }
    } else {
        out += '0';
        out += point;
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

std::int64_t RoundHalfEven(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below;  // exact: below and value share their binade's grid
    double rounded = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0))
        rounded = below + 1.0;
    // 2^63 is exactly representable; every double below it in magnitude fits.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(rounded >= -kLimit && rounded < kLimit))
        throw EInvalidOp("Invalid floating point operation");
    return static_cast<std::int64_t>(rounded);
}
