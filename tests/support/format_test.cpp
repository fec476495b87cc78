// The program's own printf against the C library's: every conversion it
// writes itself must come out in the same characters.
#include "support/format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Ours(bool signlessZero, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string Ours(bool signlessZero, const char* format, ...)
{
    std::string text = "<";  // appended to what is there
    va_list ap;
    va_start(ap, format);
    AppendFormatV(&text, signlessZero, format, ap);
    va_end(ap);
    return text.substr(1);
}

std::string Theirs(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Theirs(const char* format, ...)
{
    va_list ap, copy;
    va_start(ap, format);
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, ap);
    va_end(ap);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// The fixed-point forms of the listing and of the input form, and the flags
// and widths printf knows.
const char* const kFixed[] = {"%f",     "%lf",     "%.0f",    "%.1lf",  "%.3lf",  "%.4lf",   "%.6lf",
                              "%.9lf",  "%.12lf",  "%.17f",   "%.20f",  "%5.1lf", "%6.1lf",  "%7.1lf",
                              "%8.1lf", "%8.2lf",  "%9.5lf",  "%10.6lf", "%11.5lf", "%12.4lf", "%12.9lf",
                              "%16.9lf", "%-8.2f", "%+.3f",   "% .2f",  "%08.3f", "%-+9.2f", "%+08.2f",
                              "% 010.4f", "%-010.1f", "%.f",   "%3.f",   "%F",     "%1.1f",  "%30.25f"};

// Values with exact ties at every precision above (the decimal halves that
// are binary fractions), values just beside them, zeros of both signs,
// values that round to zero, the extremes of the type.
std::vector<double> Edges()
{
    std::vector<double> v = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, -0.625, 0.05, 0.15, 0.25, 0.35,
                             1.005, 2.675, 1e-9, -1e-9, -0.04, -0.06, 0.0499999999, 9.5, 99.95, 999.9995,
                             399.999995, 399.9999999999918, 0.000005, 0.0000005, -0.00000049, 12345.67885,
                             1e15, 1e16 + 2, 1e21, 1e22, 9007199254740993.0, 4503599627370495.5, 1e100,
                             -1e300, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, 5e-324, -5e-324,
                             0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0, M_PI, 6383000.0, 20499.99905, 10000.0};
    for (int p = 0; p <= 12; ++p) {
        // k + 1/2 scaled by 2^-p is exact, and a tie at precision p and p+1
        for (int k = 0; k < 20; ++k) {
            const double t = std::ldexp(2 * k + 1, -p - 1);
            v.push_back(t);
            v.push_back(-t);
            v.push_back(std::nextafter(t, 0.0));
            v.push_back(std::nextafter(t, 1e300));
        }
    }
    return v;
}

TEST(Format, FixedPointNumbersAsPrintfWritesThem)
{
    for (const char* f : kFixed)
        for (double x : Edges())
            EXPECT_EQ(Ours(false, f, x), Theirs(f, x)) << f << " " << x;
}

TEST(Format, RandomNumbersOfEveryMagnitudeAsPrintfWritesThem)
{
    std::mt19937_64 rng(4711);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        double x = std::ldexp(mantissa(rng), exponent(rng));
        if (i % 4 == 3) {
            // any finite bit pattern at all
            const std::uint64_t b = bits(rng);
            std::memcpy(&x, &b, sizeof x);
            if (!std::isfinite(x))
                continue;
        }
        for (const char* f : {"%12.4lf", "%7.1lf", "%.6lf", "%11.5lf", "%5.1lf", "%.12lf", "%-9.3f"})
            ASSERT_EQ(Ours(false, f, x), Theirs(f, x)) << f << " " << x;
    }
    // values of a grid's listing: coordinates, residuals, accuracies
    std::uniform_real_distribution<double> coordinate(0.0, 400000.0), small(-0.01, 0.01);
    for (int i = 0; i < 20000; ++i) {
        const double c = coordinate(rng), s = small(rng);
        ASSERT_EQ(Ours(false, "%12.4lf ", c), Theirs("%12.4lf ", c)) << c;
        ASSERT_EQ(Ours(false, "%7.1lf", s * 1000.0), Theirs("%7.1lf", s * 1000.0)) << s;
        ASSERT_EQ(Ours(false, "%11.5lf", c / 1000.0), Theirs("%11.5lf", c / 1000.0)) << c;
    }
}

TEST(Format, NumbersThatAreNotFiniteAsPrintfWritesThem)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* f : {"%f", "%7.1lf", "%-6F", "%+f", "%08.2f"})
        for (double x : {inf, -inf, nan, -nan})
            EXPECT_EQ(Ours(false, f, x), Theirs(f, x)) << f;
}

