#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "MAT/inverse.h"
#include "MAT/products.h"
#include "mat_helpers.h"
#include "support/messages.h"

namespace {

// Deterministic values in [-1, 1).
struct Lcg {
    uint64_t state = 12345;
    double next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    }
};

// M M' + n I: symmetric positive definite.
Dense spd(int n, Lcg* rng)
{
    Dense m(n, std::vector<double>(n));
    for (auto& r : m)
        for (double& v : r)
            v = rng->next();
    Dense a = product(m, transpose(m));
    for (int i = 0; i < n; ++i)
        a[i][i] += n;
    return a;
}

Dense identity(int n)
{
    Dense d(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        d[i][i] = 1.0;
    return d;
}

// Inverts a copy of `a` held as `kind` with factor 2 and checks A inv(A) = I.
void expect_inverse(const Dense& a, int kind, double tol)
{
    matrix orig, inv, r;
    make(&orig, "n.mat", kind, a, 2.0);
    make(&inv, "q.mat", kind, a, 2.0);
    MatDef(&r, "r.mat");
    EXPECT_TRUE(S_inv_a(&inv));
    EXPECT_DOUBLE_EQ(inv.factor, 0.5);
    // products have no sparse symmetric left operand; compare densely then
    matrix d;
    make(&d, "d.mat", NORM_TYP, dense(&orig));
    S_a_mal_b(&d, &inv, &r, NORM_TYP);
    expect_near(dense(&r), identity(static_cast<int>(a.size())), tol);
    MatExit(&orig);
    MatExit(&inv);
    MatExit(&r);
    MatExit(&d);
}

TEST(Inverse, SymmetricPositiveDefiniteOfSeveralOrders)
{
    Lcg rng;
    // orders below, at and well beyond one block of exchange steps
    for (int n : {1, 2, 5, 47, 48, 49, 130})
        expect_inverse(spd(n, &rng), SYM_TYP, 1e-10);
}

TEST(Inverse, IndefiniteAndBorderedSymmetric)
{
    expect_inverse({{1, 2}, {2, 1}}, SYM_TYP, 1e-12);
    // normal matrix bordered by conditions: zeros on the diagonal that only
    // become pivots after the unknowns are swept
    Lcg rng;
    const int n = 60, c = 12;
    Dense a = spd(n, &rng);
    Dense b(n + c, std::vector<double>(n + c, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            b[i][j] = a[i][j];
    for (int k = 0; k < c; ++k)
        for (int i = 0; i < n; ++i)
            b[n + k][i] = b[i][n + k] = rng.next();
    expect_inverse(b, SYM_TYP, 1e-9);
}

TEST(Inverse, DiagonalAndSparseSymmetric)
{
    expect_inverse({{4, 0, 0}, {0, -0.5, 0}, {0, 0, 8}}, DIAG_TYP, 1e-15);
    matrix d;
    make(&d, "d.mat", DIAG_TYP, {{4, 0}, {0, -0.5}}, 2.0);
    S_inv_a(&d);
    EXPECT_EQ(d.Get(&d, 0, 0), 0.25);
    EXPECT_EQ(d.Get(&d, 1, 1), -2.0);
    MatExit(&d);

    expect_inverse({{5}}, SPARSESYM_TYP, 1e-15);
    // banded cofactor matrix of correlated observations
    const int n = 40;
    Dense band(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i) {
        band[i][i] = 4.0 + 0.1 * i;
        if (i + 1 < n)
            band[i][i + 1] = band[i + 1][i] = -1.0;
        if (i + 3 < n)
            band[i][i + 3] = band[i + 3][i] = 0.5;
    }
    expect_inverse(band, SPARSESYM_TYP, 1e-12);
    expect_inverse(band, SYM_TYP, 1e-12);
}

TEST(Inverse, TimeIsTheSumOverAllCalls)
{
    double before = S_GetInverseTime();
    matrix d;
    make(&d, "d.mat", DIAG_TYP, {{2}});
    S_inv_a(&d);
    EXPECT_GE(S_GetInverseTime(), before);
    EXPECT_DOUBLE_EQ(S_GetInverseTime(), gInverseTime / 1e6);
    MatExit(&d);
}

class InverseDeath : public ::testing::Test {
protected:
    void SetUp() override { isQuit = false; }
};

TEST_F(InverseDeath, SingularSymmetricShowsThePivotAndEndsWithMessage2)
{
    matrix m;
    make(&m, "n.mat", SYM_TYP, {{2, 1, 0}, {1, 3, 0}, {0, 0, 0}});
    EXPECT_EXIT(S_inv_a(&m), ::testing::ExitedWithCode(2),
                "\\[Pivot=0\\.000000 bei i=2\\].*Inverse gescheitert");
    MatExit(&m);
    // rank one: the second step finds a zero Schur complement
    make(&m, "n.mat", SYM_TYP, {{1, 1}, {1, 1}});
    EXPECT_EXIT(S_inv_a(&m), ::testing::ExitedWithCode(2), "bei i=1\\]");
    MatExit(&m);
}

// A pivot is measured against the diagonal of its own unknown: a Schur
// complement of 1e-7 is far above mach_eps, but beside a diagonal of 1e8 it
// is the rounding of a singular matrix.
TEST_F(InverseDeath, APivotSmallBesideItsOwnDiagonalIsSingular)
{
    matrix m;
    make(&m, "n.mat", SYM_TYP, {{1e8, 1e8}, {1e8, 1e8 * (1.0 + 1e-15)}});
    EXPECT_EXIT(S_inv_a(&m), ::testing::ExitedWithCode(2), "bei i=1\\].*Inverse gescheitert");
    MatExit(&m);
    // rank one v v', formed in rounding: what is left after the first step is
    // noise of about 1e-16 of the diagonal, not zero
    const double v[3] = {1e4 / 3.0, 1e4 / 7.0, 1e4 / 11.0};
    Dense a(3, std::vector<double>(3));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[i][j] = v[i] * v[j];
    make(&m, "n.mat", SYM_TYP, a);
    EXPECT_EXIT(S_inv_a(&m), ::testing::ExitedWithCode(2), "bei i=1\\]");
    MatExit(&m);
}

TEST(Inverse, UnknownsOfVeryDifferentScaleAreRegular)
{
    // each pivot is its own diagonal: the scale of the others does not matter
    expect_inverse({{1e8, 0, 0}, {0, 1, 0}, {0, 0, 1e-6}}, SYM_TYP, 1e-15);
    expect_inverse({{1e8, 1e3}, {1e3, 1}}, SYM_TYP, 1e-9);
    // a stiff and a weak direction: the relative pivot 1e-6 is kept
    expect_inverse({{1.0, 1.0 - 1e-6}, {1.0 - 1e-6, 1.0}}, SYM_TYP, 1e-6);
}

TEST_F(InverseDeath, NaNIsNeverAPivot)
{
    matrix m;
    make(&m, "n.mat", SYM_TYP, {{2, 0}, {0, NAN}});
    EXPECT_EXIT(S_inv_a(&m), ::testing::ExitedWithCode(2), "Inverse gescheitert");
    MatExit(&m);
    make(&m, "n.mat", SYM_TYP, {{NAN, 0}, {0, NAN}});
    EXPECT_EXIT(S_inv_a(&m), ::testing::ExitedWithCode(2), "bei i=0\\]");
    MatExit(&m);
    make(&m, "d.mat", DIAG_TYP, {{1, 0}, {0, NAN}});
    EXPECT_EXIT(S_inv_a(&m), ::testing::ExitedWithCode(2), "Inverse gescheitert");
    MatExit(&m);
}

TEST_F(InverseDeath, ZeroDiagonalOrSchurComplement)
{
    matrix m;
    make(&m, "d.mat", DIAG_TYP, {{1, 0}, {0, 0}});
    EXPECT_EXIT(S_inv_a(&m), ::testing::ExitedWithCode(2), "Inverse gescheitert");
    MatExit(&m);
    make(&m, "s.mat", SPARSESYM_TYP, {{0}});
    EXPECT_EXIT(S_inv_a(&m), ::testing::ExitedWithCode(2), "Inverse gescheitert");
    MatExit(&m);
    make(&m, "s.mat", SPARSESYM_TYP, {{1, 2}, {2, 4}});
    EXPECT_EXIT(S_inv_a(&m), ::testing::ExitedWithCode(2), "Inverse gescheitert");
    MatExit(&m);
}

TEST_F(InverseDeath, KindWithoutInversionEndsWithMessage70)
{
    matrix m;
    make(&m, "n.mat", NORM_TYP, {{1, 0}, {0, 1}});
    EXPECT_EXIT(S_inv_a(&m), ::testing::ExitedWithCode(70), "s_inv_a \\(1\\)");
    MatExit(&m);
}

}  // namespace
