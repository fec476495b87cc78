#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "MAT/numdiff.h"

namespace {

void cube(const double* x, double* f) { f[0] = x[0] * x[0] * x[0]; }

// f0 = 3 x0 - 2 x1 + 1, f1 = x0 x1, f2 = x1^2
void two_to_three(const double* x, double* f)
{
    f[0] = 3 * x[0] - 2 * x[1] + 1;
    f[1] = x[0] * x[1];
    f[2] = x[1] * x[1];
}

TEST(NumDiff, FivePointDifferenceIsExactForCubics)
{
    double x = 2.0, h = 0.1, J = 0.0;
    numdiff(cube, 1, 1, &x, &h, &J);
    EXPECT_NEAR(J, 12.0, 1e-12);
    EXPECT_EQ(x, 2.0);
}

TEST(NumDiff, JacobianLayoutAndRestoredInputs)
{
    double x[2] = {1.5, -0.7};
    const double h[2] = {0.3, 1e-3};
    double J[6];
    numdiff(two_to_three, 2, 3, x, h, J);
    // derivatives by x0 first, then by x1
    const double want[6] = {3, -0.7, 0, -2, 1.5, -1.4};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(J[k], want[k], 1e-10) << k;
    EXPECT_EQ(x[0], 1.5);
    EXPECT_EQ(x[1], -0.7);
}

TEST(Noise, UniformRangeAndGaussianPairs)
{
    std::srand(1);
    double lo = 1, hi = -1;
    for (int i = 0; i < 10000; ++i) {
        double u = uniform();
        lo = std::fmin(lo, u);
        hi = std::fmax(hi, u);
    }
    EXPECT_GE(lo, -0.5);
    EXPECT_LE(hi, 0.5);

    // the polar method by hand on the same generator sequence (no value is
    // kept yet: nothing drew from gaussian before)
    std::srand(7);
    double v1, v2, s;
    do {
        v1 = 2.0 * uniform();
        v2 = 2.0 * uniform();
        s = v1 * v1 + v2 * v2;
    } while (s > 1.0 || s == 0.0);
    double f = std::sqrt(-2.0 * std::log(s) / s);
    std::srand(7);
    EXPECT_DOUBLE_EQ(gaussian(), v2 * f);
    EXPECT_DOUBLE_EQ(gaussian(), v1 * f);

    double sum = 0, sq = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        double g = gaussian();
        sum += g;
        sq += g * g;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.05);
    EXPECT_NEAR(sq / n, 1.0, 0.05);
}

}  // namespace
