// What a singular normal matrix leaves undetermined: the directions of its
// null space and the unknowns along them, named for message 2.
//
// Runs only when a solution has failed. The matrix is split into the
// connected parts of its pattern (an island of points that no observation
// ties to the rest is a part of its own); a part of moderate order is taken
// apart by a Cholesky decomposition with diagonal pivoting, which stops at
// the rank and gives the null space from its columns; a large part is
// factored sparse after a shift of its diagonal, and its null space is the
// dominant subspace of that inverse, found by a few block iterations and
// judged by the Rayleigh quotients of N itself.
#pragma once

#include <string>
#include <vector>

#include "MAT/matrix.h"

// The null space of a symmetric matrix, scaled to a unit diagonal: the
// defect and, per row, whether it moves along the defect.
struct Defekt {
    int anzahl = 0;             // dimension of the null space
    std::vector<char> entlang;  // row moves in some null direction
};

// The null space of the n x n symmetric matrix given by its upper triangle
// column by column (column c: rows i[p[c]] .. i[p[c + 1] - 1], all <= c,
// values x). A pivot below kPivotRelativ x n x mach_eps of its diagonal
// counts as zero, as in the inversion.
Defekt NullRaum(int n, const std::vector<int>& p, const std::vector<int>& i, const std::vector<double>& x);

// Where the symmetric matrix given as NullRaum takes it fails to be positive
// definite: per connected part the directions along which a pivoted
// decomposition finds no positive pivot (a large part that CHOLMOD cannot
// factor counts once, all its rows marked).
Defekt NichtPositiv(int n, const std::vector<int>& p, const std::vector<int>& i, const std::vector<double>& x);

// The text that follows message 2: "; Defekt 1 in 2 Unbekannten (H I1, H I2)"
// for the rows marked in d, row k being the unknown unbekannte[k].
std::string DefektText(const Defekt& d, const std::vector<int>& unbekannte);

// "x P1", "H P1", "o S1" (orientation), "i S1" (instrument height), the name
// of a parameter set with the number of its value, ...: the unknown's name.
std::vector<std::string> NamenDerUnbekannten();

// Ends the run with message 2 naming what the symmetric u x u matrix m
// (stored upper triangle, over all unknowns) leaves undetermined.
[[noreturn]] void SingulaerDicht(const matrix* m);
// Inverts the cofactors of the conditions, A2 Q00 A2' (symmetric, c x c), in
// place; when they are singular the conditions depend on one another, and
// message 2 names those that do: "; Defekt 1 in 2 abhaengigen Bedingungen
// (Zeile 14: E L C G, Zeile 15: E L G C)".
void InvertiereBedingungen(matrix* q22);
// Returns when the cofactors of the observations (diagonal or sparse
// symmetric, row r being an observation at store position position[r]) are
// positive definite; otherwise message 2 names the observations of the
// correlated group that is not: "; Kofaktoren nicht positiv definit in 2
// Beobachtungen (Zeile 20: S A B, Zeile 21: S A C)".
void PruefeKofaktoren(const matrix* Qll, const std::vector<int>& position);
// The same for a matrix given as its upper triangle (CSC) over the unknowns
// unbekannte[0 .. n-1].
[[noreturn]] void SingulaerSparse(int n, const std::vector<int>& p, const std::vector<int>& i,
                                  const std::vector<double>& x, const std::vector<int>& unbekannte);
