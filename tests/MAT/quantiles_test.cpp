#include <gtest/gtest.h>

#include <cmath>

#include "MAT/quantiles.h"

namespace {

// Printed tables (e.g. Abramowitz/Stegun 26.7 and 26.9), upper tail p.
TEST(Quantiles, StudentTAgainstTable)
{
    struct Case {
        double n, p, t;
    };
    const Case cases[] = {{10, 0.025, 2.228}, {10, 0.05, 1.812}, {1000, 0.025, 1.962},
                          {5, 0.025, 2.571},  {30, 0.005, 2.750}};
    for (const Case& c : cases)
        EXPECT_NEAR(tinv(c.n, c.p), c.t, 0.01) << c.n << " " << c.p;
}

TEST(Quantiles, FisherFAgainstTable)
{
    struct Case {
        double d1, d2, p, f;
    };
    const Case cases[] = {{10, 10, 0.05, 2.978}, {3, 20, 0.05, 3.098}, {5, 10, 0.01, 5.636}, {1, 30, 0.05, 4.171}};
    for (const Case& c : cases)
        EXPECT_NEAR(finv(c.d1, c.d2, c.p), c.f, 0.1) << c.d1 << " " << c.d2;
}

TEST(Quantiles, BetaAndLogGamma)
{
    EXPECT_EQ(betai(2, 3, 0), 0.0);
    EXPECT_EQ(betai(2, 3, 1), 1.0);
    EXPECT_NEAR(betai(1, 1, 0.3), 0.3, 1e-7);               // uniform distribution
    EXPECT_NEAR(betai(2, 2, 0.5), 0.5, 1e-7);               // symmetric
    EXPECT_NEAR(betai(2, 1, 0.4), 0.16, 1e-7);              // x^a for b = 1
    EXPECT_NEAR(gammln(1), 0.0, 1e-9);
    EXPECT_NEAR(gammln(2), 0.0, 1e-9);
    EXPECT_NEAR(gammln(0.5), std::log(std::sqrt(M_PI)), 1e-9);
    EXPECT_NEAR(gammln(6), std::log(120.0), 1e-8);
}

double line(double x, const double* parameters) { return parameters[0] * x - parameters[1]; }

TEST(Quantiles, SearchReturnsTheValueAfterTheLastStep)
{
    // a straight line is solved by the first step; the second step is ~0
    const double parameters[2] = {2.0, 3.0};
    EXPECT_NEAR(fsolve(1e-9, 1.0, line, parameters), 1.5, 1e-9);
    // a flat function gives no step: the search ends at its start
    const double flat[2] = {0.0, 3.0};
    EXPECT_EQ(fsolve(1e-9, 1.0, line, flat), 1.0);
}

TEST(QuantilesDeath, BadArgumentOfTheBetaFunction)
{
    EXPECT_EXIT(betai(1, 1, 1.5), ::testing::ExitedWithCode(1), "Bad x in routine BETAI");
}

}  // namespace
