// The rows of the transformed, Gauss-Krueger and geocentric observation types
// on a network that holds them all: each row against a central difference of
// its own reduced observation, and each X' row evaluated with the model of its
// own transformation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MAT/matrix.h"
#include "adjust/affine.h"
#include "adjust/equations.h"
#include "adjust/similarity.h"
#include "model/names.h"
#include "model/network.h"
#include "model/typtab.h"
#include "support/angles.h"
#include "tests/adjust/network_fixture.h"

namespace {

const char* const kNetz = R"(.Datumspunkte
.End
P G1 11 5595933.15 3521282.22
P G2 11 5596180.0 3521490.0
H G1 1 60.0 40.0
H G2 1 75.0 40.0
K P1 111 4011244.0 656866.0 4897931.0
K P2 111 4011310.0 656920.0 4897880.0
T T7 1111111 10.0 20.0 30.0 0.001 -0.002 0.003 1.00001
A TA 111111111111 1 2 3 0.1 0.2 0.3 0.4 0.5 0.6 1.0 0.99 1.01
T TI 0000000 0 0 0 0 0 0 1
e BES 00 6377397.155 6356078.963 3 500000 1 0
.Beobachtungen
X' P1 T7 4011250.0
Y' P1 T7 656890.0
Z' P1 T7 4897960.0
X' P2 TA 4011300.0
Y' P2 TA 663200.0
Z' P2 TA 4850000.0
dX' P1 P2 T7 66.0
dY' P1 P2 T7 54.0
dZ' P1 P2 T7 -51.0
Reg P1 TI BES 3521282.0
Hog P1 TI BES 5595933.0
hog P1 TI BES 100.5
Xg G1 T7 BES 4011254.0
Yg G1 T7 BES 656886.0
Zg G1 T7 BES 4897960.0
dXg G1 G2 T7 BES -20.0
dYg G1 G2 T7 BES 190.0
dZg G1 G2 T7 BES 160.0
.End
)";

class TransformEquations : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = gRotMatrixTyp;
        LoadNetwork("transform.nvk", kNetz);
    }
    void TearDown() override
    {
        UnloadNetwork();
        gRotMatrixTyp = saved_;
    }
    int saved_ = 0;
};

// The drivers' steps (1 cm on coordinates of 6000 km) leave a rounding noise
// of some 1e-5 in each derivative; the test's own central difference with
// 1e-3 rad on an angle is off by some 1e-6 of the derivative.
constexpr double kNoise = 2e-4;

TEST_F(TransformEquations, EveryRowIsMinusTheDerivativeOfItsReducedObservation)
{
    ASSERT_EQ(MWerte.count, 18);
    for (int rec = 0; rec < MWerte.count; ++rec) {
        const mwert obs = Observation(rec);
        SCOPED_TRACE("observation " + std::to_string(rec) + " (" + TypeKey(obs) + ")");
        ExpectRowIsMinusDerivative(obs, 1e-5, kNoise);
    }
}

// X' of P1 on the similarity and of P2 on the affine transformation, in
// either order, and under every rotation setting.
TEST_F(TransformEquations, EachTransformedCoordinateUsesItsOwnModel)
{
    FindRec(&PunktXYZListe, PointNameIDX("P1"));
    const pktxyz p1 = PKTXYZ;
    FindRec(&PunktXYZListe, PointNameIDX("P2"));
    const pktxyz p2 = PKTXYZ;
    FindRec(&Transformation, PointNameIDX("T7"));
    const trans t7 = TRANS;
    FindRec(&Transformation, PointNameIDX("TA"));
    const trans ta = TRANS;
    // T + m Rx Ry Rz P, written out for the X component
    const double b = t7.val[4], g = t7.val[5];
    const double x7 = t7.val[0] + t7.val[6] * (std::cos(b) * std::cos(g) * p1.xyz[0] -
                                              std::cos(b) * std::sin(g) * p1.xyz[1] + std::sin(b) * p1.xyz[2]);
    double u[3];
    AffinTrans(p2.xyz, ta.val, u);
    EXPECT_NEAR(t7.val[3], 0.001 * gRho200, 1e-18);
    for (int typ = 0; typ < 3; ++typ) {
        gRotMatrixTyp = typ;
        for (int order = 0; order < 2; ++order) {
            const int first = order == 0 ? 0 : 3, second = order == 0 ? 3 : 0;
            const mwert o1 = Observation(first), o2 = Observation(second);
            const Column c1 = Evaluate(o1), c2 = Evaluate(o2);
            const double expect1 = first == 0 ? x7 : u[0], expect2 = second == 0 ? x7 : u[0];
            EXPECT_NEAR(o1.value - c1.l, expect1, 1e-6) << typ;
            EXPECT_NEAR(o2.value - c2.l, expect2, 1e-6) << typ;
        }
    }
}

