// The least-squares engine on small networks whose results are computed by
// hand: free and constrained levelling, datum columns of plane networks,
// statistics, data snooping, iterations and the variance components.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "MAT/matrix.h"
#include "adjust/engine.h"
#include "adjust/matutil.h"
#include "model/names.h"
#include "model/network.h"
#include "model/options.h"
#include "tests/adjust/network_fixture.h"

namespace {

// The levelling triangle h1 -> h2 (1.000), h2 -> h3 (2.000), h1 -> h3 (3.003)
// with unit weights: the misclosure 3 mm goes 1 mm into each residual.
std::string Triangle(const std::string& h1Code, bool datumSection)
{
    std::string t;
    if (datumSection)
        t += ".Datumspunkte\nH h1 " + h1Code + " 0.0\nH h2 0 1.0\n.End\n";
    else
        t += ".Datumspunkte\n.End\nH h1 " + h1Code + " 0.0\nH h2 1 1.0\n";
    t += "H h3 1 3.0\ns h 1.0\n.Beobachtungen\nS h1 00 0.0\nM h2 h 1.0\nM h3 h 3.003\n"
         "S h2 00 0.0\nM h3 h 2.0\n.End\n";
    return t;
}

struct Options {
    bool frei, teilspur;
};

class Engine : public ::testing::Test {
protected:
    void Load(const std::string& text, Options o = {false, false})
    {
        isFrei = o.frei;
        isTeilspur = o.teilspur;
        isNoDatumRotation = isNoDatumMasstab = false;
        LoadNetwork("engine.nvk", text);
        loaded = true;
    }
    void TearDown() override
    {
        if (loaded)
            UnloadNetwork();
        isFrei = isTeilspur = false;
    }
    static void Solve()
    {
        MakeAMatrix(false, true);
        NvkNet(&A, &_P, &kl, isFrei ? &B : nullptr, anzbed > 0 ? &A2 : nullptr,
               anzbed > 0 ? &w2 : nullptr, &Qxx, &xdach, &v, &S0, &QLL);
        UpdateX0();
        GetVerbesserungen(false, 0);
    }
    static double Height(const char* name)
    {
        FindRec(&HoehenListe, PointNameIDX(name));
        return HOEHE.h[0];
    }
    static int Unknown(const char* name)
    {
        FindRec(&HoehenListe, PointNameIDX(name));
        return HOEHE.x0nr[0];
    }
    // Sum of the redundancy numbers and v'Pv over the active observations.
    static void Sums(double* r, double* vpv)
    {
        *r = *vpv = 0.0;
        int j = 0;
        if (FirstRec(&MWerte)) {
            do {
                ReadRec(&MWerte);
                if (MW.elim != 0 || MW.isFunction)
                    continue;
                *r += MW.r;
                *vpv += MW.v * MW.v / Wert(&Qll, j, j);
                ++j;
            } while (NextRec(&MWerte));
        }
    }
    bool loaded = false;
};

TEST(Faktor, PowerOfTenOfTheSmallestClass)
{
    const struct {
        double m, faktor;
    } cases[] = {{0.003, 1000.0}, {5.0, 1.0}, {10.0, 0.1}, {1.0, 1.0}, {0.5, 10.0}, {1e32, 1e-32},
                 // what should never arrive still ends: a negative value by its
                 // magnitude, zero and non-finite values with the factor 1
                 {-0.003, 1000.0}, {0.0, 1.0}, {HUGE_VAL, 1.0}, {-HUGE_VAL, 1.0}, {std::nan(""), 1.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(FaktorAus(c.m), c.faktor, c.faktor * 1e-12) << c.m;
}

TEST_F(Engine, FreeLevellingOverADatumSubsetHasTheCofactorsOfThePartialTrace)
{
    // Datum {h1, h2}: x1 + x2 = 0. By hand, with N+ = (I - J/3)/3 and the
    // S-transformation S = I - G B'/(B'G): Qxx = S N+ S' =
    // [1/6 -1/6 0; -1/6 1/6 0; 0 0 1/2].
    Load(Triangle("0", true), {true, false});
    Solve();
    EXPECT_EQ(anz_datum, 1);
    EXPECT_EQ(Freigrad, 1);
    const int i1 = Unknown("h1"), i2 = Unknown("h2"), i3 = Unknown("h3");
    EXPECT_NEAR(SymWert(&Qxx, i1, i1), 1.0 / 6.0, 1e-12);
    EXPECT_NEAR(SymWert(&Qxx, i1, i2), -1.0 / 6.0, 1e-12);
    EXPECT_NEAR(SymWert(&Qxx, i1, i3), 0.0, 1e-12);
    EXPECT_NEAR(SymWert(&Qxx, i3, i3), 0.5, 1e-12);
    EXPECT_NEAR(Height("h1"), -0.0005, 1e-9);
    EXPECT_NEAR(Height("h2"), 1.0005, 1e-9);
    EXPECT_NEAR(Height("h3"), 3.0015, 1e-9);
    EXPECT_NEAR(S0, 3e-6, 1e-15);
    double r, vpv;
    Sums(&r, &vpv);
    EXPECT_NEAR(r, Freigrad, 1e-9);
    EXPECT_NEAR(vpv, S0 * Freigrad, 1e-15);
}

TEST_F(Engine, FreeAndMinimallyConstrainedNetworksShareResidualsAndS0)
{
    double vFree[3], vFixed[3], s0Free;
    Load(Triangle("0", true), {true, false});
    Solve();
    s0Free = S0;
    for (int j = 0; j < 3; ++j)
        vFree[j] = Wert(&v, j, 0);
    UnloadNetwork();
    isFrei = false;
    LoadNetwork("engine.nvk", Triangle("0", false));
    Solve();
    EXPECT_EQ(anz_ubk, 2);
    EXPECT_EQ(Freigrad, 1);
    EXPECT_NEAR(S0, s0Free, 1e-15);
    for (int j = 0; j < 3; ++j) {
        vFixed[j] = Wert(&v, j, 0);
        EXPECT_NEAR(vFixed[j], vFree[j], 1e-12);
        EXPECT_NEAR(std::fabs(vFixed[j]), 0.001, 1e-12);
    }
    // h1 fixed: Qxx of h3 by hand = (N^-1) with N = [2 -1; -1 2] -> 2/3.
    EXPECT_NEAR(SymWert(&Qxx, Unknown("h3"), Unknown("h3")), 2.0 / 3.0, 1e-12);
    double r, vpv;
    Sums(&r, &vpv);
    EXPECT_NEAR(r, 1.0, 1e-9);
    EXPECT_NEAR(vpv, S0 * Freigrad, 1e-15);
}

// Three plane datum points; directions only, then with distances of each kind.
std::string Plane(const std::string& extra)
{
    return ".Datumspunkte\nP A 00 0.0 0.0\nP B 00 1000.0 0.0\nP C 00 0.0 1000.0\n.End\n"
           "H A 0 100.0\nH B 0 110.0\nH C 0 90.0\n.Beobachtungen\n"
           "S A 10 0.0\nM B H 0.0\nM C H 100.0\nS B 10 0.0\nM C H 150.0\nM A H 200.0\n"
           "S C 10 0.0\nM A H 300.0\nM B H 350.0\n" +
           extra + ".End\n";
}

TEST_F(Engine, DatumColumnsFollowWhatTheObservationsFix)
{
    const struct {
        const char* extra;
        bool noRotation, noScale;
        int columns;
    } cases[] = {
        {"", false, false, 4},
        {"S A 10 0.0\nM B S 1000.0\n", false, false, 3},
        {"S A 10 0.0\nM B D 1000.05\n", false, false, 3},
        {"S A 10 0.0\nM B S 1000.0\n", false, true, 4},
        {"S A 10 0.0\nM B S 1000.0\n", true, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        Load(Plane(c.extra), {true, false});
        isNoDatumRotation = c.noRotation;
        isNoDatumMasstab = c.noScale;
        MakeAMatrix(false, true);
        EXPECT_EQ(anz_datum, c.columns);
        EXPECT_EQ(B.cols, c.columns);
        // The columns are orthonormal over the datum coordinates.
        for (int a = 0; a < B.cols; ++a)
            for (int b = 0; b < B.cols; ++b) {
                double dot = 0.0;
                for (int k = 0; k < anz_ubk; ++k)
                    dot += Wert(&B, k, a) * Wert(&B, k, b);
                EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-12);
            }
        UnloadNetwork();
        loaded = false;
    }
}

TEST_F(Engine, NoUnknownsNoObservationsOrTooFewObservationsStop)
{
    Load(".Datumspunkte\n.End\nH h1 0 0.0\nH h2 0 1.0\n.Beobachtungen\nS h1 00 0.0\nM h2 h 1.0\n.End\n");
    EXPECT_EXIT(MakeAMatrix(false, true), ::testing::ExitedWithCode(54), "");
    anz_ubk = 3;
    EXPECT_EXIT(MakeAMatrix(false, true), ::testing::ExitedWithCode(32), "");
    anz_mw = 0;
    EXPECT_EXIT(MakeAMatrix(false, true), ::testing::ExitedWithCode(55), "");
}

// Eight repeated measurements of each side of the triangle, with small
// errors of +-0.5 mm and a blunder of 2 cm in one of them.
std::string Repeated(int blunder, int second = -1)
{
    std::string t = ".Datumspunkte\n.End\nH h1 0 0.0\nH h2 1 1.0\nH h3 1 3.0\ns h 0.001\n"
                    ".Beobachtungen\nS h1 00 0.0\n";
    const double e[8] = {0.0005, -0.0004, 0.0003, -0.0005, 0.0002, 0.0004, -0.0003, -0.0002};
    int n = 0;
    auto line = [&](const char* to, double d, int k) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "M %s h %.4f\n", to, d + e[k] + (n == blunder ? 0.02 : 0.0) +
                      (n == second ? -0.03 : 0.0));
        t += buf;
        ++n;
    };
    for (int k = 0; k < 8; ++k)
        line("h2", 1.0, k);
    for (int k = 0; k < 8; ++k)
        line("h3", 3.0, (k + 3) % 8);
    t += "S h2 00 0.0\n";
    for (int k = 0; k < 8; ++k)
        line("h3", 2.0, (k + 5) % 8);
    return t + ".End\n";
}

TEST_F(Engine, DataSnoopingRemovesThePlantedBlunderAndNothingElse)
{
    for (int blunder : {3, 12, 21}) {
        SCOPED_TRACE(blunder);
        Load(Repeated(blunder));
        GWDS = 3.6;
        DataSnooping();
        int eliminated = 0;
        for (int rec = 0; rec < MWerte.count; ++rec) {
            FindRec(&MWerte, rec);
            if (MW.elim != 0) {
                ++eliminated;
                EXPECT_EQ(rec, blunder);
                EXPECT_EQ(MW.elim, -1);
            }
        }
        EXPECT_EQ(eliminated, 1);
        EXPECT_EQ(anz_mw, 23);
        EXPECT_EQ(Durchgang, 2);
        UnloadNetwork();
        loaded = false;
    }
}

TEST_F(Engine, DataSnoopingTakesTwoBlundersInTwoPassesLargestFirst)
{
    Load(Repeated(12, 4));  // 2 cm in observation 12, -3 cm in observation 4
    GWDS = 3.6;
    DataSnooping();
    FindRec(&MWerte, 4);
    EXPECT_EQ(MW.elim, -1);
    FindRec(&MWerte, 12);
    EXPECT_EQ(MW.elim, -2);
    EXPECT_EQ(anz_mw, 22);
    EXPECT_EQ(Durchgang, 3);
}

TEST_F(Engine, TheL1TestMarksEveryObservationAtOrAboveTheBound)
{
    Load(Triangle("0", false));
    Solve();
    // Each residual is 1 mm, its standard deviation sqrt(S0 * qd) with
    // qd = 2/3 and S0 = 3e-6: t = 0.001 / sqrt(2e-6) = 0.7071.
    const double t = 0.001 / std::sqrt(2e-6);
    L1Test = t + 1e-9;
    Durchgang = 1;
    EXPECT_EQ(GetVerbesserungen(true, 1), 0);
    FindRec(&MWerte, 0);
    EXPECT_NEAR(MW.sAdj, t / 1000.0, 1e-12);
    L1Test = t - 1e-9;
    EXPECT_EQ(GetVerbesserungen(true, 1), 3);
    EXPECT_EQ(anz_mw, 0);
    FindRec(&MWerte, 2);
    EXPECT_EQ(MW.elim, 1);
    FindRec(&Klasse, FindParamName("h"));
    EXPECT_EQ(KLASSE.count, 0);
    EXPECT_FALSE(isQllExist);
    L1Test = 1.96;
}

TEST_F(Engine, DataSnoopingWithoutBlunderIsOnePass)
{
    Load(Repeated(-1));
    GWDS = 3.6;
    DataSnooping();
    EXPECT_EQ(anz_mw, 24);
    EXPECT_EQ(Durchgang, 1);
}

TEST_F(Engine, IterationsStopAtTheThresholdOrTheLimit)
{
    Load(Triangle("0", false));
    Iterationen[kIterEndL2] = {1, 1e-6, 0, 0.0};
    MakeL2Norm(kIterEndL2);
    EXPECT_EQ(Iterationen[kIterEndL2].done, 1);
    EXPECT_FALSE(QuickMode);
    // The network is linear: the second pass has corrections of zero.
    Iterationen[kIterEndL2] = {10, 1e-12, 0, 0.0};
    MakeL2Norm(kIterEndL2);
    EXPECT_EQ(Iterationen[kIterEndL2].done, 1);
    EXPECT_LT(Iterationen[kIterEndL2].lastNorm, 1e-20);
    EXPECT_NEAR(Height("h3"), 3.0 + 0.002, 1e-9);
}

// One new point N from four known corners by equally weighted distances, the
// one to D 600 m too long: the residuals are of the size of the distances,
// and the Gauss-Newton steps shrink only by a constant factor (plain steps
// take 25 iterations to a norm of 1e-12). The iteration must still reach the
// least-squares point, found here by Newton's method with the full Hessian of
// the sum of squares; a limit set by -i holds as it stands.
TEST_F(Engine, GrossErrorsStillConvergeToTheLeastSquaresPointUnlessTheLimitWasSet)
{
    const double corner[4][2] = {{0.0, 0.0}, {1000.0, 0.0}, {0.0, 1000.0}, {1000.0, 1000.0}};
    const char* const names[4] = {"A", "B", "C", "D"};
    double d[4];
    std::string text = "s S 0.01\n.Datumspunkte\n.End\n";
    for (int i = 0; i < 4; ++i) {
        d[i] = std::hypot(400.0 - corner[i][0], 300.0 - corner[i][1]) + (i == 3 ? 600.0 : 0.0);
        text += std::string("P ") + names[i] + " 00 " + std::to_string(corner[i][0]) + " " +
                std::to_string(corner[i][1]) + "\n";
    }
    text += "P N 11 400.0 300.0\n.Beobachtungen\n";
    for (int i = 0; i < 4; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "S %s 00 0.0\nM N S %.6f\n", names[i], d[i]);
        text += line;
    }
    text += ".End\n";

