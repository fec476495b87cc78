// The result listing: its exact lines on two small networks whose results were
// computed by hand (levelling) and by an independent least-squares script
// (directions and distances), and the row formats of rejected observations,
// robust runs and functions on records set by the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "adjust/engine.h"
#include "model/access.h"
#include "model/network.h"
#include "model/options.h"
#include "report/listing.h"
#include "tests/adjust/network_fixture.h"
#include "tests/e2e/run_gelvo.h"
#include "tests/report/capture.h"

namespace {

std::string Listing(const std::string& input, const std::vector<std::string>& options)
{
    e2e::Sandbox box;
    box.write("netz.nvk", input);
    std::vector<std::string> args = {"netz.nvk"};
    args.insert(args.end(), options.begin(), options.end());
    e2e::Sandbox::Result r = box.run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out;
}

void ExpectLines(const std::string& text, const std::vector<std::string>& lines)
{
    for (const std::string& l : lines)
        EXPECT_NE(text.find("\n" + l + "\n"), std::string::npos) << "missing line\n[" << l << "]\nin\n" << text;
}

// Heights A = 100 and B = 110 fixed; N from A with +5.010 (s 10 mm) and from
// B with -4.980 (s 20 mm). Weights 4 : 1 give N = 105.012, v = +2 and -8 mm,
// vPv = 0.2 with one degree of freedom, s0^2 = 0.2, Qxx = 1/12500 m^2, so
// sN = sqrt(0.2 / 12500) = 4.0 mm, r = 0.2 and 0.8, w = 1.0, adjusted s =
// 4.0 mm, Nabla L = 3.6 x 4 / sqrt(r) = 32.2 and 16.1 mm, and the largest
// influence on N is -v (1 - r) / r = -8.0 mm from observation 0.
TEST(Listing, LevellingWithHandComputedStatistics)
{
    const std::string out = Listing(
        "s h 0.01\n.Datumspunkte\n.End\nH A 00 100.0\nH B 00 110.0\nH N 10 105.0\n"
        "S A 00 0.0 0.0\nM N h 5.010 0.01\nS B 00 0.0 0.0\nM N h -4.980 0.02\n",
        {"-a"});
    ExpectLines(out, {
        ";    2 h          (Height)",
        ";     2 Beobachtungen",
        "; -   1 Unbekannte",
        "; =   1 Freiheitsgrade",
        ";    0      Iterationen fuer L1Norm                      ",
        ";Punktnummer          Hoehe   Undulation    sH    sN    EPmax Nr.   dH     dN",
        "           A       100.0000       0.0000 ",
        "           N       105.0120       0.0000   4.0           -8.0   0   12.0       ",
        ";Beobachtungen            Wert        v           s     Red    nv    Nabla L",
        "                N      h        5.0100      2.0      4.0  20.0    1.0    32.2",
        "                N      h       -4.9800     -8.0      4.0  80.0    1.0    16.1",
    });
    // Nothing was rejected: no outlier lines.
    EXPECT_EQ(out.find("Ausreisser"), std::string::npos);
    // A network without plane points has no plane-point header.
    EXPECT_EQ(out.find("Hoch/X"), std::string::npos);
}

// The variance components of the same levelling: class h holds both
// observations, R = 0.2 + 0.8 = 1.0 and V2 = 0.002^2 + 0.008^2 = 6.8e-5 m^2,
// so the weight R / V2 is 14705.9 (per m^2, not scaled to mm), s = sqrt(V2 /
// R) = 8.2 mm against 10.0 mm a priori, F = 1e-4 / 6.8e-5 = 1.47 with the
// degrees of freedom swapped, F(10000, 2; 5 %) = 2 / 0.10259 = 19.50. The s0
// line: faktor = 1 / 0.01 = 100, weights 1 and 0.25 give vPv = 2e-5 = S0 with
// one degree of freedom, 1 / sqrt(S0) = 223.6, sqrt(S0) x faktor = 0.4472,
// F = 1 / 0.2 = 5.00 against F(10000, 1; 5 %) = 1 / 0.0039321 = 254.3.
TEST(Listing, VarianceComponentsOfTheLevelling)
{
    const std::string out = Listing(
        "s h 0.01\n.Datumspunkte\n.End\nH A 00 100.0\nH B 00 110.0\nH N 10 105.0\n"
        "S A 00 0.0 0.0\nM N h 5.010 0.01\nS B 00 0.0 0.0\nM N h -4.980 0.02\n",
        {"-a"});
    ExpectLines(out, {
        ";",
        "; 1. Varianzkomponentensch\xe4tzung",
        ";                                [mgon/mm]",
        ";Klasse Anz. Gewicht       s(a prior.)  s(a post.)       T-F   F-Quantil (5.0%)",
        ";s0       2         223.6       1.0000       0.4472     5.00   254.30  =   1",
        ";h        2       14705.9         10.0          8.2     1.47    19.50  =   1.00",
    });
}

// A, B, C fixed; P new; at A two directions (orientation unknown) and three
// distances to P from A, B and C. An independent Gauss-Newton solution gives
// P = (300.0083, 600.0023), sx 0.96 mm, sy 0.77 mm, correlation 0.407, the
// orientation -0.81 mgon with s 0.14 mgon, the residuals, redundancy numbers,
// normalised residuals and Nabla L below, and the largest influence on P,
// -3.4 mm, from the distance A-P (observation 2, r = 3.9 %).
TEST(Listing, DirectionsAndDistancesAgainstAnIndependentSolution)
{
    const std::string out = Listing(
        "s H 0.001\ns S 0.005\n.Datumspunkte\n.End\n"
        "P A 00 0.0 0.0\nP B 00 1000.0 0.0\nP C 00 0.0 1000.0\nP P 11 300.0 600.0\n"
        "S A 10 0.0\nM B H 0.0010\nM P H 70.4833\nM P S 670.826\n"
        "S B 00 0.0\nM P S 921.950\nS C 00 0.0\nM P S 500.003\n",
        {"-a", "-i"});
    ExpectLines(out, {
        ";                      [m]         [m]    [mm]  [mm] [%]  [mm]      [mm]  [mm]",
        ";Punktnummer         Hoch/X     Rechts/Y    sx    sy  k EPmax Nr.     dX     dY",
        "           A         0.0000       0.0000                    .  -1              ",
        "           P       300.0083     600.0023   1.0   0.8 40  -3.4   2    8.3    2.3",
        ";Standpunkt              A   399.99919   0.00000   0.1          -0.00081       ",
        "                B      H        0.00100    -0.2      0.1  46.3    1.4     0.8",
        "                P      H       70.48330     0.2      0.1  46.3    1.4     0.8",
        // The same target again: its name is left out.
        "                       S      670.8260      0.1      1.0   3.9    0.7    17.2",
        ";Standpunkt              B     0.00000   0.00000                               ",
        "                P      S      921.9500     -0.3      0.7  48.5    0.5     3.6",
        "                P      S      500.0030      0.1      0.7  54.9    0.2     3.2",
    });
    ExpectLines(out, {";     5 Beobachtungen", "; -   3 Unbekannte", "; =   2 Freiheitsgrade"});
}

// Rows whose statistics the test sets, on a network read in-process.
class Rows : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadNetwork("rows.nvk",
                    "s H 0.001\ns S 0.005\n.Datumspunkte\n.End\n"
                    "P A 00 0.0 0.0\nP B 00 1000.0 0.0\nP P 00 300.0 600.0\n"
                    "S A 00 0.0\nM B H2 50.0\nM B S 1000.004\nM P S 670.826\nM P H 70.4833\n"
                    "S B 00 0.0\nM P S 921.95\nM A S 1000.0\nM P H2 300.0\nM P H 250.0\n"
                    ".Funktionen\nM P S 921.95\n.End\n");
    }
    void TearDown() override { UnloadNetwork(); }

    static void Set(int nr, int elim, double v, double r, double w, double s)
    {
        FindRec(&MWerte, nr);
        MW.elim = elim;
        MW.v = v;
        MW.r = r;
        MW.w = w;
        MW.sAdj = s;
        RewriteRec(&MWerte);
    }

    static std::string Block(bool functions, bool robust)
    {
        return "\n" + Capture([&](FILE* f) { pMWert(f, true, true, functions, false, robust); });
    }
};

