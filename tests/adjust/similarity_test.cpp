// The 7-parameter and affine transformation models, the Gauss-Krueger
// conversion chains and the numerical-derivative drivers, against published
// and independently computed coordinates and analytic derivatives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "adjust/affine.h"
#include "adjust/rotation.h"
#include "adjust/similarity.h"
#include "geodesy/projection.h"
#include "model/typtab.h"
#include "tests/adjust/rot_helpers.h"

namespace {

constexpr double kSec = M_PI / 180.0 / 3600.0;

// Bessel with the semi-minor axis rounded to the millimetre, 3-degree strips.
struct GK : public ::testing::Test {
    void SetUp() override
    {
        InitEllipsoid(6377397.155, 6356078.963, &e);
        InitZone(kZoneGK, 3.0, 500000.0, 1.0, 0.0, &z);
        saved = gRotMatrixTyp;
    }
    void TearDown() override { gRotMatrixTyp = saved; }
    ellipsoid e;
    zone z;
    int saved = 0;
    const double identity[7] = {0, 0, 0, 0, 0, 0, 1};
    // T (m), rotations (arc seconds), scale: a datum shift of the size met
    // between Bessel and WGS84.
    const double datum[7] = {582.0, 105.0, 414.0, -1.04 * kSec, -0.35 * kSec, 3.08 * kSec, 1.0 + 8.3e-6};
    // Latitude 50.5, longitude 9.3 degrees, height 100 m: Gauss-Krueger and
    // geocentric coordinates by PROJ (cs2cs, tmerc and geocent on the same
    // ellipsoid), GNSS coordinates by numpy of T + m Rx Ry Rz X.
    const double gk[3] = {3521282.2180, 5595933.1518, 100.0};
    const double geo[3] = {4011244.1633, 656866.4227, 4897930.8943};
    const double gnss[3] = {4011841.3364, 657061.4680, 4898389.0413};
};

TEST_F(GK, ChainsMeetPublishedCoordinates)
{
    double out[3];
    xyz_XYZ_ELL_GK(geo[0], geo[1], geo[2], identity, &e, &z, out);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(out[k], gk[k], 2e-4) << k;
    GK_ELL_XYZ_xyz(gk[0], gk[1], gk[2], identity, &e, &z, out);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(out[k], geo[k], 2e-4) << k;
    GK_ELL_XYZ_xyz(gk[0], gk[1], gk[2], datum, &e, &z, out);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(out[k], gnss[k], 2e-4) << k;
    // Back from the GNSS point through the inverse transformation.
    double local[3];
    Rotor(datum[3], datum[4], datum[5]);
    invtrans_7P(datum, RotorMatrix(), out[0], out[1], out[2], &local[0], &local[1], &local[2]);
    xyz_XYZ_ELL_GK(local[0], local[1], local[2], identity, &e, &z, out);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(out[k], gk[k], 1e-5) << k;
}

TEST_F(GK, RotationSettingChangesNoChainResult)
{
    double ref[3], ref2[3];
    gRotMatrixTyp = 0;
    GK_ELL_XYZ_xyz(gk[0], gk[1], gk[2], datum, &e, &z, ref);
    xyz_XYZ_ELL_GK(gnss[0], gnss[1], gnss[2], datum, &e, &z, ref2);
    for (int typ = 1; typ < 3; ++typ) {
        gRotMatrixTyp = typ;
        double out[3], out2[3];
        GK_ELL_XYZ_xyz(gk[0], gk[1], gk[2], datum, &e, &z, out);
        xyz_XYZ_ELL_GK(gnss[0], gnss[1], gnss[2], datum, &e, &z, out2);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(out[k], ref[k]);
            EXPECT_EQ(out2[k], ref2[k]);
        }
        EXPECT_EQ(gRotMatrixTyp, typ);
    }
}

TEST_F(GK, PointOnThePolarAxisGivesLatitudeLongitudeAndHeightZero)
{
    double out[3], R, H;
    xyz_XYZ_ELL_GK(0.0, 0.0, 6356178.963, identity, &e, &z, out);
    ASSERT_EQ(ell_gk_norm(0.0, 0.0, &e, &z, &R, &H), 1);
    EXPECT_EQ(out[0], R);
    EXPECT_EQ(out[1], H);
    EXPECT_EQ(out[2], 0.0);
}

