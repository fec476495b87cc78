// Double-precision SVD of matrix records: reconstruction U S V' = A,
// orthogonality, and singular values known in closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "MAT/matrix.h"
#include "MAT/svd.h"
#include "support/messages.h"
#include "mat_helpers.h"

namespace {

// No progress counters on the console.
const bool kQuiet = (isQuit = true);

struct Svd {
    Dense u, v;
    std::vector<double> s;
};

Svd decompose(const Dense& a, int kind = NORM_TYP, int flags = SVD_WITH_U | SVD_WITH_V,
              double eps = 1e-12)
{
    int m = static_cast<int>(a.size());
    int n = static_cast<int>(a[0].size());
    matrix A, U, Q, V;
    make(&A, "a.mat", kind, a);
    MatDef(&U, "uq.mat");
    MatDef(&Q, "sq.mat");
    MatDef(&V, "vq.mat");
    MatInit(&U, NORM_TYP, m, n, 1.0);
    MatInit(&Q, DIAG_TYP, n, n, 1.0);
    MatInit(&V, NORM_TYP, n, n, 1.0);
    EXPECT_EQ(svd(&A, m, n, &U, &Q, (flags & SVD_WITH_V) ? &V : nullptr, eps, flags), 0);
    Svd r{dense(&U), dense(&V), {}};
    for (int i = 0; i < n; ++i)
        r.s.push_back(Q.Get(&Q, i, i));
    if (kind == NORM_TYP)
        expect_near(dense(&A), a, 0.0);  // A is left unchanged
    MatExit(&A);
    MatExit(&U);
    MatExit(&Q);
    MatExit(&V);
    return r;
}

Dense diag(const std::vector<double>& s)
{
    Dense d(s.size(), std::vector<double>(s.size(), 0.0));
    for (size_t i = 0; i < s.size(); ++i)
        d[i][i] = s[i];
    return d;
}

Dense identity(size_t n)
{
    return diag(std::vector<double>(n, 1.0));
}

std::vector<double> sorted_desc(std::vector<double> s)
{
    std::sort(s.rbegin(), s.rend());
    return s;
}

void expect_full_decomposition(const Dense& a, const Svd& r, double tol)
{
    expect_near(product(product(r.u, diag(r.s)), transpose(r.v)), a, tol);
    expect_near(product(transpose(r.u), r.u), identity(a[0].size()), tol);
    expect_near(product(transpose(r.v), r.v), identity(a[0].size()), tol);
    for (double s : r.s)
        EXPECT_GE(s, 0.0);
}

TEST(RobustSvd, KnownSingularValues)
{
    struct Case {
        const char* what;
        Dense a;
        std::vector<double> s;  // descending
    };
    const Case cases[] = {
        // A'A = [[2,1],[1,2]]: eigenvalues 3 and 1
        {"3 x 2", {{1, 0}, {0, 1}, {1, 1}}, {std::sqrt(3.0), 1.0}},
        // rank one: A = (1,2,3)'(1,2), singular value |(1,2,3)| |(1,2)|
        {"rank deficient", {{1, 2}, {2, 4}, {3, 6}}, {std::sqrt(14.0 * 5.0), 0.0}},
        // negative diagonal: the signs go to the singular vectors
        {"negative diagonal", {{-3, 0, 0}, {0, 2, 0}, {0, 0, -0.5}}, {3.0, 2.0, 0.5}},
        // symmetric [[2,1,0],[1,2,0],[0,0,5]]: eigenvalues 5, 3, 1
        {"symmetric", {{2, 1, 0}, {1, 2, 0}, {0, 0, 5}}, {5.0, 3.0, 1.0}},
        {"1 x 1", {{-4}}, {4.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Svd r = decompose(c.a);
        std::vector<double> got = sorted_desc(r.s);
        ASSERT_EQ(got.size(), c.s.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.s[i], 1e-12);
        expect_full_decomposition(c.a, r, 1e-12);
    }
}

// A general 5 x 3 matrix: reconstruction, orthogonality, and the invariants
// of A'A: sum of the squared singular values = trace, product = determinant.
TEST(RobustSvd, GeneralMatrixReconstructs)
{
    Dense a{{4, -2, 1}, {3, 6, -4}, {2, 1, 8}, {-1, 0.5, 2}, {7, -3, 0}};
    Svd r = decompose(a);
    expect_full_decomposition(a, r, 1e-12);
    Dense ata = product(transpose(a), a);
    double trace = ata[0][0] + ata[1][1] + ata[2][2];
    double det = ata[0][0] * (ata[1][1] * ata[2][2] - ata[1][2] * ata[2][1]) -
                 ata[0][1] * (ata[1][0] * ata[2][2] - ata[1][2] * ata[2][0]) +
                 ata[0][2] * (ata[1][0] * ata[2][1] - ata[1][1] * ata[2][0]);
    double sum = 0.0, prod = 1.0;
    for (double s : r.s) {
        sum += s * s;
        prod *= s * s;
    }
    EXPECT_NEAR(sum, trace, 1e-10 * trace);
    EXPECT_NEAR(prod, det, 1e-10 * det);
}

// The L1 decorrelation's use: a sparse symmetric cofactor matrix, only U
// accumulated and no V, the relative precision 1e-6; for a positive definite
// matrix U S U' gives it back.
TEST(RobustSvd, SymmetricCofactorsWithLeftVectorsOnly)
{
    Dense q{{4, 1, 0, 0.5}, {1, 3, 0, 0}, {0, 0, 2, 0}, {0.5, 0, 0, 1}};
    Svd r = decompose(q, SPARSESYM_TYP, SVD_WITH_U, 1e-6);
    expect_near(product(product(r.u, diag(r.s)), transpose(r.u)), q, 1e-12);
    expect_near(product(transpose(r.u), r.u), identity(4), 1e-12);
    double trace = 0.0;
    for (double s : r.s)
        trace += s;
    EXPECT_NEAR(trace, 10.0, 1e-12);
}

TEST(RobustSvd, MoreColumnsThanRowsIsRefused)
{
    matrix A, U, Q;
    make(&A, "a.mat", NORM_TYP, {{1, 2, 3}, {4, 5, 6}});
    MatDef(&U, "uq.mat");
    MatDef(&Q, "sq.mat");
    MatInit(&U, NORM_TYP, 2, 3, 1.0);
    MatInit(&Q, DIAG_TYP, 3, 3, 1.0);
    EXPECT_EQ(svd(&A, 2, 3, &U, &Q, nullptr, 1e-6, SVD_WITH_U), -1);
    expect_near(dense(&U), Dense(2, std::vector<double>(3, 0.0)), 0.0);
    MatExit(&A);
    MatExit(&U);
    MatExit(&Q);
}

}  // namespace
