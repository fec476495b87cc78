// L-infinity (Chebyshev, minimax) solution of an overdetermined linear system
// by the Barrodale-Phillips exchange algorithm (ACM Algorithm 495), without
// the published relative-error early stop, on a tableau held in a `matrix`.
//
// Owns no global state. Tableau layout: published element (r, c), 1-based,
// lives at matrix position (r - 1, c - 1); with MP1 = m + 1, NP1 = n + 1,
// NP2 = n + 2, NP3 = n + 3:
//
//   A(j, i)    j = 1..n, i = 1..m   coefficient of unknown j in equation i
//                                   (the system transposed), then the tableau
//   A(NP1, i)                       1 at the start
//   A(NP2, i)                       -b_i at the start
//   A(NP3, i)                       column labels, n + i at the start
//   A(j, MP1)  j = 1..n             row labels, j at the start; A(NP3, MP1) = 0
//
// Invariant: the solver uses only Get and Put on stored values (factor 1).
#pragma once

#include "MAT/matrix.h"

// A: (n + 3) x (m + 1) tableau with the coefficients filled; B: b_i at
// (i - 1, 0), used as flags while it runs and holding the residuals
// b_i - sum_j a_ij x_j at the end; X: x_j at (j - 1, 0), 0 for unknowns
// outside the basis. Results: rank found, code (0 solution maybe not unique,
// 1 unique, 2 stopped by rounding errors), iter (pivot steps), resmax (the
// minimax deviation).
void LiNorm(matrix* A, int m, int n, matrix* B, double tol, int* rank, int* code, int* iter,
            matrix* X, double* resmax);

// Exchanges the tableau elements (r1, c1) and (r2, c2), 1-based.
void swap(matrix* A, int r1, int c1, int r2, int c2);
