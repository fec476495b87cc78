// L-infinity solver: results against hand values and against the exhaustive
// search over references of n + 1 equations (the Chebyshev value of a linear
// system is the largest Chebyshev value of its (n + 1)-subsets, and the
// optimum equioscillates on such a subset).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "MAT/linf.h"
#include "MAT/matrix.h"
#include "support/messages.h"
#include "robust_systems.h"

namespace {

// No progress counters on the console.
const bool kQuiet = (isQuit = true);

using robust_test::Rows;

struct LiResult {
    std::vector<double> x;
    std::vector<double> res;  // the residuals the solver left in B
    int rank = -1, code = -1, iter = -1;
    double resmax = -1.0;
};

LiResult solve(const Rows& a, const std::vector<double>& b)
{
    int m = static_cast<int>(a.size());
    int n = static_cast<int>(a[0].size());
    matrix A, B, X;
    MatDef(&A, "a.mat");
    MatDef(&B, "b.mat");
    MatDef(&X, "xdach.mat");
    MatInit(&A, SPARSE_TYP, n + 3, m + 1, 1.0);
    MatInit(&B, NORM_TYP, m, 1, 1.0);
    MatInit(&X, NORM_TYP, n, 1, 1.0);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j)
            A.Put(&A, j, i, a[i][j]);
        B.Put(&B, i, 0, b[i]);
    }
    LiResult r;
    LiNorm(&A, m, n, &B, 2.220446049250313e-16, &r.rank, &r.code, &r.iter, &X, &r.resmax);
    for (int j = 0; j < n; ++j)
        r.x.push_back(X.Get(&X, j, 0));
    for (int i = 0; i < m; ++i)
        r.res.push_back(B.Get(&B, i, 0));
    MatExit(&A);
    MatExit(&B);
    MatExit(&X);
    return r;
}

// The residuals in B belong to the returned x, and none exceeds resmax.
void expect_consistent(const Rows& a, const std::vector<double>& b, const LiResult& r)
{
    double largest = 0.0;
    std::vector<double> want = robust_test::residuals(a, b, r.x);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(r.res[i], want[i], 1e-9) << "residual " << i;
        largest = std::max(largest, std::fabs(want[i]));
    }
    EXPECT_NEAR(largest, r.resmax, 1e-9);
}

TEST(RobustLinf, MidrangeOfThreeObservations)
{
    Rows a{{1}, {1}, {1}};
    std::vector<double> b{1, 2, 10};
    LiResult r = solve(a, b);
    EXPECT_NEAR(r.x[0], 5.5, 1e-12);
    EXPECT_NEAR(r.resmax, 4.5, 1e-12);
    EXPECT_NEAR(r.res[0], -4.5, 1e-12);
    EXPECT_NEAR(r.res[1], -3.5, 1e-12);
    EXPECT_NEAR(r.res[2], 4.5, 1e-12);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.rank, 1);
    EXPECT_EQ(r.iter, 2);
}

// y = a + b t through (1,1),(2,3),(3,2),(4,5): the residuals of t = 2, 3, 4
// alternate +1, -1, +1 for a = 0, b = 1, so no line does better than 1.
TEST(RobustLinf, LineEquioscillatesOnThreePoints)
{
    Rows a{{1, 1}, {1, 2}, {1, 3}, {1, 4}};
    std::vector<double> b{1, 3, 2, 5};
    LiResult r = solve(a, b);
    EXPECT_NEAR(r.x[0], 0.0, 1e-12);
    EXPECT_NEAR(r.x[1], 1.0, 1e-12);
    EXPECT_NEAR(r.resmax, 1.0, 1e-12);
    EXPECT_EQ(r.rank, 2);
    EXPECT_EQ(r.code, 1);
    EXPECT_NEAR(r.resmax, robust_test::best_reference(a, b), 1e-12);
    expect_consistent(a, b, r);
}

// Larger systems with two to four unknowns: the minimax value equals the
// largest reference value and is reached by the returned solution.
TEST(RobustLinf, OptimumOfTheExhaustiveReferenceSearch)
{
    robust_test::Lcg g{4711};
    for (int trial = 0; trial < 32; ++trial) {
        SCOPED_TRACE(trial);
        int n = trial < 30 ? 2 + trial % 2 : 4;
        int m = trial < 30 ? n + 2 + trial % 9 : 25;
        Rows a;
        std::vector<double> b;
        robust_test::random_system(g, m, n, &a, &b);
        LiResult r = solve(a, b);
        EXPECT_EQ(r.rank, n);
        EXPECT_LE(r.code, 1);
        EXPECT_NEAR(r.resmax, robust_test::best_reference(a, b), 1e-9);
        expect_consistent(a, b, r);
    }
}

// A zero right-hand side stops at once; with more equations than unknowns
// the residuals must still be written inside B (all 0).
TEST(RobustLinf, ZeroRightHandSide)
{
    Rows a{{1, 2}, {3, 1}, {1, 1}, {2, 5}};
    std::vector<double> b{0, 0, 0, 0};
    LiResult r = solve(a, b);
    EXPECT_EQ(r.resmax, 0.0);
    EXPECT_EQ(r.iter, 0);
    EXPECT_EQ(r.code, 1);
    for (double x : r.x)
        EXPECT_EQ(x, 0.0);
    for (double e : r.res)
        EXPECT_EQ(e, 0.0);
}

TEST(RobustLinf, SquareSystemIsFittedExactly)
{
    Rows a{{2, 1}, {1, -3}};
    std::vector<double> b{5, -1};  // x = (2, 1)
    LiResult r = solve(a, b);
    EXPECT_EQ(r.rank, 2);
    EXPECT_NEAR(r.x[0], 2.0, 1e-12);
    EXPECT_NEAR(r.x[1], 1.0, 1e-12);
    EXPECT_EQ(r.resmax, 0.0);
}

TEST(RobustLinf, ZeroColumnGivesRankDeficiency)
{
    Rows a{{1, 0}, {1, 0}, {1, 0}};
    std::vector<double> b{1, 2, 10};
    LiResult r = solve(a, b);
    EXPECT_EQ(r.rank, 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_NEAR(r.x[0], 5.5, 1e-12);
    EXPECT_NEAR(r.resmax, 4.5, 1e-12);
}

}  // namespace
