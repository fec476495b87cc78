// Singular value decomposition of a `matrix` record in double precision
// (Golub and Reinsch), used to decorrelate correlated observations.
//
// Owns no global state. Invariant: A is never changed; the results are plain
// values (U, q and V get factor 1), and A = U diag(q) V' for m >= n.
#pragma once

#include "MAT/matrix.h"

// Bits of `svd`'s flags: which transformations are accumulated.
constexpr int SVD_WITH_V = 1;
constexpr int SVD_WITH_U = 2;

// A (m x n, m >= n) = U diag(q) V'. The caller shapes U at least m x n, q
// (normally DIAG_TYP) at least n x n and, with SVD_WITH_V, V at least n x n.
// U receives A's values first and is transformed in place; without
// SVD_WITH_U it holds no usable content afterwards, without SVD_WITH_V the V
// matrix is not touched (it may be null). The singular values go to q(i, i),
// unsorted and non-negative. eps is the relative precision: an element of
// the bidiagonal form counts as zero when it is at most eps times the largest
// row sum of that form. Returns -1 (and does nothing) when n > m, else 0.
int svd(const matrix* A, int m, int n, matrix* U, matrix* q, matrix* V, double eps, int flags);
