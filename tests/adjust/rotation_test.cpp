// Rotation conventions against explicit products of axis rotations, the
// inverse conversions at their singular positions, the cofactor propagation
// against analytic Jacobians, and the error ellipsoid of a point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "MAT/matrix.h"
#include "adjust/confidence.h"
#include "adjust/matutil.h"
#include "adjust/rotation.h"
#include "adjust/similarity.h"
#include "model/network.h"
#include "model/typtab.h"
#include "support/util.h"
#include "tests/adjust/rot_helpers.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using rottest::M3;
using rottest::mul;
using rottest::rx;
using rottest::ry;
using rottest::rz;

// exp(-angle [u]x) by its power series: independent of any closed form.
M3 expSkew(const double u[3], double angle)
{
    // The entries already carry the minus sign of the exponent. For u = (0, 0, 1) the result has
    // +sin(angle) in element 1 and -sin(angle) in element 3, which is rz(-angle).
    const double k[9] = {0, u[2] * angle, -u[1] * angle, -u[2] * angle, 0, u[0] * angle,
                         u[1] * angle, -u[0] * angle, 0};
    M3 K{}, term{{1, 0, 0, 0, 1, 0, 0, 0, 1}}, sum = term;
    std::memcpy(K.m, k, sizeof k);
    // After pass n, term is K^n / n!. For angles up to pi the last term is around 1e-51, so
    // cutting the series off here costs nothing in double precision.
    for (int n = 1; n < 60; ++n) {
        term = mul(term, K);
        for (double& x : term.m)
            x /= n;
        for (int i = 0; i < 9; ++i)
            sum.m[i] += term.m[i];
    }
    return sum;
}

void expectNear(const double* a, const double* b, double tol, const std::string& what)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << what << " element " << i;
}

void expectRotation(const double* R, const std::string& what)
{
    M3 r{}, rt{};
    std::memcpy(r.m, R, sizeof r.m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rt.m[3 * i + j] = R[3 * j + i];
    const M3 p = mul(r, rt);
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    expectNear(p.m, I, 1e-14, what + " orthonormal");
    // R times its transpose is the unit matrix for a reflection too; only the determinant +1 tells
    // a rotation from it.
    const double det = R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
                       R[2] * (R[3] * R[7] - R[4] * R[6]);
    EXPECT_NEAR(det, 1.0, 1e-14) << what;
}

// The tests switch the global convention, and restoring it in TearDown keeps one test's choice
// from reaching the next.
class Rotation : public ::testing::Test {
protected:
    void SetUp() override { saved_ = gRotMatrixTyp; }
    void TearDown() override { gRotMatrixTyp = saved_; }
    int saved_ = 0;
};

// Building a matrix is defined for any angles, so the triples also hold half turns and negative
// middle angles, which the conversions back would not return in the same form.
const double kTriples[][3] = {
    {0, 0, 0},         {kPi, 0, 0},       {0, kPi, 0},        {0, 0, kPi},         {-kPi, kPi, -kPi},
    {0.3, 0.2, 0.1},   {1.1, -0.7, 2.9},  {-2.5, 1.3, -0.4},  {0.05, 3.0, -3.1},   {2.2, 0.9, 1.7},
    {-1.4, 2.6, 0.8},  {3.0, -2.9, 0.01},
};

TEST_F(Rotation, EveryConventionIsItsProductOfAxisRotations)
{
    // This is a half turn about z with exact entries, so the rounding of sin(pi), about 1e-16,
    // does not enter the expected matrix.
    const M3 flip{{-1, 0, 0, 0, -1, 0, 0, 0, 1}};
    for (const auto& t : kTriples) {
        const std::string what = std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]);
        double R[9];
        RotationsMatrixVon(0, R, t[0], t[1], t[2]);
        expectNear(R, mul(mul(rx(t[0]), ry(t[1])), rz(t[2])).m, 1e-15, "OmegaPhiKappa " + what);
        expectRotation(R, "OmegaPhiKappa " + what);

        RotationsMatrixVon(1, R, t[0], t[1], t[2]);
        expectNear(R, mul(mul(mul(rz(-t[0]), rx(t[1])), rz(t[2])), flip).m, 1e-15, "AzimuthTiltSwing " + what);
        expectRotation(R, "AzimuthTiltSwing " + what);

        RotationsMatrixVon(2, R, t[0], t[1], t[2]);
        // The first two angles give the axis: t[0] is its direction counted from y towards x, t[1]
        // its angle from z. With (0, pi/2) the axis is (0, 1, 0). It has unit length for any pair,
        // as expSkew needs to turn by t[2] itself.
        const double u[3] = {std::sin(t[1]) * std::sin(t[0]), std::sin(t[1]) * std::cos(t[0]), std::cos(t[1])};
        expectNear(R, expSkew(u, t[2]).m, 1e-13, "AxisAngle " + what);
        expectRotation(R, "AxisAngle " + what);
    }
}