    // Newton on F(p) = sum (d_i - |p - c_i|)^2 from the true point.
    double x = 400.0, y = 300.0;
    for (int k = 0; k < 50; ++k) {
        double g[2] = {0.0, 0.0}, h[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < 4; ++i) {
            const double dx = x - corner[i][0], dy = y - corner[i][1], s = std::hypot(dx, dy);
            const double r = d[i] - s, ux = dx / s, uy = dy / s;
            g[0] -= 2.0 * r * ux;
            g[1] -= 2.0 * r * uy;
            // d2F = 2 (u u' - r (I - u u') / s)
            h[0] += 2.0 * (ux * ux - r * (1.0 - ux * ux) / s);
            h[1] += 2.0 * (ux * uy + r * ux * uy / s);
            h[2] += 2.0 * (uy * uy - r * (1.0 - uy * uy) / s);
        }
        const double det = h[0] * h[2] - h[1] * h[1];
        x -= (h[2] * g[0] - h[1] * g[1]) / det;
        y -= (h[0] * g[1] - h[1] * g[0]) / det;
    }
    ASSERT_LT(std::hypot(x - 297.8406, y + 20.1501), 0.001);  // the minimum plain steps end at, too

    Load(text);
    Iterationen[kIterEndL2] = {10, 1e-12, 0, 0.0};
    testing::internal::CaptureStderr();
    MakeL2Norm(kIterEndL2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("W0001"), std::string::npos) << err;
    EXPECT_LE(Iterationen[kIterEndL2].lastNorm, 1e-12);
    FindRec(&PunktListe, PointNameIDX("N"));
    EXPECT_NEAR(PKT.c[0], x, 1e-5);
    EXPECT_NEAR(PKT.c[1], y, 1e-5);
    UnloadNetwork();
    loaded = false;

