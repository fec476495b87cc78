/*
 * Checks how text from input lines is recognised and converted: compiled patterns, names, numbers,
 * truth values, settings lines and comma lists. Most tests are tables of an input and its expected
 * result, with a sentinel such as -999 in the output variable to show that a failed read leaves it
 * alone. Tests that work on the compiled patterns belong to the Patterns fixture, which prepares
 * them once for the suite; the NumberFields tests go without it. Malformed settings values end the
 * process and are therefore run as death tests.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/angles.h"
#include "support/patterns.h"

namespace {

class Patterns : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, not before every test, so the tests share the
    // prepared patterns and must leave them unchanged.
    static void SetUpTestSuite() { InitPatternSupport(); }
    static void TearDownTestSuite() { ExitPatternSupport(); }
};

std::string found(const char* s, const char* pat)
{
    char out[kPatternSize];
    return PatternMatch(s, pat, out, sizeof out) == nullptr ? "<none>" : out;
}

TEST_F(Patterns, ComposedTemplateSources)
{
    struct Case {
        const char* source;
        std::size_t length;
        const char* compiled;
    };
    // The longer sources are built from the shorter ones, which the lengths reflect: the bracketed
    // name is 13 + 6 = 19 characters, the sign and letter group adds 13 for 32, and the dot and
    // the field list add 3 + 33 for 68. A change to the field list therefore shifts four of these
    // lengths.
    const Case cases[] = {
        {"(re|ho|hoe|pnr|x|y|z|pc|nx|ny|nz)", 33, gquery_e_pat},
        {"[a-zA-Z0-9_]+", 13, gquery_p_pat},
        {"[(][a-zA-Z0-9_]+[)]", 19, gquery_pk_pat},
        {"^(-)?(P|K|H|E)", 14, gquery_c_pat},
        {"(-)?(P|K|H|E)[(][a-zA-Z0-9_]+[)]", 32, gquery_ne_pat},
        {"(-)?(P|K|H|E)[(][a-zA-Z0-9_]+[)][.](re|ho|hoe|pnr|x|y|z|pc|nx|ny|nz)", 68, gquery_i_pat},
        {"[$][(](-)?(P|K|H|E)[(][a-zA-Z0-9_]+[)][.](re|ho|hoe|pnr|x|y|z|pc|nx|ny|nz)[)]", 77,
         gquerypat},
        {"([%][0-9]*[.][0-9]*(lf))", 24, gquery_formatstr_pat},
        {"[.]Format[(](re|ho|hoe|pnr|x|y|z|pc|nx|ny|nz)[)][ ]*[=]([%][0-9]*[.][0-9]*(lf))", 79,
         gquery_format_pat},
    };
    for (const Case& c : cases) {
        // Guards the table itself: a slip in a literal stops the test here instead of showing up
        // as a difference between two compiled patterns.
        ASSERT_EQ(std::strlen(c.source), c.length) << c.source;
        char expected[kPatternSize];
        ASSERT_NE(makepat(c.source, expected), nullptr) << c.source;
        EXPECT_STREQ(c.compiled, expected) << c.source;
    }
}

TEST_F(Patterns, TemplatePlaceholdersAndFormats)
{
    EXPECT_EQ(found(".Format(re)=%.3lf", gquery_format_pat), ".Format(re)=%.3lf");
    EXPECT_EQ(found("# .Format(hoe) =%12.3lf\n", gquery_format_pat), ".Format(hoe) =%12.3lf");
    // Blanks may stand before the equals sign, but the percent sign must follow it directly, so
    // the blank after it prevents the match.
    EXPECT_EQ(found(".Format(re) = %12.3lf", gquery_format_pat), "<none>");
    EXPECT_EQ(found("x $(P(A_1).re) y", gquerypat), "$(P(A_1).re)");
    EXPECT_EQ(found("$(-K(7).hoe)", gquerypat), "$(-K(7).hoe)");
    // Two near misses in one text: Q is not among the letters P, K, H and E, and the second
    // placeholder lacks its closing bracket.
    EXPECT_EQ(found("$(Q(A).re) $(H(B).z", gquerypat), "<none>");
    EXPECT_EQ(found("-E(p1)", gquery_c_pat), "-E");
    EXPECT_EQ(found("dd 31.12.2005 x", gdatepat), "31.12.2005");
    EXPECT_EQ(found("at 23:59:07", gtimepat), "23:59:07");
}

TEST_F(Patterns, PatternMatchIsBoundedAndReturnsTheEndOfTheMatch)
{
    const char* s = "  abcdef=1";
    char out[4] = "old";
    // The returned end belongs to the full match, not to the shortened copy: two blanks and the
    // six letters of abcdef give offset 8, while the buffer of 4 holds three letters and the
    // terminating zero.
    EXPECT_EQ(PatternMatch(s, gkeywpat, out, sizeof out), s + 8);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(PatternMatch("123", gkeywpat, out, sizeof out), nullptr);
    EXPECT_STREQ(out, "abc");
}

TEST_F(Patterns, Names)
{
    struct Case {
        const char* text;
        const char* name;
    };
    // Two readings compete, the run up to a separator and the quoted part, and the longer one
    // wins. In the third case the run stops at the comma after 2 characters and the quoted part
    // has 6; in the fourth the run has 6 and the quoted part 4.
    const Case cases[] = {
        {"abc,def", "abc"},
        {"\"abc def\" 12", "\"abc def\""},  // the quoted part, 9 characters
        {" ,\t\"a, b\"x", "\"a, b\""},
        {"\"ab\"xy", "\"ab\"xy"},  // the run is longer than the quoted text
        {"\"a", "\"a"},
        {"\"\" q", "\"\""},
    };
    for (const Case& c : cases) {
        char out[64];
        ASSERT_TRUE(TestString(c.text, out, sizeof out)) << c.text;
        EXPECT_STREQ(out, c.name) << c.text;
    }
    char out[64];
    EXPECT_FALSE(TestString(" , \t\n", out, sizeof out));
    EXPECT_FALSE(TestString("", out, sizeof out));

    // The strict form looks for a quoted text behind the key, keeps its quotes and the comma
    // within, and refuses empty or unclosed quotes.
    EXPECT_TRUE(TestStringStrong("Quelle = \"Amt, Abt. 3\"\n", out, sizeof out));
    EXPECT_STREQ(out, "\"Amt, Abt. 3\"");
    EXPECT_FALSE(TestStringStrong("x = \"\"", out, sizeof out));
    EXPECT_FALSE(TestStringStrong("x = \"open", out, sizeof out));
}

TEST_F(Patterns, RealNumbers)
{
    struct Case {
        const char* text;
        bool found;
        double value;
    };
    // The number may stand anywhere in the text, but a lone digit without sign or point is not
    // found. An exponent is not read either: "1.5e3" yields 1.5.
    const Case cases[] = {
        {"Erdradius = 6383000.0", true, 6383000.0},
        {"t = 5", false, 0},
        {"x = -3.5", true, -3.5},
        {"12.", true, 12},
        {"123.45", true, 123.45},
        {"7", false, 0},
        {"7.0", true, 7},
        {"+12", true, 12},
        {"-1.5", true, -1.5},
        {"1e5", false, 0},
        {"x= 3.25 m", true, 3.25},
        {"1.5e3", true, 1.5},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        double v = -999;
        EXPECT_EQ(TestReal(c.text, &v), c.found) << c.text;
        EXPECT_DOUBLE_EQ(v, c.found ? c.value : -999) << c.text;
    }
    // Longer than any work buffer of 256 bytes: converted whole.
    const std::string big = "x = 1" + std::string(299, '0') + ".5";
    double v = 0;
    ASSERT_TRUE(TestReal(big.c_str(), &v));
    EXPECT_DOUBLE_EQ(v, 1e299);
}

TEST_F(Patterns, IntegersAndTruthValues)
{
    int v = -1;
    EXPECT_TRUE(TestInt("12abc", &v));
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(TestInt("-5", &v));
    // The sign is not part of the match, so "-5" yields 5. Callers that need negative values
    // cannot use this function.
    EXPECT_EQ(v, 5);
    v = -1;
    EXPECT_FALSE(TestInt("abc", &v));
    EXPECT_EQ(v, -1);
    // 400 nines exceed an int by far; the result is held at INT_MAX instead of wrapping round.
    EXPECT_TRUE(TestInt(("n " + std::string(400, '9')).c_str(), &v));
    EXPECT_EQ(v, INT_MAX);

    // The words are searched for within the text, not compared with the whole of it: "untrue"
    // counts because it contains "true", and "10" because of its 1.
    for (const char* yes : {"wahr", "1", "true", "10", "untrue", " x = wahr\n"})
        EXPECT_TRUE(TestBoolean(yes)) << yes;
    for (const char* no : {"false", "nein", "2", "falsch", "0", ""})
        EXPECT_FALSE(TestBoolean(no)) << no;
}

// A field read as a number is one only as a whole; what merely begins as
// one is broken, a word or a value beyond a double is none. A count is a run
// of digits without sign.
TEST(NumberFields, ReadAsAWholeOrNotAtAll)
{
    using K = NumberField;
    struct Case {
        const char* field;
        K asNumber;
        double number;
        K asCount;
        int count;
    };
    // Both readers get the same field and may judge it differently. 2147483648 fits a double but
    // is one more than INT_MAX, so it is out of range as a count; "1e999" is too large as a
    // number, yet broken as a count, because letters follow its digit. Names such as nan and inf
    // are words, with or without a sign, although strtod would accept them.
    const Case cases[] = {
        {"12", K::kNumber, 12, K::kNumber, 12},
        {"7", K::kNumber, 7, K::kNumber, 7},  // one digit is a number here
        {"012", K::kNumber, 12, K::kNumber, 12},
        {"99999999999999999999", K::kNumber, 1e20, K::kOutOfRange, 0},
        {"2147483647", K::kNumber, 2147483647.0, K::kNumber, INT_MAX},
        {"2147483648", K::kNumber, 2147483648.0, K::kOutOfRange, 0},
        {"-.5", K::kNumber, -0.5, K::kBroken, 0},
        {"+3.", K::kNumber, 3, K::kBroken, 0},
        {"-4", K::kNumber, -4, K::kBroken, 0},
        {"4.0", K::kNumber, 4, K::kBroken, 0},
        {"1.5E-3", K::kNumber, 0.0015, K::kBroken, 0},
        {"4.000000e-07", K::kNumber, 4e-7, K::kBroken, 0},
        {"-0.0000", K::kNumber, 0, K::kBroken, 0},
        {"1e-400", K::kNumber, 0, K::kBroken, 0},  // below the smallest double: zero
        {"87,65427", K::kBroken, 0, K::kBroken, 0},
        {"5OO.0010", K::kBroken, 0, K::kBroken, 0},
        {"15OO.000", K::kBroken, 0, K::kBroken, 0},
        {"3x", K::kBroken, 0, K::kBroken, 0},
        {"-", K::kBroken, 0, K::kBroken, 0},
        {"+", K::kBroken, 0, K::kBroken, 0},
        {".", K::kBroken, 0, K::kBroken, 0},
        {"--3", K::kBroken, 0, K::kBroken, 0},
        {"1.5m", K::kBroken, 0, K::kBroken, 0},
        {"1.2.3", K::kBroken, 0, K::kBroken, 0},
        {"1e", K::kBroken, 0, K::kBroken, 0},
        {"1e+", K::kBroken, 0, K::kBroken, 0},
        {"0x10", K::kBroken, 0, K::kBroken, 0},
        {"100.0;x", K::kBroken, 0, K::kBroken, 0},
        {"nan", K::kWord, 0, K::kWord, 0},
        {"-inf", K::kWord, 0, K::kWord, 0},
        {"Infinity", K::kWord, 0, K::kWord, 0},
        {"P1", K::kWord, 0, K::kWord, 0},
        {"\"1.0\"", K::kWord, 0, K::kWord, 0},
        {"", K::kWord, 0, K::kWord, 0},
        {"1e999", K::kOutOfRange, 0, K::kBroken, 0},
        {"-1e400", K::kOutOfRange, 0, K::kBroken, 0},
    };
    for (const Case& c : cases) {
        double v = -999;
        EXPECT_EQ(ReadNumberField(c.field, &v), c.asNumber) << c.field;
        // Any result but kNumber must leave v at -999. The comparison treats -0.0 and 0.0 as
        // equal, so the sign of "-0.0000" is not checked here.
        EXPECT_EQ(v, c.asNumber == K::kNumber ? c.number : -999) << c.field;
        int n = -999;
        EXPECT_EQ(ReadCountField(c.field, &n), c.asCount) << c.field;
        EXPECT_EQ(n, c.asCount == K::kNumber ? c.count : -999) << c.field;
    }
}

// Every number field is read to the double strtod gives it: the nearest,
// also for long mantissas, exponents at both ends of the range, ties between
// two doubles and the forms "+x", ".x" and "x.".
TEST(NumberFields, ReadToTheDoubleStrtodGives)
{
    std::mt19937_64 rng(99);
    std::uniform_int_distribution<int> digits(1, 25), exponent(-330, 310), pick(0, 9), form(0, 5);
    // Hand-picked hard cases. 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes
    // to the even neighbour 9007199254740992; the last entry is 1 + 2^-53, another tie, and goes
    // to 1.
    std::vector<std::string> fields = {"0.1", "+0.1", ".5", "5.", "-.5", "+5.", "2.2250738585072011e-308",
                                       "4.9406564584124654e-324", "2.4703282292062327e-324", "1.7976931348623157e308",
                                       "9007199254740993", "0.30000000000000004", "1e-320", "-0", "+0.000",
                                       "123456789012345678901234567890", "1.00000000000000011102230246251565404236316680908203125"};
    for (int i = 0; i < 20000; ++i) {
        std::string f;
        // Picks the form: 1 and 2 put a sign in front, 3 starts with the point, 4 has no point, 5
        // is sure to have an exponent.
        const int kind = form(rng);
        if (kind == 1)
            f += '-';
        else if (kind == 2)
            f += '+';
        const int n = digits(rng);
        // The point goes in front of digit number point. A draw equal to n is never reached by the
        // loop and leaves a whole number: with n = 3, 1 gives the form d.dd and 3 gives ddd.
        const int point = kind == 3 ? 0 : std::uniform_int_distribution<int>(0, n)(rng);
        for (int k = 0; k < n; ++k) {
            if (k == point && kind != 4)
                f += '.';
            f += static_cast<char>('0' + pick(rng));
        }
        if (kind == 5 || pick(rng) < 3)
            f += (pick(rng) < 5 ? "e" : "E") + std::to_string(exponent(rng));
        fields.push_back(f);
    }
    for (const std::string& f : fields) {
        double v = -999;
        const double want = std::strtod(f.c_str(), nullptr);
        const NumberField kind = ReadNumberField(f.c_str(), &v);
        // Only overflow ends up here. A value too small for a double becomes zero or a denormal in
        // strtod and still has to be reported as a number.
        if (!std::isfinite(want)) {
            EXPECT_EQ(kind, NumberField::kOutOfRange) << f;
            continue;
        }
        ASSERT_EQ(kind, NumberField::kNumber) << f;
        // Compares the bytes, so that a result off by one unit in the last place or a zero with
        // the wrong sign is noticed.
        EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0) << f << " " << v << " " << want;
    }
}

// A number written to be read back: in its format when that gives it back,
// else with the digits it needs in the format's width, trailing blanks and
// line end kept.
TEST(NumberFields, WrittenToBeReadBack)
{
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    // In the second case four decimals would give 316.2278, which reads back as another number, so
    // the digits 316.22777 are set right-aligned in the width of 12. The last value needs 18
    // characters and simply outgrows that width.
    const Case cases[] = {
        {"%12.4lf ", 1000.0, "   1000.0000 "},
        {"%12.4lf ", 316.22777, "   316.22777 "},
        {"%12.4lf ", -150000.0, "-150000.0000 "},
        {"%11.5lf", 51.4498294, " 51.4498294"},
        {"%.4lf\n", 6383000.12345, "6383000.12345\n"},
        {"%8.6lf ", 0.99960001, "0.99960001 "},
        {"%15.6lf ", 1.0000083, "      1.0000083 "},
        {"%.6le", 4e-7, "4.000000e-07"},
        {"%.6le", 0.0010976426, "0.0010976426"},
        {"%12.4lf ", 1.0 / 3.0, "0.3333333333333333 "},  // 16 digits give it back
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExactText(c.format, c.value), c.text) << c.format << " " << c.value;
    // An angle the reader turns into radians: the text that gives the
    // radians back, not the digits of their rounded conversion to gon.
    const auto toRad = [](double g) { return g * gRho200; };
    // The text is judged by what toRad makes of the number read, compared with rad. "2.00000"
    // therefore passes even if rad * g200Rho misses 2 by a rounding error.
    const double rad = 2.0 * gRho200;
    EXPECT_EQ(ExactText("%10.5lf ", rad * g200Rho, toRad, rad), "   2.00000 ");
    // Five decimals would read back as 123.45679 and thus as other radians, so the nine typed
    // decimals must come out again.
    const double typed = 123.456789012 * gRho200;
    EXPECT_EQ(ExactText("%10.5lf ", typed * g200Rho, toRad, typed), "123.456789012 ");
}

// A settings value: its first field, up to a remark, is a number, or the
// value is empty; anything else ends the run.
TEST(NumberFields, TheNumberOfASettingsValue)
{
    struct Case {
        const char* value;
        bool found;
        double number;
    };
    // The field ends at a blank or a semicolon, so a unit or a remark behind the number does no
    // harm. Unlike TestReal, this reader accepts the single digit of " 5".
    const Case cases[] = {
        {" 6383000.0", true, 6383000.0},
        {" 5", true, 5},
        {" 3.25 m", true, 3.25},
        {"\t1.5;Reflektor", true, 1.5},
        {" ; 1.5", false, 0},  // empty: the setting keeps its value
        {"", false, 0},
        {" \t", false, 0},
    };
    for (const Case& c : cases) {
        double v = -999;
        EXPECT_EQ(SettingsNumber(c.value, &v), c.found) << c.value;
        EXPECT_EQ(v, c.found ? c.number : -999) << c.value;
    }
    int n = -1;
    EXPECT_TRUE(SettingsCount(" 12 pt", &n));
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(SettingsCount(" ;keine", &n));
    EXPECT_EQ(n, 12);
    double v = 0.0;
    // The optional third argument is the largest value allowed. 3.4e38 lies just below FLT_MAX and
    // passes, while 1e39 further down is refused although a double could hold it.
    EXPECT_TRUE(SettingsNumber(" 3.4e38", &v, FLT_MAX));
    EXPECT_EQ(v, 3.4e38);
    // Words, values beyond the range and broken fields are refused by name.
    const std::string digits(400, '9');
    // The message names the first field without its leading blank. For " ca. 1.5" the next blank
    // is at index 4, so substr(1, 3) gives "ca."; without a second blank the length is huge and
    // substr takes the rest.
    for (const std::string& broken : std::vector<std::string>{" 1,5", " 1.5m", " ca. 1,5 m", " ca. 1.5", " keine", " nan", " inf", " 1e400",
                                     " -1e999 2.0", " " + digits})
        EXPECT_EXIT(SettingsNumber(broken.c_str(), &v), ::testing::ExitedWithCode(1),
                    "'" + broken.substr(1, broken.find_first_of(" ", 1) - 1) + "' ist keine Zahl")
            << broken;
    EXPECT_EXIT(SettingsNumber(" 1e39", &v, FLT_MAX), ::testing::ExitedWithCode(1), "'1e39' ist keine Zahl");
    for (const char* broken : {" -5", " keine", " 2147483648", " 99999999999999999999"})
        EXPECT_EXIT(SettingsCount(broken, &n), ::testing::ExitedWithCode(1), std::string("'") + (broken + 1) +
                                                                                   "' ist keine Zahl")
            << broken;
}

TEST_F(Patterns, SettingsLines)
{
    char key[32];
    char value[64];
    EXPECT_FALSE(TestParameterSet("  ; Projekt = x\n", key, sizeof key, value, sizeof value));
    EXPECT_FALSE(TestParameterSet("#Projekt = x\n", key, sizeof key, value, sizeof value));
    EXPECT_FALSE(TestParameterSet(".Plot\n", key, sizeof key, value, sizeof value));
    EXPECT_FALSE(TestParameterSet("Projekt x\n", key, sizeof key, value, sizeof value));
    // Something must follow the equals sign, and a line end is enough: this line is refused,
    // whereas "Projekt =\n" below is accepted with an empty value.
    EXPECT_FALSE(TestParameterSet("Projekt =", key, sizeof key, value, sizeof value));

    ASSERT_TRUE(TestParameterSet("Projekt = \"Netz A\"\n", key, sizeof key, value, sizeof value));
    EXPECT_STREQ(key, "Projekt");
    EXPECT_STREQ(value, " \"Netz A\"");
    ASSERT_TRUE(TestParameterSet("  t 2 = 0.95", key, sizeof key, value, sizeof value));
    // The key ends at the first blank, so the 2 is dropped. The value keeps the blank after the
    // equals sign and any quotes, but loses the line end.
    EXPECT_STREQ(key, "t");
    EXPECT_STREQ(value, " 0.95");
    ASSERT_TRUE(TestParameterSet("Projekt =\n", key, sizeof key, value, sizeof value));
    EXPECT_STREQ(value, "");

    // A full input line: the value is cut to the buffer, never written past it.
    const std::string line = "Bearbeiter = " + std::string(4100, 'x') + "\n";
    char small[16];
    // Key and value are cut separately: 4 bytes hold "Bea" and the zero, 16 bytes hold the blank,
    // 14 letters and the zero. A cut line still counts as found.
    ASSERT_TRUE(TestParameterSet(line.c_str(), key, 4, small, sizeof small));
    EXPECT_STREQ(key, "Bea");
    EXPECT_EQ(std::string(small), " " + std::string(14, 'x'));
    std::vector<char> whole(5000);
    ASSERT_TRUE(TestParameterSet(line.c_str(), key, sizeof key, whole.data(), whole.size()));
    EXPECT_EQ(std::strlen(whole.data()), 4101u);
}

TEST_F(Patterns, KeyValueListOfAModelLine)
{
    char key[32];
    char value[64];
    const char* rest = " File=net.wrl Output=out.wrl\tTyp=VRML";
    std::vector<std::string> pairs;
    // Each call takes one pair and returns where the next call has to go on; null ends the list.
    while ((rest = _TestParameterSet(rest, key, sizeof key, value, sizeof value)) != nullptr)
        pairs.push_back(std::string(key) + "|" + value);
    EXPECT_EQ(pairs, (std::vector<std::string>{"File|net.wrl", "Output|out.wrl", "Typ|VRML"}));

    // A blank ends the value, so the one right after the equals sign makes it empty. The remaining
    // net.wrl has no equals sign, and the next call returns null.
    rest = _TestParameterSet("File= net.wrl", key, sizeof key, value, sizeof value);
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(key, "File");
    EXPECT_STREQ(value, "");
    EXPECT_EQ(_TestParameterSet(rest, key, sizeof key, value, sizeof value), nullptr);

    EXPECT_EQ(_TestParameterSet("; File=x", key, sizeof key, value, sizeof value), nullptr);
    EXPECT_EQ(_TestParameterSet("File=", key, sizeof key, value, sizeof value), nullptr);
}

TEST_F(Patterns, CommaLists)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        V items;
    };
    // A comma closes an item but does not open another at the end of the text: "a," has one item
    // and "," one empty item, while the empty text has none.
    const Case cases[] = {
        {"out.txt,log.txt", {"out.txt", "log.txt"}},
        {"5,10", {"5", "10"}},
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a,", {"a"}},
        {",", {""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // The old entry shows that the list is replaced, not appended to, and that it is emptied
        // even when the call returns false.
        V items{"stale"};
        EXPECT_EQ(TestCommandParameterList(c.text, items), !c.items.empty()) << c.text;
        EXPECT_EQ(items, c.items) << c.text;

        int count = -1;
        char** list = nullptr;
        EXPECT_EQ(TestCommandParameterList(c.text, &count, &list), !c.items.empty()) << c.text;
        ASSERT_EQ(count, static_cast<int>(c.items.size())) << c.text;
        EXPECT_EQ(list == nullptr, c.items.empty()) << c.text;
        for (int k = 0; k < count; ++k)
            EXPECT_EQ(list[k], c.items[k]) << c.text;
        // The list belongs to the caller and is given back together with its count; for the empty
        // text this passes 0 and null.
        FreeCommandParameterList(count, list);
    }

    int count = -1;
    // With a null text the count becomes 0 but the list pointer stays as it was. Here it points to
    // a local array, so it must not be handed to FreeCommandParameterList.
    char* keep[1] = {nullptr};
    char** list = keep;
    EXPECT_FALSE(TestCommandParameterList(nullptr, &count, &list));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, keep);
}

}  // namespace