TEST_F(Rotation, SettingChoosesTheConventionAndAnUnknownOneLeavesRAlone)
{
    for (int typ = 0; typ < 3; ++typ) {
        gRotMatrixTyp = typ;
        double R[9], S[9];
        RotationsMatrix(R, 0.4, -0.3, 1.2);
        RotationsMatrixVon(typ, S, 0.4, -0.3, 1.2);
        // A tolerance of 0 demands equal values, which holds because both calls have to take the
        // same path for the same convention.
        expectNear(R, S, 0.0, "typ " + std::to_string(typ));
    }
    gRotMatrixTyp = 3;
    double R[9];
    // No element of a rotation matrix exceeds 1 in size, so a 7 that survives shows that the
    // element was not written.
    for (double& x : R)
        x = 7.0;
    RotationsMatrix(R, 0.4, -0.3, 1.2);
    for (double x : R)
        EXPECT_EQ(x, 7.0);
}

// Rebuilding R from the conversion must give R back, also where the angles
// themselves are not unique.
TEST_F(Rotation, AzimuthTiltSwingRebuildsTheMatrix)
{
    // At tilt 0 only az - sw is defined and at tilt pi only az + sw. The tilts 1e-7 and pi - 1e-7
    // lie just beside these positions, where sin(tilt) is tiny but not zero.
    const double cases[][3] = {
        {0.3, 0.2, 0.1}, {0.5, 0.0, 0.2}, {0.0, 0.0, 0.0}, {2.0, kPi, 0.7}, {-1.0, kPi, -2.5},
        {1.2, 1e-7, 0.4}, {0.8, kPi - 1e-7, 0.3}, {-2.9, 2.1, 3.0}, {1.0, 1e-7, 2.0},
    };
    for (const auto& c : cases) {
        double R[9], S[9], az, tilt, sw;
        RotationsMatrixVon(1, R, c[0], c[1], c[2]);
        Rotor2AzTiltSwing(R, &az, &tilt, &sw);
        RotationsMatrixVon(1, S, az, tilt, sw);
        expectNear(S, R, 1e-15, "az/tilt/swing " + std::to_string(c[0]) + " " + std::to_string(c[1]));
        // A negative tilt with az and sw both moved by pi gives the same matrix, so the rebuilt
        // matrix alone does not fix the sign of the tilt.
        EXPECT_GE(tilt, 0.0);
        EXPECT_LE(tilt, kPi);
    }
    double R[9], az, tilt, sw;
    RotationsMatrixVon(1, R, 0.3, 0.2, 0.1);
    Rotor2AzTiltSwing(R, &az, &tilt, &sw);
    EXPECT_NEAR(az, 0.3, 1e-11);
    EXPECT_NEAR(tilt, 0.2, 1e-15);
    EXPECT_NEAR(sw, 0.1, 1e-11);
    // At tilt 0 only az - sw is defined: R(0.5, 0, 0.2) is R(0.3, 0, 0).
    RotationsMatrixVon(1, R, 0.5, 0.0, 0.2);
    Rotor2AzTiltSwing(R, &az, &tilt, &sw);
    // The conversion settles the free split by setting sw to 0, so the whole difference 0.5 - 0.2
    // = 0.3 lands in az.
    EXPECT_NEAR(az, 0.3, 1e-15);
    EXPECT_EQ(sw, 0.0);
    EXPECT_EQ(tilt, 0.0);
    // The identity is tilt 0 with az - sw = pi (form 1 flips x and y).
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Rotor2AzTiltSwing(I, &az, &tilt, &sw);
    // Both pi and -pi name the same direction, so only the size is compared.
    EXPECT_NEAR(std::fabs(az), kPi, 1e-15);
}

