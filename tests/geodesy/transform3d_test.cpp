// 3D similarity start values from identical points whose transformation we
// chose, and the sphere and plane start values from points on known shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geodesy/shapefit.h"
#include "geodesy/transform3d.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rx(w) Ry(p) Rz(k), row by row.
void Rxyz(double w, double p, double k, double* R)
{
    const double cw = std::cos(w), sw = std::sin(w), cp = std::cos(p), sp = std::sin(p), ck = std::cos(k),
                 sk = std::sin(k);
    // In this order of rotations element 2 is sin(p) alone, elements 5 and 8 give w, and elements
    // 0 and 1 give k. The angles can therefore be read back from the matrix as long as cos(p) is
    // not 0.
    const double M[9] = {cp * ck, -cp * sk, sp,
                         cw * sk + sw * sp * ck, cw * ck - sw * sp * sk, -sw * cp,
                         sw * sk - cw * sp * ck, sw * ck + cw * sp * sk, cw * cp};
    for (int i = 0; i < 9; ++i)
        R[i] = M[i];
}

// One chosen transformation: angles, scale m and shift T. The offset moves all points away from
// the origin without changing their shape, which shows how rotation errors grow with large
// coordinates.
struct Case {
    double omega, phi, kappa;  // gon
    double m;
    double T[3];
    double offset;  // added to every first-system coordinate
};

class Similarity : public ::testing::TestWithParam<Case> {};

TEST_P(Similarity, GivesBackTheChosenParameters)
{
    const Case& c = GetParam();
    // 200 gon are half a circle, so this turns gon into radians.
    const double g = kPi / 200.0;
    double R[9];
    Rxyz(c.omega * g, c.phi * g, c.kappa * g, R);
    // The points are spread in all three directions, so that every angle is well determined.
    const double base[6][3] = {{0, 0, 0}, {120, 10, 5}, {-40, 95, 12}, {60, -70, 40}, {15, 30, -60}, {-80, -20, 25}};
    std::vector<identpoint3> pts(6);
    for (int i = 0; i < 6; ++i) {
        pts[i].id = i;
        for (int k = 0; k < 3; ++k)
            pts[i].p[k] = base[i][k] + c.offset;
        // The indices k, 3 + k and 6 + k run down a column, so the transpose of R is applied. R
        // itself therefore turns the second system into the first, the direction in which the fit
        // has to return it.
        for (int k = 0; k < 3; ++k)
            pts[i].q[k] = c.T[k] + c.m * (R[k] * pts[i].p[0] + R[3 + k] * pts[i].p[1] + R[6 + k] * pts[i].p[2]);
    }
    trans3dpara t;
    ASSERT_EQ(geoTransformParameter(6, pts.data(), &t), 1);
    // Angles are compared modulo a full circle, since 301 gon may come back as -99. The tolerance
    // of 2e-4 gon is about 3e-6 rad, in line with the one for the matrix below.
    EXPECT_NEAR(std::remainder(t.omega / g - c.omega, 400.0), 0.0, 2e-4);
    EXPECT_NEAR(std::remainder(t.phi / g - c.phi, 400.0), 0.0, 2e-4);
    EXPECT_NEAR(std::remainder(t.kappa / g - c.kappa, 400.0), 0.0, 2e-4);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(t.scale[k], c.m, 1e-6);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(t.R[i], R[i], 3e-6);
    // Translation and mappings hold to what a single-precision rotation
    // allows at the distance of the points from the origin.
    const double tolT = 1e-6 * (std::fabs(c.offset) + 200.0);
    // For the offset of 4.0e6 tolT is about 4 and tolP about 0.24. A small angle error times the
    // distance from the origin goes into T, but at the points themselves it is largely cancelled
    // by the rotation.
    const double tolP = 1e-3 + 6e-8 * std::fabs(c.offset);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(t.T[k], c.T[k], tolT);
    // Each point is taken as a copy, because the mappings overwrite its coordinates while pts is
    // needed unchanged for the reverse check further down.
    for (identpoint3 p : pts) {
        const identpoint3 orig = p;
        geoTransform_LtoG(&p, &t);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p.p[k], orig.p[k], tolP);
        geoTransform_GtoL(&p, &t);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p.q[k], orig.q[k], tolP);
    }
    trans3dpara inv, back;
    // The reverse of the reverse must be the first set again, which checks shift, scale and angles
    // together without knowing the single reverse values.
    geoTransform_Invers(&t, &inv);
    geoTransform_Invers(&inv, &back);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(inv.scale[k], 1.0 / c.m, 1e-6);
        EXPECT_NEAR(back.T[k], t.T[k], 1e-6 * std::fabs(t.T[k]) + 1e-6);
        EXPECT_NEAR(back.scale[k], t.scale[k], 1e-12);
    }
    EXPECT_NEAR(back.omega, t.omega, 1e-9);
    EXPECT_NEAR(back.phi, t.phi, 1e-9);
    EXPECT_NEAR(back.kappa, t.kappa, 1e-9);
    // The reverse set maps the second system onto the first.
    for (const identpoint3& p : pts)
        for (int k = 0; k < 3; ++k) {
            // This is the formula that made q, with the two systems exchanged. It is written out
            // here so that the meaning of the stored reverse parameters is tested apart from the
            // mapping functions.
            const double back_p =
                inv.T[k] + inv.scale[0] * (inv.R[k] * p.q[0] + inv.R[3 + k] * p.q[1] + inv.R[6 + k] * p.q[2]);
            EXPECT_NEAR(back_p, p.p[k], tolP);
        }
}

