// In-place inversion of symmetric, diagonal and sparse symmetric matrices.
//
// Owns `gInverseTime`, the stopwatch total (microseconds) of every S_inv_a
// call of the run. Invariant: the inverse of the stored values together with
// factor := 1 / factor is the inverse of the matrix; a matrix that cannot be
// inverted ends the run with message 2, so no caller sees a failed inverse.
#pragma once

#include "MAT/matrix.h"

extern double gInverseTime;

// A pivot of a symmetric elimination of order n is measured against the
// diagonal a of its own unknown before the elimination: below
// kPivotRelativ x n x mach_eps x |a| it is the rounding noise of a singular
// matrix, whatever the scale of the matrix. The noise of a defect grows
// with the order, about n x mach_eps; the bound sits a decade above it.
constexpr double kPivotRelativ = 10.0;
// True when the pivot d passes both the absolute bound mach_eps and that
// relative bound (false for NaN).
bool PivotTauglich(double d, double a, int n);

// Inverts m in place by its kind; ends the run with message 2 when that fails
// and with message 70 for a kind without an inversion method.
bool S_inv_a(matrix* m);
// Symmetric exchange steps with the largest remaining diagonal as pivot;
// false when a pivot is NaN, below mach_eps or below the relative bound of
// PivotTauglich, or none is left.
bool invsym_pivot(matrix* m);
// Sparse symmetric inversion by bordering; false when a Schur complement is
// NaN or below mach_eps.
bool invsparsesym_border(matrix* m);
// Seconds spent in S_inv_a since the start.
double S_GetInverseTime();
