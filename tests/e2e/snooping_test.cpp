// Data snooping on a generated field of directions only with one
// observation in a hundred wrong (directions 50 gon off and swapped target
// names), from the true coordinates.
//
// Each pass of the snooping is one step of the iteration. The preliminary
// iterations leave P482 425 m off, pulled by the swap at P116 and by its own
// two wrong sights; as its contradicting directions went one a pass, the
// whole step from there overshot again and again, P482 ran off (4 km, 33 km,
// 2,359 km) until its directions were parallel and the ninth pass stopped
// with a singular normal matrix (message 2). A step that raises l'Pl is now
// taken back by halves, as in the iterations.
//
// And on the example network with a class of its own for one distance: a
// pass that takes that class's last observation changes the scale of the
// weights, and the fit of the next pass must be compared in that scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/approx/netgen.h"
#include "tests/e2e/approx_listing.h"
#include "tests/e2e/run_gelvo.h"

namespace {

netgen::Network DirectionsWithGrossErrors()
{
    netgen::Options o;
    o.kind = netgen::Kind::FieldDirections;
    o.size = 500;
    o.known = 4;
    o.layout = netgen::Layout::Adjacent;
    o.noise = true;
    o.blunderPercent = 1.0;
    o.seed = 61121848;
    return netgen::Generate(o);
}

TEST(DataSnooping, APointWhoseWrongDirectionsGoOneAPassComesBackInsteadOfRunningOff)
{
    const netgen::Network n = DirectionsWithGrossErrors();
    ASSERT_GE(n.blunders.size(), 15u);
    e2e::Sandbox box;
    box.write("wahr.nvk", n.truth);
    const auto r = box.run({"wahr.nvk", "-a", "-i", "-d", "-v", "-oliste.txt,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string listing = box.read("liste.txt");
    for (const std::string& b : n.blunders)
        EXPECT_TRUE(approx_e2e::BlunderFlagged(listing, b)) << b;
    const approx_e2e::Listing got = approx_e2e::ParseListing(listing);
    ASSERT_EQ(got.points.size(), n.points.size());
    double worst = 0.0;
    std::string where;
    for (const auto& [name, xy] : got.points) {
        const netgen::Point& p = n.points.at(name);
        const double off = std::hypot(xy.x - p.x, xy.y - p.y);
        if (off > worst) {
            worst = off;
            where = name;
        }
    }
    // 0.5 mgon over sights of 300 m, carried out from four known points
    // next to each other across a field of some 7 km
    EXPECT_LE(worst, 0.1) << where;
}

// The weights are scaled by the smallest accuracy of the classes in use.
// Here that class holds one distance, 3 m wrong, and snooping takes it out
// in its first pass: the next pass's l'Pl comes a hundred times larger in
// the new scale, and held against the old one it passed for a rise, so the
// good step before it was taken back by halves ten times over.
TEST(DataSnooping, APassThatTakesTheLastObservationOfTheFinestClassKeepsTheStepBeforeIt)
{
    std::string net = e2e::Example();
    auto replace = [&net](const std::string& from, const std::string& to) {
        const std::size_t at = net.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        net.replace(at, from.size(), to);
    };
    replace("s Ho 0.010\n", "s Ho 0.010\ns S(f) 0.00005\n");
    replace("M C S 447.2133", "M C S(f) 450.2133");  // at A
    replace("M D H 29.51677", "M D H 34.51677");     // at B
    e2e::Sandbox box;
    box.write("netz.nvk", net);
    const auto r = box.run({"netz.nvk", "-a", "-d", "-oliste.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string listing = box.read("liste.txt");
    bool distanceFlagged = false;
    for (const std::string& line : approx_e2e::Lines(listing))
        distanceFlagged = distanceFlagged ||
                          (line.find("S(f)") != std::string::npos && line.find("450.2133") != std::string::npos &&
                           line.find("DS(") != std::string::npos);
    EXPECT_TRUE(distanceFlagged);
    EXPECT_TRUE(approx_e2e::Flagged(listing, "B", "D", "H"));
    // one design matrix for the adjustment, one for the snooping's start and
    // one after each of its two eliminations: no step taken back
    std::size_t builds = 0;
    for (std::size_t at = r.err.find("A-Matrix"); at != std::string::npos; at = r.err.find("A-Matrix", at + 1))
        ++builds;
    EXPECT_EQ(builds, 4u);
}

}  // namespace
