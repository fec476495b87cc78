// Approximate heights end to end: networks with heights whose true values we
// chose, observed by zenith angles with slope distances (every point a
// station, or only the new points resecting known ones, or only known
// stations whose distances cut in the new points), or by levelling height
// differences with and without plane points. Every new point starts as
// "P name 11 0 0" and "H name 1 0"; `-n` must give each height the truth
// within 1 mm without noise and 5 cm with 0.5 mgon and 2 mm + 2 ppm, and
// from there the adjustment must end where it ends from the truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/approx_listing.h"
#include "tests/e2e/run_gelvo.h"

namespace {

using namespace approx_e2e;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRho = 200.0 / kPi;

std::string Fixed(double v, int decimals = 4)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

enum class Kind {
    kAllStations,  // every point sights its neighbours: directions, slope distances, zenith angles
    kResection,    // only new points are stations, sighting the known points
    kArcs,         // only known points are stations: slope distances and zenith angles
    kLevelling,    // height differences between neighbours, plane points known
    kLevellingOnly,  // the same without plane points
};

struct Spec {
    const char* name;
    Kind kind;
    int n;             // points
    int known;         // known points
    bool together;     // known points next to each other, else spread out
    bool gk;           // Gauss-Krueger sized coordinates
    bool noisy;
    double tolerance;  // of the approximate heights [m]
};

struct Net {
    std::string approx, truth;
    std::map<std::string, double> heights;  // true heights of the new points
};

struct Site {
    std::string name;
    double x, y, h;
    bool known;
};

std::vector<Site> Sites(const Spec& s, Noise* rnd)
{
    const double side = 180.0 * std::sqrt(static_cast<double>(s.n));
    const double x0 = s.gk ? 5430000.0 : 1000.0, y0 = s.gk ? 3480000.0 : 2000.0;
    std::vector<Site> p;
    while (static_cast<int>(p.size()) < s.n) {
        const double x = side * rnd->Uniform(), y = side * rnd->Uniform();
        bool near = false;
        for (const Site& q : p)
            near = near || std::hypot(q.x - x0 - x, q.y - y0 - y) < 60.0;
        if (near)
            continue;
        const double h = 300.0 + 40.0 * std::sin(x / 700.0) * std::cos(y / 900.0) + 10.0 * rnd->Uniform();
        p.push_back(Site{"N" + std::to_string(p.size()), x0 + x, y0 + y, h, false});
    }
    // Known: the points nearest to one corner, or those nearest to the corners.
    const double corners[6][2] = {{0, 0}, {side, side}, {0, side}, {side, 0}, {0.5 * side, 0.5 * side},
                                  {0.5 * side, 0}};
    for (int k = 0; k < s.known; ++k) {
        const double* c = corners[s.together ? 0 : k];
        int best = -1;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (!p[i].known &&
                (best < 0 || std::hypot(p[i].x - x0 - c[0], p[i].y - y0 - c[1]) <
                                 std::hypot(p[static_cast<std::size_t>(best)].x - x0 - c[0],
                                            p[static_cast<std::size_t>(best)].y - y0 - c[1])))
                best = static_cast<int>(i);
        p[static_cast<std::size_t>(best)].known = true;
    }
    return p;
}

// The nearest `k` points to point i among those `take` accepts.
template <class Take>
std::vector<std::size_t> Nearest(const std::vector<Site>& p, std::size_t i, std::size_t k, Take take)
{
    std::vector<std::size_t> order;
    for (std::size_t j = 0; j < p.size(); ++j)
        if (j != i && take(p[j]))
            order.push_back(j);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::hypot(p[a].x - p[i].x, p[a].y - p[i].y) < std::hypot(p[b].x - p[i].x, p[b].y - p[i].y);
    });
    if (order.size() > k)
        order.resize(k);
    return order;
}