    Load(text);
    Iterationen[kIterEndL2] = {3, 1e-12, 0, 0.0};
    IterationenVorgegeben[kIterEndL2] = true;
    testing::internal::CaptureStderr();
    MakeL2Norm(kIterEndL2);
    err = testing::internal::GetCapturedStderr();
    IterationenVorgegeben[kIterEndL2] = false;
    EXPECT_EQ(Iterationen[kIterEndL2].done, 3);
    EXPECT_NE(err.find("W0001"), std::string::npos) << err;
    Iterationen[kIterEndL2] = {10, 1e-6, 0, 0.0};
}

// One new point N intersected by directions from four known stations of
// fixed orientation, the one from D 50 gon off. From a start a kilometre or
// more away, a whole Gauss-Newton step overshoots (plain steps end with
// message 2 from every start below); a step whose next linearisation shows
// a higher l'Pl is shortened, and every start must end at the least-squares
// point, found here by Newton's method with the full Hessian of the sum of
// squares from the true point.
TEST_F(Engine, AStepThatRaisesTheSumOfSquaresIsShortenedUntilItLowersIt)
{
    const double corner[4][2] = {{0.0, 0.0}, {1000.0, 0.0}, {0.0, 1000.0}, {1000.0, 1000.0}};
    const char* const names[4] = {"A", "B", "C", "D"};
    const double kGon = 200.0 / 3.14159265358979323846;
    double obs[4];
    for (int i = 0; i < 4; ++i)
        obs[i] = std::atan2(300.0 - corner[i][1], 400.0 - corner[i][0]) + (i == 3 ? 50.0 / kGon : 0.0);

    double x = 400.0, y = 300.0;
    for (int k = 0; k < 60; ++k) {
        double g[2] = {0.0, 0.0}, h[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < 4; ++i) {
            const double dx = x - corner[i][0], dy = y - corner[i][1], s2 = dx * dx + dy * dy;
            const double r = std::remainder(obs[i] - std::atan2(dy, dx), 2.0 * 3.14159265358979323846);
            // the bearing's gradient and Hessian
            const double tx = -dy / s2, ty = dx / s2;
            const double txx = 2.0 * dx * dy / (s2 * s2), txy = (dy * dy - dx * dx) / (s2 * s2);
            g[0] -= 2.0 * r * tx;
            g[1] -= 2.0 * r * ty;
            h[0] += 2.0 * (tx * tx - r * txx);
            h[1] += 2.0 * (tx * ty - r * txy);
            h[2] += 2.0 * (ty * ty + r * txx);
        }
        const double det = h[0] * h[2] - h[1] * h[1];
        x -= (h[2] * g[0] - h[1] * g[1]) / det;
        y -= (h[0] * g[1] - h[1] * g[0]) / det;
    }
    ASSERT_LT(std::hypot(x - 725.2442, y - 174.5353), 0.001);

    const double starts[][2] = {{1500.0, -800.0}, {-900.0, 1200.0}, {3000.0, 3000.0},
                                {5000.0, -2000.0}, {-3000.0, -3000.0}, {700.0, 2400.0}};
    for (const auto& start : starts) {
        std::string text = "s H 0.001\n.Datumspunkte\n.End\n";
        char line[96];
        for (int i = 0; i < 4; ++i) {
            std::snprintf(line, sizeof line, "P %s 00 %.4f %.4f\n", names[i], corner[i][0], corner[i][1]);
            text += line;
        }
        std::snprintf(line, sizeof line, "P N 11 %.4f %.4f\n.Beobachtungen\n", start[0], start[1]);
        text += line;
        for (int i = 0; i < 4; ++i) {
            std::snprintf(line, sizeof line, "S %s 00 0.0\nM N H %.8f\n", names[i],
                          std::fmod(obs[i] * kGon + 400.0, 400.0));
            text += line;
        }
        text += ".End\n";
        Load(text);
        Iterationen[kIterEndL2] = {10, 1e-12, 0, 0.0};
        testing::internal::CaptureStderr();
        MakeL2Norm(kIterEndL2);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("W0001"), std::string::npos) << start[0] << " " << start[1] << "\n" << err;
        FindRec(&PunktListe, PointNameIDX("N"));
        EXPECT_NEAR(PKT.c[0], x, 1e-5) << start[0] << " " << start[1];
        EXPECT_NEAR(PKT.c[1], y, 1e-5) << start[0] << " " << start[1];
        UnloadNetwork();
        loaded = false;
    }
    Iterationen[kIterEndL2] = {10, 1e-6, 0, 0.0};
}

