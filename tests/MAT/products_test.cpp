/*
 * Checks matrix products, sums and normal equations by comparing their results with plain dense
 * arithmetic on small fixed tables. A typical case fills operands with make, giving a storage kind
 * and a factor, runs the operation into a result prepared by MatDef, and compares dense of that
 * result with the expected table. Elements and factor are kept apart in an operand, so expected
 * values carry the product of the operand factors. Operands and results are released with MatExit
 * at the end of their round, because the loops build new ones.
 */
#include <gtest/gtest.h>

#include "MAT/products.h"
#include "mat_helpers.h"

namespace {

const Dense kGeneral = {{1, -2, 0}, {0, 3, 4}, {5, 0, -6}};
const Dense kSymmetric = {{4, 1, -2}, {1, 5, 0}, {-2, 0, 6}};
const Dense kDiagonal = {{2, 0, 0}, {0, -3, 0}, {0, 0, 0.5}};

// An operand of `kind` with content that kind can hold.
const Dense& content(int kind)
{
    // The symmetric kinds share one element between (i, j) and (j, i), so kGeneral, with -2 at (0,
    // 1) and 0 at (1, 0), could not be stored in them unchanged.
    if (kind == SYM_TYP || kind == SPARSESYM_TYP)
        return kSymmetric;
    if (kind == DIAG_TYP)
        return kDiagonal;
    return kGeneral;
}

// The table is taken by value, so scaling works on a copy and the shared constants keep their
// values.
Dense scaled(Dense d, double f)
{
    for (auto& r : d)
        for (double& v : r)
            v *= f;
    return d;
}

// Expects a square table: the row count is also used as the column count of the result.
Dense diagonal_of(const Dense& d)
{
    Dense r(d.size(), std::vector<double>(d.size(), 0.0));
    for (size_t i = 0; i < d.size(); ++i)
        r[i][i] = d[i][i];
    return r;
}

// Storage kinds of the left operand a and the right operand b; the order matters because a product
// may handle one order and reject the other.
struct KindPair {
    int a;
    int b;
};

TEST(Products, AMalBForEveryHandledPair)
{
    // NORM_TYP times SPARSE_TYP and SPARSESYM_TYP times NORM_TYP are left out on purpose:
    // UnhandledKindsEndWithMessage70 expects exactly these to end the program.
    const KindPair pairs[] = {
        {NORM_TYP, NORM_TYP},   {NORM_TYP, SYM_TYP},       {NORM_TYP, DIAG_TYP}, {NORM_TYP, SPARSESYM_TYP},
        {SYM_TYP, NORM_TYP},    {SYM_TYP, SYM_TYP},        {SYM_TYP, DIAG_TYP},  {SYM_TYP, SPARSESYM_TYP},
        {SPARSE_TYP, NORM_TYP}, {SPARSE_TYP, SYM_TYP},     {SPARSE_TYP, DIAG_TYP},
        {DIAG_TYP, NORM_TYP},   {DIAG_TYP, SYM_TYP},       {DIAG_TYP, DIAG_TYP},
    };
    for (const KindPair& k : pairs) {
        matrix A, B, R;
        // The factors 2.0 and 0.5 multiply to 1, so the expected product needs no scaling, while a
        // factor that was dropped or applied twice would still show.
        make(&A, "a.mat", k.a, content(k.a), 2.0);
        make(&B, "b.mat", k.b, content(k.b), 0.5);
        MatDef(&R, "r.mat");
        S_a_mal_b(&A, &B, &R, NORM_TYP);
        EXPECT_EQ(R.factor, 1.0);
        expect_near(dense(&R), product(content(k.a), content(k.b)), 1e-12);
        // a diagonal result holds only the diagonal of the product
        S_a_mal_b(&A, &B, &R, DIAG_TYP);
        expect_near(dense(&R), diagonal_of(product(content(k.a), content(k.b))), 1e-12);
        MatExit(&A);
        MatExit(&B);
        MatExit(&R);
    }
}

TEST(Products, AMalBtAndTransposeForEveryKind)
{
    const int kinds[] = {NORM_TYP, SYM_TYP, DIAG_TYP, SPARSE_TYP, SPARSESYM_TYP};
    for (int ka : kinds) {
        matrix A, T;
        make(&A, "a.mat", ka, content(ka), 3.0);
        MatDef(&T, "t.mat");
        S_trans_a(&A, &T);
        // Transposing keeps the storage kind, also for the kinds whose content equals its own
        // transpose.
        EXPECT_EQ(T.type, ka);
        expect_near(dense(&T), transpose(scaled(content(ka), 3.0)), 1e-12);
        MatExit(&T);
        for (int kb : kinds) {
            matrix B, R;
            make(&B, "b.mat", kb, content(kb), 0.5);
            MatDef(&R, "r.mat");
            S_a_mal_bt(&A, &B, &R, NORM_TYP);
            // The factors give 3.0 * 0.5 = 1.5. For NORM_TYP with DIAG_TYP, entry (0, 1) is -2 *
            // -3 = 6 before scaling and 9 after it.
            expect_near(dense(&R), scaled(product(content(ka), transpose(content(kb))), 1.5), 1e-12);
            MatExit(&B);
            MatExit(&R);
        }
        MatExit(&A);
    }
    // a symmetric result of A A' holds the whole product
    matrix A, R;
    make(&A, "a.mat", NORM_TYP, kGeneral);
    MatDef(&R, "r.mat");
    // A A' is symmetric even for the unsymmetric kGeneral, which is why SYM_TYP can hold it
    // without loss. A serves as both operands here.
    S_a_mal_bt(&A, &A, &R, SYM_TYP);
    expect_near(dense(&R), product(kGeneral, transpose(kGeneral)), 1e-12);
    MatExit(&A);
    MatExit(&R);
}

TEST(Products, SumsFoldTheFactorsIn)
{
    const KindPair pairs[] = {{NORM_TYP, NORM_TYP}, {NORM_TYP, SYM_TYP}, {NORM_TYP, DIAG_TYP},
                              {NORM_TYP, SPARSE_TYP}, {SYM_TYP, SYM_TYP}, {SYM_TYP, DIAG_TYP}};
    for (const KindPair& k : pairs) {
        // The result takes the kind of the left operand, which in these pairs can also hold the
        // content of the right one.
        int result = k.a;
        matrix A, B, R;
        make(&A, "a.mat", k.a, content(k.a), 2.0);
        make(&B, "b.mat", k.b, content(k.b), 3.0);
        MatDef(&R, "r.mat");
        Dense plus = scaled(content(k.a), 2.0);
        Dense minus = plus;
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j) {
                // For NORM_TYP with SYM_TYP, entry (0, 0) becomes 2 * 1 + 3 * 4 = 14 here and 2 -
                // 12 = -10 in the difference.
                plus[i][j] += 3.0 * content(k.b)[i][j];
                minus[i][j] -= 3.0 * content(k.b)[i][j];
            }
        a_plus_b(&A, &B, &R, result);
        EXPECT_EQ(R.factor, 1.0);
        expect_near(dense(&R), plus, 1e-12);
        S_a_minus_b(&A, &B, &R, result);
        expect_near(dense(&R), minus, 1e-12);
        // The subtraction must leave its operand as it was; a sign put into B's factor and not
        // taken back would show as -3.
        EXPECT_EQ(B.factor, 3.0);
        MatExit(&A);
        MatExit(&B);
        MatExit(&R);
    }
    matrix A, B;
    make(&A, "a.mat", SYM_TYP, kSymmetric, 2.0);
    make(&B, "b.mat", SYM_TYP, kDiagonal, 1.0);
    // Works in place: A receives the difference, and its old factor 2 is multiplied into the
    // elements, so the factor reads 1 afterwards.
    S_a_sub_b(&A, &B);
    EXPECT_EQ(A.factor, 1.0);
    EXPECT_DOUBLE_EQ(A.Get(&A, 0, 0), 2 * 4.0 - 2.0);
    EXPECT_DOUBLE_EQ(A.Get(&A, 2, 0), 2 * -2.0);
    EXPECT_DOUBLE_EQ(A.Get(&A, 1, 1), 2 * 5.0 + 3.0);
    MatExit(&A);
    MatExit(&B);
}