TEST_F(Rotation, AxisAngleRebuildsTheMatrixNearZeroAndHalfTurns)
{
    struct Case {
        double axis[3];
        double angle;
    };
    const double s = 1.0 / std::sqrt(3.0);
    // At a half turn R is symmetric, so the difference of R and its transpose no longer shows the
    // axis. It has to come from the symmetric part, which leaves its sign open. The angles pi -
    // 1e-9 and pi - 1e-5 approach this position, and 1e-7 approaches the identity.
    const Case cases[] = {
        {{0, 0, 1}, 1.0},       {{1, 0, 0}, kPi},        {{s, -s, s}, kPi},        {{0, 1, 0}, kPi - 1e-9},
        {{s, s, -s}, 1e-7},     {{0.6, 0.0, 0.8}, 2.5},  {{-0.6, 0.8, 0.0}, kPi - 1e-5},
    };
    for (const Case& c : cases) {
        const std::string what = "angle " + std::to_string(c.angle);
        const M3 R = expSkew(c.axis, c.angle);
        double axis[3], angle;
        Rotor2AxisAngle(R.m, axis, &angle);
        EXPECT_NEAR(angle, c.angle, 1e-14) << what;
        EXPECT_NEAR(std::hypot(axis[0], axis[1], axis[2]), 1.0, 1e-14) << what;
        const M3 S = expSkew(axis, angle);
        expectNear(S.m, R.m, 1e-15, what);
        // The cases left out lie at or within 1e-5 of a half turn, where u and -u give the same or
        // nearly the same matrix; for them the rebuilt matrix is the test.
        if (c.angle < 3.0) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(axis[k], c.axis[k], 1e-8) << what;
        }
    }
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double axis[3], angle;
    Rotor2AxisAngle(I, axis, &angle);
    // The identity has no axis, and the conversion then reports a zero vector, so callers cannot
    // count on unit length at angle 0.
    EXPECT_EQ(angle, 0.0);
    EXPECT_EQ(axis[0], 0.0);
    EXPECT_EQ(axis[1], 0.0);
    EXPECT_EQ(axis[2], 0.0);
}

// Cofactors of three angles with correlations, in the global Qxx.
class Propagation : public Rotation {
protected:
    void SetUp() override
    {
        Rotation::SetUp();
        MatDef(&Qxx, "qxx.mat");
        // The angles take the indices 1 to 3 and leave 0 unused, so a conversion that took
        // positions in place of x0nr would read the wrong cofactors. For example, q_[0][1] is
        // stored at (1, 2).
        MatInit(&Qxx, SYM_TYP, 4, 4, 1.0);
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j)
                Qxx.Put(&Qxx, i + 1, j + 1, q_[i][j]);
        set_ = {};
        set_.n = 3;
        for (int i = 0; i < 3; ++i)
            set_.x0nr[i] = i + 1;
        set_.val[0] = 0.7;
        set_.val[1] = 1.1;
        set_.val[2] = 0.4;
        // Q_ is only named here; the conversion under test gives it its size, 3 for three angles
        // or 4 for an axis with its angle.
        MatDef(&Q_, "t_q.mat");
    }
    void TearDown() override
    {
        MatExit(&Q_);
        MatExit(&Qxx);
        Rotation::TearDown();
    }
    const double q_[3][3] = {{4e-6, 1e-6, -5e-7}, {1e-6, 9e-6, 2e-6}, {-5e-7, 2e-6, 1e-6}};
    _para set_{};
    matrix Q_{};
};