// The two chains are inverse to each other, so are their Jacobians; the
// height derivative of the geocentric point is the ellipsoid normal. Steps of
// 1 cm on coordinates of 6000 km leave a rounding noise of some 1e-7.
TEST_F(GK, DriversAreInverseJacobiansAndTheHeightMovesAlongTheNormal)
{
    double dfg[30], df[33];
    NumDiffDriver_g(geo[0], geo[1], geo[2], identity, &e, &z, dfg);
    // called (east, north, h1, h2), inputs (north, east, h1, h2)
    NumDiffDriver(gk[0], gk[1], 60.0, 40.0, identity, &e, &z, df);
    const double phi = 50.5 * M_PI / 180.0, lam = 9.3 * M_PI / 180.0;
    const double n[3] = {std::cos(phi) * std::cos(lam), std::cos(phi) * std::sin(lam), std::sin(phi)};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(df[3 * 2 + k], n[k], 3e-7) << "h1 " << k;
        EXPECT_NEAR(df[3 * 3 + k], n[k], 3e-7) << "h2 " << k;
        EXPECT_NEAR(dfg[3 * k + 2], n[k], 3e-7) << "dh/dX " << k;
        for (int j = 0; j < 3; ++j)  // translations
            EXPECT_NEAR(df[3 * (4 + j) + k], j == k ? 1.0 : 0.0, 1e-9);
    }
    // d(R, H, h)/dX times dX/d(R, H, h) = I; df's inputs 0, 1 are north, east.
    const int col[3] = {1, 0, 2};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += dfg[3 * k + a] * df[3 * col[b] + k];
            EXPECT_NEAR(s, a == b ? 1.0 : 0.0, 1e-6) << a << "," << b;
        }
}

// A change of ellipsoid alone must not hand out the Jacobian of the old one.
TEST_F(GK, CachedJacobiansFollowTheEllipsoidAndStayWithTheirDriver)
{
    ellipsoid wgs;
    InitEllipsoid(6378137.0, 6356752.314245, &wgs);
    double a[30], b[30], c[30], d[30];
    NumDiffDriver_g(geo[0], geo[1], geo[2], identity, &e, &z, a);
    NumDiffDriver_g(geo[0], geo[1], geo[2], identity, &wgs, &z, b);
    get_diff7p_driver(geo, identity, c);  // the same ten inputs
    NumDiffDriver_g(geo[0], geo[1], geo[2], identity, &wgs, &z, d);
    bool differ = false;
    for (int i = 0; i < 30; ++i) {
        differ = differ || std::fabs(a[i] - b[i]) > 1e-9;
        EXPECT_EQ(b[i], d[i]);
    }
    EXPECT_TRUE(differ);
    // the similarity's own Jacobian: the identity for the point
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(c[10 * k + j], j == k ? 1.0 : 0.0, 1e-7);
    // back to Bessel: its own Jacobian again
    NumDiffDriver_g(geo[0], geo[1], geo[2], identity, &e, &z, d);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(a[i], d[i]);
}

using rottest::M3;
using rottest::mul;
using rottest::rx;
using rottest::ry;
using rottest::rz;
M3 drx(double t) { return {{0, 0, 0, 0, -std::sin(t), -std::cos(t), 0, std::cos(t), -std::sin(t)}}; }
M3 dry(double t) { return {{-std::sin(t), 0, std::cos(t), 0, 0, 0, -std::cos(t), 0, -std::sin(t)}}; }
M3 drz(double t) { return {{-std::sin(t), -std::cos(t), 0, std::cos(t), -std::sin(t), 0, 0, 0, 0}}; }

double dot3(const double* r, const double* x) { return r[0] * x[0] + r[1] * x[1] + r[2] * x[2]; }