TEST(Products, AddBBtTouchesOnlyRowsSharingAColumn)
{
    // Rows 0 and 2 share columns 0 and 2, while row 1 has only column 3. So B B' has 1 * -1 + 2 *
    // 1 = 1 at (0, 2) and zeros beside the diagonal in row 1, where A must keep its values.
    const Dense b = {{1, 0, 2, 0}, {0, 0, 0, 3}, {-1, 0, 1, 0}};
    for (bool add : {true, false}) {
        matrix A, B;
        // A is rebuilt for each sign because the update overwrites it.
        make(&A, "n.mat", SYM_TYP, kSymmetric);
        make(&B, "b.spr", SPARSE_TYP, b);
        S_a_add_bbt(&A, &B, add);
        Dense want = kSymmetric;
        Dense bbt = product(b, transpose(b));
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j)
                want[i][j] += add ? bbt[i][j] : -bbt[i][j];
        expect_near(dense(&A), want, 1e-12);
        MatExit(&A);
        MatExit(&B);
    }
}

// Design matrix with one row per unknown and one column per observation;
// unknowns 0 and 3 share no observation.
const Dense kDesign = {{1, -1, 0, 0, 2, 0}, {0, 1, 1, 0, 0, 0.5}, {0, 0, -1, 1, 1, 0}, {0, 0, 0, 2, 0, -1}};
const Dense kObs = {{0.1}, {-0.2}, {0.3}, {0.05}, {0}, {1}};

