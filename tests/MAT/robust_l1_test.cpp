// L1 solver: results against hand values and against the exhaustive search
// over the exactly fitted subsets (an L1 optimum of a full-rank system passes
// through n of the m equations).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "MAT/l1.h"
#include "MAT/matrix.h"
#include "support/messages.h"
#include "robust_systems.h"

namespace {

// No progress counters on the console.
const bool kQuiet = (isQuit = true);

using robust_test::Rows;

struct L1Result {
    std::vector<double> x;  // x[0..n-1]
    std::vector<double> e;  // e[0..m-1]
    std::vector<bool> flags;
    int rank = -1, code = -1, iter = -1;
    double sum = 0.0;  // the solver's objective A(M1, N1)
};

L1Result solve(const Rows& a, const std::vector<double>& b, int kind = SPARSE_TYP)
{
    int m = static_cast<int>(a.size());
    int n = static_cast<int>(a[0].size());
    matrix A, B, X, E;
    MatDef(&A, "a.mat");
    MatDef(&B, "b.mat");
    MatDef(&X, "x.mat");
    MatDef(&E, "e.mat");
    MatInit(&A, kind, m + 3, n + 3, 1.0);
    MatInit(&B, NORM_TYP, 1, m + 3, 1.0);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j)
            A.Put(&A, i + 1, j + 1, a[i][j]);
        B.Put(&B, 0, i + 1, b[i]);
    }
    std::unique_ptr<bool[]> owner(new bool[m + 1]());
    bool* flags = owner.get();
    L1Result r;
    L1Norm(&A, m, n, &B, 2.220446049250313e-16, &r.rank, &r.code, &r.iter, &X, &E, flags);
    EXPECT_EQ(X.cols, n + 1);
    EXPECT_EQ(E.cols, m + 1);
    for (int j = 1; j <= n; ++j)
        r.x.push_back(X.Get(&X, 0, j));
    for (int i = 1; i <= m; ++i) {
        r.e.push_back(E.Get(&E, 0, i));
        r.flags.push_back(flags[i]);
    }
    EXPECT_FALSE(flags[0]);
    r.sum = A.Get(&A, m + 1, n + 1);
    MatExit(&A);
    MatExit(&B);
    MatExit(&X);
    MatExit(&E);
    return r;
}

// Residuals, objective and flags agree with the returned solution.
void expect_consistent(const Rows& a, const std::vector<double>& b, const L1Result& r)
{
    double sum = 0.0;
    std::vector<double> want = robust_test::residuals(a, b, r.x);
    for (size_t i = 0; i < a.size(); ++i) {
        double res = want[i];
        EXPECT_NEAR(r.e[i], res, 1e-9) << "residual " << i;
        if (!r.flags[i]) {
            EXPECT_NEAR(res, 0.0, 1e-9) << "equation " << i << " is said to be fitted exactly";
        }
        sum += std::fabs(res);
    }
    EXPECT_NEAR(r.sum, sum, 1e-9);
}

TEST(RobustL1, MedianOfThreeObservations)
{
    Rows a{{1}, {1}, {1}};
    std::vector<double> b{1, 2, 10};
    L1Result r = solve(a, b);
    EXPECT_NEAR(r.x[0], 2.0, 1e-12);
    EXPECT_NEAR(r.e[0], -1.0, 1e-12);
    EXPECT_NEAR(r.e[1], 0.0, 1e-12);
    EXPECT_NEAR(r.e[2], 8.0, 1e-12);
    EXPECT_EQ(r.rank, 1);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.flags[0]);
    EXPECT_FALSE(r.flags[1]);
    EXPECT_TRUE(r.flags[2]);
    EXPECT_NEAR(r.sum, 9.0, 1e-12);
    EXPECT_GT(r.iter, 0);
}

// Lines y = a + b t; expected values from the pair search done by hand:
// through (1,1),(4,5) the sum is 7/3, every other pair gives more.
struct LineCase {
    const char* what;
    std::vector<double> t, y;
    double a, b;
};

