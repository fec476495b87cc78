// Networks whose equations name one unknown point twice (an angle observed
// at a new point, an angle condition at it) and coordinate conditions between
// two points, adjusted the way the driver runs -a -i, against values computed
// independently: a Gauss-Newton iteration of the same observations with
// numerical derivatives (a dozen lines of plain Python), and by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MAT/matrix.h"
#include "adjust/engine.h"
#include "adjust/matutil.h"
#include "model/access.h"
#include "model/names.h"
#include "model/network.h"
#include "model/options.h"
#include "tests/adjust/network_fixture.h"
#include "tests/e2e/run_gelvo.h"

namespace {

// Four fixed points around the new point U, which starts half a metre off;
// three angles at U of 1 mgon. Gauss-Newton: U = (0.0098164, -0.0058890) m
// after 3 iterations (corrections 0.7 m, 3.5 mm, 0.9 um), s0 = 10.608,
// sx = 10.2046 mm and sy = 10.2048 mm with s0 a posteriori.
const char* const kWinkelnetz = R"(s dT 0.001
P N 00 100.0 0.0
P E 00 0.0 100.0
P S 00 -100.0 0.0
P W 00 0.0 -100.0
P U 11 0.5 0.5
dT U N U E 100.0100
dT U E U S 99.9900
dT U S U W 100.0050
)";

// Three distances from U of 1 mm and the condition that the angle N-U-E is
// the fixed 100 gon of R0. Linearised at U = 0 the condition is x + y = 0
// and the distances give x (twice) and y: the minimum of
// (x + 0.010)^2 + (x + 0.010)^2 + (x - 0.020)^2 lies at x = 0. With
// v'Pv = 600 and 2 degrees of freedom s0^2 = 300 mm^2; along the condition
// the normal equation is 2 + 1 = 3, so s_x^2 = s_y^2 = 300 / 3 mm^2 and the
// coordinates are fully anticorrelated.
const char* const kStreckenMitWinkelbedingung = R"(s S 0.001
P N 00 100.0 0.0
P E 00 0.0 100.0
P S 00 -100.0 0.0
P U 11 0.5 0.5
p R0 0 100.0
S U 00 0.0
M N S 100.010
M E S 99.990
M S S 100.020
B W R0 U N U E
)";

// Coordinates of A and C observed with 1 mm and the condition x_C - x_A = 5
// (dx fixed): by hand, the least-squares solution moves both by half the
// misclosure of 10 mm, x_A = 0.005, x_C = 5.005, and leaves the east
// coordinates alone. The condition on the heights, h_C - h_A = 5, does the
// same with the heights 0 and 5.02: h_A = 0.01, h_C = 5.01.
const char* const kKoordinatenbedingung = R"(s Ho 0.001
s Re 0.001
s hoe 0.001
P A 11 0.3 0.2
P C 11 4.9 1.1
H A 1 0.1
H C 1 4.8
p dx 0 5.0
Ho A 0.0
Re A 0.0
Ho C 5.01
Re C 1.0
hoe A 0.0
hoe C 5.02
B X dx C A
B Z dx C A
)";

class RepeatedPoint : public ::testing::Test {
protected:
    void Adjust(const char* name, const char* text)
    {
        isFrei = isTeilspur = isNoDatumRotation = isNoDatumMasstab = false;
        isIteration = true;
        Iterationen[kIterEndL2] = {10, 1e-6, 0, 0.0};
        LoadNetwork(name, text);
        loaded = true;
        AusgleichungL2();
    }
    void TearDown() override
    {
        if (loaded)
            UnloadNetwork();
        isIteration = false;
    }
    static punkt Point(const char* name)
    {
        EXPECT_TRUE(findRec(&PunktListe, PointNameIDX(name))) << name;
        return PKT;
    }
    static double Sigma(int unknown) { return std::sqrt(S0 * std::fabs(SymWert(&Qxx, unknown, unknown))); }
    bool loaded = false;
};

TEST_F(RepeatedPoint, AnglesAtANewPoint)
{
    Adjust("winkelnetz.nvk", kWinkelnetz);
    const punkt u = Point("U");
    EXPECT_NEAR(u.c[0], 0.0098164, 1e-6);
    EXPECT_NEAR(u.c[1], -0.0058890, 1e-6);
    EXPECT_NEAR(Sigma(u.x0nr[0]), 0.0102046, 1e-6);
    EXPECT_NEAR(Sigma(u.x0nr[1]), 0.0102048, 1e-6);
    EXPECT_EQ(Iterationen[kIterEndL2].done, 3);
    EXPECT_LT(Iterationen[kIterEndL2].lastNorm, 1e-6);
}

TEST_F(RepeatedPoint, DistancesWithAnAngleConditionAtTheNewPoint)
{
    Adjust("strecken_winkel.nvk", kStreckenMitWinkelbedingung);
    const punkt u = Point("U");
    EXPECT_NEAR(u.c[0], 0.0, 1e-7);
    EXPECT_NEAR(u.c[1], 0.0, 1e-7);
    EXPECT_EQ(Freigrad, 2);
    EXPECT_NEAR(Sigma(u.x0nr[0]), 0.010, 1e-7);
    EXPECT_NEAR(Sigma(u.x0nr[1]), 0.010, 1e-7);
    EXPECT_NEAR(GetKoor(u.x0nr[0], u.x0nr[1]), -1.0, 1e-6);
    EXPECT_LT(Iterationen[kIterEndL2].done, 10);
}

TEST_F(RepeatedPoint, CoordinateConditionBetweenTwoPoints)
{
    Adjust("koordinaten.nvk", kKoordinatenbedingung);
    const punkt a = Point("A"), c = Point("C");
    EXPECT_NEAR(a.c[0], 0.005, 1e-9);
    EXPECT_NEAR(c.c[0], 5.005, 1e-9);
    EXPECT_NEAR(c.c[0] - a.c[0], 5.0, 1e-9);
    EXPECT_NEAR(a.c[1], 0.0, 1e-9);
    EXPECT_NEAR(c.c[1], 1.0, 1e-9);
    ASSERT_TRUE(findRec(&HoehenListe, PointNameIDX("A")));
    EXPECT_NEAR(HOEHE.h[0], 0.01, 1e-9);
    ASSERT_TRUE(findRec(&HoehenListe, PointNameIDX("C")));
    EXPECT_NEAR(HOEHE.h[0], 5.01, 1e-9);
}

// The built program on the angle network: it converges without warning 1 and
// lists U with the values above.
TEST(RepeatedPointRun, AngleNetworkListsTheAdjustedPoint)
{
    e2e::Sandbox box;
    box.write("n.nvk", kWinkelnetz);
    const e2e::Sandbox::Result r = box.run({"n.nvk", "-a", "-i", "-v", "-on.lst"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string err = box.read("gelvo.err");
    EXPECT_EQ(err.find("W0001"), std::string::npos) << err;
    EXPECT_NE(err.find("3.Iteration in End-Ausgleichung"), std::string::npos) << err;
    EXPECT_EQ(err.find("4.Iteration"), std::string::npos) << err;
    EXPECT_NE(box.read("n.lst").find("U *       0.0098      -0.0059  10.2  10.2"), std::string::npos)
        << box.read("n.lst");
}

}  // namespace
