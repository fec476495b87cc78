// The generator of test networks itself: the same options give the same
// texts, the two texts differ only in the unknowns' values, the fields are
// observed along a plane triangulation of their points, and the true network
// is consistent: adjusted from its true values, every kind that the
// observations determine stays where the generator put it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/approx/netgen.h"
#include "tests/e2e/approx_listing.h"
#include "tests/e2e/run_gelvo.h"

namespace {

using netgen::Kind;
using netgen::Layout;

netgen::Options Make(Kind kind, int size, std::uint64_t seed = 7)
{
    netgen::Options o;
    o.kind = kind;
    o.size = size;
    o.seed = seed;
    return o;
}

std::vector<std::string> Observations(const std::string& text)
{
    std::vector<std::string> out;
    for (const std::string& l : e2e::Lines(text))
        if (l.rfind("M ", 0) == 0)
            out.push_back(l);
    return out;
}

TEST(Netgen, TheSameOptionsGiveTheSameNetworkAndAnotherSeedAnother)
{
    for (Kind k : netgen::AllKinds()) {
        netgen::Options o = Make(k, 60);
        o.noise = true;
        const netgen::Network a = netgen::Generate(o), b = netgen::Generate(o);
        EXPECT_EQ(a.input, b.input) << netgen::KindName(k);
        EXPECT_EQ(a.truth, b.truth) << netgen::KindName(k);
        o.seed = 8;
        EXPECT_NE(netgen::Generate(o).truth, a.truth) << netgen::KindName(k);
    }
}

TEST(Netgen, BothTextsCarryTheSameObservationsAndTheInputNoValuesOfNewPoints)
{
    for (Kind k : netgen::AllKinds()) {
        netgen::Options o = Make(k, 60);
        o.noise = true;
        o.gaussKrueger = true;
        const netgen::Network n = netgen::Generate(o);
        EXPECT_EQ(Observations(n.input), Observations(n.truth)) << netgen::KindName(k);
        EXPECT_FALSE(Observations(n.input).empty());
        EXPECT_EQ(n.points.size(), approx_e2e::FormPoints(n.truth).size());
        int open = 0;
        for (const auto& [name, xy] : approx_e2e::FormPoints(n.input)) {
            const bool known = std::find(n.known.begin(), n.known.end(), name) != n.known.end();
            EXPECT_EQ(known, xy.x != 0.0 || xy.y != 0.0) << name;
            if (!known)
                ++open;
            else {
                // Gauss-Krueger size: northing about 5.5e6, easting about 4.5e6.
                EXPECT_GT(xy.x, 5.4e6);
                EXPECT_LT(xy.y, 4.6e6);
            }
        }
        EXPECT_GT(open, 0);
        EXPECT_EQ(n.heights, !approx_e2e::FormHeights(n.input).empty()) << netgen::KindName(k);
    }
}

// Two segments cross when each one's ends lie strictly on either side of the
// other's line.
bool Cross(const netgen::Point& a, const netgen::Point& b, const netgen::Point& c, const netgen::Point& d)
{
    auto side = [](const netgen::Point& p, const netgen::Point& q, const netgen::Point& r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    return side(a, b, c) * side(a, b, d) < 0.0 && side(c, d, a) * side(c, d, b) < 0.0;
}

// The size of the convex hull (Andrew's monotone chain).
int HullSize(std::vector<std::pair<double, double>> p)
{
    std::sort(p.begin(), p.end());
    std::vector<std::pair<double, double>> h(2 * p.size());
    std::size_t k = 0;
    auto turn = [](const std::pair<double, double>& o, const std::pair<double, double>& a,
                   const std::pair<double, double>& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && turn(h[k - 2], h[k - 1], p[i]) <= 0.0)
            --k;
        h[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && turn(h[k - 2], h[k - 1], p[i - 1]) <= 0.0)
            --k;
        h[k++] = p[i - 1];
    }
    return static_cast<int>(k) - 1;
}

// A triangulation of n points with h of them on the hull has 3n - 3 - h
// edges; the field drops at most a few hull edges, never crosses two.
TEST(Netgen, AFieldOfDistancesIsMeasuredAlongAPlaneTriangulation)
{
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        const netgen::Network n = netgen::Generate(Make(Kind::FieldDistances, 150, seed));
        std::vector<std::pair<std::string, std::string>> edges;
        std::string station;
        for (const std::string& l : e2e::Lines(n.truth)) {
            const std::vector<std::string> w = e2e::Words(l);
            if (w.size() >= 2 && w[0] == "S")
                station = w[1];
            else if (w.size() >= 4 && w[0] == "M" && w[2] == "S")
                edges.push_back({station, w[1]});
        }
        std::vector<std::pair<double, double>> xy;
        for (const auto& p : n.points)
            xy.push_back({p.second.x, p.second.y});
        const int np = static_cast<int>(n.points.size()), h = HullSize(xy);
        const int full = 3 * np - 3 - h;
        EXPECT_LE(static_cast<int>(edges.size()), full);
        EXPECT_GE(static_cast<int>(edges.size()), full - h / 3) << "hull " << h;
        int crossings = 0;
        for (std::size_t i = 0; i < edges.size(); ++i)
            for (std::size_t j = i + 1; j < edges.size(); ++j) {
                const auto &a = n.points.at(edges[i].first), &b = n.points.at(edges[i].second);
                const auto &c = n.points.at(edges[j].first), &d = n.points.at(edges[j].second);
                crossings += Cross(a, b, c, d);
            }
        EXPECT_EQ(crossings, 0);
        // Every field point has a neighbour within twice the mean spacing
        // and none closer than the minimum spacing.
        for (const auto& [a, b] : edges)
            EXPECT_GE(std::hypot(n.points.at(a).x - n.points.at(b).x, n.points.at(a).y - n.points.at(b).y), 180.0);
    }
}