TEST(FTestCase, RatiosAboveOneAndSwappedDegrees)
{
    double F, q;
    FTest_alpha = 0.05;
    EXPECT_TRUE(FTest(1.0, 1.0, 10, 10000, &F, &q));
    EXPECT_DOUBLE_EQ(F, 1.0);
    // 4 against 1 with (10, inf): F(0.95; 10, inf) = 1.83 (tables), fails.
    EXPECT_FALSE(FTest(4.0, 1.0, 10, 10000, &F, &q));
    EXPECT_NEAR(q, 1.83, 0.02);
    // The inverted ratio is tested with (10000, 10): F(0.95; inf, 10) = 2.54.
    EXPECT_TRUE(FTest(1.0, 2.0, 10, 10000, &F, &q));
    EXPECT_DOUBLE_EQ(F, 2.0);
    EXPECT_NEAR(q, 2.54, 0.1);
}

TEST_F(Engine, VarianceComponentsReplaceAFailingClass)
{
    Load(Repeated(-1));
    FTest_alpha = 0.05;
    Solve();
    // The errors of +-0.5 mm against an a-priori 1 mm: the class fails
    // (s = 0.4 mm) and takes its estimate.
    EXPECT_FALSE(Varianz(nullptr, false, false));
    EXPECT_FALSE(isQllExist);
    FindRec(&Klasse, FindParamName("h"));
    EXPECT_EQ(KLASSE.count, 24);
    EXPECT_NEAR(KLASSE.sumR, Freigrad, 1e-9);
    const double s = KLASSE.s0;
    EXPECT_LT(s, 0.001);
    Solve();
    EXPECT_NEAR(S0 * faktor * faktor, 1.0, 1e-6);
    // A class without a constant part is not tested and keeps its values.
    FindRec(&Klasse, FindParamName("h"));
    KLASSE.s0 = 0.0;
    RewriteRec(&Klasse);
    EXPECT_TRUE(Varianz(nullptr, false, false));
    FindRec(&Klasse, FindParamName("h"));
    EXPECT_EQ(KLASSE.s0, 0.0);
}