TEST(RobustL1, LinesThroughTwoOfThePoints)
{
    const LineCase cases[] = {
        {"four points", {1, 2, 3, 4}, {1, 3, 2, 5}, -1.0 / 3.0, 4.0 / 3.0},
        {"outlier among collinear points", {0, 1, 2, 4, 3}, {0, 1, 2, 4, 10}, 0.0, 1.0},
        {"outlier first", {3, 0, 1, 2, 4}, {-7, 0, 1, 2, 4}, 0.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rows a;
        for (double t : c.t)
            a.push_back({1.0, t});
        L1Result r = solve(a, c.y);
        EXPECT_NEAR(r.x[0], c.a, 1e-12);
        EXPECT_NEAR(r.x[1], c.b, 1e-12);
        EXPECT_EQ(r.rank, 2);
        EXPECT_LE(r.code, 1);
        EXPECT_NEAR(r.sum, robust_test::best_exact_subset(a, c.y), 1e-12);
        expect_consistent(a, c.y, r);
    }
}

// Larger systems with two to four unknowns: the solver's objective equals
// the best exactly fitted subset, and so does the sum at the solution it
// returns; the dense tableau gives the same solution as the sparse one.
TEST(RobustL1, OptimumOfTheExhaustiveSubsetSearch)
{
    robust_test::Lcg g{12345};
    for (int trial = 0; trial < 32; ++trial) {
        SCOPED_TRACE(trial);
        int n = trial < 30 ? 2 + trial % 2 : 4;
        int m = trial < 30 ? n + 2 + trial % 9 : 25;
        Rows a;
        std::vector<double> b;
        robust_test::random_system(g, m, n, &a, &b);
        L1Result r = solve(a, b);
        EXPECT_EQ(r.rank, n);
        EXPECT_LE(r.code, 1);
        EXPECT_NEAR(r.sum, robust_test::best_exact_subset(a, b), 1e-9);
        expect_consistent(a, b, r);
        int exact = 0;
        for (bool f : r.flags)
            exact += f ? 0 : 1;
        EXPECT_EQ(exact, n);
        L1Result d = solve(a, b, NORM_TYP);
        if (r.code == 1) {
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(d.x[j], r.x[j], 1e-9);
        }
        EXPECT_NEAR(d.sum, r.sum, 1e-9);
    }
}

TEST(RobustL1, NegatedEquationGivesTheSameSolution)
{
    Rows a{{1, 1}, {1, 2}, {1, 3}, {1, 4}};
    std::vector<double> b{1, 3, 2, 5};
    Rows an = a;
    std::vector<double> bn = b;
    an[2] = {-1, -3};
    bn[2] = -2;
    L1Result r = solve(a, b);
    L1Result s = solve(an, bn);
    EXPECT_NEAR(s.x[0], r.x[0], 1e-12);
    EXPECT_NEAR(s.x[1], r.x[1], 1e-12);
    EXPECT_NEAR(s.sum, r.sum, 1e-12);
    expect_consistent(an, bn, s);
    EXPECT_EQ(s.flags, r.flags);
}

TEST(RobustL1, ZeroColumnGivesRankDeficiency)
{
    Rows a{{1, 0}, {2, 0}, {3, 0}};
    std::vector<double> b{1, 2, 4};
    L1Result r = solve(a, b);
    EXPECT_EQ(r.rank, 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.x[1], 0.0);  // never entered the basis
    EXPECT_NEAR(r.sum, robust_test::best_exact_subset({{1}, {2}, {3}}, b), 1e-12);
    expect_consistent(a, b, r);
}

TEST(RobustL1, SquareSystemIsFittedExactly)
{
    Rows a{{2, 1}, {1, -3}};
    std::vector<double> b{5, -1};  // x = (2, 1)
    L1Result r = solve(a, b);
    EXPECT_NEAR(r.x[0], 2.0, 1e-12);
    EXPECT_NEAR(r.x[1], 1.0, 1e-12);
    EXPECT_EQ(r.rank, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(r.e[i], 0.0, 1e-12);
        EXPECT_FALSE(r.flags[i]);
    }
    EXPECT_NEAR(r.sum, 0.0, 1e-12);
}

}  // namespace