TEST_F(Propagation, AzimuthTiltSwingOfItsOwnAnglesKeepsTheirCofactors)
{
    // Under convention 1 the stored angles already are azimuth, tilt and swing. Converting them
    // returns the same angles, the Jacobian is the unit matrix, and the cofactors must come back
    // unchanged. The tilt of 1.1 stays clear of the singular positions.
    gRotMatrixTyp = 1;
    Rotor2AzTiltSwingFFG(&set_, &Q_);
    ASSERT_EQ(Q_.rows, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(SymWert(&Q_, i, j), q_[i][j], 1e-14) << i << "," << j;
}

TEST_F(Propagation, AxisAngleOfItsOwnAnglesFollowsTheAnalyticJacobian)
{
    gRotMatrixTyp = 2;
    Rotor2AxisAngleFFG(&set_, &Q_);
    // The rows of J are the three axis components and the angle, the columns the three stored
    // angles.
    const double a1 = set_.val[0], a2 = set_.val[1];
    // axis = (sin a2 sin a1, sin a2 cos a1, cos a2), angle = a3.
    const double J[4][3] = {{std::sin(a2) * std::cos(a1), std::cos(a2) * std::sin(a1), 0},
                            {-std::sin(a2) * std::sin(a1), std::cos(a2) * std::cos(a1), 0},
                            {0, -std::sin(a2), 0},
                            {0, 0, 1}};
    ASSERT_EQ(Q_.rows, 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // This is one element of J q J^T. Row 2 of J has only -sin(a2), so element (2, 2) is
            // sin(1.1)^2 * 9e-6, about 7.15e-6, and element (3, 3) is just the cofactor 1e-6 of
            // the angle.
            double q = 0.0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    q += J[r][i] * q_[i][j] * J[c][j];
            EXPECT_NEAR(SymWert(&Q_, r, c), q, 1e-15) << r << "," << c;
        }
}

TEST_F(Propagation, FixedAnglesGiveZeroCofactors)
{
    // The index -1 marks an angle that is no unknown. It has no row in Qxx and counts as free of
    // error.
    for (int i = 0; i < 3; ++i)
        set_.x0nr[i] = -1;
    gRotMatrixTyp = 0;
    Rotor2AzTiltSwingFFG(&set_, &Q_);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(SymWert(&Q_, i, j), 0.0);
}

class Ellipsoid : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No network is loaded in these tests, so InitMachEps does not run and the spacing of
        // doubles at 1 is set by hand.
        mach_eps = std::ldexp(1.0, -52);
        MatDef(&Qxx, "qxx.mat");
        MatInit(&Qxx, SYM_TYP, 3, 3, 1.0);
        S0 = 1.0;
    }
    void TearDown() override { MatExit(&Qxx); }
    void put(const double c[3][3])
    {
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j)
                Qxx.Put(&Qxx, i, j, c[i][j]);
    }
    double a1[3], a2[3], a3[3], vec[9];
    char text[128];
    const int idx[3] = {0, 1, 2};
};

// Distance of a direction from the nearest multiple of 200 gon after the shift.
double mod200(double hz)
{
    // An axis points both ways, so directions 200 gon apart are equal. Adding 400 lifts small
    // negative values, and a remainder just below 200 folds to just below 0: 199.9999 gives
    // -0.0001, while 150 stays 150.
    const double r = std::fmod(hz + 400.0, 200.0);
    return r > 199.0 ? r - 200.0 : r;
}

