// The strength figures of the approximation's constructions against hand
// computations (the choice they make in a run is in approx_test.cpp).
#include <gtest/gtest.h>

#include <cmath>

#include "geodesy/geometry.h"

namespace {

TEST(Strength, RaysCutAtTheSineOfTheirAngle)
{
    struct Case {
        double t1, t2, want;
    };
    // sin(100 gon) = 1; rays along one line cut nowhere; sin(1.1 gon) =
    // sin(0.0172788 rad) = 0.0172779; sin(50 gon) = sqrt(1/2).
    const Case cases[] = {{10.0, 110.0, 1.0},         {0.0, 200.0, 0.0},       {30.0, 30.0, 0.0},
                          {0.0, 1.1, 0.0172779},      {398.9, 0.0, 0.0172779}, {350.0, 0.0, 0.7071068},
                          {100.0, 250.0, 0.7071068}};
    for (const Case& c : cases)
        EXPECT_NEAR(GEO_Schnittstaerke(c.t1, c.t2), c.want, 1e-6) << c.t1 << " " << c.t2;
}

TEST(Strength, ResectionIsItsDistanceFromTheDangerCircleOverItsLongestSight)
{
    // Known points on the circle of 1000 m around the origin (for the
    // collinear case on the line y = 0); Q's distance from the circle over its
    // largest distance to the three points, by hand.
    struct Case {
        point P1, P2, P3, Q;
        double want;
    };
    const point A{1000, 0}, B{0, 1000}, C{-1000, 0};
    const Case cases[] = {
        {A, B, C, {0, 0}, 1.0},                        // the centre: 1000 / 1000
        {A, B, C, {0, -500}, 500.0 / 1500.0},          // halfway: 500 / 1500
        {A, B, C, {0, -990}, 10.0 / 1990.0},           // 10 m inside, farthest sight 1990 m
        {A, B, C, {0, -1000}, 0.0},                    // on the circle
        {A, B, C, {0, -3000}, 2000.0 / 4000.0},        // 2000 m outside, farthest sight 4000 m
        {{0, 0}, {100, 0}, {200, 0}, {100, 50}, 50.0 / std::hypot(100.0, 50.0)},  // a line
        // Gauss-Krueger sized: the same halfway figure 5.6e6 m away.
        {{5.6e6 + 1000, 3.5e6}, {5.6e6, 3.5e6 + 1000}, {5.6e6 - 1000, 3.5e6}, {5.6e6, 3.5e6 - 500}, 1.0 / 3.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GEO_Gefahrkreisabstand(c.P1, c.P2, c.P3, c.Q), c.want, 1e-9) << c.Q.x << " " << c.Q.y;
}

}  // namespace
