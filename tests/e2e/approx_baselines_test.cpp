// GNSS baselines placing new points end to end: a baseline starts from its
// known or placed end's height, so a point placed from a point whose height
// is still open waits for that height, and never runs from height 0. The
// networks' observations were computed from the coordinates and heights
// below (Bessel, no datum shift), which `-n` alone must give to 0.1 mm.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "tests/e2e/approx_listing.h"
#include "tests/e2e/run_gelvo.h"

namespace {

using namespace approx_e2e;

const char* const kHead =
    "s H 0.0003\ns S 0.001 0.001\ns dT 0.0005\ns dXg 0.005\ns dYg 0.005\ns dZg 0.005\n"
    "e BESSEL 00 6377397.155 6356078.962818 3.0 500000.0 1.0 0.0\nT ID 0000000 0 0 0 0 0 0 1.0\n";

struct Truth {
    const char* name;
    double x, y, h;
};

struct BaselineCase {
    const char* what;
    const char* network;
    Truth truth[2];
};

void PrintTo(const BaselineCase& c, std::ostream* os) { *os << c.what; }

class Baselines : public ::testing::TestWithParam<BaselineCase> {};

TEST_P(Baselines, ThePointsAreWhereTheBaselinesPutThemFromTheirStartsHeights)
{
    const BaselineCase& c = GetParam();
    e2e::Sandbox box;
    box.write("netz.nvk", std::string(kHead) + c.network);
    const auto r = box.run({"netz.nvk", "-n", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string form = box.read("form.nvk");
    const std::map<std::string, XY> xy = FormPoints(form);
    const std::map<std::string, double> h = FormHeights(form);
    for (const Truth& t : c.truth) {
        ASSERT_TRUE(xy.count(t.name) && h.count(t.name)) << t.name << "\n" << form;
        EXPECT_LT(std::hypot(xy.at(t.name).x - t.x, xy.at(t.name).y - t.y), 1e-4) << t.name << "\n" << form;
        EXPECT_LT(std::fabs(h.at(t.name) - t.h), 1e-4) << t.name << "\n" << form;
    }
}

INSTANTIATE_TEST_SUITE_P(
    GnssOnly, Baselines,
    ::testing::Values(
        // G3 hangs on G2, which only its baseline from G1 places: G3 waits
        // until G2 has its height.
        BaselineCase{"chain",
                     "P G1 00 5500000.00000 4500000.00000\nP G2 11 0 0\nP G3 11 0 0\n"
                     "H G1 0 250.00000\nH G2 1 0\nH G3 1 0\n.Beobachtungen\n"
                     "dXg G1 G2 ID BESSEL -1679.86097\ndYg G1 G2 ID BESSEL 665.31991\n"
                     "dZg G1 G2 ID BESSEL 1317.85132\n"
                     "dXg G2 G3 ID BESSEL -1547.32883\ndYg G2 G3 ID BESSEL 1715.86607\n"
                     "dZg G2 G3 ID BESSEL 955.25132\n.End\n",
                     {{"G2", 5502000.0, 4501000.0, 280.0}, {"G3", 5503500.0, 4503000.0, 260.0}}},
        // T, with a known height, is placed polar from A; the baseline T -> N
        // must not place T from N before N has a height.
        BaselineCase{"polar_point_and_baseline",
                     "P A 00 5500000.00000 4500000.00000\nP B 00 5500500.00000 4500500.00000\n"
                     "P T 11 0 0\nP N 11 0 0\nH A 0 300.00000\nH B 0 305.00000\nH T 0 301.00000\nH N 1 0\n"
                     ".Beobachtungen\nS A 10 0\nM B H 45.00000000\nM T H 365.48327647\nM T S 223.606798\n"
                     "dXg T N ID BESSEL -405.80591\ndYg T N ID BESSEL -597.45291\ndZg T N ID BESSEL 467.76558\n"
                     "dXg B N ID BESSEL -59.95914\ndYg B N ID BESSEL -1137.37448\n"
                     "dZg B N ID BESSEL 270.45007\n.End\n",
                     {{"T", 5500200.0, 4499900.0, 301.0}, {"N", 5500900.0, 4499400.0, 320.0}}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
