// Approximate coordinates from field data with gross errors: generated
// point fields (directions and distances, directions only or distances only,
// along a triangulation of their neighbours) with one or a few planted
// blunders, each a direction 50 gon
// off, a distance 10 m off or the names of two targets of a set-up
// swapped. The generator writes the same observations once with every new
// point at 0 0 and once at the true values, so the adjustment from the
// truth is the independent reference.
//
// What must hold: `-n` places every point (no point left open, no warning
// 39) and names every blunder in its warning and log; noise-free it places
// every point within 1 mm all the same; `-n -a -i` ends where `-a -i` from
// the truth ends (0.1 mm), swapped targets included; and the data snooping
// of `-n -a -i -d` flags the blunder observations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>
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
    int size;
    Layout layout;
    bool noise;
    Kind kind;
    int blunders;
    unsigned seed;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

netgen::Network Generate(const Case& c)
{
    netgen::Options o;
    o.kind = c.kind;
    o.size = c.size;
    o.known = 3;
    o.layout = c.layout;
    o.noise = c.noise;
    // A negative count is a percentage of the observations.
    o.blunders = std::max(0, c.blunders);
    o.blunderPercent = c.blunders < 0 ? -c.blunders : 0.0;
    o.seed = c.seed;
    return netgen::Generate(o);
}