TEST_F(Rows, RejectedActiveAndSecondFaceRows)
{
    Set(0, 0, 0.0002, 0.5, 1.2, 0.0003);
    Set(2, -3, 0.0123, 0.4, 9.0, 0.0042);  // data snooping, pass 3: test value 4.2
    Set(3, 1, -0.0004, 0.4, 9.0, 0.0025);  // L1 test, pass 1
    Set(4, 0, 0.001, 0.5, 3.7, 0.002);     // w above GWDS 3.6
    Set(5, 0, 0.0, 0.0, -1.0, 0.0);        // no redundancy: no w, no Nabla L
    const std::string text = Block(false, false);
    ExpectLines(text, {
        ";Beobachtungen            Wert        v           s     Red    nv    Nabla L",
        // H2 stored as 250 gon is listed as its second-face reading 50.
        "                B     H2       50.00000     0.2      0.3  50.0    1.2     1.5",
        "                       S     1000.0040      0.0      0.0   0.0    0.0       .",
        "                P      S      670.8260     12.3 -------- check     4.2  DS(3)",
        "                       H       70.48330    -0.4 -------- check     2.5  L1(1)",
        "                P      S      921.9500      1.0      2.0  50.0    3.7>   10.2",
        "                A      S     1000.0000      0.0      0.0   0.0       .      .",
        // H2 stored as 100 gon is listed as 300; a class H value as stored.
        "                P     H2      300.00000     0.0      0.0   0.0    0.0       .",
        "                       H      250.00000     0.0      0.0   0.0    0.0       .",
    });
    EXPECT_EQ(text.find("921.9500      0.0"), std::string::npos) << "the function is not an observation";
}