// The cases are the identity, a general one, one with an angle beyond 300 gon and points 1000 from
// the origin, and one with tiny angles at coordinates of 4.0e6.
INSTANTIATE_TEST_SUITE_P(Cases, Similarity,
                         ::testing::Values(Case{0, 0, 0, 1.0, {0, 0, 0}, 0.0},
                                           Case{12, -7, 135, 1.00002, {100, -50, 20}, 0.0},
                                           Case{-3, 2.5, 301, 0.9999, {-1234.5, 777.7, 12.3}, 1000.0},
                                           Case{0.001, 0.002, -0.003, 1.0000003, {600, 80, 400}, 4.0e6}));

TEST(Similarity, NeedsThreePoints)
{
    // Two points leave the rotation about the line through them open. The call must refuse them,
    // and the 42 shows that the shift is not touched.
    identpoint3 pts[2] = {{0, {0, 0, 0}, {1, 1, 1}}, {1, {1, 0, 0}, {2, 1, 1}}};
    trans3dpara t{};
    t.T[0] = 42.0;
    EXPECT_EQ(geoTransformParameter(2, pts, &t), 0);
    EXPECT_EQ(t.T[0], 42.0);
}

TEST(Similarity, AnglesOfTheIdentityAreZero)
{
    // Only R is filled, as the angles are to be read from the matrix alone. The comparison with
    // 0.0 also accepts a negative zero.
    trans3dpara t{};
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        t.R[i] = I[i];
    double a[3];
    geoTransform_Rotor2OmegaPhiKappa(&t, a);
    EXPECT_EQ(a[0], 0.0);
    EXPECT_EQ(a[1], 0.0);
    EXPECT_EQ(a[2], 0.0);
}

TEST(Affine, RecoversALinearMap)
{
    // a = M b for a chosen M: the map is stored so that a ~ M b.
    const double M[9] = {1.1, 0.2, -0.1, 0.05, 0.9, 0.3, -0.2, 0.1, 1.3};
    const double b[5][3] = {{1, 2, 3}, {-4, 0, 2}, {3, -3, 1}, {0, 5, -2}, {2, 2, -4}};
    identpoint3 pts[5];
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k) {
            // The two systems get different constant shifts, so M comes out only if the fit
            // separates the translation from the linear part.
            pts[i].q[k] = b[i][k] + 10.0;
            pts[i].p[k] = M[3 * k] * b[i][0] + M[3 * k + 1] * b[i][1] + M[3 * k + 2] * b[i][2] - 5.0;
        }
    trans3dpara t{};
    ASSERT_EQ(geoAffinTransformParameter(5, pts, &t), 1);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(t.R[i], M[i], 1e-4);
    EXPECT_EQ(geoAffinTransformParameter(2, pts, &t), 0);
}

// Points spread over a sphere of radius 5 about (1, 2, 3).
std::vector<apoint> SpherePoints()
{
    std::vector<apoint> pts;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 6; ++j) {
            // The four rings lie at 22.5, 67.5, 112.5 and 157.5 degrees from the pole with six
            // points each, and every ring is turned by 0.2 rad against the one before.
            const double th = (0.3 + 0.6 * i) * kPi / 2.4, ph = j * kPi / 3.0 + 0.2 * i;
            pts.push_back({{1 + 5 * std::sin(th) * std::cos(ph), 2 + 5 * std::sin(th) * std::sin(ph),
                            3 + 5 * std::cos(th)}});
        }
    return pts;
}