// With the identity, Reg/Hog/hog are the point's Gauss-Krueger coordinates.
TEST_F(TransformEquations, IdentityGivesTheProjectedCoordinatesOfTheGeocentricPoint)
{
    FindRec(&PunktXYZListe, PointNameIDX("P1"));
    const pktxyz p1 = PKTXYZ;
    ellipsoid e;
    InitEllipsoid(6377397.155, 6356078.963, &e);
    double phi, lam, h, R, H;
    ASSERT_EQ(xyz_ell(p1.xyz[0], p1.xyz[1], p1.xyz[2], &e, &phi, &lam, &h), 1);
    zone z;
    InitZone(kZoneGK, 3.0, 500000.0, 1.0, 0.0, &z);
    ell_gk(phi, lam, 3, &e, &z, &R, &H);
    const double expect[3] = {R, H, h};
    for (int k = 0; k < 3; ++k) {
        const mwert obs = Observation(9 + k);
        EXPECT_NEAR(obs.value - Evaluate(obs).l, expect[k], 1e-6) << k;
    }
}

TEST_F(TransformEquations, MissingRecordsStop)
{
    double l, s;
    mwert obs = Observation(0);
    obs.pt[1] = PointNameIDX("keine");
    EXPECT_EXIT(Get_A_Dummy(0, obs, &l, &s), ::testing::ExitedWithCode(17), "");
    obs = Observation(12);  // Xg G1 T7 BES
    obs.pt[2] = PointNameIDX("keine");
    EXPECT_EXIT(Get_A_Xg(0, obs, &l, &s), ::testing::ExitedWithCode(17), "");
    obs = Observation(12);
    obs.pt[0] = PointNameIDX("P1");  // no plane point
    EXPECT_EXIT(Get_A_Xg(0, obs, &l, &s), ::testing::ExitedWithCode(11), "");
    obs = Observation(9);  // Reg P1: a 3D point
    obs.pt[0] = PointNameIDX("G1");
    EXPECT_EXIT(Get_A_Rechts_g(0, obs, &l, &s), ::testing::ExitedWithCode(17), "");
}

// w and m name the values of an affine transformation; on a similarity they
// would silently take other values (beta_z is its scale).
TEST(AffineConditions, RotationMisclosureAcrossZeroAndSimilaritiesRefused)
{
    LoadNetwork("bedingung.nvk", ".Datumspunkte\n.End\n"
                                 "A TA 111111111111 1 2 3 0.0 0.1 399.999 0.3 0.4 0.5 1.0 1.0 1.0\n"
                                 "T T7 1111111 1 2 3 0.1 0.2 0.3 1.0\n"
                                 ".Bedingungsgleichungen\nB w TA alpha_y beta_x\nB m T7 m_x m_y\n"
                                 "B w T7 alpha_y beta_z\n.End\n");
    ASSERT_EQ(anzbed, 3);
    MatInit(&A2, SPARSE_TYP, anzbed, anz_ubk, 1.0);
    double w = 0.0;
    Get_B_Drehwinkel(0, &Bed[0], &w);
    EXPECT_NEAR(w, -0.001 * gRho200, 1e-12);
    EXPECT_EXIT(Get_B_Masstab(1, &Bed[1], &w), ::testing::ExitedWithCode(1), "T7.*nicht affin");
    EXPECT_EXIT(Get_B_Drehwinkel(2, &Bed[2], &w), ::testing::ExitedWithCode(1), "T7.*nicht affin");
    UnloadNetwork();
}

TEST(Winkel, DifferencesIntoTheOpenHalfTurn)
{
    const struct {
        double in, half, out;
    } cases[] = {
        {-398.0, 200.0, 2.0}, {398.0, 200.0, -2.0}, {200.0, 200.0, 200.0}, {-200.0, 200.0, 200.0},
        {-2.0, 200.0, -2.0},  {7.0, kPi, 7.0 - 2 * kPi}, {-kPi, kPi, kPi},  {0.5, kPi, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ReduziereHalbkreis(c.in, c.half), c.out, 1e-12) << c.in;
}

}  // namespace