TEST_F(Rows, RobustRunsUseTheShortHeader)
{
    Set(4, 0, 0.001, 0.5, 3.7, 0.002);
    Set(2, -3, 0.0123, 0.4, 9.0, 0.0042);
    const std::string text = Block(false, true);
    ExpectLines(text, {
        ";Beobachtungen            Wert        v           T",
        "                P      S      921.9500      1.0      2.0                     ",
        "                P      S      670.8260     12.3 -------- check     4.2  DS(3)",
    });
}

TEST_F(Rows, FunctionsShowTheirTestAgainstTheTQuantile)
{
    // tinv(1000, 0.025) is about 1.962: T = 2.10 fails, T = 1.50 passes.
    Freigrad = 1000;
    TTest_alpha = 0.025;
    Set(8, 0, 0.0021, 0.0, 2.10, 0.0015);
    std::string text = Block(true, false);
    ExpectLines(text, {
        ";Funktionen               Wert        d           s     T     T-Quantil (2.5%)",
        "                P      S      921.9500      2.1      1.5   2.1    1.96     <>",
    });
    Set(8, 0, 0.0021, 0.0, 1.50, 0.0015);
    text = Block(true, false);
    ExpectLines(text, {"                P      S      921.9500      2.1      1.5   1.5    1.96     =="});
    TTest_alpha = 5.0;
    Freigrad = 0;
}

}  // namespace

namespace {

std::string InputForm(const std::string& name, const std::string& text, int* functions)
{
    LoadNetwork(name, text);
    const bool wasOut = isOutName;
    isOutName = true;
    std::snprintf(OutName, kNameSize, "%s.form", name.c_str());
    Ergebnis(false, false, false, &HeadInfo, false);
    isOutName = wasOut;
    *functions = anz_funkt;
    UnloadNetwork();
    std::string form = e2e::read_file(std::string(OutName));
    // Without the run header.
    return form.substr(form.find("Projekt"));
}

// Functions go back into their own section; a target height that changes
// inside it is set outside the section, where the reader takes settings.
TEST(InputFormFunctions, ReadBackAsFunctionsWithTheirTargetHeights)
{
    const std::string a =
        "s S 0.005\ns D 0.003\n.Datumspunkte\n.End\nP A 00 0.0 0.0\nP P 11 300.0 600.0\n"
        "S A 00 0.0 1.5\nM P S 670.826\nt = 1.2\nM P D 670.9\n"
        ".Funktionen\nM P S 670.0\n.End\nt = 1.6\n.Funktionen\nM P D 671.0\n.End\n";
    int fa = 0, fb = 0;
    const std::string b = InputForm("fa.nvk", a, &fa);
    const std::string c = InputForm("fb.nvk", b, &fb);
    EXPECT_EQ(fa, 2);
    EXPECT_EQ(fb, 2);
    EXPECT_EQ(c, b);
    EXPECT_NE(b.find("t = 1.200000\nM              P      D    670.9000 \n"
                     ".Funktionen\nM              P      S    670.0000 \n.End\nt = 1.600000\n.Funktionen\n"
                     "M              P      D    671.0000 \n.End\n"),
              std::string::npos)
        << b;
}

// Class standard deviations keep the six decimals wherever these give the
// value back; only what six decimals would round off goes in exponent form.
TEST(InputFormClasses, SixDecimalsUnlessTheyLoseTheValue)
{
    int f = 0;
    const std::string b = InputForm(
        "cl.nvk",
        "s h 0.0005 0.000002\ns h(b) 0.00012345\ns h(c) 0.0000004\n.Datumspunkte\n.End\n"
        "H A 00 100.0\nH N 10 105.0\nS A 00 0.0 0.0\nM N h 5.010\nM N h(b) 5.011\nM N h(c) 5.012\n",
        &f);
    EXPECT_NE(b.find("\ns h 0.000500 0.000002\ns h(b) 1.234500e-04 0.000000\ns h(c) 4.000000e-07 0.000000\n"),
              std::string::npos)
        << b;
}

}  // namespace

