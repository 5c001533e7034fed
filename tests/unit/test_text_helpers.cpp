/*
 * Checks the text and number helpers: splitting, counting, replacing and trimming text, checking
 * and parsing numbers, formatting doubles, rounding half to even, and choosing separators from the
 * locale. Number rules are checked under two formats, a '.' decimal with ',' thousands and the
 * reverse, set by writing the global NumberFormat directly. WithNumberFormat saves and restores
 * that global around each test. LocaleEnvironment also saves and restores LC_ALL, LC_NUMERIC and
 * LANG, so tests that call LoadNumberFormat leave no trace.
 */
#include "core/text_helpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <optional>
#include <string>

namespace {

// Puts NumberFormat back after each test, whatever the test set.
class WithNumberFormat : public ::testing::Test {
protected:
    // Copies the whole format before the test, so any change, direct or through LoadNumberFormat,
    // is undone in TearDown.
    void SetUp() override { saved_ = NumberFormat; }
    void TearDown() override { NumberFormat = saved_; }
    // Sets both separators. Tests pass '?' to show that LoadNumberFormat overwrites them.
    static void Use(char decimal, char thousands)
    {
        NumberFormat.DecimalSeparator = decimal;
        NumberFormat.ThousandSeparator = thousands;
    }

private:
    TNumberFormat saved_;
};

// The two formats every number rule is checked under: English and Italian.
void UseDot() { NumberFormat = {'.', ','}; }
// Both helpers fill the format in aggregate order, decimal separator first, which is what the
// FixDecimalSeparator expectations rely on.
void UseComma() { NumberFormat = {',', '.'}; }

// ---------------------------------------------------------------- cutting

TEST(SplitString, PiecesBetweenDelimiters)
{
    const struct {
        std::string text;
        StringArray pieces;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"a,b,", {"a", "b"}},
        {"a,,", {"a", ""}},
        {",", {""}},
        {",,", {"", ""}},
        {",a", {"", "a"}},
        {"a,,b", {"a", "", "b"}},
        {"$GPRMC,,A", {"$GPRMC", "", "A"}},
        {"9.18;45.46", {"9.18;45.46"}},
    };
    // A trailing delimiter ends the last piece without adding an empty one: "a,b," gives two
    // pieces, "a,," gives "a" and one empty piece, and "" gives none.
    for (const auto& c : cases)
        EXPECT_EQ(SplitString(c.text, ','), c.pieces) << "text '" << c.text << "'";
    // The delimiter is a parameter, and a ';' list splits by the same rule.
    EXPECT_EQ(SplitString("9.18;45.46;", ';'), (StringArray{"9.18", "45.46"}));
}

TEST(CountChar, OnlyAOneCharacterTextCounts)
{
    // The second argument is text, and it counts only when it is exactly one character long.
    EXPECT_EQ(CountChar("a,b,", ","), 2);
    EXPECT_EQ(CountChar("abc", ""), 0);
    EXPECT_EQ(CountChar("abc", "ab"), 0);
    EXPECT_EQ(CountChar("", ","), 0);
    EXPECT_EQ(CountChar("AaA", "a"), 1);  // case counts
}

TEST(ReplaceChar, ReplacesOrRemovesEveryOccurrence)
{
    EXPECT_EQ(ReplaceChar("4.5.6", '.', ""), "456");
    EXPECT_EQ(ReplaceChar("9,18", ',', "."), "9.18");
    EXPECT_EQ(ReplaceChar("a,b,c", ',', ";x"), "a;b;c");  // only the first character of New
    EXPECT_EQ(ReplaceChar("abc", ',', "."), "abc");
}