Dense weights(int kind)
{
    Dense p(6, std::vector<double>(6, 0.0));
    for (int i = 0; i < 6; ++i)
        p[i][i] = 1.0 + i;
    // The extra weights couple observations 0 with 1 and 3 with 5. Unknown 0 uses 0, 1 and 4,
    // unknown 3 uses 3 and 5, so neither coupling links the two unknowns.
    if (kind == SPARSESYM_TYP) {
        p[0][1] = p[1][0] = 0.5;
        p[3][5] = p[5][3] = -0.25;
    }
    return p;
}

TEST(Products, NormalMatrixAgainstDenseProducts)
{
    const int weight_kinds[] = {0, DIAG_TYP, SPARSESYM_TYP};
    const int result_kinds[] = {SYM_TYP, NORM_TYP};
    for (int design_kind : {SPARSE_TYP, NORM_TYP}) {
        for (int pk : weight_kinds) {
            for (int nk : result_kinds) {
                matrix A, P, l, N, n;
                make(&A, "a.spr", design_kind, kDesign, 2.0);
                Dense p = pk == 0 ? weights(DIAG_TYP) : weights(pk);
                // Kind 0 stands for a call without a weight matrix, which must act like unit
                // weights; the expected side therefore uses the identity.
                if (pk == 0)
                    for (int i = 0; i < 6; ++i)
                        p[i][i] = 1.0;
                if (pk != 0)
                    make(&P, "p.mat", pk, p, 0.5);
                make(&l, "l.mat", NORM_TYP, kObs);
                MatDef(&N, "n.mat");
                MatDef(&n, "nv.mat");
                bool with_l = design_kind == SPARSE_TYP;  // only the sparse path forms n
                S_normalmatrix(&A, pk != 0 ? &P : nullptr, with_l ? &l : nullptr, &N, with_l ? &n : nullptr,
                               nk, false);
                double fp = pk != 0 ? 0.5 : 1.0;
                Dense ap = product(kDesign, p);
                // The design factor enters twice and the weight factor once: 2 * 2 * 0.5 = 2 with
                // weights, 4 without.
                expect_near(dense(&N), scaled(product(ap, transpose(kDesign)), 4.0 * fp), 1e-12);
                EXPECT_EQ(N.Get(&N, 0, 3), 0.0);
                if (with_l) {
                    // Unlike the sums, n keeps its scale in the factor: the design enters once,
                    // giving 2 * 0.5 = 1 with weights and 2 without.
                    EXPECT_DOUBLE_EQ(n.factor, 2.0 * fp);
                    expect_near(dense(&n), scaled(product(ap, kObs), 2.0 * fp), 1e-12);
                }
                MatExit(&n);
                MatExit(&A);
                if (pk != 0)
                    MatExit(&P);
                MatExit(&l);
                MatExit(&N);
            }
        }
    }
}