namespace {

// The published adjusted values and standard deviations (Niemeier 2008) as
// the listing shows them: heights 68.9235 (3.12 mm), 60.7153 (2.60),
// 63.1938 (1.97), 56.2838 (2.63), 44.3226 (2.30); plane points Z108
// 27816.1166 (3.01) 40759.3769 (3.13) and Z110 27904.0042 (2.89) 41373.0193
// (3.12), the book's easting first.
TEST(ListingTextbook, NiemeierNetworksShowThePublishedValues)
{
    struct Case {
        const char* file;
        std::vector<std::string> starts;
    };
    const Case cases[] = {
        {"adjust_niemeier_hoehe_fest.nvk",
         {"           1        68.9235       0.0000   3.1 ", "           2        60.7153       0.0000   2.6 ",
          "           3        63.1938       0.0000   2.0 ", "           4        56.2838       0.0000   2.6 ",
          "           5        44.3226       0.0000   2.3 "}},
        {"adjust_niemeier_richtung_strecke.nvk",
         {"        Z108     27816.1166   40759.3769   3.0   3.1 ",
          "        Z110     27904.0042   41373.0193   2.9   3.1"}},
    };
    for (const Case& c : cases) {
        const std::string input = e2e::read_file(std::string(GELVO_SOURCE_DIR) + "/tests/e2e/data/" + c.file);
        ASSERT_FALSE(input.empty()) << c.file;
        const std::string out = Listing(input, {"-a", "-i"});
        for (const std::string& s : c.starts)
            EXPECT_NE(out.find("\n" + s), std::string::npos) << s << "\n" << out;
    }
}

}  // namespace