TEST(Trim, RemovesControlCodesAndBlanksAtBothEndsOnly)
{
    EXPECT_EQ(Trim(" \t\r\n45.5\r\n"), "45.5");
    // The length is passed explicitly for this text of control bytes and spaces. Bytes 1 and 31
    // and the spaces are removed, leaving the 7.
    EXPECT_EQ(Trim(std::string("\x01\x1f 7 \x20", 5)), "7");
    EXPECT_EQ(Trim("a b"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    // Bytes above 127 are characters with high codes, not blanks.
    EXPECT_EQ(Trim("\xa0x\xe9"), "\xa0x\xe9");
}

// Whichever of '.' or ',' the text uses becomes the current decimal separator.
TEST_F(WithNumberFormat, FixDecimalSeparatorFollowsTheLocale)
{
    UseComma();
    EXPECT_EQ(FixDecimalSeparator("45.464203"), "45,464203");
    EXPECT_EQ(FixDecimalSeparator("9,189982"), "9,189982");
    UseDot();
    EXPECT_EQ(FixDecimalSeparator("45.464203"), "45.464203");
    EXPECT_EQ(FixDecimalSeparator("9,189982"), "9.189982");
}

// ---------------------------------------------------------------- number rules

TEST_F(WithNumberFormat, IsFloatUnderBothFormats)
{
    // Each text is judged under both formats: "45,5" passes under '.', while "1.2.3" passes only
    // under ','. Texts of 255 characters pass and texts of 256 fail.
    const struct {
        std::string text;
        bool dot;    // '.' decimal, ',' thousands
        bool comma;  // ',' decimal, '.' thousands
    } cases[] = {
        {"45.5", true, true},  // Italian: read without its point, as 455
        {"-7", true, true},
        {"+.5", true, true},
        {"5.", true, true},
        {"1e3", true, true},
        {"1E+3", true, true},
        {"2.5e-3", true, true},
        {" 5", true, true},
        {"\t 5", true, true},
        {"", false, false},
        {".", false, false},
        {"-", false, false},
        {"5 ", false, false},
        {"0x10", false, false},
        {"1e", false, false},
        {"1e+", false, false},
        {"12a", false, false},
        {"- 5", false, false},
        {"+-5", false, false},
        {"\n5", false, false},  // the check does not trim
        {"1,234.5", true, true},
        {"45,5", true, true},     // '.' locale: ',' is a thousands separator
        {"1.2.3", false, true},   // ',' locale: every '.' is a thousands separator
        {"1,2,3", true, false},
        {",5", true, true},
        {"nan", false, false},
        {"inf", false, false},
        {std::string(255, '5'), true, true},
        {std::string(256, '5'), false, false},
    };
    for (const auto& c : cases) {
        // The format is set again before each check, because the previous check in the loop
        // changed it.
        UseDot();
        EXPECT_EQ(IsFloat(c.text), c.dot) << "'.' locale, text '" << c.text << "'";
        UseComma();
        EXPECT_EQ(IsFloat(c.text), c.comma) << "',' locale, text '" << c.text << "'";
    }
}

TEST_F(WithNumberFormat, ParseFloatUnderBothFormats)
{
    using V = std::optional<double>;
    // An empty optional means ParseFloat must throw EConvertError in that format.
    const struct {
        std::string text;
        V dot;
        V comma;
    } cases[] = {
        {" 45.464203 ", 45.464203, 45.464203},
        {"45.464203", 45.464203, 45.464203},
        {"45,5", {}, 45.5},
        {"1,234.5", {}, {}},  // thousands separators are not removed
        {"9,189982", {}, 9.189982},
        {"\r\n-7\r\n", -7.0, -7.0},
        {"+.5", 0.5, 0.5},
        {"5.", 5.0, 5.0},
        {"1e3", 1000.0, 1000.0},
        {"2.5E-3", 0.0025, 0.0025},
        {"1e308", 1e308, 1e308},
        {"1e-400", 0.0, 0.0},  // underflows to the nearest double
        {"1e309", {}, {}},     // no double is that large
        {"", {}, {}},
        {"  ", {}, {}},
        {".", {}, {}},
        {"12a", {}, {}},
        {"0x10", {}, {}},
        {"inf", {}, {}},
        {"nan", {}, {}},
        {"1.3*39", {}, {}},
        {std::string(255, '1'), std::strtod(std::string(255, '1').c_str(), nullptr),
         std::strtod(std::string(255, '1').c_str(), nullptr)},
        {std::string(256, '1'), {}, {}},
        // The value is the number written: the nearest double, ties to even.
        {"9007199254740993", 9007199254740992.0, 9007199254740992.0},
        {"0.1000000000000000055511151231257827", 0.1, 0.1},
        {"4807.038", 4807.038, 4807.038},
    };
    for (const auto& c : cases) {
        // Each case runs under both formats, with a trace naming the format and the text, so a
        // failure shows which one it was.
        for (bool comma : {false, true}) {
            comma ? UseComma() : UseDot();
            const V& want = comma ? c.comma : c.dot;
            SCOPED_TRACE(std::string(comma ? "',' locale" : "'.' locale") + ", text '" + c.text + "'");
            if (want) {
                // Values are compared exactly. For example, 9007199254740993 (2^53 + 1) lies
                // halfway between two doubles and must go to the even one, 2^53.
                EXPECT_EQ(ParseFloat(c.text), *want);
            } else {
                EXPECT_THROW(ParseFloat(c.text), EConvertError);
            }
        }
    }
}

TEST_F(WithNumberFormat, ParseFloatNamesTheTextItWasGiven)
{
    UseDot();
    try {
        // The message must quote the text as given, blanks included, not a trimmed form.
        ParseFloat(" 45,5 ");
        FAIL() << "no conversion error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "\" 45,5 \" is an invalid float");
    }
}

TEST_F(WithNumberFormat, ParseFloatDoesNotDependOnTheCLocale)
{
    // Even with the process in a ',' locale, '.' is the grammar's point.
    const char* prev = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = prev ? prev : "C";
    // If it_IT.UTF-8 is missing, setlocale fails without changing the locale, so the test stops
    // with nothing to put back.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "it_IT.UTF-8"), nullptr) << "it_IT.UTF-8 is not installed";
    UseDot();
    EXPECT_EQ(ParseFloat("45.25"), 45.25);
    EXPECT_EQ(FloatToStr(45.25), "45.25");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(IsNonNegativeInt, WholeNumbersFromZeroToInt32Max)
{
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"7", true}, {"0", true}, {"-0", true}, {"+7", true}, {" 7", true}, {"\t7", true},
        {"2147483647", true}, {"00000000000002147483647", true}, {"-000", true},
        {"", false}, {"-1", false}, {"7 ", false}, {"7.0", false}, {"1e2", false},
        {"1,000", false}, {"$10", false}, {"2147483648", false}, {"99999999999999999999", false},
        {"-2147483648", false}, {"+", false}, {"-", false}, {" ", false}, {"\n7", false},
        {std::string(255, '0'), true}, {std::string(256, '0'), false},
    };
    // Leading blanks, one sign, leading zeros and values up to 2147483647 are accepted, and -0
    // counts as zero. Any negative value, trailing blank, fraction or text over 255 characters
    // fails.
    for (const auto& c : cases)
        EXPECT_EQ(IsNonNegativeInt(c.text), c.ok) << "text '" << c.text << "'";
}

