// Approximate coordinates on generated square grids: every point a station
// observing direction and distance to each of its four neighbours, 500 m
// apart, the four corners known, every other point given as "P name 11 0 0"
// and every orientation as 0. The observations are the true values plus
// normal noise of 0.3 mgon and 3 mm (fixed seed); the same grid with the
// true coordinates and orientations is the independent reference. From the
// approximation the adjustment must end where it ends from the truth.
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

constexpr double kSpacing = 500.0, kSigmaDirection = 0.0003, kSigmaDistance = 0.003;  // m, gon, m
constexpr double kRho = 200.0 / 3.14159265358979323846;

struct Grid {
    std::string approx, truth;
};

std::string Name(int r, int c) { return "G" + std::to_string(r) + "_" + std::to_string(c); }

XY True(int r, int c) { return {10000.0 + kSpacing * r, 20000.0 + kSpacing * c}; }

std::string Fixed(const char* format, double v)
{
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    return b;
}

Grid MakeGrid(int n, std::uint64_t seed)
{
    Noise noise(seed);
    std::vector<double> ori(static_cast<std::size_t>(n * n));
    for (double& o : ori)
        o = 400.0 * noise.Uniform();
    Grid g;
    const std::string head = "s H " + Fixed("%.4f", kSigmaDirection) + "\ns S " + Fixed("%.3f", kSigmaDistance) + "\n";
    g.approx = g.truth = head;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const bool corner = (r == 0 || r == n - 1) && (c == 0 || c == n - 1);
            const XY p = True(r, c);
            const std::string xy = Fixed("%.4f", p.x) + " " + Fixed("%.4f", p.y);
            g.truth += "P " + Name(r, c) + (corner ? " 00 " : " 11 ") + xy + "\n";
            g.approx += "P " + Name(r, c) + (corner ? " 00 " + xy : " 11 0 0") + "\n";
        }
    g.approx += ".Beobachtungen\n";
    g.truth += ".Beobachtungen\n";
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const double o = ori[static_cast<std::size_t>(r * n + c)];
            g.approx += "S " + Name(r, c) + " 10 0\n";
            g.truth += "S " + Name(r, c) + " 10 " + Fixed("%.6f", o) + "\n";
            const int nb[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
            for (const auto& q : nb) {
                if (q[0] < 0 || q[1] < 0 || q[0] >= n || q[1] >= n)
                    continue;
                const XY a = True(r, c), b = True(q[0], q[1]);
                const double t = std::atan2(b.y - a.y, b.x - a.x) * kRho;
                const double dir = std::fmod(t - o + kSigmaDirection * noise.Normal() + 800.0, 400.0);
                const double dist = std::hypot(b.x - a.x, b.y - a.y) + kSigmaDistance * noise.Normal();
                const std::string obs = "M " + Name(q[0], q[1]) + " H " + Fixed("%.6f", dir) + "\nM " +
                                        Name(q[0], q[1]) + " S " + Fixed("%.4f", dist) + "\n";
                g.approx += obs;
                g.truth += obs;
            }
        }
    g.approx += ".End\n";
    g.truth += ".End\n";
    return g;
}

class GridApproximation : public ::testing::TestWithParam<int> {};

TEST_P(GridApproximation, AdjustmentFromTheApproximationEndsWhereItEndsFromTheTruth)
{
    const int n = GetParam();
    const Grid g = MakeGrid(n, 20260523);
    e2e::Sandbox box;
    box.write("netz.nvk", g.approx);
    box.write("wahr.nvk", g.truth);

    auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const LogCounts log = ParseLog(box.read("log.txt"));
    EXPECT_EQ(log.final, 0);
    EXPECT_TRUE(log.open.empty());
    EXPECT_EQ(log.geoErrors, 0);
    // The noise moves the adjusted points a centimetre from the truth; the
    // approximation must stay within ten times that.
    const std::map<std::string, XY> form = FormPoints(box.read("form.nvk"));
    ASSERT_EQ(form.size(), static_cast<std::size_t>(n * n));
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < n; ++c) {
            const XY t = True(i, c), a = form.at(Name(i, c));
            worst = std::max(worst, std::hypot(a.x - t.x, a.y - t.y));
        }
    EXPECT_LT(worst, 0.1);

    r = box.run({"netz.nvk", "-n", "-a", "-i", "-v", "-oliste.txt,log2.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    EXPECT_EQ(box.read("gelvo.err").find("W0001"), std::string::npos) << box.read("gelvo.err");
    r = box.run({"wahr.nvk", "-a", "-i", "-v", "-owahr.txt,log3.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const Listing got = ParseListing(box.read("liste.txt")), want = ParseListing(box.read("wahr.txt"));
    ASSERT_EQ(got.points.size(), static_cast<std::size_t>(n * n));
    ASSERT_EQ(want.points.size(), got.points.size());
    for (const auto& [name, xy] : want.points) {
        EXPECT_NEAR(got.points.at(name).x, xy.x, 0.001) << name;
        EXPECT_NEAR(got.points.at(name).y, xy.y, 0.001) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, GridApproximation, ::testing::Values(15, 30), [](const auto& info) {
    return std::to_string(info.param) + "x" + std::to_string(info.param);
});

}  // namespace