// Distances only, points 1 and 2 fixed (Benning 1982), with one function
// (the north coordinate of point 3) and optionally a condition.
std::string Distances(const std::string& extra)
{
    return "s S 0.01\n.Datumspunkte\n.End\nP 1 00 0 1000\nP 2 00 1000 1000\nP 3 11 0 0\n"
           "P 4 11 1000 0\np L 0 1000.0\n.Beobachtungen\nS 1 00 0.0\nM 3 S 1000.02\n"
           "M 4 S 1414.20\nS 2 00 0.0\nM 3 S 1414.24\nM 4 S 999.98\nS 3 00 0.0\nM 4 S 1000.00\n"
           ".End\n.Funktionen\nHo 3 0.0\n.End\n" +
           extra;
}

TEST_F(Engine, AConditionHoldsAfterTheIterationsAndAddsADegreeOfFreedom)
{
    Load(Distances(".Bedingungsgleichungen\nB E L 1 3\n.End\n"));
    Iterationen[kIterEndL2] = {10, 1e-14, 0, 0.0};
    isIteration = true;
    AusgleichungL2();
    isIteration = false;
    EXPECT_EQ(Freigrad, 2);
    FindRec(&PunktListe, PointNameIDX("1"));
    const punkt p1 = PKT;
    FindRec(&PunktListe, PointNameIDX("3"));
    EXPECT_NEAR(std::hypot(PKT.c[0] - p1.c[0], PKT.c[1] - p1.c[1]), 1000.0, 1e-9);
    double r, vpv;
    Sums(&r, &vpv);
    EXPECT_NEAR(vpv, S0 * Freigrad, 1e-12);
    // tr(Qxx N) = u - c after the conditions.
    EXPECT_NEAR(r, Freigrad, 1e-9);
}

TEST_F(Engine, FunctionsFromTheAprioriOrTheAdjustedAccuracies)
{
    Load(Distances(""));
    ASSERT_EQ(anz_funkt, 1);
    MakeFMatrix(false);
    EXPECT_EQ(Freigrad, 10000);
    FindRec(&MWerte, MWerte.count - 1);
    ASSERT_TRUE(MW.isFunction);
    EXPECT_DOUBLE_EQ(MW.sAdj, sHo);
    EXPECT_DOUBLE_EQ(MW.v, 0.0);  // the value 0.0 minus the north coordinate 0
    Solve();
    const int i3 = [] {
        FindRec(&PunktListe, PointNameIDX("3"));
        return PKT.x0nr[0];
    }();
    const double s = std::sqrt(S0 * SymWert(&Qxx, i3, i3));
    MakeFMatrix(true);
    FindRec(&MWerte, MWerte.count - 1);
    EXPECT_NEAR(MW.sAdj, s, 1e-15);
    EXPECT_NEAR(MW.sAdj, 0.00901, 0.000005);  // Benning: sx of point 3
}

TEST_F(Engine, ANaNInTheNormalEquationsEndsTheRun)
{
    // Point 4 on top of point 2: the distance 2-4 has no direction.
    std::string t = Distances("");
    t.replace(t.find("P 4 11 1000 0"), 13, "P 4 11 1000 1000");
    Load(t);
    EXPECT_EXIT(Solve(), ::testing::ExitedWithCode(1), "NaN");
}

TEST_F(Engine, AFullCofactorMatrixIsRestrictedToTheActiveObservations)
{
    std::string t = Triangle("0", false);
    t += "q 1.0 0.5 0.25\nq 2.0 0.125\nq 3.0\n";
    Load(t);
    ASSERT_TRUE(isKofaktor);
    MakeAMatrix(false, true);
    EXPECT_EQ(Qll.type, SPARSESYM_TYP);
    EXPECT_DOUBLE_EQ(SymWert(&Qll, 0, 1), 0.5);
    EXPECT_DOUBLE_EQ(SymWert(&Qll, 2, 2), 3.0);
    // The second observation eliminated: the third moves up.
    FindRec(&MWerte, 1);
    MW.elim = -1;
    RewriteRec(&MWerte);
    --anz_mw;
    isQllExist = false;
    MakeAMatrix(false, true);
    EXPECT_EQ(Qll.rows, 2);
    EXPECT_DOUBLE_EQ(SymWert(&Qll, 0, 0), 1.0);
    EXPECT_DOUBLE_EQ(SymWert(&Qll, 0, 1), 0.25);
    EXPECT_DOUBLE_EQ(SymWert(&Qll, 1, 1), 3.0);
    // The weights are its inverse: P Qll = I.
    const double q[2][2] = {{1.0, 0.25}, {0.25, 3.0}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 2; ++k)
                sum += SymWert(&_P, i, k) * q[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12);
        }
}