// ---------------------------------------------------------------- number to text

TEST_F(WithNumberFormat, FloatToStrGeneralFormat)
{
    // Output has fifteen significant digits, so 999999999999999.9 rounds to 1000000000000000 and
    // prints as 1E15. Plain notation covers 0.00001 up to just below 1E15. Outside that range, an
    // exponent appears with no plus sign and no leading zeros.
    const struct {
        double value;
        std::string dot;
    } cases[] = {
        {45.5, "45.5"},
        {45.464203, "45.464203"},
        {-11.516666666666667, "-11.5166666666667"},
        {1.0 / 3.0, "0.333333333333333"},
        {0.1 + 0.2, "0.3"},
        {0.0, "0"},
        {-0.0, "0"},
        {100.0, "100"},
        {9999.0, "9999"},
        {-1000.0, "-1000"},
        {123456789012345.6, "123456789012346"},
        {999999999999999.0, "999999999999999"},
        {999999999999999.9, "1E15"},
        {1e15, "1E15"},
        {-2.5e20, "-2.5E20"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000012345, "0.000012345"},
        {0.000001, "1E-6"},
        {1.5e-7, "1.5E-7"},
        {5e-324, "4.94065645841247E-324"},
        {std::numeric_limits<double>::quiet_NaN(), "Nan"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
    };
    for (const auto& c : cases) {
        UseDot();
        EXPECT_EQ(FloatToStr(c.value), c.dot);
        UseComma();
        // The ',' expectation is the '.' one with every point turned into a comma; no case has a
        // thousands separator.
        std::string comma = c.dot;
        for (char& ch : comma)
            if (ch == '.')
                ch = ',';
        EXPECT_EQ(FloatToStr(c.value), comma);
    }
}

TEST_F(WithNumberFormat, FloatToStrReadsBackThroughParseFloat)
{
    for (bool comma : {false, true}) {
        comma ? UseComma() : UseDot();
        // Fifteen digits need not rebuild every bit, so the round trip is compared within four
        // units in the last place.
        for (double v : {45.464203, -9.189982, 1e-7, 2.5e20, 0.5, 123456.789})
            EXPECT_DOUBLE_EQ(ParseFloat(FloatToStr(v)), v) << FloatToStr(v);
    }
}

TEST(RoundHalfEven, NearestWithTiesToEven)
{
    // Exact halves go to the even neighbour: 12.5 to 12, 13.5 to 14 and -2.5 to -2. The value
    // -2^63 is exactly representable and maps to the smallest int64.
    const struct {
        double value;
        std::int64_t rounded;
    } cases[] = {
        {12.5, 12},  {13.5, 14},  {0.5, 0},   {1.5, 2},   {-0.5, 0},  {-1.5, -2},
        {-2.5, -2},  {2.4, 2},    {2.6, 3},   {-2.6, -3}, {9999.5, 10000},
        {0.49999999999999994, 0},  // the value just below a half is not a tie
        {4503599627370497.0, 4503599627370497},  // 2^52 + 1, already whole
        {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

TEST(RoundHalfEven, NoWholeNumberRaises)
{
    // NaN, the infinities and anything from 2^63 (9223372036854775808) upward have no int64 value,
    // so each raises EInvalidOp.
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), 9223372036854775808.0, 1e300})
        EXPECT_THROW(RoundHalfEven(v), EInvalidOp) << v;
}

// ---------------------------------------------------------------- locale

// Sets the locale variables for one test and puts the old ones back.
class LocaleEnvironment : public WithNumberFormat {
protected:
    void SetUp() override
    {
        WithNumberFormat::SetUp();
        // Records and unsets the three locale variables, so only what the test sets decides the
        // locale.
        for (auto& v : vars_) {
            const char* old = std::getenv(v.name);
            v.had = old != nullptr;
            v.old = old ? old : "";
            unsetenv(v.name);
        }
    }
    void TearDown() override
    {
        // Puts each variable back, or leaves it unset if it was absent, before the number format
        // itself is restored.
        for (const auto& v : vars_) {
            if (v.had)
                setenv(v.name, v.old.c_str(), 1);
            else
                unsetenv(v.name);
        }
        WithNumberFormat::TearDown();
    }

private:
    struct Var {
        const char* name;
        bool had = false;
        std::string old;
    };
    // Each entry starts with had false, and SetUp fills in the real state.
    Var vars_[3] = {{"LC_ALL", false, {}}, {"LC_NUMERIC", false, {}}, {"LANG", false, {}}};
};

TEST_F(LocaleEnvironment, ItalianLocaleGivesCommaAndPoint)
{
    setenv("LC_NUMERIC", "it_IT.UTF-8", 1);
    // Placeholder separators prove that the values read below come from LoadNumberFormat.
    Use('?', '?');
    LoadNumberFormat();
    EXPECT_EQ(NumberFormat.DecimalSeparator, ',');
    EXPECT_EQ(NumberFormat.ThousandSeparator, '.');
    EXPECT_EQ(FloatToStr(45.5), "45,5");
    EXPECT_EQ(ParseFloat("45,5"), 45.5);
}

TEST_F(LocaleEnvironment, LcAllTakesPrecedence)
{
    setenv("LC_NUMERIC", "C", 1);
    // LC_ALL must win over LC_NUMERIC.
    setenv("LC_ALL", "it_IT.UTF-8", 1);
    LoadNumberFormat();
    EXPECT_EQ(NumberFormat.DecimalSeparator, ',');
}

TEST_F(LocaleEnvironment, CLocaleKeepsTheDefaultThousandsSeparator)
{
    setenv("LC_ALL", "C", 1);
    // The opposite format is set first, so the result must be written by LoadNumberFormat. Because
    // C has no thousands separator, the default ',' stands in.
    Use(',', '.');
    LoadNumberFormat();
    EXPECT_EQ(NumberFormat.DecimalSeparator, '.');
    EXPECT_EQ(NumberFormat.ThousandSeparator, ',');  // C has none
}

// French groups digits with a narrow no-break space (three bytes in UTF-8),
// which does not fit; the fallback must not be the decimal comma.
TEST_F(LocaleEnvironment, FrenchLocaleKeepsTheSeparatorsApart)
{
    // Checks that the locale exists before relying on it, then frees that probe.
    const locale_t french = newlocale(LC_NUMERIC_MASK, "fr_FR.UTF-8", static_cast<locale_t>(0));
    ASSERT_NE(french, static_cast<locale_t>(0)) << "fr_FR.UTF-8 is not installed (scripts/setup-deps makes it)";
    freelocale(french);
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    Use('?', '?');
    LoadNumberFormat();
    EXPECT_EQ(NumberFormat.DecimalSeparator, ',');
    EXPECT_EQ(NumberFormat.ThousandSeparator, '.');
    // With '.' as thousands, a second comma makes the text invalid.
    EXPECT_FALSE(IsFloat("4,5,6"));
    EXPECT_TRUE(IsFloat("45,5"));
    EXPECT_EQ(ParseFloat("45,5"), 45.5);
    EXPECT_EQ(FloatToStr(45.5), "45,5");
}

TEST(NumberFormatFromSeparators, DecimalAndThousandsNeverTheSame)
{
    // The cases encode these rules: a separator of more than one byte does not fit. A missing or
    // unfitting thousands separator becomes whichever of '.' and ',' the decimal is not. An
    // unfitting decimal gives '.', and when both name the same character, the thousands separator
    // becomes the other one.
    const struct {
        const char* decimal;
        const char* thousands;
        char wantDecimal;
        char wantThousands;
    } cases[] = {
        {".", ",", '.', ','},               // English
        {",", ".", ',', '.'},               // Italian, German
        {",", "\xE2\x80\xAF", ',', '.'},    // French: narrow no-break space
        {",", "\xC2\xA0", ',', '.'},        // Russian, Polish: no-break space
        {",", "", ',', '.'},                // no grouping
        {".", "", '.', ','},                // C
        {".", "\xE2\x80\xAF", '.', ','},    // a point with a wide space
        {",", ",", ',', '.'},               // a locale that names the same twice
        {".", ".", '.', ','},
        {",", " ", ',', ' '},               // a plain space fits
        {".", "'", '.', '\''},              // Swiss
        {"\xD9\xAB", "\xD9\xAC", '.', ','}, // Arabic separators do not fit
        {"", "", '.', ','},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("decimal '") + c.decimal + "', thousands '" + c.thousands + "'");
        const TNumberFormat format = NumberFormatFromSeparators(c.decimal, c.thousands);
        EXPECT_EQ(format.DecimalSeparator, c.wantDecimal);
        EXPECT_EQ(format.ThousandSeparator, c.wantThousands);
        // Whatever the locale names, the two separators must differ.
        EXPECT_NE(format.DecimalSeparator, format.ThousandSeparator);
    }
}

TEST_F(LocaleEnvironment, UnknownLocaleGivesTheDefaults)
{
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    // A locale that cannot be loaded resets the format to '.' and ',' even though it held the
    // reverse.
    Use(',', '.');
    LoadNumberFormat();
    EXPECT_EQ(NumberFormat.DecimalSeparator, '.');
    EXPECT_EQ(NumberFormat.ThousandSeparator, ',');
}

}  // namespace