TEST_F(Ellipsoid, UncorrelatedAxesAreTheRootsOfTheVariances)
{
    const double c[3][3] = {{4, 0, 0}, {0, 9, 0}, {0, 0, 1}};
    put(c);
    S0 = 1.0;
    KonfidenzEllipsoid(idx, a1, a2, a3, vec, text, sizeof text);
    // The axes come sorted by length, each with length, direction and zenith angle in gon. The
    // variance 9 belongs to the second coordinate, so the longest axis has length 3 and direction
    // 0, since directions count from the second coordinate towards the first.
    EXPECT_NEAR(a1[0], 3.0, 1e-6);
    EXPECT_NEAR(a2[0], 2.0, 1e-6);
    EXPECT_NEAR(a3[0], 1.0, 1e-6);
    EXPECT_NEAR(mod200(a1[1]), 0.0, 1e-4);
    EXPECT_NEAR(a1[2], 100.0, 1e-4);
    EXPECT_NEAR(mod200(a2[1]), 100.0, 1e-4);
    EXPECT_NEAR(a2[2], 100.0, 1e-4);
    // The third axis is vertical, so its direction is undefined and only the zenith angle, 0 or
    // 200, is tested.
    EXPECT_NEAR(mod200(a3[2]), 0.0, 1e-4);
    EXPECT_STREQ(text, "4.000000e+00 9.000000e+00 1.000000e+00 0.000000e+00 0.000000e+00 0.000000e+00");
    // right-handed: e3 = e1 x e2
    const double det = vec[0] * (vec[4] * vec[8] - vec[5] * vec[7]) - vec[1] * (vec[3] * vec[8] - vec[5] * vec[6]) +
                       vec[2] * (vec[3] * vec[7] - vec[4] * vec[6]);
    EXPECT_NEAR(det, 1.0, 1e-6);
}

TEST_F(Ellipsoid, CorrelationTurnsTheLongAxis)
{
    const double neg[3][3] = {{4, -2, 0}, {-2, 4, 0}, {0, 0, 1}};
    put(neg);
    KonfidenzEllipsoid(idx, a1, a2, a3, vec, text, sizeof text);
    // The block {4, -2; -2, 4} has the eigenvalue 6 along (1, -1) and 2 along (1, 1). Counted from
    // the second coordinate towards the first, these are 150 and 50 gon. With +2 the two
    // directions change places.
    EXPECT_NEAR(a1[0], std::sqrt(6.0), 1e-5);
    EXPECT_NEAR(a2[0], std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(a3[0], 1.0, 1e-5);
    EXPECT_NEAR(mod200(a1[1]), 150.0, 1e-3);
    EXPECT_NEAR(mod200(a2[1]), 50.0, 1e-3);
    EXPECT_NEAR(mod200(a3[2]), 0.0, 1e-3);
    const double pos[3][3] = {{4, 2, 0}, {2, 4, 0}, {0, 0, 1}};
    put(pos);
    KonfidenzEllipsoid(idx, a1, a2, a3, vec, text, sizeof text);
    EXPECT_NEAR(mod200(a1[1]), 50.0, 1e-3);
}

// A plane point holds its unknowns north first; the ellipsoid takes them as
// (east, north, height), so a point long in north points to Hz 0 (or 200),
// and S0 scales the variances.
TEST_F(Ellipsoid, PointUnknownsGoInAsEastNorthHeight)
{
    const double c[3][3] = {{9, 0, 0}, {0, 4, 0}, {0, 0, 1}};  // north, east, height
    put(c);
    const int enh[3] = {1, 0, 2};
    S0 = 4.0;
    KonfidenzEllipsoid(enh, a1, a2, a3, vec, text, sizeof text);
    // S0 multiplies the variance and not the length: sqrt(4 * 9) = 6 for north. The text below
    // lists the scaled variances in the order of the indices, so 16 for east comes before 36 for
    // north.
    EXPECT_NEAR(a1[0], 6.0, 1e-5);
    EXPECT_NEAR(a2[0], 4.0, 1e-5);
    EXPECT_NEAR(a3[0], 2.0, 1e-5);
    EXPECT_NEAR(mod200(a1[1]), 0.0, 1e-4);
    EXPECT_NEAR(a1[2], 100.0, 1e-4);
    EXPECT_NEAR(mod200(a2[1]), 100.0, 1e-4);
    EXPECT_STREQ(text, "1.600000e+01 3.600000e+01 4.000000e+00 0.000000e+00 0.000000e+00 0.000000e+00");
}

TEST_F(Ellipsoid, FixedPointHasNoEllipsoid)
{
    const int fixed[3] = {-1, -1, -1};
    const double c[3][3] = {{4, 1, 0}, {1, 9, 0}, {0, 0, 1}};
    // Qxx holds non-zero values here, so the zeros below have to come from the index -1.
    put(c);
    KonfidenzEllipsoid(fixed, a1, a2, a3, vec, text, sizeof text);
    EXPECT_EQ(a1[0], 0.0);
    EXPECT_EQ(a2[0], 0.0);
    EXPECT_EQ(a3[0], 0.0);
    EXPECT_STREQ(text, "0.000000e+00 0.000000e+00 0.000000e+00 0.000000e+00 0.000000e+00 0.000000e+00");
}

TEST(NormVector, DirectionsAndZenithAngles)
{
    struct Case {
        double n[3], hz, v;
    };
    // Each case gives a vector, then its direction from y towards x and its angle from z in gon. A
    // vertical vector gets direction 0. The last one has length 2 and need not be normalized: its
    // horizontal part equals its drop, so v is 100 + 50.
    const Case cases[] = {
        {{1, 0, 0}, 100, 100}, {{0, 1, 0}, 0, 100},  {{0, -1, 0}, 200, 100},
        {{-1, 0, 0}, 300, 100}, {{0, 0, 1}, 0, 0},   {{1, 1, -std::sqrt(2.0)}, 50, 150},
    };
    for (const Case& c : cases) {
        double hz, v;
        EXPECT_EQ(normvector2HzV(c.n, &hz, &v), 1);
        EXPECT_NEAR(hz, c.hz, 1e-9);
        EXPECT_NEAR(v, c.v, 1e-9);
    }
}

}  // namespace