TEST_F(Engine, UpdateAddsCorrectionsAndNormalisesAngles)
{
    // Angles of the affine transformation in gon on input: 6.3 rad etc. are
    // reached by the corrections below.
    Load(".Datumspunkte\n.End\nP A 00 1.0 2.0\nP B 11 3.0 4.0\nS A 10 399.99\n"
         "A T1 000111000000 0 0 0 0 0 0 0 0 0 1 1 1\np Q 10 5.0 6.0\n");
    FindRec(&PunktListe, PointNameIDX("A"));
    PKT.epObs = 5;
    PKT.ep = 0.25;
    RewriteRec(&PunktListe);
    MatInit(&xdach, NORM_TYP, anz_ubk, 1, 1.0);
    ASSERT_EQ(anz_ubk, 2 + 1 + 3 + 1);
    FindRec(&PunktListe, PointNameIDX("B"));
    xdach.Put(&xdach, PKT.x0nr[0], 0, 0.5);
    xdach.Put(&xdach, PKT.x0nr[1], 0, -0.5);
    FindRec(&StdPkte, 0);
    xdach.Put(&xdach, STD.x0nr[0], 0, 0.02);
    FindRec(&Transformation, PointNameIDX("T1"));
    const trans t = TRANS;
    xdach.Put(&xdach, t.x0nr[3], 0, 6.3);
    xdach.Put(&xdach, t.x0nr[4], 0, -0.1);
    xdach.Put(&xdach, t.x0nr[5], 0, 6.283185307179586);
    FindRec(&Parameter, FindParamName("Q"));
    xdach.Put(&xdach, PARAM.x0nr[0], 0, 1.0);
    UpdateX0();
    FindRec(&PunktListe, PointNameIDX("A"));
    EXPECT_EQ(PKT.epObs, 5);  // fixed: neither changed nor rewritten
    EXPECT_EQ(PKT.ep, 0.25);
    FindRec(&PunktListe, PointNameIDX("B"));
    EXPECT_DOUBLE_EQ(PKT.c[0], 3.5);
    EXPECT_DOUBLE_EQ(PKT.c[1], 3.5);
    EXPECT_EQ(PKT.epObs, -1);
    FindRec(&StdPkte, 0);
    EXPECT_NEAR(STD.ori, 0.01, 1e-9);
    FindRec(&Transformation, PointNameIDX("T1"));
    EXPECT_NEAR(TRANS.val[3], 6.3 - 2 * M_PI, 1e-12);
    EXPECT_NEAR(TRANS.val[4], 2 * M_PI - 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(TRANS.val[5], 6.283185307179586);
    FindRec(&Parameter, FindParamName("Q"));
    EXPECT_DOUBLE_EQ(PARAM.val[0], 6.0);
    EXPECT_DOUBLE_EQ(PARAM.val[1], 6.0);
}

TEST_F(Engine, UpdateMovesThePointsOfLocalSystems)
{
    Load(".Datumspunkte\n.End\nK N 111 7.0 8.0 9.0\ny L1\nK Q 101 1.0 2.0 3.0\nK R 000 4.0 5.0 6.0\n"
         "y L2\nK Q 010 10.0 20.0 30.0\n");
    ASSERT_EQ(anz_ubk, 3 + 2 + 1);
    MatInit(&xdach, NORM_TYP, anz_ubk, 1, 1.0);
    for (int k = 0; k < anz_ubk; ++k)
        xdach.Put(&xdach, k, 0, 0.125 * (k + 1));
    auto point = [](const char* system, const char* name) {
        FindRec(&Systeme, PointNameIDX(system));
        db store = SYSTEM.store;
        FindRec(&store, PointNameIDX(name));
        return PKTXYZ;
    };
    const pktxyz q1 = point("L1", "Q"), q2 = point("L2", "Q");
    UpdateX0();
    const pktxyz u1 = point("L1", "Q"), r = point("L1", "R"), u2 = point("L2", "Q");
    EXPECT_DOUBLE_EQ(u1.xyz[0], 1.0 + 0.125 * (q1.x0nr[0] + 1));
    EXPECT_DOUBLE_EQ(u1.xyz[1], 2.0);
    EXPECT_DOUBLE_EQ(u1.xyz[2], 3.0 + 0.125 * (q1.x0nr[2] + 1));
    EXPECT_DOUBLE_EQ(u2.xyz[1], 20.0 + 0.125 * (q2.x0nr[1] + 1));
    EXPECT_DOUBLE_EQ(u2.xyz[0], 10.0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(r.xyz[k], 4.0 + k);
        EXPECT_DOUBLE_EQ(u1.xyz0[k], 1.0 + k);  // the start values stay
    }
    FindRec(&PunktXYZListe, PointNameIDX("N"));
    EXPECT_DOUBLE_EQ(PKTXYZ.xyz[0], 7.0 + 0.125 * (PKTXYZ.x0nr[0] + 1));
}

// The triangle A B C with directions at every point and two distances, with
// small errors; free over all three points, or fixed by A and the east of B.
std::string PlaneNoisy(bool frei)
{
    const char* pts = frei ? ".Datumspunkte\nP A 00 0.0 0.0\nP B 00 1000.0 0.0\nP C 00 0.0 1000.0\n.End\n"
                           : ".Datumspunkte\n.End\nP A 00 0.0 0.0\nP B 10 1000.0 0.0\nP C 11 0.0 1000.0\n";
    return std::string(pts) +
           "s H 0.001\ns S 0.01\n.Beobachtungen\n"
           "S A 10 0.0\nM B H 0.0\nM C H 100.002\nM B S 1000.02\nS B 10 0.0\nM C H 150.0\nM A H "
           "199.999\nM C S 1414.2\nS C 10 0.0\nM A H 300.001\nM B H 350.0\n.End\n";
}

TEST_F(Engine, FreePlaneNetworkKeepsTheDatumAndMatchesTheConstrainedOne)
{
    Load(PlaneNoisy(true), {true, false});
    Solve();
    EXPECT_EQ(anz_datum, 3);
    const int freigrad = Freigrad;
    const double s0 = S0;
    double v[8];
    for (int j = 0; j < 8; ++j)
        v[j] = Wert(&::v, j, 0);
    // The corrections are orthogonal to the datum columns: no shift, no turn
    // of the datum points.
    double sx = 0.0, sy = 0.0, rot = 0.0;
    const double xs = 1000.0 / 3, ys = 1000.0 / 3;
    if (FirstRec(&PunktListe)) {
        do {
            ReadRec(&PunktListe);
            const double dx = PKT.c[0] - PKT.c0[0], dy = PKT.c[1] - PKT.c0[1];
            sx += dx;
            sy += dy;
            rot += -(PKT.c0[1] - ys) * dx + (PKT.c0[0] - xs) * dy;
        } while (NextRec(&PunktListe));
    }
    EXPECT_NEAR(sx, 0.0, 1e-9);
    EXPECT_NEAR(sy, 0.0, 1e-9);
    EXPECT_NEAR(rot, 0.0, 1e-6);
    double r, vpv;
    Sums(&r, &vpv);
    EXPECT_NEAR(r, Freigrad, 1e-9);
    UnloadNetwork();
    isFrei = false;
    LoadNetwork("engine.nvk", PlaneNoisy(false));
    Solve();
    EXPECT_EQ(Freigrad, freigrad);
    EXPECT_NEAR(S0, s0, 1e-9 * s0);
    for (int j = 0; j < 8; ++j)
        EXPECT_NEAR(Wert(&::v, j, 0), v[j], 1e-9);
}

TEST_F(Engine, OneDatumPointGivesNoRotationColumnAndASingularSystem)
{
    Load(".Datumspunkte\nP A 00 0.0 0.0\n.End\nP B 11 1000.0 0.0\nP C 11 0.0 1000.0\n"
         ".Beobachtungen\nS A 10 0.0\nM B H 0.0\nM C H 100.0\nS B 10 0.0\nM C H 150.0\n"
         "M A H 200.0\nM C S 1414.2\nS C 10 0.0\nM A H 300.0\nM B H 350.0\n.End\n",
         {true, false});
    MakeAMatrix(false, true);
    EXPECT_EQ(anz_datum, 2);
    EXPECT_EXIT(Solve(), ::testing::ExitedWithCode(2), "");
}

}  // namespace