Net MakeNet(const Spec& s, std::uint64_t seed)
{
    Noise rnd(seed);
    const std::vector<Site> p = Sites(s, &rnd);
    const bool level = s.kind == Kind::kLevelling || s.kind == Kind::kLevellingOnly;
    const double sd = s.noisy ? 0.5e-3 : 0.0;  // gon
    const auto distNoise = [&](double d) { return s.noisy ? (0.002 + 0.002 * d / 1000.0) * rnd.Normal() : 0.0; };
    std::string head = "s H 0.0005\ns S 0.002 0.002\ns D 0.002 0.002\ns V 0.0005\ns h 0.001\n";
    Net net;
    std::string pa, pt;
    for (const Site& q : p) {
        if (!q.known)
            net.heights[q.name] = q.h;
        const std::string xy = " " + Fixed(q.x) + " " + Fixed(q.y) + "\n";
        if (s.kind != Kind::kLevellingOnly) {
            pa += "P " + q.name + (q.known || level ? " 00" + xy : " 11 0 0\n");
            pt += "P " + q.name + (q.known || level ? " 00" : " 11") + xy;
        }
        pa += "H " + q.name + (q.known ? " 0 " + Fixed(q.h) + "\n" : " 1 0\n");
        pt += "H " + q.name + (q.known ? " 0 " : " 1 ") + Fixed(q.h) + "\n";
    }
    std::string obs;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Site& st = p[i];
        std::vector<std::size_t> to;
        if (s.kind == Kind::kAllStations || level) {
            to = Nearest(p, i, 6, [](const Site&) { return true; });
            if (s.kind == Kind::kAllStations && st.known)  // the known points orient their set-ups
                for (std::size_t j : Nearest(p, i, p.size(), [](const Site& q) { return q.known; }))
                    if (std::find(to.begin(), to.end(), j) == to.end())
                        to.push_back(j);
        } else if (s.kind == Kind::kResection && !st.known)
            to = Nearest(p, i, 4, [](const Site& q) { return q.known; });
        else if (s.kind == Kind::kArcs && st.known)
            to = Nearest(p, i, p.size(), [](const Site& q) { return !q.known; });
        if (to.empty())
            continue;
        const double ih = level ? 0.0 : 1.45 + 0.01 * static_cast<double>(i % 20);
        const double t = level ? 0.0 : 1.30 + 0.02 * static_cast<double>(i % 7);
        const double ori = level ? 0.0 : std::fmod(37.0 * static_cast<double>(i), 400.0);
        obs += ".Ausgleichung\nt = " + Fixed(t, 3) + "\n.End\n.Beobachtungen\n";
        const std::string oa = s.kind == Kind::kArcs || level ? "00 0" : "10 0";
        obs += "S " + st.name + " " + oa + " " + Fixed(ih, 3) + "\n";
        for (std::size_t j : to) {
            const Site& q = p[j];
            const double dx = q.x - st.x, dy = q.y - st.y, hd = std::hypot(dx, dy);
            const double dh = (q.h + t) - (st.h + ih);
            if (level) {
                obs += "M " + q.name + " h " + Fixed(q.h - st.h + (s.noisy ? 0.001 * std::sqrt(hd / 1000.0) *
                                                                               rnd.Normal()
                                                                         : 0.0),
                                                     5) + "\n";
                continue;
            }
            if (s.kind != Kind::kArcs) {
                double r = std::atan2(dy, dx) * kRho - ori + sd * rnd.Normal();
                r = std::fmod(r + 800.0, 400.0);
                obs += "M " + q.name + " H " + Fixed(r, 6) + "\n";
            }
            const double D = std::hypot(hd, dh);
            obs += "M " + q.name + " D " + Fixed(D + distNoise(D), 5) + "\n";
            obs += "M " + q.name + " V " + Fixed(std::atan2(hd, dh) * kRho + sd * rnd.Normal(), 6) + "\n";
        }
        obs += ".End\n";
    }
    net.approx = head + pa + obs;
    net.truth = head + pt + obs;
    return net;
}

class Heights : public ::testing::TestWithParam<Spec> {};