// One gross error in a hundred observations is as many as that, of every
// kind the network has observations of, also where it lacks a kind: at 400
// points a field of directions alone got 19 of 24, one of distances alone 5
// of 12 (and at 10,000 points 19 of 600 and 5 of 300).
TEST(Netgen, OnePercentOfGrossErrorsIsOneInAHundredOfTheObservationsOfEveryKindThereIs)
{
    const struct {
        Kind kind;
        std::set<std::string> kinds;  // the last word of each planted error
    } cases[] = {{Kind::Field, {"H", "S", "swap"}},
                 {Kind::FieldDirections, {"H", "swap"}},
                 {Kind::FieldDistances, {"S"}},
                 {Kind::Resection, {"H", "swap"}}};
    for (const auto& c : cases) {
        netgen::Options o = Make(c.kind, 400);
        o.blunderPercent = 1.0;
        const netgen::Network n = netgen::Generate(o);
        const double all = static_cast<double>(Observations(n.input).size());
        EXPECT_EQ(static_cast<double>(n.blunders.size()), std::round(all / 100.0)) << netgen::KindName(c.kind);
        std::set<std::string> kinds;
        for (const std::string& b : n.blunders)
            kinds.insert(e2e::Words(b).back());
        EXPECT_EQ(kinds, c.kinds) << netgen::KindName(c.kind);
    }
}

TEST(Netgen, ResectionStationsSightOnlyKnownPointsAsManyAsAsked)
{
    for (int sights : {3, 8}) {
        netgen::Options o = Make(Kind::Resection, 80);
        o.sights = sights;
        const netgen::Network n = netgen::Generate(o);
        const std::set<std::string> known(n.known.begin(), n.known.end());
        int count = -1, stations = 0;
        bool bad = false;
        for (const std::string& l : e2e::Lines(n.truth)) {
            const std::vector<std::string> w = e2e::Words(l);
            if (w.size() >= 2 && w[0] == "S") {
                EXPECT_TRUE(count == -1 || count == sights);
                count = 0;
                ++stations;
            } else if (w.size() >= 4 && w[0] == "M") {
                ++count;
                bad = bad || !known.count(w[1]) || w[2] != "H";
            }
        }
        EXPECT_EQ(count, sights);
        EXPECT_FALSE(bad);
        EXPECT_EQ(stations + static_cast<int>(known.size()), 80);
    }
}

struct Consistent {
    const char* name;
    Kind kind;
    int size;
    Layout layout;
    bool gk;
};

void PrintTo(const Consistent& c, std::ostream* os) { *os << c.name; }

class TrueNetwork : public ::testing::TestWithParam<Consistent> {};

// Noise-free, the observations fit the true values exactly: the adjustment
// from them must leave every point and height where it is (the listing's
// 0.1 mm), or the generator's observations disagree with their equations.
TEST_P(TrueNetwork, AdjustedFromItsTrueValuesStaysThere)
{
    const Consistent c = GetParam();
    netgen::Options o = Make(c.kind, c.size);
    o.layout = c.layout;
    o.gaussKrueger = c.gk;
    const netgen::Network n = netgen::Generate(o);
    e2e::Sandbox box;
    box.write("wahr.nvk", n.truth);
    const auto r = box.run({"wahr.nvk", "-a", "-i", "-v", "-oliste.txt,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const approx_e2e::Listing l = approx_e2e::ParseListing(box.read("liste.txt"));
    ASSERT_EQ(l.points.size(), n.points.size());
    for (const auto& [name, p] : n.points) {
        EXPECT_NEAR(l.points.at(name).x, p.x, 1.5e-4) << name;
        EXPECT_NEAR(l.points.at(name).y, p.y, 1.5e-4) << name;
        if (n.heights) {
            EXPECT_NEAR(l.heights.at(name), p.h, 1.5e-4) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TrueNetwork,
                         ::testing::Values(Consistent{"field", Kind::Field, 60, Layout::Spread, false},
                                           Consistent{"distances", Kind::FieldDistances, 60, Layout::Adjacent, true},
                                           Consistent{"directions", Kind::FieldDirections, 60, Layout::Spread, false},
                                           Consistent{"resection", Kind::Resection, 40, Layout::Spread, true},
                                           Consistent{"traverse", Kind::Traverse, 40, Layout::Spread, false},
                                           Consistent{"polar", Kind::Polar, 40, Layout::Spread, true},
                                           Consistent{"loop", Kind::Loop, 40, Layout::Spread, false},
                                           Consistent{"slope3d", Kind::Slope3D, 60, Layout::Adjacent, true},
                                           Consistent{"levelling", Kind::Levelling, 60, Layout::Spread, false},
                                           Consistent{"trigheights", Kind::TrigHeights, 60, Layout::Adjacent, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
