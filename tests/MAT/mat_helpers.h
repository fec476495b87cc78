// Builders shared by the matrix tests: matrices from dense tables and back.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "MAT/matrix.h"

using Dense = std::vector<std::vector<double>>;

// A matrix of `kind` holding `d` (for the symmetric kinds the upper triangle
// of d, for DIAG_TYP its diagonal).
inline void make(matrix* m, const char* name, int kind, const Dense& d, double factor = 1.0)
{
    MatDef(m, name);
    int rows = static_cast<int>(d.size());
    int cols = rows > 0 ? static_cast<int>(d[0].size()) : 0;
    MatInit(m, kind, rows, cols, factor);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            if (kind == DIAG_TYP && i != j)
                continue;
            if ((kind == SYM_TYP || kind == SPARSESYM_TYP) && j < i)
                continue;
            m->Put(m, i, j, d[i][j]);
        }
}

// True values (factor times stored) as a dense table.
inline Dense dense(const matrix* m)
{
    Dense d(m->rows, std::vector<double>(m->cols));
    for (int i = 0; i < m->rows; ++i)
        for (int j = 0; j < m->cols; ++j)
            d[i][j] = m->factor * m->Get(m, i, j);
    return d;
}

inline Dense product(const Dense& a, const Dense& b)
{
    Dense r(a.size(), std::vector<double>(b[0].size(), 0.0));
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b[0].size(); ++j)
            for (size_t k = 0; k < b.size(); ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

inline Dense transpose(const Dense& a)
{
    Dense r(a[0].size(), std::vector<double>(a.size()));
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < a[0].size(); ++j)
            r[j][i] = a[i][j];
    return r;
}

inline void expect_near(const Dense& got, const Dense& want, double tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), want[i].size());
        for (size_t j = 0; j < got[i].size(); ++j)
            EXPECT_NEAR(got[i][j], want[i][j], tol) << "at (" << i << ", " << j << ")";
    }
}