// Two classes of different accuracy on one levelling line, h1 fixed: every
// statistic of the observations, the class sums, the F-test and the function
// h3, against an independent computation of the same adjustment.
TEST_F(Engine, StatisticsOfTwoClassesAgreeWithAnIndependentAdjustment)
{
    Load(".Datumspunkte\n.End\nH h1 0 0.0\nH h2 1 1.0\nH h3 1 2.0\ns h 0.002\ns hoe 0.005\n"
         ".Beobachtungen\nS h1 00 0.0\nM h2 h 1.003\nM h3 h 2.004\nS h2 00 0.0\nM h3 h 0.998\n"
         "hoe h2 1.006\nhoe h3 1.990\n.End\n.Funktionen\nhoe h3 2.0\n.End\n");
    FTest_alpha = 0.05;
    Solve();
    EXPECT_DOUBLE_EQ(faktor, 1000.0);
    EXPECT_EQ(Freigrad, 3);
    EXPECT_NEAR(Height("h2"), 1.003621126145788, 1e-12);
    EXPECT_NEAR(Height("h3"), 2.0018616324749017, 1e-12);
    EXPECT_NEAR(S0 * faktor * faktor, 2.3694529317619828, 1e-9);
    struct Expected {
        double v, r, w, s;
    };
    const Expected e[5] = {
        {6.2112614579e-04, 0.410737669140, 0.314806365301, 2.363242989989e-03},
        {-2.1383675251e-03, 0.410737669140, 1.083792258334, 2.363242989989e-03},
        {2.4050632911e-04, 0.367088607595, 0.128939807553, 2.449207018020e-03},
        {-2.3788738542e-03, 0.905718027062, 0.324773705045, 2.363242989989e-03},
        {1.1861632475e-02, 0.905718027062, 1.619399162310, 2.363242989989e-03},
    };
    int j = 0;
    for (int rec = 0; rec < MWerte.count; ++rec) {
        FindRec(&MWerte, rec);
        if (MW.isFunction)
            continue;
        SCOPED_TRACE(j);
        ASSERT_LT(j, 5);
        EXPECT_NEAR(MW.v, e[j].v, 1e-13);
        EXPECT_NEAR(MW.r, e[j].r, 1e-11);
        EXPECT_NEAR(MW.w, e[j].w, 1e-10);
        EXPECT_NEAR(MW.sAdj, e[j].s, 1e-13);
        ++j;
    }
    EXPECT_EQ(j, 5);

    MakeFMatrix(true);
    FindRec(&MWerte, MWerte.count - 1);
    ASSERT_TRUE(MW.isFunction);
    EXPECT_NEAR(MW.sAdj, 0.002363242989988848, 1e-13);
    EXPECT_NEAR(MW.v, 2.0 - 2.0018616324749017, 1e-12);

    // h: s = 2.054 mm against 2 mm, F = 1.055 passes; hoe: s = 8.989 mm
    // against 5 mm, F = 3.23 above the 5 % quantile of F(2, 10000), 2.9966.
    EXPECT_FALSE(Varianz(nullptr, false, false));
    FindRec(&Klasse, FindParamName("h"));
    EXPECT_NEAR(KLASSE.sumR, 1.188563945875, 1e-11);
    EXPECT_NEAR(KLASSE.sumV2, 5.016256655720e-06, 1e-17);
    EXPECT_EQ(KLASSE.count, 3);
    EXPECT_DOUBLE_EQ(KLASSE.s0, 0.002);
    FindRec(&Klasse, FindParamName("hoe"));
    EXPECT_NEAR(KLASSE.sumR, 1.811436054125, 1e-11);
    EXPECT_EQ(KLASSE.count, 2);
    EXPECT_NEAR(KLASSE.s0, 8.988677281989e-03, 1e-14);
    EXPECT_EQ(KLASSE.s1, 0.0);
    double F, quantile;
    EXPECT_FALSE(FTest(8.988677281989e-03 * 8.988677281989e-03, 0.005 * 0.005, 2, 10000, &F,
                       &quantile));
    EXPECT_NEAR(F, 3.2318527712, 1e-9);
    EXPECT_NEAR(quantile, 2.9966, 0.05);  // the quantile search has a tolerance

    // The rounds of estimation end after the final iteration count of -i, at
    // least 10, with warning 1 naming the estimation and the failing class's
    // test value above its quantile.
    const Iteration saved = Iterationen[kIterEndL2];
    Iterationen[kIterEndL2].maxIter = 3;
    EXPECT_FALSE(VarianzAbbruch(9));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(VarianzAbbruch(10));
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("W0001"), std::string::npos) << warning;
    EXPECT_NE(warning.find("Iterations-Abbruch nach 10 Iterationen in Varianzkomponenten-Ausgleichung (3.23"),
              std::string::npos)
        << warning;
    EXPECT_NE(warning.find(" > 2.99"), std::string::npos) << warning;
    Iterationen[kIterEndL2].maxIter = 25;
    EXPECT_FALSE(VarianzAbbruch(24));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(VarianzAbbruch(25));
    testing::internal::GetCapturedStderr();
    Iterationen[kIterEndL2] = saved;
}