namespace {

// A 3D point Q observed twice per axis (s 10 mm): X 1.01 and 0.99, Y 2.00
// and 2.02, Z 3.00 twice. Q = (1.00, 2.01, 3.00), vPv = 4 with 3 degrees of
// freedom, so each axis has s = sqrt(4/3) x 10 / sqrt(2) = 8.165 mm; the
// fixed point R prints six blanks per axis. Debug mode appends the printed
// values, their standard deviations and the correlations to xerg.m.
TEST(Listing, PointsInSpaceAndTheirDebugMatrices)
{
    e2e::Sandbox box;
    box.write("k.nvk", "s X 0.01\ns Y 0.01\ns Z 0.01\n.Datumspunkte\n.End\nK Q 111 1.0 2.0 3.0\nK R 000 5 5 5\n"
                       "X Q 1.01\nX Q 0.99\nY Q 2.0\nY Q 2.02\nZ Q 3.0\nZ Q 3.0\n");
    e2e::Sandbox::Result r = box.run({"k.nvk", "-a", "-D", "-ok.txt"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string out = box.read("k.txt");
    ExpectLines(out, {
        ";Punktnummer           X            Y            Z       sX    sY    sZ",
        "           Q         1.0000       2.0100       3.0000   8.2   8.2   8.2 ",
        "           R         5.0000       5.0000       5.0000                   ",
    });
    const std::string m = box.read("xerg.m");
    EXPECT_NE(m.find("Xxyzx=["), std::string::npos);
    EXPECT_NE(m.find("8.16496580928"), std::string::npos) << m;
    EXPECT_NE(m.find("Xxyzk=["), std::string::npos);
}

// A number that comes out as a zero is written as +0.0 would be, in every
// width, alignment and form; every other conversion as printf writes it.
TEST(ListingPrintf, AZeroIsWrittenWithoutItsSign)
{
    char buf[64];
    auto text = [&buf](int n) {
        EXPECT_EQ(n, static_cast<int>(std::string(buf).size()));
        return std::string(buf);
    };
    EXPECT_EQ(text(lsnprintf(buf, sizeof buf, "%7.1lf", -1e-9)), "    0.0");
    EXPECT_EQ(text(lsnprintf(buf, sizeof buf, "%.4lf", -0.00001)), "0.0000");
    EXPECT_EQ(text(lsnprintf(buf, sizeof buf, "%-8.2lf|", -0.001)), "0.00    |");
    EXPECT_EQ(text(lsnprintf(buf, sizeof buf, "%le", -0.0)), "0.000000e+00");
    EXPECT_EQ(text(lsnprintf(buf, sizeof buf, "%g", -0.0)), "0");
    EXPECT_EQ(text(lsnprintf(buf, sizeof buf, "%*.*lf", 8, 2, -0.001)), "    0.00");
    EXPECT_EQ(text(lsnprintf(buf, sizeof buf, "%+.1lf", -0.01)), "+0.0");
    // Not zeros: as they are.
    EXPECT_EQ(text(lsnprintf(buf, sizeof buf, "%16.9lE", 0.1)), " 1.000000000E-01");
    EXPECT_EQ(text(lsnprintf(buf, sizeof buf, "%.1le", -1e-30)), "-1.0e-30");
    EXPECT_EQ(text(lsnprintf(buf, sizeof buf, "%7.1lf", -0.06)), "   -0.1");
    EXPECT_EQ(text(lsnprintf(buf, sizeof buf, "%d %ld %s %c %5.1f%%", -3, -7L, "-0.0", 'y', -0.04)),
              "-3 -7 -0.0 y   0.0%");
    EXPECT_EQ(text(lsnprintf(buf, sizeof buf, "%3d|%-4s|%.0lf", 12, "ab", -0.4)), " 12|ab  |0");
    // A text longer than the room is cut as snprintf cuts it.
    char small[4];
    EXPECT_EQ(lsnprintf(small, sizeof small, "%.3lf", -0.0001), 5);
    EXPECT_STREQ(small, "0.0");
}

// Texts and characters in every width, alignment, precision and flag come
// out as the C library writes them.
TEST(ListingPrintf, TextsAndCharactersAsPrintfWritesThem)
{
    const char* formats[] = {"%s", "%14s", "%-14s", "%2s", "%.3s", "%8.2s", "%-8.0s", "%.s", "%05s",
                             "%+6s", "%#6s", "% 6s", "%-0s|", "%7s%c ", "%%%s%%"};
    const char* texts[] = {"", "G12_7", "a name longer than fourteen", "\xe4\xf6\xfc"};
    char want[128], got[128];
    for (const char* f : formats)
        for (const char* t : texts) {
            const int n = std::snprintf(want, sizeof want, f, t, '+');
            EXPECT_EQ(lsnprintf(got, sizeof got, f, t, '+'), n) << f << " " << t;
            EXPECT_STREQ(got, want) << f << " " << t;
        }
    const char* charFormats[] = {"%c", "%3c", "%-3c|", "%c%c", "%1c"};
    for (const char* f : charFormats)
        for (int c : {int{'x'}, int{' '}, int{'>'}, 0xfc}) {
            const int n = std::snprintf(want, sizeof want, f, c, c);
            EXPECT_EQ(lsnprintf(got, sizeof got, f, c, c), n) << f << " " << c;
            EXPECT_STREQ(got, want) << f << " " << c;
        }
    // the width and precision from the arguments
    std::snprintf(want, sizeof want, "%*.*s|%-*s", 6, 2, "abcdef", 4, "x");
    lsnprintf(got, sizeof got, "%*.*s|%-*s", 6, 2, "abcdef", 4, "x");
    EXPECT_STREQ(got, want);
}

}  // namespace
