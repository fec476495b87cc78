#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "MAT/matrix.h"
#include "mat_helpers.h"
#include "support/alloc.h"
#include "support/util.h"

namespace {

std::vector<int> columns_of(matrix* m, int i, int j0)
{
    std::vector<int> cols;
    getele it;
    for (int c = s_first(m, i, &it, j0); c >= 0; c = s_next(&it))
        cols.push_back(c);
    return cols;
}

TEST(Matrix, SparseRowsStaySortedAndDropZeros)
{
    matrix m;
    MatDef(&m, "s.mat");
    MatInit(&m, SPARSE_TYP, 2, 8, 1.0);
    m.Put(&m, 0, 5, 5.0);
    m.Put(&m, 0, 1, 1.0);
    m.Put(&m, 0, 3, 3.0);
    EXPECT_EQ(columns_of(&m, 0, 0), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(columns_of(&m, 0, 2), (std::vector<int>{3, 5}));
    EXPECT_EQ(SucheInZeile(&m.rowtab[0], 3), 1);
    EXPECT_EQ(SucheInZeile(&m.rowtab[0], 4), -1);
    EXPECT_EQ(m.Get(&m, 0, 3), 3.0);
    EXPECT_EQ(m.Get(&m, 1, 3), 0.0);

    m.Put(&m, 0, 3, 0.5 * mach_eps);  // counts as zero: removes the entry
    EXPECT_EQ(m.Get(&m, 0, 3), 0.0);
    EXPECT_EQ(m.rowtab[0].count, 2);
    m.Put(&m, 0, 6, 0.5 * mach_eps);  // adds nothing
    EXPECT_EQ(m.rowtab[0].count, 2);

    m.Put(&m, 0, 1, 0.0);
    m.Put(&m, 0, 5, 0.0);
    EXPECT_TRUE(columns_of(&m, 0, 0).empty());
    m.Put(&m, 0, 7, 7.0);  // the emptied row takes a new entry at position 0
    EXPECT_EQ(sparse_row(m.rowtab[0])[0].col, 7);
    EXPECT_EQ(columns_of(&m, 0, 0), (std::vector<int>{7}));
    MatExit(&m);
}

// Rows filled in a scrambled order, several at once (as the observations of
// a design fill the rows of their unknowns), with values put twice, zeros
// put over stored entries and a row that starts at its exact length (as a
// matrix file gives it), hold the same columns and values as a plain map.
TEST(Matrix, SparseRowsGrowEntryByEntryAsAMap)
{
    constexpr int kRows = 3, kCols = 500;
    matrix m;
    MatDef(&m, "g.mat");
    MatInit(&m, SPARSE_TYP, kRows, kCols, 1.0);
    std::vector<std::map<int, double>> want(kRows);
    // row 2 as read from a file: two entries in a block of exactly two
    m.rowtab[2].data = CallocOf<sparse_entry>(2);
    m.rowtab[2].count = 2;
    sparse_row(m.rowtab[2])[0] = {10, 1.5};
    sparse_row(m.rowtab[2])[1] = {20, -2.5};
    want[2] = {{10, 1.5}, {20, -2.5}};
    unsigned step = 1;
    for (int k = 0; k < 3 * kCols; ++k) {
        step = step * 1103515245u + 12345u;  // a fixed scramble of columns and rows
        const int i = static_cast<int>((step >> 8) % kRows);
        const int j = static_cast<int>((step >> 12) % kCols);
        const double v = (k % 7 == 0) ? 0.0 : 0.25 * (k + 1);
        m.Put(&m, i, j, v);
        if (v == 0.0)
            want[i].erase(j);
        else
            want[i][j] = v;
    }
    for (int i = 0; i < kRows; ++i) {
        ASSERT_EQ(m.rowtab[i].count, static_cast<int>(want[i].size())) << "row " << i;
        std::vector<int> cols;
        for (const auto& e : want[i]) {
            cols.push_back(e.first);
            EXPECT_EQ(m.Get(&m, i, e.first), e.second) << "row " << i << " column " << e.first;
        }
        EXPECT_EQ(columns_of(&m, i, 0), cols) << "row " << i;
    }
    MatExit(&m);
}

TEST(Matrix, SymmetricKindsShareBothTriangles)
{
    for (int kind : {SYM_TYP, SPARSESYM_TYP}) {
        matrix m;
        MatDef(&m, "q.mat");
        MatInit(&m, kind, 3, 3, 1.0);
        m.Put(&m, 2, 0, 4.0);
        EXPECT_EQ(m.Get(&m, 0, 2), 4.0) << kind;
        EXPECT_EQ(m.Get(&m, 2, 0), 4.0) << kind;
        m.Put(&m, 0, 2, 6.0);
        EXPECT_EQ(m.Get(&m, 2, 0), 6.0) << kind;
        MatExit(&m);
    }
    matrix s;
    MatDef(&s, "q.mat");
    MatInit(&s, SYM_TYP, 4, 4, 1.0);
    EXPECT_EQ(columns_of(&s, 2, 0), (std::vector<int>{2, 3}));
    EXPECT_EQ(columns_of(&s, 1, 3), (std::vector<int>{3}));
    EXPECT_EQ(s.rowtab[3].count, 1);
    MatExit(&s);
}

TEST(Matrix, DiagonalReadsZeroOffTheDiagonal)
{
    matrix m;
    make(&m, "d.mat", DIAG_TYP, {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}});
    EXPECT_EQ(m.Get(&m, 1, 1), 2.0);
    EXPECT_EQ(m.Get(&m, 1, 2), 0.0);
    EXPECT_EQ(columns_of(&m, 1, 0), (std::vector<int>{1}));
    EXPECT_EQ(columns_of(&m, 1, 1), (std::vector<int>{1}));
    EXPECT_TRUE(columns_of(&m, 1, 2).empty());
    MatExit(&m);
}

TEST(Matrix, ReshapeKeepsNameAndExitResets)
{
    matrix m;
    MatDef(&m, "n.mat");
    EXPECT_EQ(m.type, 0);
    MatInit(&m, NORM_TYP, 2, 3, 2.0);
    m.Put(&m, 1, 2, 9.0);
    EXPECT_EQ(columns_of(&m, 1, 1), (std::vector<int>{1, 2}));
    MatInit(&m, NORM_TYP, 3, 2, 1.0);  // old storage freed, new one zeroed
    EXPECT_STREQ(m.name, "n.mat");
    EXPECT_EQ(m.Get(&m, 2, 1), 0.0);
    MatInit(&m, SPARSE_TYP, 3, 2, 1.0);
    MatDelete(&m);
    EXPECT_EQ(m.rowtab[0].count, 0);
    MatExit(&m);
    EXPECT_EQ(m.type, 0);
    EXPECT_EQ(m.factor, 1.0);
    EXPECT_EQ(m.name, nullptr);
    EXPECT_EQ(m.rowtab, nullptr);
}

TEST(MatrixDeath, IteratorOnUnknownKindEndsWithMessage70)
{
    matrix m;
    MatDef(&m, "x.mat");
    MatInit(&m, 3, 1, 1, 1.0);
    getele it;
    EXPECT_EXIT(s_first(&m, 0, &it, 0), ::testing::ExitedWithCode(70),
                "Matrix-Operation s_first \\(3\\) nicht definiert in 'sparse'\\[1245\\]");
    it.type = 3;
    EXPECT_EXIT(s_next(&it), ::testing::ExitedWithCode(70), "s_next \\(3\\).*\\[1320\\]");
    MatExit(&m);
}

}  // namespace
