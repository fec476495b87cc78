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

}  // namespace
