// Products, transposes, sums and normal matrices of `matrix` records.
//
// Owns no state. Every operation that produces a result reshapes the result
// with MatInit first, so the result must be a matrix other than the operands.
// Products work on stored values and give the result the product of the
// operands' factors; sums and differences fold the factors in (factor 1.0).
//
// Row range of a result row i: NORM_TYP every column, DIAG_TYP column i only,
// every other kind the columns i .. last (the result is taken as symmetric).
#pragma once

#include "MAT/matrix.h"

void S_a_mal_b(matrix* A, matrix* B, matrix* R, int kind);    // R := A B
void S_a_mal_bt(matrix* A, matrix* B, matrix* R, int kind);   // R := A B'
void S_trans_a(matrix* A, matrix* R);                         // R := A'
void a_plus_b(matrix* A, matrix* B, matrix* R, int kind);     // R := fA A + fB B
void S_a_plus_b(matrix* A, matrix* B, matrix* R, int kind);   // same as a_plus_b
void S_a_minus_b(matrix* A, matrix* B, matrix* R, int kind);  // R := fA A - fB B
void S_a_sub_b(matrix* A, matrix* B);                         // A := A - B
void S_a_add_bbt(matrix* A, matrix* B, bool add);             // A := A +- B B'

// N := A P A' and, with l, n := A P l. P, l and n may be null (P null is the
// identity). For a sparse A the work is proportional to the sum over the
// columns of A (the observations) of their squared number of entries.
void S_normalmatrix(matrix* A, matrix* P, matrix* l, matrix* N, matrix* n, int kind, bool progress);
void S_a_mal_b_mal_at(matrix* A, matrix* B, matrix* R, int kind);  // R := A B A'
void S_at_mal_b_mal_a(matrix* A, matrix* B, matrix* R, int kind);  // R := A' B A

// s := sum of r1[c] r2[c] over the columns both sparse rows hold; true when
// they share at least one column.
bool mult(const zeile* r1, const zeile* r2, double* s);