TEST(Products, CofactorsOfAdjustedObservationsAndTransposedForm)
{
    matrix A, Q, R;
    make(&A, "a.spr", SPARSE_TYP, kDesign);
    make(&Q, "q.mat", SPARSESYM_TYP, weights(SPARSESYM_TYP));
    MatDef(&R, "r.mat");
    // Only the diagonal of A Q A' is kept, so the full dense product is cut down before comparing;
    // the next call reshapes the same R to hold it whole.
    S_a_mal_b_mal_at(&A, &Q, &R, DIAG_TYP);
    Dense full = product(product(kDesign, weights(SPARSESYM_TYP)), transpose(kDesign));
    expect_near(dense(&R), diagonal_of(full), 1e-12);

    matrix At, S;
    make(&At, "at.mat", NORM_TYP, transpose(kDesign));
    make(&S, "s.mat", SYM_TYP, kSymmetric);
    S_at_mal_b_mal_a(&At, &Q, &R, NORM_TYP);  // At' Q At = A Q A'
    expect_near(dense(&R), full, 1e-12);
    (void)S;
    MatExit(&A);
    MatExit(&Q);
    MatExit(&R);
    MatExit(&At);
    MatExit(&S);
}

TEST(Products, MultMergesSortedRows)
{
    matrix B;
    make(&B, "b.spr", SPARSE_TYP, {{1, 0, 2, 0, 3}, {0, 4, 5, 0, 6}, {0, 7, 0, 8, 0}});
    double s = -1;
    EXPECT_TRUE(mult(&B.rowtab[0], &B.rowtab[1], &s));
    EXPECT_DOUBLE_EQ(s, 2 * 5 + 3 * 6);
    // Rows 0 and 2 have no common column. The sum must be set to 0 even then, or the 28 from the
    // call before would remain.
    EXPECT_FALSE(mult(&B.rowtab[0], &B.rowtab[2], &s));
    EXPECT_EQ(s, 0.0);
    MatExit(&B);
}

// EXPECT_EXIT runs its statement in a child process, so the exit ends only the child and the
// matrices here still have to be released.
TEST(ProductsDeath, UnhandledKindsEndWithMessage70)
{
    matrix A, B, R;
    make(&A, "a.mat", NORM_TYP, kGeneral);
    make(&B, "b.spr", SPARSE_TYP, kGeneral);
    MatDef(&R, "r.mat");
    EXPECT_EXIT(S_a_mal_b(&A, &B, &R, NORM_TYP), ::testing::ExitedWithCode(70),
                "s_a_mal_b \\(8\\) nicht definiert in 'sparse'\\[2040\\]");
    matrix S;
    make(&S, "s.mat", SPARSESYM_TYP, kSymmetric);
    EXPECT_EXIT(S_a_mal_b(&S, &A, &R, NORM_TYP), ::testing::ExitedWithCode(70), "s_a_mal_b \\(121\\).*\\[2038\\]");
    // The operands are a pair that works in AMalBtAndTransposeForEveryKind; what differs is that R
    // already has the sparse kind when the call begins.
    MatInit(&R, SPARSE_TYP, 1, 1, 1.0);
    EXPECT_EXIT(S_a_mal_bt(&A, &A, &R, NORM_TYP), ::testing::ExitedWithCode(70), "s_a_mal_bt \\(8\\).*\\[2074\\]");
    MatExit(&A);
    MatExit(&B);
    MatExit(&S);
    MatExit(&R);
}

}  // namespace