// `-n -a -i` on netz.nvk in the box ends where `-a -i` from `reference`
// ends (the listing's last digit), both without warning 1.
void ExpectTheSameEnd(const e2e::Sandbox& box, const char* reference, std::size_t points)
{
    auto r = box.run({"netz.nvk", "-n", "-a", "-i", "-v", "-oliste.txt,log2.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    EXPECT_EQ(box.read("gelvo.err").find("W0001"), std::string::npos) << box.read("gelvo.err");
    const approx_e2e::Listing got = approx_e2e::ParseListing(box.read("liste.txt"));
    r = box.run({reference, "-a", "-i", "-v", "-owahr.txt,log3.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    ASSERT_EQ(box.read("gelvo.err").find("W0001"), std::string::npos) << box.read("gelvo.err");
    const approx_e2e::Listing want = approx_e2e::ParseListing(box.read("wahr.txt"));
    ASSERT_EQ(want.points.size(), points);
    for (const auto& [name, xy] : want.points) {
        const auto it = got.points.find(name);
        ASSERT_NE(it, got.points.end()) << name;
        EXPECT_LE(std::max(std::fabs(it->second.x - xy.x), std::fabs(it->second.y - xy.y)), kSame) << name;
    }
}

// Writes the network and its truth, runs `-n` alone (without -v, so that
// warnings must reach standard error by themselves) and expects every point
// placed; the run's result, the error file and the log.
e2e::Sandbox::Result PlaceAll(const e2e::Sandbox& box, const netgen::Network& n, std::string* err, std::string* log)
{
    box.write("netz.nvk", n.input);
    box.write("wahr.nvk", n.truth);
    auto r = box.run({"netz.nvk", "-n", "-oform.nvk,log.txt"});
    EXPECT_EQ(r.code, 0) << box.read("gelvo.err");
    *err = box.read("gelvo.err");
    *log = box.read("log.txt");
    EXPECT_TRUE(approx_e2e::ParseLog(*log).open.empty()) << *err;
    EXPECT_EQ(err->find("W0039"), std::string::npos) << *err;
    return r;
}

// Runs `-n -v` on netz.nvk in the box, the log into *log; the run must end
// with exit code 0.
void PlaceLogged(const e2e::Sandbox& box, std::string* log)
{
    const auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    *log = box.read("log.txt");
}

class BlunderNetwork : public ::testing::TestWithParam<Case> {};

TEST_P(BlunderNetwork, EveryPointIsPlacedTheBlundersAreNamedAndTheAdjustmentFindsThem)
{
    const Case c = GetParam();
    const netgen::Network n = Generate(c);
    if (c.blunders > 0) {
        ASSERT_EQ(static_cast<int>(n.blunders.size()), c.blunders);
    }
    e2e::Sandbox box;
    std::string err, log;
    auto r = PlaceAll(box, n, &err, &log);
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(err.find("W0123"), std::string::npos) << err;
    EXPECT_NE(r.err.find("W0123"), std::string::npos) << r.err;
    for (const std::string& b : n.blunders)
        EXPECT_TRUE(approx_e2e::BlunderNamed(log, b)) << b << "\n" << err;
    if (!c.noise) {
        const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
        double worst = 0.0;
        std::string where;
        for (const auto& [name, p] : n.points) {
            ASSERT_TRUE(form.count(name)) << name;
            const double d = std::hypot(form.at(name).x - p.x, form.at(name).y - p.y);
            if (d > worst) {
                worst = d;
                where = name;
            }
        }
        EXPECT_LE(worst, 0.001) << where;
    }

    r = box.run({"netz.nvk", "-n", "-a", "-i", "-d", "-v", "-oliste.txt,log2.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string got = box.read("liste.txt");
    for (const std::string& b : n.blunders)
        EXPECT_TRUE(approx_e2e::BlunderFlagged(got, b)) << b;
    ExpectTheSameEnd(box, "wahr.nvk", n.points.size());
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Fields, BlunderNetwork,
    ::testing::Values(Case{"OneDirection", 300, Layout::Spread, false, Kind::Field, 1, 4711},
                      Case{"OneDirectionNoisy", 200, Layout::Adjacent, true, Kind::Field, 1, 815},
                      Case{"DirectionAndDistanceNoisy", 300, Layout::Spread, true, Kind::Field, 2, 4242},
                      Case{"DirectionDistanceAndSwap", 250, Layout::Spread, false, Kind::Field, 3, 1234},
                      Case{"DirectionsOnly", 300, Layout::Spread, false, Kind::FieldDirections, 1, 99},
                      Case{"DirectionsOnlyNoisy", 200, Layout::Adjacent, true, Kind::FieldDirections, 1, 98},
                      Case{"DistancesOnly", 300, Layout::Spread, false, Kind::FieldDistances, 2, 97},
                      // A local frame places a point of four distances, one
                      // of them 10 m off, where that one fits and two miss;
                      // no step of the fit leads back to where the other
                      // three meet.
                      Case{"DistancesOnlyOnePercent", 400, Layout::Adjacent, false, Kind::FieldDistances, -1, 900},
                      // One observation in a hundred: swapped target names
                      // among them leave residuals of hundreds of metres,
                      // and set-ups with two of their sights wrong.
                      Case{"OnePercent", 300, Layout::Spread, false, Kind::Field, -1, 31337},
                      Case{"OnePercentNoisy", 300, Layout::Adjacent, true, Kind::Field, -1, 27182},
                      // Known points at the corners, none sighting another:
                      // only a local frame places anything, and gross errors
                      // in one point in thirty spoil its shape, its checks
                      // and one of the known points it is carried by.
                      Case{"SlopeFrameOnePercent", 200, Layout::Spread, true, Kind::Slope3D, -1, 640},
                      Case{"SlopeFrameOnePercentAgain", 200, Layout::Spread, true, Kind::Slope3D, -1, 646},
                      // A point whose every figure some gross error spoils,
                      // so that none agrees with its other observations: it
                      // is placed by the one the fewest contradict.
                      Case{"SlopeFieldOnePercentEveryFigureSpoiled", 300, Layout::Adjacent, false, Kind::Slope3D, -1,
                           812}),
    CaseName);

// A traverse between two known points, oriented at its start, and a loop
// on one known point, each with one direction 50 gon off. Every station has
// two sights, so nothing tells which of its two readings is wrong, but the
// misclosure tells the station: only about it does turning the rest of the
// traverse bring its end home. Every point must be placed (noise-free
// within 1 mm), the station named as the place of the gross error, and the
// adjustment from there must end where it ends from the truth.
class TwoSightStations : public ::testing::TestWithParam<Case> {};

TEST_P(TwoSightStations, AWrongDirectionIsFoundAtItsStationAndEveryPointIsPlaced)
{
    const Case c = GetParam();
    const netgen::Network n = Generate(c);
    ASSERT_EQ(n.blunders.size(), 1u);
    ASSERT_EQ(e2e::Words(n.blunders[0]).back(), "H");
    const std::string station = e2e::Words(n.blunders[0])[0];
    e2e::Sandbox box;
    std::string err, log;
    const auto r = PlaceAll(box, n, &err, &log);
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("W0123"), std::string::npos) << r.err;
    EXPECT_TRUE(approx_e2e::BlunderStationNamed(log, n.blunders[0])) << n.blunders[0] << "\n" << err;
    EXPECT_NE(log.find("Polygonzug mit Knick in "), std::string::npos) << log.substr(0, 2000);
    if (!c.noise) {
        EXPECT_NE(log.find("Polygonzug mit Knick in " + station + " "), std::string::npos);
        const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
        for (const auto& [name, p] : n.points) {
            ASSERT_TRUE(form.count(name)) << name;
            EXPECT_LE(std::hypot(form.at(name).x - p.x, form.at(name).y - p.y), 0.001) << name;
        }
    }
    ExpectTheSameEnd(box, "wahr.nvk", n.points.size());
}

INSTANTIATE_TEST_SUITE_P(Traverses, TwoSightStations,
                         ::testing::Values(Case{"Traverse", 120, Layout::Spread, false, Kind::Traverse, 1, 610},
                                           Case{"TraverseNoisy", 120, Layout::Spread, true, Kind::Traverse, 1, 611},
                                           Case{"Loop", 120, Layout::Spread, false, Kind::Loop, 1, 612},
                                           Case{"LoopNoisy", 120, Layout::Spread, true, Kind::Loop, 1, 613},
                                           // A loop long enough that the
                                           // line of stations where the two
                                           // distances agree crosses it more
                                           // than once: the end's orientation
                                           // tells the station.
                                           Case{"LongLoopNoisy", 1000, Layout::Spread, true, Kind::Loop, 1, 623},
                                           // 6,400 km of loop that passes
                                           // its wrong station again 1 km
                                           // off, which leaves there 6.7
                                           // times what it leaves at the
                                           // right one: a station stands
                                           // out beyond the closing noise,
                                           // not by a share of the length
                                           Case{"VeryLongLoopNoisy", 2000, Layout::Adjacent, true, Kind::Loop, 1,
                                                20261783},
                                           // Open traverses whose end is not
                                           // oriented and whose line of equal
                                           // distances crosses them again
                                           // elsewhere: a second station
                                           // explains the misclosure within
                                           // noise, and the better one is
                                           // taken all the same.
                                           Case{"TraverseSecondStationNoisy", 150, Layout::Adjacent, true,
                                                Kind::Traverse, 1, 731},
                                           Case{"TraverseSecondStation", 500, Layout::Adjacent, false,
                                                Kind::Traverse, 1, 20261333},
                                           Case{"LongTraverseSecondStationNoisy", 500, Layout::Spread, true,
                                                Kind::Traverse, 1, 20261330},
                                           // 6,415 km of loop, its wrong
                                           // direction 25 stations before
                                           // its end: it closes by 5.8 km,
                                           // within the thousandth of its
                                           // length that once let it pass
                                           // as noise, 89 times what its
                                           // angles and distances allow
                                           Case{"VeryLongLoopClosingWithinAShareOfItsLength", 2000, Layout::Spread,
                                                true, Kind::Loop, 1, 41122574},
                                           // 150 km of traverse, its end
                                           // not oriented, the knick at
                                           // T409 found (closing 27.8 m):
                                           // spread along the legs, the
                                           // closing left hundreds of rows
                                           // beyond noise, and the fit's
                                           // robust steps put the error on
                                           // the stations of longer lever
                                           // instead and then on a distance
                                           // 2.1 km off, the points 8.45 km
                                           // off; the fit now tries first
                                           // without the knicked direction
                                           Case{"LongTraverseWhoseFitKeepsTheKnick", 500, Layout::Adjacent, true,
                                                Kind::Traverse, 1, 61121919}),
                         CaseName);

// An open traverse of 2,000 legs, its end not oriented, one direction 50 gon
// off: twelve stations explain its misclosure within the noise of its angles
// and distances, each by a turn that keeps every other reading. The best of
// them is taken (here not the wrong one), the others are named beside it,
// and the adjustment from there ends where it ends from the truth.
TEST(TwoSightStations, ManyStationsThatExplainAMisclosureAreNamedAndTheAdjustmentEndsAsFromTheTruth)
{
    const Case c{"LongTraverseManyStations", 2000, Layout::Spread, true, Kind::Traverse, 1, 20262053};
    const netgen::Network n = Generate(c);
    ASSERT_EQ(n.blunders.size(), 1u);
    e2e::Sandbox box;
    std::string err, log;
    ASSERT_EQ(PlaceAll(box, n, &err, &log).code, 0);
    const std::size_t at = log.find("Polygonzug mit Knick in ");
    ASSERT_NE(at, std::string::npos);
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find("ebenso moeglich in "), std::string::npos) << line;
    EXPECT_NE(line.find(" weiteren"), std::string::npos) << line;
    ExpectTheSameEnd(box, "wahr.nvk", n.points.size());
}

// A traverse of 38 legs from A, oriented there, to the known L38, whose
// end is not oriented; the distance of one leg is 10 m long in both its
// readings. The end then misses along that leg, and a turn about a station
// near the line of equal distances from the two ends explains that as
// well: the search took such a station for a wrong direction and turned the
// rest about it, and with the error on L8 -> L9 named the good direction
// L36 -> L37. A leg's distance that explains the misclosure better than any
// turn leaves every direction as it is.
TEST(TwoSightStations, AWrongDistanceIsNotTakenForAWrongDirection)
{
    netgen::Options o;
    o.kind = Kind::Loop;
    o.size = 40;
    o.seed = 1;
    netgen::Network n = netgen::Generate(o);
    ASSERT_TRUE(n.blunders.empty());
    const netgen::Point end = n.points.at("L38");
    std::string text;
    std::string station;
    std::istringstream in(n.input);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string w0, w1, w2;
        words >> w0 >> w1 >> w2;
        if (w0 == "S")
            station = w1;
        if (w0 == "P" && w1 == "L38")
            line = "P L38 00 " + approx_e2e::Fixed6(end.x) + " " + approx_e2e::Fixed6(end.y);
        // the end is known but not oriented: no sight between A and L38
        if (w0 == "M" && ((station == "A" && w1 == "L38") || (station == "L38" && w1 == "A")))
            continue;
        if (w0 == "M" && w2 == "S" && ((station == "L8" && w1 == "L9") || (station == "L9" && w1 == "L8"))) {
            double d = 0.0;
            words >> d;
            line = "M " + w1 + " S " + approx_e2e::Fixed6(d + 10.0);
        }
        text += line + "\n";
    }
    ASSERT_NE(text.find("P L38 00 "), std::string::npos);
    e2e::Sandbox box;
    box.write("netz.nvk", text);
    std::string log;
    ASSERT_NO_FATAL_FAILURE(PlaceLogged(box, &log));
    EXPECT_NE(log.find("Polygonzug("), std::string::npos) << log;
    EXPECT_EQ(log.find("Polygonzug mit Knick"), std::string::npos) << log;
    EXPECT_EQ(log.find("Richtung"), std::string::npos) << log;
}

// A loop on its known station A, the reading A -> L1 of its first leg
// 50 gon off. A's set-up orients on B and reads both legs of the loop, and
// the loop's own angles fix the angle between them: either reading may be
// the wrong one, and nothing else tells. The loop closes on A and is placed
// by one of the two, every point where that reading puts it, the other
// named. Before, the search could not close a loop on its start: L1 and
// L118 were placed by polars from A first, the traverse between them was
// refused for its scale, and the points ended kilometres off with six other
// observations named.
TEST(LoopStart, AWrongReadingAtTheKnownStationLeavesTheLoopWhereOneOfItsTwoLegsPutsIt)
{
    netgen::Options o;
    o.kind = Kind::Loop;
    o.size = 120;
    o.known = 2;
    o.seed = 5;
    netgen::Network n = netgen::Generate(o);
    ASSERT_TRUE(n.blunders.empty());
    std::string last;
    for (const auto& [name, p] : n.points)
        if (name[0] == 'L' && (last.empty() || std::atoi(name.c_str() + 1) > std::atoi(last.c_str() + 1)))
            last = name;
    // the reading A -> L1 of A's set-up, in both texts
    for (std::string* text : {&n.input, &n.truth}) {
        const std::size_t setup = text->find("S A ");
        ASSERT_NE(setup, std::string::npos);
        const std::size_t at = text->find("M L1 H ", setup);
        ASSERT_NE(at, std::string::npos);
        const std::size_t value = at + 7, end = text->find('\n', value);
        text->replace(value, end - value, approx_e2e::Fixed6(std::fmod(std::atof(text->c_str() + value) + 50.0, 400.0)));
    }
    e2e::Sandbox box;
    std::string err, log;
    ASSERT_EQ(PlaceAll(box, n, &err, &log).code, 0);
    const bool first = log.find("grober Fehler? A -> L1 Richtung") != std::string::npos;
    const bool second = log.find("grober Fehler? A -> " + last + " Richtung") != std::string::npos;
    EXPECT_TRUE(first || second) << err;
    const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
    const netgen::Point a = n.points.at("A");
    // the truth, or the loop turned about A by the error
    double best = HUGE_VAL;
    for (const double turn : {0.0, 50.0, -50.0}) {
        const double c = std::cos(turn * M_PI / 200.0), s = std::sin(turn * M_PI / 200.0);
        double worst = 0.0;
        for (const auto& [name, p] : n.points) {
            if (name[0] != 'L')
                continue;
            const double x = p.x - a.x, y = p.y - a.y;
            worst = std::max(worst, std::hypot(form.at(name).x - (a.x + c * x - s * y),
                                               form.at(name).y - (a.y + s * x + c * y)));
        }
        best = std::min(best, worst);
    }
    EXPECT_LE(best, 0.001);
    const auto r = box.run({"netz.nvk", "-n", "-a", "-i", "-v", "-oliste.txt,log2.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    EXPECT_EQ(box.read("gelvo.err").find("W0001"), std::string::npos) << box.read("gelvo.err");
}

// The smallest loop on a known station: A, oriented on B, reads a and b, the
// triangle's own angles and distances fix its shape, and A's reading of a is
// 50 gon off. As on a long loop, either reading may be the wrong one: the
// triangle closes on A and stands where one of them puts it, the other
// named. Before, a path had to pass three points besides A to close, so
// both were polars from A, and the fit left the triangle turned halfway
// between the readings with both named.
TEST(LoopStart, ATriangleClosesOnItsKnownStationAsALongerLoopDoes)
{
    const std::map<std::string, approx_e2e::XY> truth{
        {"a", {1350.0, 1120.0}}, {"b", {1180.0, 1420.0}}};
    e2e::Sandbox box;
    box.write("netz.nvk",
              "s H 0.0005\ns S 0.002 0.002\n"
              "P A 00 1000.00000 1000.00000\nP B 00 1000.00000 1600.00000\nP a 11 0 0\nP b 11 0 0\n"
              "S A 10 0\nM B H 100.00000000\nM a H 71.02738268\nM a S 370.000000\n"
              "M b H 74.22378832\nM b S 456.946386\n"
              "S a 10 0\nM A H 221.02738268\nM A S 370.000000\nM b H 132.82086918\nM b S 344.818793\n"
              "S b 10 0\nM a H 332.82086918\nM a S 344.818793\nM A H 274.22378832\nM A S 456.946386\n");
    std::string log;
    ASSERT_NO_FATAL_FAILURE(PlaceLogged(box, &log));
    EXPECT_NE(log.find("Polygonzug(.\n;0042: A .\n;0042: a .\n;0042: b .\n;0042: A ."), std::string::npos) << log;
    const bool first = log.find("grober Fehler? A -> a Richtung") != std::string::npos;
    const bool second = log.find("grober Fehler? A -> b Richtung") != std::string::npos;
    EXPECT_TRUE(first != second) << log;
    const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
    double best = HUGE_VAL;
    for (const double turn : {0.0, 50.0, -50.0}) {
        const double c = std::cos(turn * M_PI / 200.0), s = std::sin(turn * M_PI / 200.0);
        double worst = 0.0;
        for (const auto& [name, p] : truth) {
            const double x = p.x - 1000.0, y = p.y - 1000.0;
            worst = std::max(worst, std::hypot(form.at(name).x - (1000.0 + c * x - s * y),
                                               form.at(name).y - (1000.0 + s * x + c * y)));
        }
        best = std::min(best, worst);
    }
    EXPECT_LE(best, 0.001);
}

// A traverse and a loop with gross errors in one direction of a hundred,
// which no station of the traverse explains alone: the fit finds their points
// contradicted by their observations, and the passes have no other figure
// for them. The points are determined all the same: they keep the place the
// fit gave them, with the orientations of their set-ups, instead of staying
// open and stopping the adjustment with message 39 before the data snooping
// could look for the error. The adjustment from there converges, to a
// minimum at least as low as the one from the true coordinates (with
// several wrong directions in one loop, least squares has more than one).
class ContradictedChains : public ::testing::TestWithParam<Case> {};

TEST_P(ContradictedChains, KeepTheirPlaceAndTheAdjustmentConverges)
{
    const Case c = GetParam();
    const netgen::Network n = Generate(c);
    e2e::Sandbox box;
    std::string err, log;
    ASSERT_EQ(PlaceAll(box, n, &err, &log).code, 0);
    EXPECT_EQ(err.find("W0040"), std::string::npos) << err;
    EXPECT_NE(log.find("wieder eingesetzt"), std::string::npos);
    auto r = box.run({"netz.nvk", "-n", "-a", "-i", "-v", "-oliste.txt,log2.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    EXPECT_EQ(box.read("gelvo.err").find("W0001"), std::string::npos) << box.read("gelvo.err");
    r = box.run({"wahr.nvk", "-a", "-i", "-v", "-owahr.txt,log3.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    // s0 a posteriori over the same degrees of freedom
    const auto s0 = [&](const char* file) {
        const std::string text = box.read(file);
        const std::size_t at = text.find("\n;s0 ");
        EXPECT_NE(at, std::string::npos) << file;
        const std::vector<std::string> w =
            e2e::Words(text.substr(at + 1, text.find('\n', at + 1) - at - 1));
        return w.size() > 4 ? std::atof(w[4].c_str()) : HUGE_VAL;
    };
    EXPECT_LE(s0("liste.txt"), s0("wahr.txt") * (1.0 + 1e-6));
}

INSTANTIATE_TEST_SUITE_P(Chains, ContradictedChains,
                         // (At seed 757 the fit now keeps a station that the
                         // traverse took for wrong, and leaves no point
                         // contradicted there.)
                         ::testing::Values(Case{"TraverseOnePercentNoisy", 150, Layout::Adjacent, true,
                                                Kind::Traverse, -1, 756},
                                           Case{"LoopOnePercent", 150, Layout::Spread, false, Kind::Loop, -1, 744}),
                         CaseName);

// Heights from zenith angles and slope distances (or trigonometric height
// differences and levelling), one observation in a hundred a gross error:
// a wrong height passes on to every height grown from it, often to a whole
// region beyond one link, and the fit of the heights must take them back.
// Every point and height placed (within half a metre: the gross errors
// still pull), the adjustment from there ending where it ends from the
// truth, heights included.
class HeightBlunders : public ::testing::TestWithParam<Case> {};

TEST_P(HeightBlunders, AWrongHeightDoesNotPassOnAndTheAdjustmentEndsAsFromTheTruth)
{
    const Case c = GetParam();
    const netgen::Network n = Generate(c);
    ASSERT_TRUE(n.heights);
    e2e::Sandbox box;
    std::string err, log;
    ASSERT_EQ(PlaceAll(box, n, &err, &log).code, 0);
    const std::map<std::string, double> heights = approx_e2e::FormHeights(box.read("form.nvk"));
    for (const auto& [name, p] : n.points) {
        ASSERT_TRUE(heights.count(name)) << name;
        EXPECT_LE(std::fabs(heights.at(name) - p.h), 0.5) << name;
    }
    ExpectTheSameEnd(box, "wahr.nvk", n.points.size());
    const approx_e2e::Listing got = approx_e2e::ParseListing(box.read("liste.txt"));
    const approx_e2e::Listing want = approx_e2e::ParseListing(box.read("wahr.txt"));
    ASSERT_FALSE(want.heights.empty());
    for (const auto& [name, h] : want.heights) {
        ASSERT_TRUE(got.heights.count(name)) << name;
        EXPECT_LE(std::fabs(got.heights.at(name) - h), kSame) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, HeightBlunders,
    ::testing::Values(Case{"Slope3D", 300, Layout::Adjacent, false, Kind::Slope3D, -1, 630},
                      Case{"TrigonometricHeightsNoisy", 300, Layout::Adjacent, true, Kind::TrigHeights, -1, 631}),
    CaseName);

// A network of known points and one new point N, written as the user
// gives it (N at 0 0, a set-up of N at orientation 0 where `ori` is given)
// and with the truth, then `-n` run on the first.
e2e::Sandbox::Result PlaceOnePoint(const e2e::Sandbox& box, const char* head, const double (*known)[2],
                                   const char* const* names, int count, double nx, double ny, const double* ori,
                                   const std::string& obs)
{
    std::string net = head, truth;
    char line[128];
    for (int k = 0; k < count; ++k) {
        std::snprintf(line, sizeof line, "P %s 00 %.4f %.4f\n", names[k], known[k][0], known[k][1]);
        net += line;
    }
    truth = net;
    net += "P N 11 0 0\n.Beobachtungen\n";
    std::snprintf(line, sizeof line, "P N 11 %.4f %.4f\n.Beobachtungen\n", nx, ny);
    truth += line;
    if (ori != nullptr) {
        net += "S N 10 0\n";
        std::snprintf(line, sizeof line, "S N 10 %.6f\n", *ori);
        truth += line;
    }
    box.write("netz.nvk", net + obs + ".End\n");
    box.write("wahr.nvk", truth + obs + ".End\n");
    return box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
}

// The reading of the direction from (nx, ny) to p on a set-up oriented by
// `ori` [gon].
double Reading(const double* p, double nx, double ny, double ori)
{
    const double b = std::atan2(p[1] - ny, p[0] - nx) * 200.0 / 3.14159265358979323846 - ori;
    return std::fmod(b + 800.0, 400.0);
}

// PlaceOnePoint with the set-up N oriented by `ori`, expected to end and to
// warn of gross errors; the log.
std::string PlaceWithGrossErrors(const e2e::Sandbox& box, const char* head, const double (*known)[2],
                                 const char* const* names, int count, double nx, double ny, double ori,
                                 const std::string& obs)
{
    const auto r = PlaceOnePoint(box, head, known, names, count, nx, ny, &ori, obs);
    EXPECT_EQ(r.code, 0) << box.read("gelvo.err");
    EXPECT_NE(box.read("gelvo.err").find("W0123"), std::string::npos) << box.read("gelvo.err");
    return box.read("log.txt");
}

// One new point N measured by distances from four known points, the one
// from C 10 m too long: three circles meet at N and the fourth misses it,
// so the point is determined and the wrong distance shows. Before, a third
// of a point's observations wrong was too many to place it, and a fit of
// four rows could leave none of them out, so the error was spread over all
// four. N must stand where the three put it, C -> N must be named, and the
// adjustment from there must end where it ends from the true coordinates.
TEST(FourDistances, ThreeCirclesThatMeetPlaceThePointAndTheFourthIsNamed)
{
    const double known[4][2] = {{0.0, 0.0}, {1000.0, 80.0}, {150.0, 1100.0}, {1200.0, 1050.0}};
    const char* const names[4] = {"A", "B", "C", "D"};
    const double nx = 520.0, ny = 430.0;
    std::string obs;
    char line[96];
    for (int k = 0; k < 4; ++k) {
        const double d = std::hypot(nx - known[k][0], ny - known[k][1]) + (k == 2 ? 10.0 : 0.0);
        std::snprintf(line, sizeof line, "S %s 00 0\nM N S %.4f\n", names[k], d);
        obs += line;
    }
    e2e::Sandbox box;
    const auto r = PlaceOnePoint(box, "s S 0.002 0.002\n", known, names, 4, nx, ny, nullptr, obs);
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string err = box.read("gelvo.err");
    EXPECT_NE(err.find("W0123"), std::string::npos) << err;
    EXPECT_NE(box.read("log.txt").find("grober Fehler? C -> N Strecke 10.0000 m"), std::string::npos)
        << box.read("log.txt");
    const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
    ASSERT_TRUE(form.count("N"));
    EXPECT_LE(std::hypot(form.at("N").x - nx, form.at("N").y - ny), 0.001);
    ExpectTheSameEnd(box, "wahr.nvk", 5);
}

// A new point N with distances to A and B, 2 km away on either side on one
// line through it, to C 300 m across, 10 m too long, and to a new point D
// across on the other side, which three known points place. The circles of
// A, B and C meet where C fits, 10 m from N, where the distances of A and B
// miss by only 2.5 cm (4 times their accuracy): before D is placed nothing
// tells. Once D stands, N at the truth has every row but C's within noise,
// and where C put it only D's misses: two minima, one gross error each, and
// the fit stayed where it started and named the right distance N -> D. N
// must move to where A, B and D put it, C -> N must be named, and the
// adjustment must end where it ends from the truth.
TEST(FourDistances, APointThatSlidesAlongALineGoesWhereItsOtherRowsFitAndTheWrongOneIsNamed)
{
    struct Pt {
        const char* name;
        double x, y;
    };
    const Pt known[] = {{"A", 3000.0, 5000.0}, {"B", 7000.0, 5000.0}, {"C", 5000.0, 5300.0},
                        {"E", 4750.0, 4600.0}, {"F", 5250.0, 4600.0}, {"G", 5000.0, 4450.0}};
    const Pt fresh[] = {{"N", 5000.0, 5000.0}, {"D", 5000.0, 4700.0}};
    struct Dist {
        int from, to;  // into known then fresh
        double error;
    };
    const Dist dists[] = {{0, 6, 0.0}, {1, 6, 0.0}, {2, 6, 10.0}, {3, 7, 0.0}, {4, 7, 0.0}, {5, 7, 0.0}, {6, 7, 0.0}};
    const auto at = [&](int k) { return k < 6 ? known[k] : fresh[k - 6]; };
    std::string head = "s S 0.002 0.002\n", net, truth, obs;
    char line[96];
    for (const Pt& p : known) {
        std::snprintf(line, sizeof line, "P %s 00 %.4f %.4f\n", p.name, p.x, p.y);
        head += line;
    }
    net = truth = head;
    for (const Pt& p : fresh) {
        std::snprintf(line, sizeof line, "P %s 11 0 0\n", p.name);
        net += line;
        std::snprintf(line, sizeof line, "P %s 11 %.4f %.4f\n", p.name, p.x, p.y);
        truth += line;
    }
    for (const Dist& d : dists) {
        const Pt a = at(d.from), b = at(d.to);
        std::snprintf(line, sizeof line, "S %s 00 0\nM %s S %.4f\n", a.name, b.name,
                      std::hypot(a.x - b.x, a.y - b.y) + d.error);
        obs += line;
    }
    e2e::Sandbox box;
    box.write("netz.nvk", net + ".Beobachtungen\n" + obs + ".End\n");
    box.write("wahr.nvk", truth + ".Beobachtungen\n" + obs + ".End\n");
    std::string log;
    ASSERT_NO_FATAL_FAILURE(PlaceLogged(box, &log));
    EXPECT_NE(log.find("grober Fehler? C -> N Strecke 10.0000 m"), std::string::npos) << log;
    EXPECT_EQ(log.find("grober Fehler? N -> D"), std::string::npos) << log;
    const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
    for (const Pt& p : fresh) {
        ASSERT_TRUE(form.count(p.name)) << p.name;
        EXPECT_LE(std::hypot(form.at(p.name).x - p.x, form.at(p.name).y - p.y), 0.001) << p.name;
    }
    ExpectTheSameEnd(box, "wahr.nvk", 8);
}

// A station resected by four sights, one of them 50 gon off: each triple
// fits three sights and misses the fourth, so nothing tells which sight is
// wrong, but the station is determined all the same. It must be placed, its
// contradiction said in the log, and the adjustment from there must end
// where it ends from the truth.
TEST(ResectionBlunder, AStationWithOneWrongSightOfFourIsPlacedAndAdjusted)
{
    const Case c{"Resection", 150, Layout::Adjacent, false, Kind::Resection, 1, 104};
    const netgen::Network n = Generate(c);
    ASSERT_EQ(n.blunders.size(), 1u);
    const std::string station = e2e::Words(n.blunders[0])[0];
    e2e::Sandbox box;
    std::string err, log;
    ASSERT_EQ(PlaceAll(box, n, &err, &log).code, 0);
    const std::size_t at = log.find(" " + station + "=Rueckwaerts(");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find("Beobachtungen widersprechen", at), std::string::npos) << log.substr(at, 400);
    ExpectTheSameEnd(box, "wahr.nvk", n.points.size());
}

// Stations resected by six sights each, one sight of one of them 50 gon off.
// Twice the first fit's least squares pulled that station and its
// orientation off, it was opened and resected again, and its set-up,
// oriented only after the last fit, had no rows in it, so the wrong sight
// went unnamed. Once the station was resected where its five good sights
// meet, and least squares took it 2.3 km away, to the minimum of its six
// sights, where the robust steps stayed and left it, unnamed. It must be
// placed where the good sights put it and the wrong one named, and the data
// snooping must flag it.
TEST(ResectionBlunder, AWrongSightOfSixIsNamedAndTheStationStaysWhereTheOthersPutIt)
{
    struct Net {
        int size;
        Layout layout;
        unsigned seed;
    };
    for (const Net& c : {Net{200, Layout::Spread, 4008u}, Net{200, Layout::Spread, 4011u},
                         Net{2000, Layout::Adjacent, 20261747u}}) {
        netgen::Options o;
        o.kind = Kind::Resection;
        o.size = c.size;
        o.layout = c.layout;
        o.noise = true;
        o.sights = 6;
        o.blunders = 1;
        o.seed = c.seed;
        const netgen::Network n = netgen::Generate(o);
        ASSERT_EQ(n.blunders.size(), 1u);
        e2e::Sandbox box;
        std::string err, log;
        ASSERT_EQ(PlaceAll(box, n, &err, &log).code, 0) << c.seed;
        EXPECT_NE(err.find("W0123"), std::string::npos) << c.seed << "\n" << err;
        EXPECT_TRUE(approx_e2e::BlunderNamed(log, n.blunders[0])) << c.seed << ": " << n.blunders[0] << "\n" << err;
        // within what the noise of its sights leaves of a resection over
        // kilometres
        const std::string station = e2e::Words(n.blunders[0])[0];
        const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
        ASSERT_TRUE(form.count(station)) << station;
        const netgen::Point& p = n.points.at(station);
        EXPECT_LE(std::hypot(form.at(station).x - p.x, form.at(station).y - p.y), 1.0) << c.seed << " " << station;
        const auto r = box.run({"netz.nvk", "-n", "-a", "-i", "-d", "-v", "-oliste.txt,log2.txt"});
        ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
        EXPECT_TRUE(approx_e2e::BlunderFlagged(box.read("liste.txt"), n.blunders[0])) << c.seed;
    }
}

// A station resected by six sights to known points, the targets of two of
// them swapped: the four triples of its good sights meet in its place,
// where only the two wrong sights disagree, and every triple with a wrong
// sight is contradicted by more. Before, a third of its sights wrong was
// too many for a consensus, and the station was taken from a triple with a
// wrong sight in it, kilometres off; then the fit's least squares pulled it
// as far from where its good sights put it, and the wrong directions to
// known points were never named.
TEST(ResectionBlunder, ASwapOfTwoTargetsOfSixLeavesTheStationWhereItsGoodSightsPutIt)
{
    const double known[6][2] = {{0.0, 0.0},     {1400.0, 150.0}, {300.0, 1500.0},
                                {1600.0, 1200.0}, {-200.0, 900.0}, {900.0, -500.0}};
    const char* const names[6] = {"K1", "K2", "K3", "K4", "K5", "K6"};
    const double nx = 620.0, ny = 480.0, ori = 37.1234;
    std::string obs;
    char line[96];
    for (int k = 0; k < 6; ++k) {
        // K2 and K5 read each other's direction
        const int t = k == 1 ? 4 : k == 4 ? 1 : k;
        std::snprintf(line, sizeof line, "M %s H %.6f\n", names[k], Reading(known[t], nx, ny, ori));
        obs += line;
    }
    e2e::Sandbox box;
    const std::string log = PlaceWithGrossErrors(box, "s H 0.0005\n", known, names, 6, nx, ny, ori, obs);
    EXPECT_NE(log.find("grober Fehler? N -> K2 Richtung"), std::string::npos) << log;
    EXPECT_NE(log.find("grober Fehler? N -> K5 Richtung"), std::string::npos) << log;
    const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
    ASSERT_TRUE(form.count("N"));
    EXPECT_LE(std::hypot(form.at("N").x - nx, form.at("N").y - ny), 0.001);
}

// A new point N with as many gross errors among its rows as good ones: its
// set-up sights four known points, the direction to K2 50 gon off and the
// distance to K3 10 m too long, and eight known points measure their
// distance to it, those of K7 to K12 10 m too long. The good eight (the
// sights of K1 and K4, the distance to K2, the direction to K3, the
// distances of K2 and K3) fit N within noise, far more rows than its three
// unknowns; before, the median of its sixteen misfits was one of the wrong
// ones, N counted as a point gone wrong, and none of the eight was named
// (as at a station of a 3D field of 2,000 points with 1 % gross errors that
// had three of them, a swap of two targets among them).
TEST(HalfWrong, APointWhoseGoodRowsHoldItHasEveryWrongOneNamed)
{
    const double known[12][2] = {{0.0, 0.0},     {1400.0, 150.0}, {300.0, 1500.0}, {1600.0, 1200.0},
                                 {-200.0, 900.0}, {900.0, -500.0}, {1500.0, -300.0}, {-300.0, -200.0},
                                 {1800.0, 500.0}, {600.0, 1900.0}, {-600.0, 400.0}, {500.0, -1200.0}};
    const char* const names[12] = {"K1", "K2", "K3", "K4", "K5", "K6", "K7", "K8", "K9", "K10", "K11", "K12"};
    const double nx = 620.0, ny = 480.0, ori = 37.1234;
    const auto distance = [&](int k) { return std::hypot(known[k][0] - nx, known[k][1] - ny); };
    std::string obs;
    char line[96];
    for (int k = 0; k < 4; ++k) {
        const double b = std::fmod(Reading(known[k], nx, ny, ori) + (k == 1 ? 50.0 : 0.0), 400.0);
        std::snprintf(line, sizeof line, "M %s H %.6f\nM %s S %.4f\n", names[k], b, names[k],
                      distance(k) + (k == 2 ? 10.0 : 0.0));
        obs += line;
    }
    for (int k = 1; k < 12; ++k) {
        if (k == 3 || k == 4 || k == 5)
            continue;
        std::snprintf(line, sizeof line, "S %s 00 0\nM N S %.4f\n", names[k], distance(k) + (k >= 6 ? 10.0 : 0.0));
        obs += line;
    }
    e2e::Sandbox box;
    const std::string log =
        PlaceWithGrossErrors(box, "s H 0.0005\ns S 0.002 0.002\n", known, names, 12, nx, ny, ori, obs);
    // each with its error, within what N's few millimetres leave of it
    for (const char* wrong : {"N -> K2 Richtung", "N -> K3 Strecke", "K7 -> N Strecke", "K8 -> N Strecke",
                              "K9 -> N Strecke", "K10 -> N Strecke", "K11 -> N Strecke", "K12 -> N Strecke"}) {
        const std::string said = std::string("grober Fehler? ") + wrong + " ";
        const std::size_t at = log.find(said);
        ASSERT_NE(at, std::string::npos) << wrong << "\n" << log;
        const double misfit = std::atof(log.c_str() + at + said.size());
        EXPECT_NEAR(misfit, std::string(wrong).find("Richtung") != std::string::npos ? 50.0 : 10.0, 0.01) << wrong;
    }
    for (const char* good : {"N -> K1", "N -> K4", "N -> K2 Strecke", "N -> K3 Richtung", "K2 -> N", "K3 -> N"})
        EXPECT_EQ(log.find(std::string("grober Fehler? ") + good), std::string::npos) << good << "\n" << log;
    const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
    ASSERT_TRUE(form.count("N"));
    // Huber's losses pull on N with a bounded force from each wrong row,
    // eight of them against eight good ones: millimetres
    EXPECT_LE(std::hypot(form.at("N").x - nx, form.at("N").y - ny), 0.005);
    ExpectTheSameEnd(box, "wahr.nvk", 13);
}

// A field with GNSS baselines, one observation in a hundred wrong, among
// them the distance P131 -> P1573 10 m off: P1573 is known, and P131 is
// placed by a baseline from it, which the plane fit does not model, so
// every fit holds it and that distance is no row of any. It was the one
// gross error of 231 that `-n` did not name; now it is judged against the
// two points as a distance between two known points is.
TEST(BaselinePoints, ADistanceBetweenPointsThatBaselinesPlaceIsNamed)
{
    const Case c{"Baselines", 2000, Layout::Spread, true, Kind::Gnss, -1, 31122614};
    const netgen::Network n = Generate(c);
    ASSERT_NE(std::find(n.blunders.begin(), n.blunders.end(), "P131 P1573 S"), n.blunders.end());
    e2e::Sandbox box;
    std::string err, log;
    ASSERT_EQ(PlaceAll(box, n, &err, &log).code, 0);
    EXPECT_NE(log.find("P131=XYZKoordinatenDifferenz("), std::string::npos);
    for (const std::string& b : n.blunders)
        EXPECT_TRUE(approx_e2e::BlunderNamed(log, b)) << b << "\n" << err;
}

// The known points, classes and frame of the two networks below, their
// known heights, and C's set-up with the baseline A -> B.
const char* const kBaselineHead =
    "s H 0.0005\ns S 0.002 0.002\ns dXg 0.005\ns dYg 0.005\ns dZg 0.005\n"
    "e BESSEL 00 6377397.155 6356078.962818 3.0 500000.0 1.0 0.0\nT ID 0000000 0 0 0 0 0 0 1.0\n"
    "P K1 00 5500000.00000 4500000.00000\nP K2 00 5500800.00000 4500100.00000\n"
    "P K3 00 5500100.00000 4500900.00000\nP K4 00 5500900.00000 4500900.00000\n";
const char* const kBaselineHeights = "H K1 0 300.00000\nH K2 0 301.00000\nH K3 0 302.00000\nH K4 0 303.00000\n";
const char* const kBaselineTail =
    "S C 10 0\nM K3 H 170.48327647\nM K4 H 62.56659164\nM B H 184.40417392\nM B S 206.155281\n"
    "dXg A B ID BESSEL -140.99486\ndYg A B ID BESSEL 327.86822\ndZg A B ID BESSEL 72.35982\n.End\n";

// A is placed by a polar from K1 whose distance is 10 m long, and has a
// GNSS baseline to B, which C places: the fit, which does not model the
// baseline, holds A where the polar put it. Only a point that a baseline
// placed is as good as a known one; taken for one, A had the good distance
// K2 -> A named as a gross error of 4.38 m.
TEST(BaselinePoints, APointThatAnotherConstructionPlacedIsNoBaseForJudgingItsSights)
{
    e2e::Sandbox box;
    box.write("netz.nvk",
              std::string(kBaselineHead) +
              "P A 11 0 0\nP B 11 0 0\nP C 11 0 0\n" +
              kBaselineHeights +
              "H A 0 310.00000\nH B 0 320.00000\nH C 0 315.00000\n.Beobachtungen\n"
              "S K1 10 0\nM K2 H 7.91668483\nM A H 40.96655294\nM A S 510.000000\n"
              "S K2 00 0\nM A S 447.213595\n"
              "S K3 10 0\nM K4 H 0.00000000\nM C H 370.48327647\nM C S 670.820393\n"
              "S K4 00 0\nM C S 360.555128\n" +
              kBaselineTail);
    std::string log;
    ASSERT_NO_FATAL_FAILURE(PlaceLogged(box, &log));
    EXPECT_NE(log.find("A=Polar(K1)"), std::string::npos) << log;
    EXPECT_EQ(log.find("grober Fehler? K2 -> A Strecke"), std::string::npos) << log;
}

// A is placed by its baseline from B alone, and K2 -> A is 10 m long. K4 -> C
// is 0.2 m off, so that the fit is bad enough for the network to be built
// anew in a local frame, and that rebuild is thrown away; D, whose sights
// from K4 belong to another place, is opened and put back afterwards, and
// the gross errors are named from that fit. The flag that a baseline placed
// A was not kept with the state the rebuild went back to, and K2 -> A went
// unnamed.
TEST(BaselinePoints, ABaselinePointStaysABaseWhenARebuildIsThrownAway)
{
    e2e::Sandbox box;
    box.write("netz.nvk",
              std::string(kBaselineHead) +
              "P A 11 0 0\nP B 11 0 0\nP C 11 0 0\nP D 11 0 0\n" +
              kBaselineHeights +
              "H A 0 310.00000\nH B 0 320.00000\nH C 0 315.00000\nH D 0 311.0\n.Beobachtungen\n"
              "S K2 00 0\nM A S 457.213595\n"
              "S K3 10 0\nM K4 H 0.00000000\nM C H 370.48327647\nM C S 670.820393\n"
              "M D H 359.03344706\nM D S 500.000000\n"
              "S K4 00 0\nM C S 360.755128\nM D H 241.56150737\nM D S 428.018691\n" +
              kBaselineTail);
    std::string log;
    ASSERT_NO_FATAL_FAILURE(PlaceLogged(box, &log));
    EXPECT_NE(log.find("Neuaufbau verworfen"), std::string::npos) << log;
    EXPECT_NE(log.find("grober Fehler? K2 -> A Strecke"), std::string::npos) << log;
}

// A levelled field of 2,000 points, one observation in a hundred wrong:
// P1194's own station has the names of two targets swapped, and so has a
// station sighting it, so that two of its four height differences belong
// to other points. The plane fit names both swaps, direction and distance
// each; before, the heights' fit took the two wrong differences as it took
// the two right ones and left P1194 14.4 m off. A target wrong in both its
// direction and its distance has a wrong height difference too, and the
// fit leaves it out.
TEST(SwappedTargets, APointWithHalfItsHeightDifferencesFromSwapsGetsItsHeightFromTheOthers)
{
    const Case c{"Levelled", 2000, Layout::Spread, true, Kind::Levelling, -1, 51122602};
    const netgen::Network n = Generate(c);
    e2e::Sandbox box;
    std::string err, log;
    ASSERT_EQ(PlaceAll(box, n, &err, &log).code, 0);
    EXPECT_NE(log.find("grober Fehler? P1194 -> P1056 Richtung"), std::string::npos);
    EXPECT_NE(log.find("grober Fehler? P630 -> P1194 Strecke"), std::string::npos);
    const std::map<std::string, double> h = approx_e2e::FormHeights(box.read("form.nvk"));
    double worst = 0.0;
    std::string where;
    for (const auto& [name, p] : n.points) {
        ASSERT_TRUE(h.count(name)) << name;
        if (std::fabs(h.at(name) - p.h) > worst) {
            worst = std::fabs(h.at(name) - p.h);
            where = name;
        }
    }
    // the noise of levelling lines over kilometres
    EXPECT_LE(worst, 0.01) << where;
}

// Ten points, four of them known; K1 has the names of T and U swapped, and
// T's one height difference is K1's. The plane fit names both swaps, but T
// has no other difference: it keeps the one it has, and the fit goes on for
// the other heights. Before, leaving that difference out left T's column
// without an equation, and the fit of every height was given up.
TEST(SwappedTargets, AHeightThatOnlyASwapReachesKeepsItAndTheOthersAreFitted)
{
    struct Pt {
        const char* name;
        double x, y, h;
        bool known;
    };
    const std::vector<Pt> pts{{"K1", 0, 0, 100.0, true},      {"K2", 1000, 0, 105.0, true},
                              {"K3", 1000, 1000, 110.0, true}, {"K4", 0, 1000, 103.0, true},
                              {"A", 300, 300, 101.3, false},   {"B", 700, 300, 104.2, false},
                              {"C", 700, 700, 108.8, false},   {"D", 300, 700, 102.9, false},
                              {"T", 500, 150, 111.1, false},   {"U", 500, 850, 95.5, false}};
    const auto at = [&](const std::string& n) {
        return *std::find_if(pts.begin(), pts.end(), [&](const Pt& p) { return n == p.name; });
    };
    std::string net = "s H 0.0005\ns S 0.002 0.002\ns h 0.001\n";
    for (const Pt& p : pts)
        net += "P " + std::string(p.name) +
               (p.known ? " 00 " + approx_e2e::Fixed6(p.x) + " " + approx_e2e::Fixed6(p.y) : std::string(" 11 0 0")) +
               "\n";
    for (const Pt& p : pts)
        net += "H " + std::string(p.name) + (p.known ? " 0 " + approx_e2e::Fixed6(p.h) : std::string(" 1 0")) + "\n";
    net += ".Beobachtungen\n";
    int k = 0;
    for (const std::string s : {"K1", "K2", "K3", "K4", "A", "C"}) {
        net += "S " + s + " 10 0\n";
        const Pt st = at(s);
        for (const Pt& t : pts) {
            const std::string tn = t.name;
            if (tn == s || ((s == "A" || s == "C") && (tn == "T" || tn == "U")))
                continue;
            const Pt real = s == "K1" && tn == "T" ? at("U") : s == "K1" && tn == "U" ? at("T") : t;
            const double dx = real.x - st.x, dy = real.y - st.y;
            net += "M " + tn + " H " + approx_e2e::Fixed6(std::fmod(std::atan2(dy, dx) * 200.0 / M_PI + 400.0, 400.0)) +
                   "\nM " + tn + " S " + approx_e2e::Fixed6(std::hypot(dx, dy)) + "\n";
            // T's one difference is from K1; none between known points, and
            // one of each pair of new points
            if ((tn == "T" && s != "K1") || (t.known && st.known) || ((s == "A" || s == "C") && !t.known && tn < s))
                continue;
            const double noise = 0.001 * ((k++ * 7) % 11 - 5);
            net += "M " + tn + " h " + approx_e2e::Fixed6(real.h - st.h + noise) + "\n";
        }
    }
    net += ".End\n";
    e2e::Sandbox box;
    box.write("netz.nvk", net);
    std::string log;
    ASSERT_NO_FATAL_FAILURE(PlaceLogged(box, &log));
    EXPECT_NE(log.find("grober Fehler? K1 -> T Richtung"), std::string::npos) << log;
    EXPECT_NE(log.find("Hoehenausgleich(6 Hoehen"), std::string::npos) << log;
    const std::map<std::string, double> h = approx_e2e::FormHeights(box.read("form.nvk"));
    for (const char* name : {"A", "B", "C", "D", "U"}) {
        ASSERT_TRUE(h.count(name)) << name;
        EXPECT_NEAR(h.at(name), at(name).h, 0.003) << name;
    }
}

// A field of directions alone, 150 points, noise-free, its four known points
// at the corners and none sighting another, nine gross errors: only the
// shape that the triangles of the directions give places anything. Its
// solve leaves out the triangles it finds spoiled, round after round;
// before, the shape was taken from the solve before the last round's drop,
// which still held what that round had found, 1.4 m off the truth at the
// median point, and the known points missed it by 2.6 m: the frame was
// refused and 146 points stayed open.
TEST(DirectionsShape, TheShapeIsSolvedAgainAfterItsLastTrianglesAreLeftOut)
{
    netgen::Options o;
    o.kind = Kind::FieldDirections;
    o.size = 150;
    o.known = 4;
    o.layout = Layout::Spread;
    o.blunderPercent = 1.0;
    o.seed = 17121827;
    const netgen::Network n = netgen::Generate(o);
    ASSERT_EQ(n.blunders.size(), 9u);
    e2e::Sandbox box;
    std::string err, log;
    ASSERT_EQ(PlaceAll(box, n, &err, &log).code, 0);
    for (const std::string& b : n.blunders)
        EXPECT_TRUE(approx_e2e::BlunderNamed(log, b)) << b << "\n" << err;
    const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
    for (const auto& [name, p] : n.points) {
        ASSERT_TRUE(form.count(name)) << name;
        EXPECT_LE(std::hypot(form.at(name).x - p.x, form.at(name).y - p.y), 0.001) << name;
    }
}

// Four known points at the corners of a square kilometre, each a set-up
// whose sights are the next corner and three new points inside; a test
// spoils some sights before they are written.
struct CornerPt {
    const char* name;
    double x, y;
};
const CornerPt kCorners[4] = {{"K1", 0.0, 0.0}, {"K2", 0.0, 1000.0}, {"K3", 1000.0, 1000.0}, {"K4", 1000.0, 0.0}};
const CornerPt kInside[3] = {{"N1", 300.0, 400.0}, {"N2", 600.0, 300.0}, {"N3", 500.0, 700.0}};

struct CornerSight {
    int station;
    std::string target;
    double reading;   // [gon]
    double distance;  // [m], 0 where the sight has none
};

// The true sights of every corner, the next corner first.
std::vector<CornerSight> CornerSights()
{
    const double ori[4] = {77.7, 12.3, 201.7, 333.3};
    std::vector<CornerSight> out;
    for (int st = 0; st < 4; ++st) {
        const CornerPt& a = kCorners[st];
        const auto add = [&](const CornerPt& t) {
            const double b = std::atan2(t.y - a.y, t.x - a.x) * 200.0 / 3.14159265358979323846 - ori[st];
            out.push_back({st, t.name, std::fmod(b + 800.0, 400.0), std::hypot(t.x - a.x, t.y - a.y)});
        };
        add(kCorners[(st + 1) % 4]);
        for (const CornerPt& n : kInside)
            add(n);
    }
    return out;
}

// Writes the network of these sights as netz.nvk (the new points at 0 0)
// and wahr.nvk (at the truth), runs `-n -v` on it, and expects the new
// points within `near` [m] of the truth; the log.
std::string PlaceCorners(const e2e::Sandbox& box, const std::vector<CornerSight>& sights, double near)
{
    std::string net = "s H 0.0005\ns S 0.002 0.002\n", truth, obs = ".Beobachtungen\n";
    char line[128];
    for (const CornerPt& k : kCorners) {
        std::snprintf(line, sizeof line, "P %s 00 %.4f %.4f\n", k.name, k.x, k.y);
        net += line;
    }
    truth = net;
    for (const CornerPt& n : kInside) {
        std::snprintf(line, sizeof line, "P %s 11 0 0\n", n.name);
        net += line;
        std::snprintf(line, sizeof line, "P %s 11 %.4f %.4f\n", n.name, n.x, n.y);
        truth += line;
    }
    int station = -1;
    for (const CornerSight& s : sights) {
        if (s.station != station) {
            station = s.station;
            std::snprintf(line, sizeof line, "S %s 10 0\n", kCorners[station].name);
            obs += line;
        }
        std::snprintf(line, sizeof line, "M %s H %.6f\n", s.target.c_str(), s.reading);
        obs += line;
        if (s.distance > 0.0) {
            std::snprintf(line, sizeof line, "M %s S %.4f\n", s.target.c_str(), s.distance);
            obs += line;
        }
    }
    box.write("netz.nvk", net + obs + ".End\n");
    box.write("wahr.nvk", truth + obs + ".End\n");
    std::string log;
    PlaceLogged(box, &log);
    const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
    for (const CornerPt& n : kInside) {
        const auto it = form.find(n.name);
        EXPECT_NE(it, form.end()) << n.name;
        if (it != form.end()) {
            EXPECT_LE(std::hypot(it->second.x - n.x, it->second.y - n.y), near) << n.name;
        }
    }
    return log;
}

// The one direction K1 -> K2 is 50 gon off, the distance K3 -> K4 10 m, and
// K1 measures no distances. Neither is a row of the fit, since both their
// points are held; before, neither was named, and the set-up K1, held on
// its only known target, turned its three good sights by the error and
// named those instead.
TEST(FixedPoints, AWrongDirectionAndAWrongDistanceBetweenKnownPointsAreNamed)
{
    std::vector<CornerSight> sights = CornerSights();
    for (CornerSight& s : sights) {
        if (s.station == 0)
            s.distance = 0.0;
        if (s.station == 0 && s.target == "K2")
            s.reading = std::fmod(s.reading + 50.0, 400.0);
        if (s.station == 2 && s.target == "K4")
            s.distance += 10.0;
    }
    e2e::Sandbox box;
    const std::string log = PlaceCorners(box, sights, 0.001);
    EXPECT_NE(box.read("gelvo.err").find("W0123"), std::string::npos) << box.read("gelvo.err");
    EXPECT_NE(log.find("grober Fehler? K1 -> K2 Richtung 49.99"), std::string::npos) << log;
    EXPECT_NE(log.find("grober Fehler? K3 -> K4 Strecke 10.0000 m"), std::string::npos) << log;
    EXPECT_EQ(log.find("grober Fehler? K1 -> N"), std::string::npos) << log;
}

// The known set-up K3 has the names of two of its new targets swapped, so
// that four of its eight rows miss and its own rows alone do not show that
// it is right. But a given point is where it is whatever its rows say, and
// its orientation is held by the two sights that fit it (to K4 and N3): the
// swapped distances and directions are named (before, none was, since K3
// looked like a point gone wrong; the angle between N1 and N2 seen from K3
// is 21.8376 gon). The swapped directions, which K3's orientation shares with
// its good ones, pull N1 and N2 by a few millimetres with Huber's bounded
// force; the adjustment then ends where it ends from the truth.
TEST(FixedPoints, ASwapOfTwoTargetsAtAKnownStationIsNamed)
{
    std::vector<CornerSight> sights = CornerSights();
    for (CornerSight& s : sights)
        if (s.station == 2 && (s.target == "N1" || s.target == "N2"))
            s.target = s.target == "N1" ? "N2" : "N1";
    e2e::Sandbox box;
    const std::string log = PlaceCorners(box, sights, 0.006);
    EXPECT_NE(box.read("gelvo.err").find("W0123"), std::string::npos) << box.read("gelvo.err");
    EXPECT_NE(log.find("grober Fehler? K3 -> N1 Strecke -115.72"), std::string::npos) << log;
    EXPECT_NE(log.find("grober Fehler? K3 -> N2 Strecke 115.72"), std::string::npos) << log;
    EXPECT_NE(log.find("grober Fehler? K3 -> N1 Richtung 21.83"), std::string::npos) << log;
    EXPECT_NE(log.find("grober Fehler? K3 -> N2 Richtung -21.83"), std::string::npos) << log;
    EXPECT_EQ(log.find("grober Fehler? K3 -> N3"), std::string::npos) << log;
    ExpectTheSameEnd(box, "wahr.nvk", 7);
}

// A textbook network of angles (`dT`) and distances with two blunders kept
// in it (Ghilani 2010, example 21.1): with 0 0 for every new point, `-n`
// must place all of them from the angles, name the distance 3 -> 4 that is
// 50 m off, and the adjustment from its values must end where it ends from
// the book's approximate coordinates.
TEST(TextbookAngles, TheAnglesPlaceEveryPointAndTheAdjustmentEndsWhereItEndsFromTheBooksValues)
{
    const std::string data = std::string(GELVO_SOURCE_DIR) + "/tests/e2e/data/approx/";
    e2e::Sandbox box;
    box.write("netz.nvk", e2e::read_file(data + "ghilani_angles.nvk"));
    box.write("start.nvk", e2e::read_file(data + "ghilani_angles_start.nvk"));
    auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string err = box.read("gelvo.err");
    EXPECT_EQ(err.find("W0039"), std::string::npos) << err;
    EXPECT_NE(box.read("log.txt").find("grober Fehler? 3 -> 4 Strecke"), std::string::npos) << err;
    const std::map<std::string, approx_e2e::XY> form = approx_e2e::FormPoints(box.read("form.nvk"));
    const std::map<std::string, approx_e2e::XY> book = approx_e2e::FormPoints(box.read("start.nvk"));
    for (const auto& [name, p] : book) {
        ASSERT_TRUE(form.count(name)) << name;
        // The book's values are approximate, and the 50 m blunder pulls the
        // adjustment of these weights some metres off them: no mirror image,
        // no point on the wrong side of a line.
        EXPECT_LE(std::hypot(form.at(name).x - p.x, form.at(name).y - p.y), 20.0) << name;
    }

    ExpectTheSameEnd(box, "start.nvk", 13);
}

}  // namespace