TEST(SimilarityDriver, DerivativesAreMRTheUnitMatrixRPAndTheAngleTerms)
{
    const double p[7] = {120.0, -40.0, 15.0, 0.3, -0.2, 1.1, 1.00004};
    const double X[3] = {812.5, -233.0, 95.25};
    double df[30];
    get_diff7p_driver(X, p, df);
    const M3 R = mul(mul(rx(p[3]), ry(p[4])), rz(p[5]));
    const M3 dR[3] = {mul(mul(drx(p[3]), ry(p[4])), rz(p[5])), mul(mul(rx(p[3]), dry(p[4])), rz(p[5])),
                      mul(mul(rx(p[3]), ry(p[4])), drz(p[5]))};
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(df[10 * k + j], p[6] * R.m[3 * k + j], 1e-9) << "dX/dP " << k << j;
            EXPECT_NEAR(df[10 * k + 3 + j], j == k ? 1.0 : 0.0, 1e-9) << "dX/dT " << k << j;
            EXPECT_NEAR(df[10 * k + 6 + j], p[6] * dot3(dR[j].m + 3 * k, X), 1e-6) << "dX/da " << k << j;
        }
        EXPECT_NEAR(df[10 * k + 9], dot3(R.m + 3 * k, X), 1e-6) << "dX/dm " << k;
    }
    // A point at the local origin has no scale derivative.
    const double O[3] = {0, 0, 0};
    get_diff7p_driver(O, p, df);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(df[10 * k + 9], 0.0, 1e-9);
}

TEST(Affine, EqualAnglesAndScalesAreTheScaledRotationAndTheDriverIsAnalytic)
{
    double p[12] = {100.0, 200.0, -50.0, 0.21, 0.21, -0.4, -0.4, 1.3, 1.3, 1.00002, 1.00002, 1.00002};
    const double x[3] = {1500.0, -700.0, 320.0};
    double u[3];
    AffinTrans(x, p, u);
    const M3 M = mul(mul(rx(0.21), ry(-0.4)), rz(1.3));
    const double d[3] = {x[0] - p[0], x[1] - p[1], x[2] - p[2]};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(u[k], dot3(M.m + 3 * k, d) / p[9], 1e-9) << k;

    // Every angle and scale its own: du/dx = D M, du/dT = -D M, du/dm_k = -u_k/m_k.
    const double q[12] = {100.0, 200.0, -50.0, 0.21, 0.25, -0.4, -0.35, 1.3, 1.2, 1.00002, 0.99997, 1.0001};
    double df[45];
    AffinTrans(x, q, u);
    AffinDiffDriver(x, q, df);
    for (int k = 0; k < 3; ++k) {
        double e0[3] = {x[0], x[1], x[2]};
        for (int j = 0; j < 3; ++j) {
            // D M by the exact linearity of u in x
            e0[j] += 1.0;
            double u1[3];
            AffinTrans(e0, q, u1);
            e0[j] -= 1.0;
            EXPECT_NEAR(df[3 * j + k], u1[k] - u[k], 1e-9) << "du/dx " << k << j;
            EXPECT_NEAR(df[3 * (3 + j) + k], -(u1[k] - u[k]), 1e-9) << "du/dT " << k << j;
        }
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(df[3 * (12 + j) + k], j == k ? -u[k] / q[9 + k] : 0.0, 1e-6) << "du/dm " << k << j;
    }
    // beta_x only acts on u0: du0/dbx = (-sin bx cos gx d0 + sin bx sin gx d1 + cos bx d2)/m_x.
    const double D[3] = {x[0] - q[0], x[1] - q[1], x[2] - q[2]};
    EXPECT_NEAR(df[3 * 8 + 0],
                (-std::sin(q[5]) * std::cos(q[7]) * D[0] + std::sin(q[5]) * std::sin(q[7]) * D[1] +
                 std::cos(q[5]) * D[2]) / q[9],
                1e-5);
    EXPECT_NEAR(df[3 * 8 + 1], 0.0, 1e-7);
    EXPECT_NEAR(df[3 * 8 + 2], 0.0, 1e-7);
}

TEST(Affine, IdentityKeepsThePoint)
{
    const double p[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1};
    const double x[3] = {3.5, -2.0, 7.25};
    double u[3], df[45];
    AffinTrans(x, p, u);
    AffinDiffDriver(x, p, df);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(u[k], x[k], 1e-15);
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(df[3 * j + k], j == k ? 1.0 : 0.0, 1e-12);
            EXPECT_NEAR(df[3 * (3 + j) + k], j == k ? -1.0 : 0.0, 1e-12);
        }
    }
}

}  // namespace
