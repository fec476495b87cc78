// L1 (least absolute deviations) solution of an overdetermined linear system
// by the Barrodale-Roberts modified simplex method (ACM Algorithm 478), on a
// tableau held in a `matrix` so that a sparse system stays sparse.
//
// Owns no global state. Tableau layout (1-based inside the matrix; row 0 and
// column 0 unused), with M1 = m + 1, M2 = m + 2, N1 = n + 1, N2 = n + 2:
//
//   A(i, j)   i = 1..m, j = 1..n   coefficients, then the current tableau
//   A(i, N1)  i = 1..m             right-hand sides, then the basic values
//   A(i, N2)  i = 1..m             row labels: n + i = observation i,
//                                  <= n = unknown, negative = row negated
//   A(M1, j)  j = 1..N1            marginal costs
//   A(M2, j)  j = 1..n             column labels (> n: observation label - n)
//   A(M1, N1)                      at the end: minimal sum of |residuals|
//   A(M2, N1)                      at the end: result code as a double
//
// Invariant: the solver touches only stored values (factor 1 expected) and
// only the stored elements of the pivot row and the pivot column.
#pragma once

#include "MAT/matrix.h"

// A: tableau of at least (m + 3) x (n + 3), coefficients filled; B: b_i at
// (0, i), i = 1..m, used as work space (destroyed). Results: rank of the
// coefficients found, code (0 optimal but maybe not unique, 1 unique,
// 2 stopped by rounding errors), iter (pivot steps), X reshaped NORM_TYP
// 1 x (n + 1) with x_j at (0, j), E reshaped NORM_TYP 1 x (m + 1) with
// e_i = b_i - sum_j a_ij x_j at (0, i), flags[i] set for every equation that
// is not fitted exactly (flags has m + 1 entries, cleared by the caller).
void L1Norm(matrix* A, int m, int n, matrix* B, double toler, int* rank, int* code, int* iter,
            matrix* X, matrix* E, bool* flags);
