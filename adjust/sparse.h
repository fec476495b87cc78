// The sparse path of the least-squares solution for large networks.
//
// The normal matrix is assembled sparse straight from the design matrix and
// factored by CHOLMOD in one thread (fill-reducing order; column by column
// for small networks, in dense supernodal blocks through the BLAS from
// `kSupernodalAb` unknowns on, where that is faster; the symbolic analysis is kept and
// reused while the pattern of the normal matrix stays within it, so
// iterations, data snooping and variance-component rounds only refactor
// numerically). The corrections come from solves with the factor; `Qxx`
// becomes a matrix without storage whose elements are computed on demand:
// on the pattern of the factor from its selected inverse (computed on the
// first request; from a supernodal factor in dense blocks in place of the
// factor's values, which a later solve factors anew), elsewhere from cached
// column solves. A free network is
// solved in a minimal datum of held unknowns and carried over to the datum of
// `B` by the similarity transformation; conditions act as in the dense path.
// The values are those of the dense path up to rounding.
//
// Owns the factor, the selected inverse, the low-rank terms of `Qxx` and the
// column cache of the last sparse solution; `Qxx` reads them until the next
// solution.
#pragma once

#include <vector>

#include <cholmod.h>

#include "MAT/matrix.h"

// Unknowns from which a solution takes the sparse path; the environment
// variable GELVOSPARSE sets it at start-up (0: always, a huge value: never).
extern int gSparseAb;
// Symbolic analyses of the sparse path in this run (a refactorisation on the
// kept analysis does not count).
extern int gSparseAnalysen;

// True when the solution of these normal equations takes the sparse path:
// enough unknowns, uncorrelated observations (diagonal weights) and no debug
// mode (which writes the whole inverse).
bool SparseWeg(const matrix* A, const matrix* P);

// Assembles the normal matrix of A and P sparse (kept for LoeseSparse) and
// the right-hand side A P l into kn, with the sums of the dense product.
void NormalSparse(matrix* A, matrix* P, matrix* l, matrix* kn);

// The diagonal of the normal matrix NormalSparse assembled last.
std::vector<double> NormalDiagonale();

// Solves the assembled normal equations with the datum B (null unless free)
// and the conditions A2, w2 (null unless present): x receives the
// corrections and `Qxx` their cofactors. The directions of the datum that
// the conditions fix leave it, as in the dense path; *entfallen receives
// their number. Returns false, with `Qxx` and x unchanged, when the datum of
// B is not a minimal datum of the network (dependent datum columns, or more
// than the network's defect): the dense path solves that.
// A singular or non-finite normal matrix ends the run with message 2.
bool LoeseSparse(matrix* B, matrix* A2, matrix* w2, matrix* kn, matrix* Qxx,
                 std::vector<double>* x, int* entfallen);

// Releases the factor and the cofactors (the next solution analyses anew).
void SparseFrei();

// The selected inverse of a factored matrix on the pattern of its factor, in
// the factor's order: column j holds the rows zi[zp[j]] .. zi[zp[j + 1] - 1]
// in increasing order, the diagonal first, with the values zx; pinv maps an
// index of the matrix to its place in that order.
struct AuswahlInverse {
    std::vector<int> zp, zi, pinv;
    std::vector<double> zx;
};
// From a simplicial LDL' or a supernodal LL' factor; false when the pattern
// of the factor is not closed (the cofactors then come from solves).
bool SelektiveInverse(const cholmod_factor* L, AuswahlInverse* out);

// The selected inverse of a supernodal LL' factor in place of its values,
// in dense blocks through the BLAS: L is no longer a factor afterwards. pinv
// receives the place of each index in the factor's order, superVon the
// supernode of each column of that order; false when the layout of the
// supernodes does not allow it (L unchanged) or the pattern is not closed.
bool SelektiveInverseImFaktor(cholmod_factor* L, std::vector<int>* pinv, std::vector<int>* superVon);
// The entry (a, b) of that inverse, both in the factor's order, into *q;
// false when it lies off the pattern of the factor.
bool ImFaktorWert(const cholmod_factor* L, const std::vector<int>& superVon, int a, int b, double* q);

// Unknowns of the reduced normal matrix from which it is factored
// supernodally (dense blocks through the BLAS) instead of column by column.
extern const int kSupernodalAb;
// The same bound for the normal equations of the adjustment (the tests lower
// it to take small networks through the supernodal factor).
extern int gSupernodalAb;
// Sets up cm for the factorisations of the sparse path: fill-reducing order
// (AMD or METIS, the one with less fill), and the BLAS and CHOLMOD's OpenMP
// held to this one thread.
void SparseCommon(cholmod_common* cm);