// One new point from two fixed ones by directions (1 mgon, 5 mm centring) and
// distances (3 mm + 2 mm/km), both classes depending on the distances: the
// iterated adjustment and its statistics against an independent computation.
TEST_F(Engine, DirectionsAndDistancesWithDistanceDependentClassesAgreeIndependently)
{
    Load(".Datumspunkte\nP A 00 1000 1000\nP B 00 1000 2000\n.End\nP N 11 1800.02 1499.97\n"
         "s H 0.001 0.005\ns S 0.003 0.002\n.Beobachtungen\nS A 10 0.0 0.0\nM B H 100.00040\n"
         "M N H 35.56044\nM N S 943.4021\nS B 10 0.0 0.0\nM A H 299.99930\nM N H 364.43936\n"
         "M N S 943.3951\n.End\n");
    Iterationen[kIterEndL2] = {10, 1e-16, 0, 0.0};
    isIteration = true;
    AusgleichungL2();
    isIteration = false;
    EXPECT_EQ(Freigrad, 2);
    EXPECT_NEAR(S0 * faktor * faktor, 1.075075843757, 1e-8);
    FindRec(&PunktListe, PointNameIDX("N"));
    const punkt N = PKT;
    EXPECT_NEAR(N.c[0], 1800.0013770434, 1e-8);
    EXPECT_NEAR(N.c[1], 1500.0059640752, 1e-8);
    EXPECT_NEAR(std::sqrt(S0 * SymWert(&Qxx, N.x0nr[0], N.x0nr[0])), 4.185130762042e-03, 1e-9);
    EXPECT_NEAR(std::sqrt(S0 * SymWert(&Qxx, N.x0nr[1], N.x0nr[1])), 6.371588493357e-03, 1e-9);
    struct Expected {
        double v, r, w, s;
    };
    // In the order of the input: A-B, A-N, distance A-N, B-A, B-N, distance B-N.
    const Expected e[6] = {
        {-8.8941182392e-04, 0.464743010286, 1.199002026387, 7.9608184893e-04},
        {8.9952426213e-04, 0.470027050614, 1.199002026387, 7.9663317787e-04},
        {3.4189962340e-04, 0.065230862332, 0.264196774697, 4.8988792368e-03},
        {5.9976853403e-04, 0.464742200676, 0.808539188151, 7.9608245099e-04},
        {-6.0658861139e-04, 0.470026868976, 0.808539188151, 7.9663386001e-04},
        {1.0200003387e-03, 0.065230007117, 0.788194092695, 4.8988688027e-03},
    };
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE(j);
        FindRec(&MWerte, j);
        EXPECT_NEAR(MW.v, e[j].v, 1e-9);
        EXPECT_NEAR(MW.r, e[j].r, 1e-6);
        EXPECT_NEAR(MW.w, e[j].w, 1e-5);
        EXPECT_NEAR(MW.sAdj, e[j].s, 1e-9);
    }
}

// The cofactors of the adjusted observations do not depend on the datum: the
// free triangle (orientation unknowns at every station, total trace) and the
// minimally constrained one give the same redundancy numbers, normalised
// residuals and adjusted standard deviations.
TEST_F(Engine, ObservationStatisticsOfFreeAndConstrainedTriangleAgree)
{
    struct Stat {
        double r, w, s;
    };
    Stat free[8];
    Load(PlaneNoisy(true), {true, false});
    Solve();
    for (int j = 0; j < 8; ++j) {
        FindRec(&MWerte, j);
        free[j] = {MW.r, MW.w, MW.sAdj};
    }
    double r, vpv;
    Sums(&r, &vpv);
    EXPECT_NEAR(vpv, S0 * Freigrad, 1e-12 * vpv);
    UnloadNetwork();
    isFrei = false;
    LoadNetwork("engine.nvk", PlaneNoisy(false));
    Solve();
    for (int j = 0; j < 8; ++j) {
        SCOPED_TRACE(j);
        FindRec(&MWerte, j);
        EXPECT_GT(MW.r, 0.0);
        EXPECT_NEAR(MW.r, free[j].r, 1e-9);
        EXPECT_NEAR(MW.w, free[j].w, 1e-7);
        EXPECT_NEAR(MW.sAdj, free[j].s, 1e-9 * free[j].s + 1e-15);
    }
}
