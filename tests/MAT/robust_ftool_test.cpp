// Single-precision toolkit: index ranges of the allocators, the float SVD and
// its sorting, the products, the inverse and the fatal error routine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MAT/ftool.h"

namespace {

using Table = std::vector<std::vector<float>>;

// Needs a non-empty table with rows of equal length, since the first row sets the width. The
// caller owns the result and frees it with the same bounds, 0 to r - 1 and 0 to c - 1.
float** to_matrix(const Table& t)
{
    int r = static_cast<int>(t.size());
    int c = static_cast<int>(t[0].size());
    float** m = nr::matrix(0, r - 1, 0, c - 1);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j)
            m[i][j] = t[i][j];
    return m;
}

// Looks only at the extent of want, so m may be a larger buffer with old values outside it. A
// tolerance of 0 demands exact equality.
void expect_matrix(float** m, const Table& want, float tol)
{
    for (size_t i = 0; i < want.size(); ++i)
        for (size_t j = 0; j < want[i].size(); ++j)
            EXPECT_NEAR(m[i][j], want[i][j], tol) << "at (" << i << ", " << j << ")";
}

TEST(RobustFtool, IndexRanges)
{
    // Both bounds are inclusive: 0 to 3 gives four elements. The free routines take the bounds
    // again, and these must match the allocation.
    float* v = nr::vector(0, 3);
    for (int i = 0; i <= 3; ++i)
        v[i] = static_cast<float>(i);
    EXPECT_EQ(v[3], 3.0f);
    nr::free_vector(v, 0, 3);

    double* d = nr::dvector(1, 5);
    // A range may start below zero; the returned pointer is shifted so that iv[-2] is the first
    // element.
    int* iv = nr::ivector(-2, 2);
    for (int i = 1; i <= 5; ++i)
        d[i] = i * 0.5;
    for (int i = -2; i <= 2; ++i)
        iv[i] = i;
    EXPECT_EQ(d[5], 2.5);
    EXPECT_EQ(iv[-2] + iv[2], 0);
    nr::free_dvector(d, 1, 5);
    nr::free_ivector(iv, -2, 2);

    double** dm = nr::dmatrix(1, 2, 1, 3);
    int** im = nr::imatrix(0, 1, 0, 1);
    dm[2][3] = 7.0;
    im[1][1] = 4;
    EXPECT_EQ(dm[2][3] + im[1][1], 11.0);
    nr::free_dmatrix(dm, 1, 2, 1, 3);
    nr::free_imatrix(im, 0, 1, 0, 1);

    // a 3 x 4 block seen through other origins, sharing the elements
    float** a = nr::matrix(0, 2, 0, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            a[i][j] = static_cast<float>(10 * i + j);
    // Rows 1 to 2 and columns 2 to 3 of a are renumbered from 0, so s[0][0] is a[1][2] = 12 and
    // s[1][1] is a[2][3] = 23.
    float** s = nr::submatrix(a, 1, 2, 2, 3, 0, 0);
    EXPECT_EQ(s[0][0], 12.0f);
    EXPECT_EQ(s[1][1], 23.0f);
    s[1][0] = -1.0f;
    EXPECT_EQ(a[2][2], -1.0f);
    // The view goes first, and the elements it shares stay with a, which is freed after it.
    nr::free_submatrix(s, 0, 1, 0, 1);
    nr::free_matrix(a, 0, 2, 0, 3);

    float flat[6] = {1, 2, 3, 4, 5, 6};
    // The flat array is read row by row with three columns, so c[1][0] is flat[3] = 4. Its
    // elements live in a local array, so releasing c must not free them.
    float** c = nr::convert_matrix(flat, 0, 1, 0, 2);
    EXPECT_EQ(c[1][0], 4.0f);
    EXPECT_EQ(c[0][2], 3.0f);
    nr::free_convert_matrix(c, 0, 1, 0, 2);
}

TEST(RobustFtool, SvdcmpReconstructsAndSorts)
{
    const Table cases[] = {
        {{1, 0}, {0, 1}, {1, 1}},                       // sqrt 3, 1
        {{2, 1, 0}, {1, 2, 0}, {0, 0, 5}},              // 5, 3, 1
        {{4, -2, 1}, {3, 6, -4}, {2, 1, 8}, {-1, 0.5f, 2}},
        {{1, 2}, {2, 4}, {3, 6}},                       // rank one
    };
    for (const Table& t : cases) {
        int m = static_cast<int>(t.size());
        int n = static_cast<int>(t[0].size());
        float** a = to_matrix(t);
        float** v = nr::matrix(0, n - 1, 0, n - 1);
        float* w = nr::vector(0, n - 1);
        // The left vectors replace the content of a, which is why the checks below compare with
        // the table t.
        nr::svdcmp(a, m, n, w, v);
        // U diag(w) V' = A, V orthogonal
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                double sum = 0.0;
                for (int k = 0; k < n; ++k)
                    sum += a[i][k] * w[k] * v[j][k];
                // This must be checked before sort_svd, which gets only w and v: once their
                // columns move, those of a no longer match them.
                EXPECT_NEAR(sum, t[i][j], 2e-5);
            }
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double dot = 0.0;
                for (int k = 0; k < n; ++k)
                    dot += v[k][i] * v[k][j];
                EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-6);
            }
        // after sorting each column of v is still the eigenvector of A'A
        // belonging to the squared value beside it
        nr::sort_svd(w, v, n);
        // The order is descending, and equal neighbours are allowed.
        for (int k = 0; k + 1 < n; ++k)
            EXPECT_GE(w[k], w[k + 1]);
        for (int k = 0; k < n; ++k)
            for (int r = 0; r < n; ++r) {
                // Forms row r of A'A v for column k directly from t. This check does not need the
                // left vectors, and a flipped sign of the column changes both sides alike. In the
                // first case A'A is [[2, 1], [1, 2]], with eigenvalues 3 and 1.
                double atav = 0.0;
                for (int c = 0; c < n; ++c) {
                    double ata = 0.0;
                    for (int i = 0; i < m; ++i)
                        ata += t[i][r] * t[i][c];
                    atav += ata * v[c][k];
                }
                EXPECT_NEAR(atav, w[k] * w[k] * v[r][k], 1e-4);
            }
        nr::free_vector(w, 0, n - 1);
        nr::free_matrix(v, 0, n - 1, 0, n - 1);
        nr::free_matrix(a, 0, m - 1, 0, n - 1);
    }
}