namespace {

TEST(Similarity, InverseUndoesTheTransformationInEveryConvention)
{
    const int saved = gRotMatrixTyp;
    // The order is three shifts, three rotation angles and the scale.
    const double p[7] = {582.0, 105.0, 414.0, 0.12, -0.07, 1.35, 1.0000083};
    double R0[9];
    for (int typ = 0; typ < 3; ++typ) {
        gRotMatrixTyp = typ;
        Rotor(p[3], p[4], p[5]);
        // Each call of Rotor renews the matrix behind RotorMatrix, so the first result is copied
        // to compare the other conventions with it.
        if (typ == 0)
            std::memcpy(R0, RotorMatrix(), sizeof R0);
        // The setting never changes the transformation's own rotation.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(RotorMatrix()[i], R0[i]);
        EXPECT_EQ(gRotMatrixTyp, typ);
    }
    gRotMatrixTyp = saved;
    const double in[3] = {4011244.1633, 656866.4227, 4897930.8943};
    double X, Y, Z, x, y, z;
    trans_7P(p, RotorMatrix(), in[0], in[1], in[2], &X, &Y, &Z);
    // X = T + m R x, written out.
    const double* R = RotorMatrix();
    // Doubles near 4.9e6 are spaced about 1e-9 apart, so 1e-8 allows only some ten units of
    // rounding.
    EXPECT_NEAR(X, p[0] + p[6] * (R[0] * in[0] + R[1] * in[1] + R[2] * in[2]), 1e-8);
    EXPECT_NEAR(Z, p[2] + p[6] * (R[6] * in[0] + R[7] * in[1] + R[8] * in[2]), 1e-8);
    invtrans_7P(p, RotorMatrix(), X, Y, Z, &x, &y, &z);
    EXPECT_NEAR(x, in[0], 1e-8);
    EXPECT_NEAR(y, in[1], 1e-8);
    EXPECT_NEAR(z, in[2], 1e-8);
    // GetRotor counts row and column from 0, so (1, 2) is element 3 * 1 + 2 = 5.
    EXPECT_EQ(GetRotor(1, 2), R[5]);
}

}  // namespace