TEST(Sphere, StepsConvergeToTheCentreAndRadius)
{
    const std::vector<apoint> pts = SpherePoints();
    // The start lies about 1.35 from the true centre. Each call improves z in place by one step,
    // so the many passes are what brings it within 1e-6.
    apoint z = {{1.8, 1.4, 3.9}};
    double r = 0.0;
    for (int i = 0; i < 1000; ++i)
        approximatesphere(pts.data(), static_cast<int>(pts.size()), &z, &r);
    EXPECT_NEAR(z.x[0], 1.0, 1e-6);
    EXPECT_NEAR(z.x[1], 2.0, 1e-6);
    EXPECT_NEAR(z.x[2], 3.0, 1e-6);
    EXPECT_NEAR(r, 5.0, 1e-6);

    // Started at the true centre, a single step has to stay there and return the exact radius.
    apoint exact = {{1, 2, 3}};
    approximatesphere(pts.data(), static_cast<int>(pts.size()), &exact, &r);
    EXPECT_NEAR(r, 5.0, 1e-12);
    EXPECT_NEAR(exact.x[0], 1.0, 1e-12);
    EXPECT_NEAR(exact.x[1], 2.0, 1e-12);
    EXPECT_NEAR(exact.x[2], 3.0, 1e-12);
}

TEST(Sphere, CentroidOfNoPointsIsTheOrigin)
{
    apoint m = {{7, 7, 7}};
    // With a count of 0 the pointer must not be read and no division by the count may happen; the
    // old content of m is replaced by zeros.
    PointMittel(nullptr, 0, &m);
    EXPECT_EQ(m.x[0], 0.0);
    EXPECT_EQ(m.x[1], 0.0);
    EXPECT_EQ(m.x[2], 0.0);
}

// The plane is n * x = d. The tolerances belong to the case because the reachable accuracy falls
// with the size of the coordinates.
struct PlaneCase {
    double n[3];  // unit normal
    double d;
    double centre[3];
    double tolAngle;  // radians
    double tolD;
};

class Plane : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(Plane, FitsPointsOnAKnownPlane)
{
    const PlaneCase& c = GetParam();
    // Two in-plane axes.
    double e[3] = {-c.n[1], c.n[0], 0.0};
    // For a normal along z the first axis above has length 0 and could not be normalised, so the x
    // axis is taken instead.
    if (std::hypot(e[0], e[1]) < 1e-9)
        e[0] = 1.0, e[1] = 0.0;
    const double le = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    for (double& x : e)
        x /= le;
    // The cross product of two perpendicular unit vectors has length 1 already, so f needs no
    // scaling.
    const double f[3] = {c.n[1] * e[2] - c.n[2] * e[1], c.n[2] * e[0] - c.n[0] * e[2], c.n[0] * e[1] - c.n[1] * e[0]};
    // The foot of the centre on the plane.
    const double off = c.n[0] * c.centre[0] + c.n[1] * c.centre[1] + c.n[2] * c.centre[2] - c.d;
    std::vector<apoint> pts;
    const double uv[6][2] = {{0, 0}, {30, 5}, {-20, 25}, {10, -40}, {-35, -15}, {45, 30}};
    // The centre need not lie on the plane. In the second case 0.6 * 5 + 0.8 * 5 = 7 while d is
    // 10, so off is -3 and the points are moved 3 along the normal.
    for (const auto& s : uv) {
        apoint p;
        for (int k = 0; k < 3; ++k)
            p.x[k] = c.centre[k] - off * c.n[k] + s[0] * e[k] + s[1] * f[k];
        pts.push_back(p);
    }
    double n[3];
    // d is single precision. For the Gauss-Krueger case it is about -669708, where floats are
    // 0.0625 apart, which is why that case allows 1.0.
    float d;
    approximateplane(static_cast<int>(pts.size()), pts.data(), n, &d);
    // A plane has two opposite unit normals and the fit may return either; n and d then change
    // sign together.
    const double sign = n[0] * c.n[0] + n[1] * c.n[1] + n[2] * c.n[2] < 0 ? -1.0 : 1.0;
    const double cosang = sign * (n[0] * c.n[0] + n[1] * c.n[1] + n[2] * c.n[2]);
    // Rounding may lift the cosine slightly above 1, and acos would then give NaN.
    EXPECT_LT(std::acos(std::fmin(1.0, cosang)), c.tolAngle);
    EXPECT_NEAR(d, sign * c.d, c.tolD);
}

INSTANTIATE_TEST_SUITE_P(Cases, Plane,
                         ::testing::Values(PlaneCase{{0, 0, 1}, 2.0, {0, 0, 2}, 1e-6, 1e-6},
                                           PlaneCase{{0.6, 0.0, 0.8}, 10.0, {5, 5, 5}, 1e-5, 1e-4},
                                           // Gauss-Krueger size: easting, northing, height.
                                           PlaneCase{{0.1, -0.2, 0.974679434480896},
                                                     0.1 * 4500000 - 0.2 * 5600000 + 0.974679434480896 * 300,
                                                     {4500000, 5600000, 300}, 2e-5, 1.0}));

}  // namespace