TEST_P(Heights, EveryHeightTheObservationsDetermineComesOut)
{
    const Spec& s = GetParam();
    const Net net = MakeNet(s, 20261216u + static_cast<std::uint64_t>(s.n));
    e2e::Sandbox box;
    box.write("netz.nvk", net.approx);
    box.write("wahr.nvk", net.truth);
    auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::map<std::string, double> form = FormHeights(box.read("form.nvk"));
    double worst = 0.0;
    std::string at;
    for (const auto& [name, h] : net.heights) {
        ASSERT_EQ(form.count(name), 1u) << name;
        EXPECT_NEAR(form.at(name), h, s.tolerance) << name;
        if (std::fabs(form.at(name) - h) > worst) {
            worst = std::fabs(form.at(name) - h);
            at = name;
        }
    }
    std::printf("[ heights  ] %s: %zu heights, worst %.4f m at %s\n", s.name, net.heights.size(), worst, at.c_str());
    // The log names every height it computed, with its difference.
    const std::string log = box.read("log.txt");
    EXPECT_EQ(log.find("nan"), std::string::npos);
    r = box.run({"netz.nvk", "-n", "-a", "-i", "-v", "-oliste.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    r = box.run({"wahr.nvk", "-a", "-i", "-v", "-owahr.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const Listing got = ParseListing(box.read("liste.txt")), want = ParseListing(box.read("wahr.txt"));
    ASSERT_EQ(got.heights.size(), want.heights.size());
    ASSERT_FALSE(want.heights.empty());
    for (const auto& [name, h] : want.heights)
        EXPECT_NEAR(got.heights.at(name), h, 1e-4) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Networks, Heights,
    ::testing::Values(Spec{"stations_spread", Kind::kAllStations, 120, 4, false, false, false, 1e-3},
                      Spec{"stations_together_noisy", Kind::kAllStations, 120, 3, true, false, true, 0.05},
                      Spec{"stations_together_gk_noisy", Kind::kAllStations, 150, 3, true, true, true, 0.05},
                      Spec{"resection", Kind::kResection, 40, 6, false, false, false, 1e-3},
                      Spec{"resection_noisy", Kind::kResection, 40, 6, false, false, true, 0.05},
                      Spec{"arcs", Kind::kArcs, 30, 4, false, false, false, 1e-3},
                      Spec{"arcs_noisy", Kind::kArcs, 30, 4, false, false, true, 0.05},
                      Spec{"levelling", Kind::kLevelling, 150, 2, true, false, true, 0.05},
                      Spec{"levelling_only", Kind::kLevellingOnly, 150, 1, false, false, false, 1e-3},
                      Spec{"levelling_only_noisy", Kind::kLevellingOnly, 150, 2, true, false, true, 0.05}),
    [](const ::testing::TestParamInfo<Spec>& info) { return std::string(info.param.name); });

// Wolf's slope distance network (four known points at 900 m, the new point
// 300 m off each and 400 m above them, D observed 499.99 to 500.02) with the
// zenith angle atan(300 / 400) added at each station: `-n` places the point
// and gives it the height each station sees, and the adjustment from there
// ends where it ends from the published point (900, 900, 1300).
TEST(Heights, PublishedSlopeDistanceNetworkWithZenithAngles)
{
    std::string net = "s D 0.01\ns V 0.001\nP 1 00 1200 900\nH 1 0 900\nP 2 00 900 600\nH 2 0 900\n"
                      "P 3 00 600 900\nH 3 0 900\nP 4 00 900 1200\nH 4 0 900\nP P 11 0 0\nH P 1 0\n";
    const char* distances[4] = {"499.99", "500.00", "500.01", "500.02"};
    const std::string zenith = Fixed(std::atan2(300.0, 400.0) * kRho, 8);
    for (int k = 0; k < 4; ++k)
        net += "S " + std::to_string(k + 1) + " 00 0.0\nM P D " + distances[k] + "\nM P V " + zenith + "\n";
    std::string truth = net;
    truth.replace(truth.find("P P 11 0 0\nH P 1 0"), 18, "P P 11 900 900\nH P 1 1300");
    e2e::Sandbox box;
    box.write("netz.nvk", net);
    box.write("wahr.nvk", truth);
    auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    // Each station sees 400 + 0.8 (D - 500): the four agree within 2.4 cm.
    EXPECT_NEAR(FormHeights(box.read("form.nvk")).at("P"), 1300.0, 0.02);
    EXPECT_NE(box.read("log.txt").find(";0073:    1 P=Hoehenmittel(4 Bestimmungen) ."), std::string::npos)
        << box.read("log.txt");
    r = box.run({"netz.nvk", "-n", "-a", "-i", "-v", "-oliste.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    r = box.run({"wahr.nvk", "-a", "-i", "-v", "-owahr.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const Listing got = ParseListing(box.read("liste.txt")), want = ParseListing(box.read("wahr.txt"));
    EXPECT_NEAR(got.heights.at("P"), want.heights.at("P"), 1e-4);
    EXPECT_NEAR(got.heights.at("P"), 1300.0, 0.01);
    EXPECT_NEAR(got.points.at("P").x, want.points.at("P").x, 1e-4);
    EXPECT_NEAR(got.points.at("P").y, want.points.at("P").y, 1e-4);
}

// GNSS coordinates of G2 and a baseline from G1 (height 310) to G3 fix
// their heights exactly: `-n` must give the heights the adjustment finds.
TEST(Heights, GnssCoordinatesAndBaselinesGiveHeights)
{
    e2e::Sandbox box;
    box.write("netz.nvk", e2e::read_file(GELVO_SOURCE_DIR "/tests/e2e/data/approx/gnss.nvk"));
    box.write("wahr.nvk", e2e::read_file(GELVO_SOURCE_DIR "/tests/e2e/data/approx/gnss_true.nvk"));
    auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string log = box.read("log.txt");
    EXPECT_NE(log.find(";0073:    2 G2=XYZHoehe() ."), std::string::npos) << log;
    EXPECT_NE(log.find(";0073:    1 G3=XYZHoehenDifferenz(G1) ."), std::string::npos) << log;
    r = box.run({"wahr.nvk", "-a", "-i", "-v", "-owahr.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const Listing want = ParseListing(box.read("wahr.txt"));
    const std::map<std::string, double> form = FormHeights(box.read("form.nvk"));
    for (const char* name : {"G2", "G3"})
        EXPECT_NEAR(form.at(name), want.heights.at(name), 1e-3) << name;
}

}  // namespace
