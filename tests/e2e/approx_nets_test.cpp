// Approximate coordinates on generated networks that are not grids: point
// fields observed along a triangulation of their neighbours (directions and
// distances, distances only, directions only), resections, traverses, polar
// stars, closed loops, 3D fields with zenith angles and slope distances or
// with levelling, fields with trigonometric heights and levelling lines,
// fields with points measured by GNSS baselines only; known points spread
// out or next to each other, local or Gauss-Krueger sized coordinates,
// noise-free or with 0.5 mgon and 2 mm + 2 ppm. Every new point is given as "P name 11 0 0" (and "H name 1 0"),
// every orientation as 0; the same network at its true values is the
// independent reference.
//
// Where the observations determine the network, the adjustment from the
// approximation must end where it ends from the truth (the listing's 0.1 mm,
// heights included), without warning 1 and in at most two iterations more;
// noise-free, the approximation alone must place every point within 1 mm; in
// 3D every height within 5 cm with noise. Where they do not, the points they
// leave open must be named on standard error and in the error file, and none
// of them placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/approx/netgen.h"
#include "tests/e2e/approx_listing.h"
#include "tests/e2e/run_gelvo.h"

namespace {

using netgen::Kind;
using netgen::Layout;

constexpr double kSame = 1.0001e-4;  // the listing's last digit [m]

struct Case {
    const char* name;
    Kind kind;
    int size;
    int known;
    Layout layout;
    bool gk;
    bool noise;
    int sights;
    unsigned seed = 20261216;
    double blunderPercent = 0.0;  // gross errors, a share of the observations
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

netgen::Network Generate(const Case& c)
{
    netgen::Options o;
    o.kind = c.kind;
    o.size = c.size;
    o.known = c.known;
    o.layout = c.layout;
    o.gaussKrueger = c.gk;
    o.noise = c.noise;
    o.sights = c.sights;
    o.seed = c.seed;
    o.blunderPercent = c.blunderPercent;
    return netgen::Generate(o);
}

int Iterations(const std::string& listing)
{
    static const std::regex done(R"(;\s*(\d+)/\s*\d+ Iterationen fuer L2Norm-Endausgleichung)");
    std::smatch m;
    return std::regex_search(listing, m, done) ? std::atoi(m[1].str().c_str()) : -1;
}

bool Names(const std::string& text, const std::string& name)
{
    return std::regex_search(text, std::regex("(^|[^A-Za-z0-9_])" + name + "($|[^A-Za-z0-9_])"));
}

// The worst of a set of differences, with where it is and how many exceed a
// bound, so that a failure says more than its first point.
struct Worst {
    double value = 0.0;
    std::string where;
    int over = 0;
    void add(double d, const std::string& name, double bound)
    {
        if (!(d <= bound))
            ++over;
        if (!(d <= value)) {
            value = d;
            where = name;
        }
    }
};

std::ostream& operator<<(std::ostream& os, const Worst& w)
{
    return os << w.over << " beyond the bound, worst " << w.where << " by " << w.value << " m";
}

class DeterminedNetwork : public ::testing::TestWithParam<Case> {};

TEST_P(DeterminedNetwork, TheAdjustmentFromTheApproximationEndsWhereItEndsFromTheTruth)
{
    const Case c = GetParam();
    const netgen::Network n = Generate(c);
    ASSERT_TRUE(n.open.empty());
    e2e::Sandbox box;
    box.write("netz.nvk", n.input);
    box.write("wahr.nvk", n.truth);
    const std::vector<std::string>& known = n.known;
    auto isNew = [&](const std::string& name) { return std::find(known.begin(), known.end(), name) == known.end(); };

    auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    EXPECT_TRUE(approx_e2e::ParseLog(box.read("log.txt")).open.empty());
    // These networks hold no gross error: noise that the approximation
    // takes for one means it fitted its points where they are not.
    EXPECT_EQ(box.read("gelvo.err").find("W0123"), std::string::npos) << box.read("gelvo.err");
    const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
    const std::map<std::string, double> formH = approx_e2e::FormHeights(box.read("form.nvk"));
    Worst plane, height;
    const double heightBound = c.noise ? 0.05 : 0.001;
    for (const auto& [name, p] : n.points) {
        if (!isNew(name))
            continue;
        ASSERT_TRUE(form.count(name)) << name;
        plane.add(std::hypot(form.at(name).x - p.x, form.at(name).y - p.y), name, 0.001);
        if (n.heights) {
            ASSERT_TRUE(formH.count(name)) << name;
            height.add(std::fabs(formH.at(name) - p.h), name, heightBound);
        }
    }
    if (!c.noise) {
        EXPECT_EQ(plane.over, 0) << "-n alone: " << plane;
    }
    EXPECT_EQ(height.over, 0) << "-n alone, heights: " << height;

    r = box.run({"netz.nvk", "-n", "-a", "-i", "-v", "-oliste.txt,log2.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    EXPECT_EQ(box.read("gelvo.err").find("W0001"), std::string::npos) << box.read("gelvo.err");
    const std::string got = box.read("liste.txt");
    r = box.run({"wahr.nvk", "-a", "-i", "-v", "-owahr.txt,log3.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string want = box.read("wahr.txt");
    ASSERT_GT(Iterations(want), 0);
    EXPECT_LE(Iterations(got), Iterations(want) + 2);

    const approx_e2e::Listing g = approx_e2e::ParseListing(got), w = approx_e2e::ParseListing(want);
    ASSERT_EQ(w.points.size(), n.points.size());
    Worst adjusted, adjustedH;
    for (const auto& [name, xy] : w.points) {
        const auto it = g.points.find(name);
        ASSERT_NE(it, g.points.end()) << name;
        adjusted.add(std::max(std::fabs(it->second.x - xy.x), std::fabs(it->second.y - xy.y)), name, kSame);
    }
    for (const auto& [name, h] : w.heights) {
        const auto it = g.heights.find(name);
        ASSERT_NE(it, g.heights.end()) << name;
        adjustedH.add(std::fabs(it->second - h), name, kSame);
    }
    EXPECT_EQ(adjusted.over, 0) << "-n -a -i against -a -i from the truth: " << adjusted;
    EXPECT_EQ(adjustedH.over, 0) << "-n -a -i against -a -i from the truth, heights: " << adjustedH;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Kinds, DeterminedNetwork,
    ::testing::Values(
        Case{"FieldAdjacentNoisy", Kind::Field, 300, 3, Layout::Adjacent, false, true, 4},
        Case{"FieldAdjacentGaussKrueger", Kind::Field, 300, 3, Layout::Adjacent, true, false, 4},
        Case{"FieldSpreadNoisy", Kind::Field, 300, 3, Layout::Spread, false, true, 4},
        Case{"FieldTwoKnown", Kind::Field, 200, 2, Layout::Spread, true, false, 4},
        Case{"DirectionsSpread", Kind::FieldDirections, 300, 4, Layout::Spread, false, false, 4},
        Case{"DirectionsAdjacentNoisy", Kind::FieldDirections, 200, 4, Layout::Adjacent, true, true, 4},
        // From 100 points on, directions alone place a rigid figure first.
        Case{"DirectionsSpreadNoisy", Kind::FieldDirections, 300, 4, Layout::Spread, false, true, 4},
        Case{"DirectionsAdjacentGaussKrueger", Kind::FieldDirections, 250, 4, Layout::Adjacent, true, false, 4},
        Case{"DistancesAdjacent", Kind::FieldDistances, 150, 3, Layout::Adjacent, false, false, 4},
        Case{"DistancesSpreadNoisy", Kind::FieldDistances, 300, 3, Layout::Spread, true, true, 4},
        Case{"ResectionEightSights", Kind::Resection, 150, 3, Layout::Spread, false, false, 8},
        Case{"ResectionThreeSightsNoisy", Kind::Resection, 100, 3, Layout::Spread, true, true, 3},
        // Stations whose four known points lie nearly on one circle with
        // them: every triple is near its danger circle, and for some the
        // usual order of the three points cuts too flat to be solved.
        Case{"ResectionNearTheDangerCircle", Kind::Resection, 300, 3, Layout::Spread, false, false, 4, 24},
        Case{"TraverseNoisy", Kind::Traverse, 150, 4, Layout::Spread, false, true, 4},
        Case{"TraverseWithoutConnectingDirections", Kind::Traverse, 100, 2, Layout::Spread, true, false, 4},
        Case{"PolarNoisy", Kind::Polar, 300, 2, Layout::Spread, true, true, 4},
        Case{"LoopNoisy", Kind::Loop, 151, 2, Layout::Spread, false, true, 4},
        // A loop whose ends are close together: the chord between them is
        // no base to turn 500 points by.
        Case{"LoopOfFiveHundred", Kind::Loop, 500, 3, Layout::Spread, false, false, 4, 109},
        Case{"Slope3DAdjacentNoisy", Kind::Slope3D, 120, 3, Layout::Adjacent, false, true, 4},
        Case{"Slope3DSpread", Kind::Slope3D, 200, 3, Layout::Spread, true, false, 4},
        Case{"LevellingAdjacentNoisy", Kind::Levelling, 300, 3, Layout::Adjacent, false, true, 4},
        Case{"LevellingSpread", Kind::Levelling, 200, 2, Layout::Spread, true, false, 4},
        // Heights from zenith angles with slope or horizontal distances and
        // from trigonometric height differences, tied by levelling lines.
        Case{"TrigonometricHeightsNoisy", Kind::TrigHeights, 300, 3, Layout::Spread, false, true, 4},
        Case{"TrigonometricHeightsAdjacentGaussKrueger", Kind::TrigHeights, 200, 2, Layout::Adjacent, true, false, 4},
        Case{"GnssOnlyPoints", Kind::Gnss, 155, 3, Layout::Spread, true, false, 4},
        Case{"GnssOnlyPointsAdjacentNoisy", Kind::Gnss, 200, 3, Layout::Adjacent, true, true, 4},
        // Enough points that the field is fitted while the points GNSS
        // baselines start from take part in that fit.
        Case{"GnssOnlyPointsLargeNoisy", Kind::Gnss, 2000, 3, Layout::Spread, true, true, 4}),
    CaseName);

// The traverse search follows a path as deep as the traverse is long: a
// traverse of 20,000 points with a stack of 1 MB, which a search on the call
// stack overflows, is found and placed. Noise-free, but at 20,000 legs the
// adjustment from the truth itself is a millimetre or two off.
TEST(LongTraverse, IsFoundWithASmallStack)
{
    netgen::Options o;
    o.kind = Kind::Traverse;
    o.size = 20000;
    o.known = 4;
    o.seed = 20261216;
    const netgen::Network n = netgen::Generate(o);
    e2e::Sandbox box;
    box.write("netz.nvk", n.input);
    const auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"}, "ulimit -s 1024 &&");
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    EXPECT_TRUE(approx_e2e::ParseLog(box.read("log.txt")).open.empty());
    const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
    Worst plane;
    for (const auto& [name, p] : n.points) {
        ASSERT_TRUE(form.count(name)) << name;
        plane.add(std::hypot(form.at(name).x - p.x, form.at(name).y - p.y), name, 0.01);
    }
    EXPECT_EQ(plane.over, 0) << plane;
}

class UndeterminedNetwork : public ::testing::TestWithParam<Case> {};

TEST_P(UndeterminedNetwork, ThePointsLeftOpenAreNamedAndNotPlaced)
{
    const netgen::Network n = Generate(GetParam());
    ASSERT_FALSE(n.open.empty());
    e2e::Sandbox box;
    box.write("netz.nvk", n.input);
    // Without -v: the warning must reach standard error.
    auto r = box.run({"netz.nvk", "-n", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string first = n.open.front();
    EXPECT_TRUE(Names(r.err, first)) << r.err;
    EXPECT_TRUE(Names(box.read("gelvo.err"), first)) << box.read("gelvo.err");
    const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
    for (const std::string& name : n.open) {
        ASSERT_TRUE(form.count(name)) << name;
        EXPECT_EQ(form.at(name).x, 0.0) << name;
        EXPECT_EQ(form.at(name).y, 0.0) << name;
    }

    // The adjustment does not start from points left open: it stops with
    // the same warning, not with a singular system or a non-finite value.
    r = box.run({"netz.nvk", "-n", "-a", "-i", "-oliste.txt,log2.txt"});
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.code, 2) << box.read("gelvo.err");
    EXPECT_TRUE(Names(r.err, first)) << r.err;
    EXPECT_EQ(box.read("gelvo.err").find("(NaN)"), std::string::npos) << box.read("gelvo.err");
}

INSTANTIATE_TEST_SUITE_P(Kinds, UndeterminedNetwork,
                         ::testing::Values(Case{"PointOnTheLineOfTwoKnown", Kind::Line, 101, 3, Layout::Spread, false,
                                                false, 4},
                                           Case{"PointOnTheLineOfTwoKnownNoisy", Kind::Line, 101, 2, Layout::Adjacent,
                                                true, true, 4},
                                           // Gross errors elsewhere put a set-up
                                           // off when the point is cut, so that
                                           // its rays cut well then; the fit
                                           // brings them back onto one line.
                                           Case{"PointOnTheLineOfTwoKnownOnePercent", Kind::Line, 500, 3,
                                                Layout::Spread, false, true, 4, 20261499, 1.0},
                                           Case{"PointSeenByOneDirection", Kind::Ray, 101, 3, Layout::Spread, false,
                                                true, 4},
                                           Case{"PartWithoutKnownPoints", Kind::Island, 150, 3, Layout::Spread, true,
                                                false, 4}),
                         CaseName);

}  // namespace
