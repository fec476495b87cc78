/*
 * Compares what the plot routines write to a memory stream with text worked out by hand, in HP-GL
 * or, where fractions count, in SVG. Capture puts its own page in place before it calls the
 * drawing code, so UnitPage has to run inside that callback, ahead of the call under test.
 * Connections get their ends from Punkt and their flags by way of Row. Whole plots of a small
 * network run in child processes, since a fatal error ends the program with an exit code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../adjust/network_fixture.h"
#include "model/options.h"
#include "model/typtab.h"
#include "plot/netzplot.h"
#include "plot/plotdevice.h"
#include "plot_capture.h"
#include "support/util.h"

namespace {

using plottest::Capture;
using plottest::Count;

// From radians to gon, 400 to the full turn: pi / 4 becomes 50.
constexpr double kGon = 200.0 / M_PI;

TEST(NetzPlot, ErrorEllipseOfAPoint)
{
    InitMachEps();
    struct Case {
        double sN, sE, r;  // mm and correlation
        double A, B, thetaGon;
    };
    // By hand: w = sqrt((qnn - qee)^2 + 4 qne^2), A, B = sqrt((qnn + qee +- w) / 2),
    // theta = atan2(2 qne, qnn - qee) / 2; e.g. 16, 9, 3.6: w = 10.0419,
    // A = sqrt(17.521) = 4.1858, theta = 22.90 deg.
    const Case cases[] = {
        {4.0, 3.0, 0.3, 4.1858, 2.7348, 25.4483},
        {3.0, 5.0, -0.4, 5.1962, 2.6458, -79.5167},
        {2.0, 2.0, 0.0, 2.0, 2.0, 0.0},
        {1.0, 0.0, 0.0, 1.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        double A, B, theta;
        // Takes variances and the covariance, not standard deviations. The second case passes 9,
        // 25 and -6: w = sqrt(256 + 144) = 20, A = sqrt(27), B = sqrt(7). Equal variances without
        // correlation give a circle with no direction of its own, and theta must then be 0.
        FehlerEllipse(c.sN * c.sN, c.sE * c.sE, c.r * c.sN * c.sE, &A, &B, &theta);
        EXPECT_NEAR(A, c.A, 5e-5) << c.sN << " " << c.sE << " " << c.r;
        EXPECT_NEAR(B, c.B, 5e-5) << c.sN << " " << c.sE << " " << c.r;
        EXPECT_NEAR(theta * kGon, c.thetaGon, 5e-5) << c.sN << " " << c.sE << " " << c.r;
        EXPECT_TRUE(std::isfinite(A) && std::isfinite(B) && std::isfinite(theta));
    }
}

TEST(NetzPlot, LegendUnitLabels)
{
    // e is the power of ten of the unit in metres: -4 is 0.0001 m, a tenth of a millimetre.
    // Exponents without a label of their own, like -7 or 4, are written out as a power.
    struct Case {
        int e;
        const char* label;
    };
    const Case cases[] = {{-6, "[1/1000 mm]"}, {-4, "[1/10 mm]"}, {-3, "[mm]"}, {0, "[m]"},
                          {3, "[km]"},        {-7, "1e-7 m"},    {4, "1e4 m"}};
    for (const Case& c : cases) {
        char buf[32];
        EXPECT_STREQ(PlotEinheit(c.e, buf, sizeof buf), c.label) << c.e;
    }
}

// HP-GL at 1 plotter unit per metre, origin at 0, R = 100.
void UnitPage()
{
    gPlotPage.MASSTAB = 1.0;
    gPlotPage.DX = gPlotPage.DY = 0.0;
    gPlotPage.RADIUS = 100.0;
    gPlotPage.SchraffWeite = 100.0;
}

TEST(NetzPlot, PatternSigns)
{
    struct Case {
        const char* pattern;
        bool reverse;
        const char* drawn;
        const char* marks;
    };
    // Segment (0,0) to (2800,0), U = (100, 0); the pattern spans half of it,
    // so with 14 characters each is 100 long and with 16 each is 87.5.
    const Case cases[] = {
        {pfS, false, "PU500,100;PD500,-100;\n", "GGGGGGGGGGGGGGGG"},  // tick at 5/28
        {pfD, false, "PU500,200;PD500,-200;\n", "GGGGGGGGGGGGGGGG"},
        {pfh, false, "PU500,0;PD;CI50;\n", "GGGGGGGGGGGGGGGG"},
        {pfV, false, "PU400,100;PD500,0;\nPU400,-100;PD500,0;\n", "GGGGGGGGGGGGGGGG"},
        {pfV, true, "PU600,-100;PD500,0;\nPU600,100;PD500,0;\n", "GGGGGGGGGGGGGGGG"},
        {pfH, false, "", "SSSSSSSSSGGGGGGG"},
        {pfdX, false, "PU1300,100;PD1400,0;\nPU1300,-100;PD1400,0;\n", "GGGGGGGGGGSSSSSG"},
    };
    for (const Case& c : cases) {
        char marks[17];
        // Every place starts as G, so an S in the result was set by the pattern.
        std::memset(marks, 'G', 16);
        marks[16] = 0;
        const std::string out = Capture(kPlotHPGL, [&] {
            UnitPage();
            // Reversing turns the sign by half a turn about its own place: for pfV the tip stays
            // at (500, 0), and the leg from (400, 100) comes from (600, -100) instead.
            Zeichne(0, 0, 2800, 0, 100, 0, c.pattern, marks, c.reverse);
        });
        EXPECT_EQ(out, c.drawn) << "'" << c.pattern << "'";
        EXPECT_STREQ(marks, c.marks) << "'" << c.pattern << "'";
    }
}

punkt Punkt(double east, double north, bool unknown)
{
    punkt p{};
    // Coordinates are stored north first, the reverse of the parameters.
    p.c[0] = north;
    p.c[1] = east;
    // -1 marks a fixed coordinate; 0 could not, because it is a valid number of an unknown.
    p.x0nr[0] = unknown ? 0 : -1;
    p.x0nr[1] = unknown ? 1 : -1;
    return p;
}

int Row(const char* key)
{
    for (int i = 0; i < kTypAnz; ++i)
        if (std::strcmp(Typ[i].key, key) == 0)
            return i;
    // The tests use the result as an index at once, so their keys must be in the table.
    return -1;
}

TEST(NetzPlot, DirectionsFromBothEndsGiveSolidEndsAndDashesBetween)
{
    short flags[2][kTypAnz] = {};
    flags[0][Row("H")] = 1;
    flags[1][Row("H")] = 1;
    const std::string out = Capture(kPlotHPGL, [&] {
        UnitPage();
        PlotVerbindung(Punkt(0, 0, true), Punkt(4400, 0, true), flags);
    });
    // From 100 to 4300 in 42 marks of 100: nine solid at each end, dashes of
    // 100 every 200 in between (1000 .. 3400: twelve).
    EXPECT_EQ(out.substr(0, 4), "SP4;");
    EXPECT_NE(out.find("PU100,0;PD1000,0;\n"), std::string::npos) << out;
    EXPECT_NE(out.find("PU3400,0;PD4300,0;\n"), std::string::npos) << out;
    // Two solid ends and twelve dashes, with one PD each.
    EXPECT_EQ(Count(out, "PD"), 14) << out;
}

TEST(NetzPlot, FixedPointsKeepTheTriangleClearance)
{
    short flags[2][kTypAnz] = {};
    flags[0][Row("S")] = 1;
    const std::string out = Capture(kPlotSVG, [&] {
        UnitPage();
        gPlotPage.SchraffWeite = 0.0;  // the base line solid
        PlotVerbindung(Punkt(0, 0, false), Punkt(4400, 0, true), flags);
    });
    // Start 1.73275 R = 173.275 from the fixed point, end R = 100 before the
    // new one; the distance tick 5/28 of the way, 5 / 28 * 4126.725.
    EXPECT_NE(out.find("x1=\"173.275000\""), std::string::npos);
    EXPECT_NE(out.find("x2=\"4300.000000\""), std::string::npos) << out;
    char tick[64];
    // 4126.725 is the drawn length, 4300 - 173.275, which puts the tick at about 910.19.
    std::snprintf(tick, sizeof tick, "x1=\"%lf\"", 173.275 + 5 * 4126.725 / 28);
    EXPECT_NE(out.find(tick), std::string::npos) << tick;
    EXPECT_EQ(Count(out, "<g"), Count(out, "</g>"));
    EXPECT_EQ(Count(out, "<!-- gestrichelt -->"), 1);
}

TEST(NetzPlot, PointsInOnePlaceDrawNoConnection)
{
    short flags[2][kTypAnz] = {};
    flags[0][Row("S")] = 1;
    const std::string out = Capture(kPlotHPGL, [&] {
        UnitPage();
        PlotVerbindung(Punkt(10, 10, true), Punkt(10, 10, true), flags);
    });
    EXPECT_EQ(out, "");
}

const char* const kTriangle =
    ".Ausgleichung\n.End\ns S 0.001\nP A 00 0 0\nP B 00 0 100\nP C 11 80 50\n"
    ".Beobachtungen\nS A 10 0 0\nM C S 94.34\n.End\n";

void PlotAndExit(const std::string& input, const char* plotName)
{
    LoadNetwork("d.nvk", input);
    gPlotType = kPlotSVG;
    std::snprintf(PlotName, kNameSize, "%s", plotName);
    MakePlot("d.nvk");
    // EXPECT_EXIT needs the statement to end the process, so a plot that succeeds has to exit
    // here.
    std::exit(0);
}

TEST(NetzPlotDeath, FatalErrors)
{
    // The unchanged network must plot, so that the codes below come from the one change in each
    // call: a selected point X9 that the network lacks, and a directory that does not exist.
    EXPECT_EXIT(PlotAndExit(kTriangle, "d.svg"), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(PlotAndExit(std::string(kTriangle) + ".Plot\nSelection = A B X9\n.End\n", "d.svg"),
                ::testing::ExitedWithCode(17), "");
    EXPECT_EXIT(PlotAndExit(kTriangle, "no/such/dir/d.svg"), ::testing::ExitedWithCode(28), "");
}

}  // namespace