TEST(RobustFtool, KnownSingularValuesInFloat)
{
    float** a = to_matrix({{1, 0}, {0, 1}, {1, 1}});
    float** v = nr::matrix(0, 1, 0, 1);
    float w[2];
    nr::svdcmp(a, 3, 2, w, v);
    nr::sort_svd(w, v, 2);
    // A'A = [[2, 1], [1, 2]] has the eigenvalues 3 and 1, and the singular values are their square
    // roots.
    EXPECT_NEAR(w[0], std::sqrt(3.0f), 1e-6);
    EXPECT_NEAR(w[1], 1.0f, 1e-6);
    nr::free_matrix(v, 0, 1, 0, 1);
    nr::free_matrix(a, 0, 2, 0, 1);
}

TEST(RobustFtool, SortKeepsTheEarlierOfEqualValues)
{
    // The value 2 stands at index 1 and index 2, and the earlier one has to come first. Starting
    // with index 2 would make the first row of v begin with 3 instead of 2.
    float w[3] = {1, 2, 2};
    float** v = to_matrix({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    nr::sort_svd(w, v, 3);
    EXPECT_EQ(w[0], 2.0f);
    EXPECT_EQ(w[2], 1.0f);
    // column 1 came first, column 2 stayed second, column 0 went last
    expect_matrix(v, {{2, 3, 1}, {5, 6, 4}, {8, 9, 7}}, 0.0f);
    nr::free_matrix(v, 0, 2, 0, 2);
}

TEST(RobustFtool, Products)
{
    float** A = to_matrix({{1, 2, 3}, {4, 5, 6}});        // 2 x 3
    float** B = to_matrix({{1, 0}, {0, 1}, {2, -1}});     // 3 x 2
    float** C = to_matrix({{1, -1, 0}, {2, 0, 1}});       // 2 x 3
    // Sized for the largest result, the 3 x 3 A'C. Smaller results fill the upper left corner, and
    // what earlier calls left outside it is not compared.
    float** P = nr::matrix(0, 2, 0, 2);

    nr::a_mal_b(A, 2, 3, B, 3, 2, P);
    // Entry (0, 0) is 1 * 1 + 2 * 0 + 3 * 2 = 7. Small whole numbers are exact in float, so no
    // tolerance is needed.
    expect_matrix(P, {{7, -1}, {16, -1}}, 0.0f);
    float sum = 0.0f;
    // Gives the sum over the elements of the same product, 7 - 1 + 16 - 1 = 21, without storing
    // the product in a caller's matrix.
    nr::a_mal_b_sum(A, 2, 3, B, 3, 2, &sum);
    EXPECT_EQ(sum, 21.0f);
    nr::at_mal_b(A, 2, 3, C, 2, 3, P);                    // A'C, 3 x 3
    expect_matrix(P, {{9, -1, 4}, {12, -2, 5}, {15, -3, 6}}, 0.0f);
    nr::a_mal_bt(A, 2, 3, C, 2, 3, P);                    // A C', 2 x 2
    expect_matrix(P, {{-1, 5}, {-1, 14}}, 0.0f);
    // Here and in skalar_mal_a the column count comes before the row count, the reverse of the
    // products above: 3, 2 describes a 2 x 3 matrix.
    nr::a_plus_b(A, C, P, 3, 2);
    expect_matrix(P, {{2, 1, 3}, {6, 5, 7}}, 0.0f);
    nr::skalar_mal_a(A, -0.5f, P, 3, 2);
    expect_matrix(P, {{-0.5f, -1, -1.5f}, {-2, -2.5f, -3}}, 0.0f);

    nr::free_matrix(P, 0, 2, 0, 2);
    nr::free_matrix(C, 0, 1, 0, 2);
    nr::free_matrix(B, 0, 2, 0, 1);
    nr::free_matrix(A, 0, 1, 0, 2);
}

TEST(RobustFtool, InverseOfSymmetricMatrix)
{
    // [[4,1],[1,3]]^-1 = [[3,-1],[-1,4]] / 11
    float** A = to_matrix({{4, 1}, {1, 3}});
    float** P = nr::matrix(0, 1, 0, 1);
    // The return value 0 reports success and 1, as for Z below, a singular matrix; the inverse
    // goes to P.
    EXPECT_EQ(nr::a_inv4(A, 2, 4, P), 0);
    expect_matrix(P, {{3.0f / 11, -1.0f / 11}, {-1.0f / 11, 4.0f / 11}}, 1e-7f);
    nr::free_matrix(A, 0, 1, 0, 1);

    // the product with the original is the identity
    Table t{{5, 2, 0}, {2, 4, 1}, {0, 1, 3}};
    float** S = to_matrix(t);
    float** Q = nr::matrix(0, 2, 0, 2);
    float** I = nr::matrix(0, 2, 0, 2);
    EXPECT_EQ(nr::a_inv4(S, 3, 3, Q), 0);
    // S is used again as the original, so this relies on a_inv4 leaving its input unchanged.
    nr::a_mal_b(S, 3, 3, Q, 3, 3, I);
    expect_matrix(I, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1e-6f);

    // The second row is twice the first, so the determinant 1 * 4 - 2 * 2 is 0. Only the return
    // value is checked, not what P holds.
    float** Z = to_matrix({{1, 2}, {2, 4}});             // singular
    EXPECT_EQ(nr::a_inv4(Z, 2, 2, P), 1);
    nr::free_matrix(Z, 0, 1, 0, 1);
    nr::free_matrix(I, 0, 2, 0, 2);
    nr::free_matrix(Q, 0, 2, 0, 2);
    nr::free_matrix(S, 0, 2, 0, 2);
    nr::free_matrix(P, 0, 1, 0, 1);
}

// Two rows against three columns must be refused with exit code 1. The statement runs in a child
// process that ends inside svdcmp, so its allocations need no release here.
TEST(RobustFtoolDeath, SvdcmpNeedsAtLeastAsManyRowsAsColumns)
{
    EXPECT_EXIT(
        {
            float** a = to_matrix({{1, 2, 3}, {4, 5, 6}});
            float** v = nr::matrix(0, 2, 0, 2);
            float w[3];
            nr::svdcmp(a, 2, 3, w, v);
        },
        ::testing::ExitedWithCode(1),
        "Numerical Recipes run-time error...\nSVDCMP: You must augment A with extra zero rows\n"
        "...now exiting to system...");
}

}  // namespace
