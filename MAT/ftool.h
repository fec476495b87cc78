// Small single-precision dense toolkit for the 3D geometry (plane fit, 3D
// transformation, confidence ellipsoid): vectors and matrices with arbitrary
// index ranges, the fatal error routine, the float singular value
// decomposition with its sorting, and a few float matrix products.
//
// Owns no global state. Everything lives in namespace `nr`, because `matrix`
// and `vector` would clash with the library's own `matrix` record and with
// std::vector, and `a_plus_b` with the matrix-record sum.
//
// Invariant: a vector v from vector(nl, nh) is addressed v[nl..nh]; a matrix
// m from matrix(nrl, nrh, ncl, nch) is addressed m[nrl..nrh][ncl..nch] and
// must be released with the same ranges. Failures never return: `nrerror`
// writes three lines to standard error and ends the process with exit code 1.
#pragma once

namespace nr {

[[noreturn]] void nrerror(const char* text);

float* vector(int nl, int nh);
int* ivector(int nl, int nh);
double* dvector(int nl, int nh);
float** matrix(int nrl, int nrh, int ncl, int nch);
int** imatrix(int nrl, int nrh, int ncl, int nch);
double** dmatrix(int nrl, int nrh, int ncl, int nch);
// Row pointers into a[oldrl..oldrh][oldcl..och] addressed from (newrl, newcl);
// shares the elements of a.
float** submatrix(float** a, int oldrl, int oldrh, int oldcl, int oldch, int newrl, int newcl);
// Row pointers over a contiguous array of (nrh-nrl+1) x (nch-ncl+1) floats.
float** convert_matrix(float* a, int nrl, int nrh, int ncl, int nch);

void free_vector(float* v, int nl, int nh);
void free_ivector(int* v, int nl, int nh);
void free_dvector(double* v, int nl, int nh);
void free_matrix(float** m, int nrl, int nrh, int ncl, int nch);
void free_imatrix(int** m, int nrl, int nrh, int ncl, int nch);
void free_dmatrix(double** m, int nrl, int nrh, int ncl, int nch);
void free_submatrix(float** b, int nrl, int nrh, int ncl, int nch);
void free_convert_matrix(float** b, int nrl, int nrh, int ncl, int nch);

// a (m x n, 0-based, m >= n) := U, w[0..n-1] := singular values (unsorted,
// non-negative), v (n x n) := V, so that a = U diag(w) V'.
void svdcmp(float** a, int m, int n, float* w, float** v);
// Sorts w[0..n-1] in descending order and exchanges the columns of v alike.
void sort_svd(float* w, float** v, int n);

// Products over 0-based float matrices; shapes are the caller's business.
// Sums accumulate in double and are stored as floats.
void a_plus_b(float** A, float** B, float** P, int c, int r);       // P := A + B, r x c
void skalar_mal_a(float** A, float s, float** P, int c, int r);     // P := s A, r x c
void a_mal_b(float** A, int r1, int c1, float** B, int r2, int c2, float** P);      // P := A B
void a_mal_b_sum(float** A, int r1, int c1, float** B, int r2, int c2, float* s);   // s := sum of A B
void at_mal_b(float** A, int r1, int c1, float** B, int r2, int c2, float** P);     // P := A' B
void a_mal_bt(float** A, int r1, int c1, float** B, int r2, int c2, float** P);     // P := A B'

// P := the inverse of the symmetric n x n matrix A, both triangles; the work
// copy is in double with row stride ld (>= n). Returns 1 when a pivot falls
// below 1e-20 (P untouched), else 0.
int a_inv4(float** A, int n, int ld, float** P);

}  // namespace nr