TEST(Format, WidthsAndPrecisionsFromTheArguments)
{
    for (int w : {-12, -1, 0, 3, 12})
        for (int p : {-3, 0, 2, 7})
            for (double x : {-0.004, 0.0, 3.14159, -271.828}) {
                EXPECT_EQ(Ours(false, "%*.*f|", w, p, x), Theirs("%*.*f|", w, p, x)) << w << " " << p;
                EXPECT_EQ(Ours(false, "%*d|%-*ld|", w, 42, w, -7L), Theirs("%*d|%-*ld|", w, 42, w, -7L)) << w;
                EXPECT_EQ(Ours(false, "%*.*s|", w, p, "abcdef"), Theirs("%*.*s|", w, p, "abcdef")) << w;
            }
}

TEST(Format, WholeNumbersAsPrintfWritesThem)
{
    const long long values[] = {0, 1, -1, 9, 10, -99, 12345, -2147483647 - 1, 2147483647,
                                -9223372036854775807LL - 1, 9223372036854775807LL};
    for (long long v : values) {
        const int i = static_cast<int>(v);
        const long l = static_cast<long>(v);
        for (const char* f : {"%d", "%4d", "%-4d|", "%3d", "%1d", "%i", "%+d", "% d", "%05d", "%.3d", "%x", "%u"})
            EXPECT_EQ(Ours(false, f, i), Theirs(f, i)) << f << " " << i;
        for (const char* f : {"%ld", "%3ld", "%-12ld|", "%lu", "%zd"})
            EXPECT_EQ(Ours(false, f, l), Theirs(f, l)) << f << " " << l;
        for (const char* f : {"%lld", "%20lld", "%-21lld|", "%jd"})
            EXPECT_EQ(Ours(false, f, v), Theirs(f, v)) << f << " " << v;
    }
}

TEST(Format, TextsCharactersAndTheRestAsPrintfWritesThem)
{
    const char* texts[] = {"", "G12_7", "a name longer than fourteen", "\xe4\xf6\xfc"};
    for (const char* f : {"%s", "%14s", "%-14s", "%2s", "%.3s", "%8.2s", "%-8.0s", "%.s", "%05s", "%+6s", "% 6s",
                          "%-0s|", "x%sy%%z"})
        for (const char* t : texts)
            EXPECT_EQ(Ours(false, f, t), Theirs(f, t)) << f << " " << t;
    for (const char* f : {"%c", "%3c", "%-3c|", "%1c", "%05c"})
        for (int c : {int{'x'}, int{' '}, 0xfc})
            EXPECT_EQ(Ours(false, f, c), Theirs(f, c)) << f << " " << c;
    const double x = -1234.5678e-3;
    for (const char* f : {"%e", "%.1le", "%16.9lE", "%g", "%G", "%.3g", "%#.1f", "%a"})
        EXPECT_EQ(Ours(false, f, x), Theirs(f, x)) << f;
    EXPECT_EQ(Ours(false, "%s and %d%%, %c: %5.1lf [%-6s]", "text", 42, '!', 2.25, "ab"),
              Theirs("%s and %d%%, %c: %5.1lf [%-6s]", "text", 42, '!', 2.25, "ab"));
    // a format cut within a conversion ends there
    const char* cut = "ab%-5";
    std::string text0;
    AppendFormat(&text0, false, cut);
    EXPECT_EQ(text0, "ab");
    // what the text held before stays
    std::string text = "head ";
    AppendFormat(&text, false, "%d", 5);
    EXPECT_EQ(text, "head 5");
}

// A number that rounds to nothing is written as +0.0 is, in every width,
// flag and form; any other as it is.
TEST(Format, ASignlessZeroIsWrittenAsPlusZero)
{
    for (const char* f : {"%7.1lf", "%.4lf", "%-8.2lf|", "%+.1lf", "% .2f", "%08.3f", "%.0f", "%e", "%g"})
        for (double x : {-0.0, -1e-9, -0.04, -0.00001, -0.4, -0.6, -1e-300, -2.5}) {
            const std::string theirs = Theirs(f, x);
            const std::string mantissa = theirs.substr(0, theirs.find_first_of("eE"));
            const bool zero = mantissa.find_first_of("123456789") == std::string::npos;
            EXPECT_EQ(Ours(true, f, x), zero ? Theirs(f, 0.0) : theirs) << f << " " << x;
        }
    EXPECT_EQ(Ours(true, "%7.1lf", -0.06), "   -0.1");
    EXPECT_EQ(Ours(true, "%7.1lf", -0.05), "   -0.1");  // -0.05 lies beyond the tie
    EXPECT_EQ(Ours(true, "%7.1lf", -0.04), "    0.0");
    EXPECT_EQ(Ours(true, "%+.1lf", -0.01), "+0.0");
    EXPECT_EQ(Ours(true, "%.1le", -1e-30), "-1.0e-30");
    EXPECT_EQ(Ours(true, "%le", -0.0), "0.000000e+00");
    // without the flag the sign stays, as printf writes it
    EXPECT_EQ(Ours(false, "%7.1lf", -0.04), "   -0.0");
}

}  // namespace
