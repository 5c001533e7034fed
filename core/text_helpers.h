// Text and number helpers shared by the main screen, the NMEA parser and the
// favourites. Texts are the program's 8-bit strings; characters compare by code.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A zero-based, growable list of texts.
using StringArray = std::vector<std::string>;

// The locale's separators, read once at start (LoadNumberFormat) and only read
// afterwards. Tests may set the fields directly.
struct TNumberFormat {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
};
extern TNumberFormat NumberFormat;

// Reads the user's numeric locale (LC_NUMERIC from the environment) into
// NumberFormat by NumberFormatFromSeparators.
void LoadNumberFormat();

// The number format for the locale's separators (UTF-8 texts): a separator that
// is missing or longer than one byte keeps its default ('.' and ','); the two
// never come out the same: a thousands separator that would equal the decimal
// separator becomes '.' beside a ',' and ',' beside anything else.
TNumberFormat NumberFormatFromSeparators(const std::string& decimal, const std::string& thousands);

// A text that is not a number where a number was needed.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A floating-point value that has no whole-number counterpart (NaN, an
// infinity, or beyond the 64-bit integer range) was to be rounded.
class EInvalidOp : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Number of characters of text equal to c; 0 when c is not exactly one character.
int CountChar(const std::string& text, const std::string& c);

// The pieces of text between the delimiters; inner empty pieces are kept, one
// trailing empty piece is dropped; an empty text gives no pieces.
StringArray SplitString(const std::string& text, char delim);

// Every oldChar replaced by the first character of newChar, or removed when
// newChar is empty.
std::string ReplaceChar(const std::string& text, char oldChar, const std::string& newChar);

// Brings a coordinate text to the locale's decimal separator: '.' becomes ','
// where the separator is ','; otherwise ',' becomes '.'.
std::string FixDecimalSeparator(const std::string& text);

// Removes every character with a code of 32 or less from both ends.
std::string Trim(const std::string& text);

bool IsFloat(const std::string& text);
bool IsNonNegativeInt(const std::string& text);

// The double the text denotes; raises EConvertError with the message
// "\"<text>\" is an invalid float" otherwise, also when the number is too
// large for a double.
double ParseFloat(const std::string& text);

// Number to text: general format, 15 significant digits, the locale's decimal
// separator, no grouping (as the target fields and the settings file show numbers).
std::string FloatToStr(double value);

// To the nearest whole number, exact halves to the even neighbour. Raises
// EInvalidOp ("Invalid floating point operation") when there is none.
std::int64_t RoundHalfEven(double value);
