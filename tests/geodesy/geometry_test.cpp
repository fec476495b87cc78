#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geodesy/geometry.h"

namespace {

// The rounded factor makes a right angle come out a few 1e-10 gon short.
constexpr double kGonTol = 1e-8;

TEST(GeoRetPol, BearingsOfTheFourDirections)
{
    struct Case {
        point to;
        double s, t;
    } cases[] = {
        {{1, 0}, 1, 0},
        {{0, 1}, 1, 100},
        {{-1, 0}, 1, 200},
        {{0, -1}, 1, 300},
        {{3, 4}, 5, std::atan2(4.0, 3.0) * 200.0 / M_PI},
        {{-3, -4}, 5, 200.0 + std::atan2(4.0, 3.0) * 200.0 / M_PI},
    };
    for (const Case& c : cases) {
        double s = -1, t = -1;
        EXPECT_EQ(GEO_RetPol({0, 0}, c.to, &s, &t), 1);
        EXPECT_NEAR(s, c.s, 1e-12);
        EXPECT_NEAR(t, c.t, kGonTol) << c.to.x << " " << c.to.y;
        EXPECT_GE(t, 0.0);
        EXPECT_LT(t, kGeoVollkreis);
    }
}

TEST(GeoRetPol, CoincidingPointsFailAndKeepTheBearing)
{
    double s = -1, t = 123.0;
    EXPECT_EQ(GEO_RetPol({5, 7}, {5, 7}, &s, &t), 0);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(t, 123.0);
}

TEST(GeoAnhaengen, PolarPointsInPlaneAndSpace)
{
    point Q;
    GEO_Anhaengen({10, 20}, 5, 100, &Q);
    EXPECT_NEAR(Q.x, 10, 1e-9);
    EXPECT_NEAR(Q.y, 25, 1e-9);
    GEO_Anhaengen({10, 20}, 2, 250, &Q);  // south-west
    EXPECT_NEAR(Q.x, 10 - std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(Q.y, 20 - std::sqrt(2.0), 1e-9);
    double dh = 0;
    GEO_Anhaengen3D({0, 0}, 10, 100, 50, &Q, &dh);
    EXPECT_NEAR(dh, 10 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(Q.x, 0, 1e-9);
    EXPECT_NEAR(Q.y, 10 / std::sqrt(2.0), 1e-9);
}

TEST(GeoBogenschnitt, TwoIntersectionsRightPointFirst)
{
    point Q1, Q2;
    double gamma;
    ASSERT_EQ(GEO_Bogenschnitt({{0, 0}, 5}, {{8, 0}, 5}, &Q1, &Q2, &gamma), 1);
    // Looking north from (0,0) to (8,0), right is east (+y).
    EXPECT_NEAR(Q1.x, 4, 1e-12);
    EXPECT_NEAR(Q1.y, 3, 1e-12);
    EXPECT_NEAR(Q2.x, 4, 1e-12);
    EXPECT_NEAR(Q2.y, -3, 1e-12);
    // cos gamma = (25 + 25 - 64) / 50
    EXPECT_NEAR(gamma, std::acos(-14.0 / 50.0) * kGeoRho, 1e-9);
    EXPECT_NEAR(gamma, 118.0669, 1e-4);
}

TEST(GeoBogenschnitt, CirclesThatDoNotMeetFail)
{
    point Q1, Q2;
    double gamma = 1;
    EXPECT_EQ(GEO_Bogenschnitt({{0, 0}, 5}, {{11, 0}, 5}, &Q1, &Q2, &gamma), 2);  // apart
    EXPECT_EQ(gamma, 0.0);
    EXPECT_EQ(GEO_Bogenschnitt({{0, 0}, 5}, {{1, 0}, 2}, &Q1, &Q2, &gamma), 2);   // one inside the other
    EXPECT_EQ(GEO_Bogenschnitt({{0, 0}, 5}, {{0, 0}, 5}, &Q1, &Q2, &gamma), 2);   // same centre
}

// Touching circles where rounding puts the cosine above 1 or the squared
// height below 0: they must give their one point, not NaN.
TEST(GeoBogenschnitt, TouchingCirclesGiveTheirPoint)
{
    struct Case {
        circle c1, c2;
        point touch;
        double gamma;
    } cases[] = {
        {{{0, 0}, 5}, {{10, 0}, 5}, {5, 0}, 200},
        {{{0, 0}, 3.3}, {{0.3, 0}, 3.0}, {3.3, 0}, 0},
        {{{0, 0}, 0.3}, {{0.1, 0.1}, 0.3 - std::hypot(0.1, 0.1)}, {0.3 / std::sqrt(2.0), 0.3 / std::sqrt(2.0)}, 0},
    };
    for (const Case& c : cases) {
        point Q1, Q2;
        double gamma;
        ASSERT_EQ(GEO_Bogenschnitt(c.c1, c.c2, &Q1, &Q2, &gamma), 1);
        EXPECT_NEAR(gamma, c.gamma, 1e-6);
        EXPECT_NEAR(Q1.x, c.touch.x, 1e-6);
        EXPECT_NEAR(Q1.y, c.touch.y, 1e-6);
        EXPECT_NEAR(Q2.x, c.touch.x, 1e-6);
        EXPECT_NEAR(Q2.y, c.touch.y, 1e-6);
    }
}

TEST(GeoVorwaerts, IntersectsTwoRays)
{
    point Q;
    ASSERT_EQ(GEO_vorwaerts({0, 0}, 50, {0, 10}, 350, &Q), 1);
    EXPECT_NEAR(Q.x, 5, 1e-8);
    EXPECT_NEAR(Q.y, 5, 1e-8);
    ASSERT_EQ(GEO_vorwaerts({100, 0}, 150, {0, 0}, 50, &Q), 1);
    EXPECT_NEAR(Q.x, 50, 1e-8);
    EXPECT_NEAR(Q.y, 50, 1e-8);
}

TEST(GeoVorwaerts, ParallelRaysFail)
{
    point Q;
    EXPECT_EQ(GEO_vorwaerts({0, 0}, 30, {0, 10}, 30, &Q), 2);
    EXPECT_EQ(GEO_vorwaerts({0, 0}, 130, {5, 10}, 130, &Q), 2);
    // Opposite bearings are parallel as well; no point far out is reported.
    for (double t : {30.0, 50.0, 130.0, 170.0})
        EXPECT_EQ(GEO_vorwaerts({0, 0}, t, {0, 10}, t + 200.0, &Q), 2) << t;
}

TEST(GeoRueckwaerts, RecoversTheStationOnRandomNetworks)
{
    std::mt19937 rng(6);
    std::uniform_real_distribution<double> coord(-5000, 5000), dist(50, 2000), spread(-30, 30), orient(0, 400);
    for (int run = 0; run < 200; run++) {
        const point S = {coord(rng), coord(rng)};
        point P[3];
        double r[3];
        const double o = orient(rng);
        // Targets around the station so that it lies inside their triangle,
        // far from the danger circle.
        for (int i = 0; i < 3; i++)
            GEO_Anhaengen(S, dist(rng), i * 133.3 + spread(rng) + 20, &P[i]);
        for (int i = 0; i < 3; i++) {
            double s;
            ASSERT_EQ(GEO_RetPol(S, P[i], &s, &r[i]), 1);
            r[i] = std::fmod(r[i] - o + 400.0, 400.0);  // readings of an unoriented set-up
        }
        point Q;
        ASSERT_EQ(GEO_Rueckwaerts(P[0], r[0], P[1], r[1], P[2], r[2], &Q), 1) << run;
        EXPECT_NEAR(Q.x, S.x, 1e-5) << run;
        EXPECT_NEAR(Q.y, S.y, 1e-5) << run;
    }
}

TEST(GeoRueckwaerts, RightAngleAndEqualDirections)
{
    // Station (0,0), targets north, east and south-west: angles of exactly
    // 100 gon take the cotangent 0.
    point Q;
    ASSERT_EQ(GEO_Rueckwaerts({100, 0}, 0, {0, 100}, 100, {-100, -100}, 250, &Q), 1);
    EXPECT_NEAR(Q.x, 0, 1e-6);
    EXPECT_NEAR(Q.y, 0, 1e-6);
    EXPECT_EQ(GEO_Rueckwaerts({100, 0}, 10, {0, 100}, 10, {-100, -100}, 250, &Q), 0);
    EXPECT_EQ(GEO_Rueckwaerts({100, 0}, 10, {0, 100}, 60, {-100, -100}, 10, &Q), 0);
}

// Three points on a circle of radius R around M, the station at 70 degrees
// and f R from M: 1 % off the danger circle it fails, 10 % off it is solved,
// whatever the size of the figure and wherever it lies.
TEST(GeoRueckwaerts, DangerCircleTestIsRelativeToTheFigure)
{
    const double deg = M_PI / 180.0;
    for (double R : {1.0, 1000.0, 1e5})
        for (point M : {point{0, 0}, point{1e6, 1e6}}) {
            point P[3];
            const double at[3] = {10, 130, 250};
            for (int k = 0; k < 3; ++k)
                P[k] = {M.x + R * std::cos(at[k] * deg), M.y + R * std::sin(at[k] * deg)};
            for (double f : {0.99, 1.01, 0.9, 1.1}) {
                const point S = {M.x + f * R * std::cos(70 * deg), M.y + f * R * std::sin(70 * deg)};
                double r[3], s;
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(GEO_RetPol(S, P[k], &s, &r[k]), 1);
                point Q;
                const int rc = GEO_Rueckwaerts(P[0], r[0], P[1], r[1], P[2], r[2], &Q);
                if (std::fabs(f - 1.0) < 0.02) {
                    EXPECT_EQ(rc, 2) << R << " " << f;
                } else {
                    ASSERT_EQ(rc, 1) << R << " " << f;
                    EXPECT_NEAR(Q.x, S.x, 1e-9 * R + 1e-6) << R << " " << f;
                    EXPECT_NEAR(Q.y, S.y, 1e-9 * R + 1e-6) << R << " " << f;
                }
            }
        }
}

TEST(GeoTrans, TwoPointSimilarity)
{
    transformation T;
    // Source east along x; target 2 m along y: scale 2, rotation 100 gon.
    ASSERT_EQ(GEO_TransInit(&T, {{0, 0}, {1, 0}}, {{10, 20}, {10, 22}}), 1);
    EXPECT_NEAR(T.a, 0, 1e-15);
    EXPECT_NEAR(T.b, 2, 1e-15);
    double X, Y;
    GEO_TransxyXY(&T, 1, 0, &X, &Y);
    EXPECT_NEAR(X, 10, 1e-12);
    EXPECT_NEAR(Y, 22, 1e-12);
    GEO_TransxyXY(&T, 0, 1, &X, &Y);
    EXPECT_NEAR(X, 8, 1e-12);
    EXPECT_NEAR(Y, 20, 1e-12);
    double x, y;
    GEO_TransXYxy(&T, 8, 20, &x, &y);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 1, 1e-12);

    ASSERT_EQ(GEO_TransInit(&T, {{3, 4}, {7, 9}}, {{3, 4}, {7, 9}}), 1);
    EXPECT_NEAR(T.a, 1, 1e-15);
    EXPECT_NEAR(T.b, 0, 1e-15);
    EXPECT_NEAR(T.tx, 0, 1e-12);
    EXPECT_NEAR(T.ty, 0, 1e-12);
    EXPECT_EQ(GEO_TransInit(&T, {{3, 4}, {3, 4}}, {{0, 0}, {1, 1}}), 2);
}

TEST(GeoNormWinkel, BringsRadiansIntoTheFullCircle)
{
    EXPECT_NEAR(GEO_NormWinkel(-0.1), 2 * M_PI - 0.1, 1e-15);
    EXPECT_EQ(GEO_NormWinkel(2 * M_PI), 2 * M_PI);
    EXPECT_NEAR(GEO_NormWinkel(5 * M_PI), M_PI, 1e-14);
    // A value no loop can normalise comes back as it is instead of hanging.
    EXPECT_TRUE(std::isinf(GEO_NormWinkel(HUGE_VAL)));
    EXPECT_TRUE(std::isnan(GEO_NormWinkel(std::nan(""))));
    EXPECT_EQ(GEO_NormWinkel(1.0), 1.0);
}

TEST(GeoMathNull, SetAndRead)
{
    EXPECT_EQ(MathNull(), 1e-12);
    InitMathNull(1e-6);
    point Q1, Q2;
    double gamma;
    EXPECT_EQ(GEO_Bogenschnitt({{0, 0}, 1}, {{1e-7, 0}, 1}, &Q1, &Q2, &gamma), 2);
    InitMathNull(1e-12);
    EXPECT_EQ(MathNull(), 1e-12);
}

}  // namespace
