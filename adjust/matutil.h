// Small element-level helpers of the engine over `matrix` records: true
// values (factor applied), symmetric lookups and the entries of each column
// of the transposed design matrix; and the datum tests that both solution
// paths share, so that they decide alike. Owns no state.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "MAT/matrix.h"

inline double Wert(matrix* m, int i, int j) { return m->factor * m->Get(m, i, j); }

// Element (i, j) of a matrix stored as its upper triangle (or dense).
inline double SymWert(matrix* m, int i, int j)
{
    return m->type == NORM_TYP ? Wert(m, i, j) : Wert(m, std::min(i, j), std::max(i, j));
}

using Eintraege = std::vector<std::vector<std::pair<int, double>>>;

// The rows of a sparse matrix as lists of (column, true value).
inline Eintraege ZeilenVon(matrix* M)
{
    Eintraege rows(M->rows);
    for (int r = 0; r < M->rows; ++r) {
        const zeile& z = M->rowtab[r];
        const sparse_entry* e = sparse_row(z);
        for (int i = 0; i < z.count; ++i)
            rows[r].emplace_back(e[i].col, M->factor * e[i].value);
    }
    return rows;
}

// Per column of a sparse u x n matrix the pairs (row, true value).
inline std::vector<std::vector<std::pair<int, double>>> SpaltenVon(matrix* A)
{
    std::vector<std::vector<std::pair<int, double>>> cols(A->cols);
    for (int k = 0; k < A->rows; ++k) {
        const zeile& z = A->rowtab[k];
        const sparse_entry* e = sparse_row(z);
        for (int i = 0; i < z.count; ++i)
            cols[e[i].col].emplace_back(k, A->factor * e[i].value);
    }
    return cols;
}

// The same columns in one block (column j is e[p[j]] .. e[p[j + 1] - 1]):
// two passes over the rows instead of a growing list per column, for the
// design matrix with its column per observation.
struct SpaltenBlock {
    std::vector<std::size_t> p;
    std::vector<std::pair<int, double>> e;
    struct Bereich {
        const std::pair<int, double>*first, *last;
        const std::pair<int, double>* begin() const { return first; }
        const std::pair<int, double>* end() const { return last; }
    };
    Bereich operator[](int j) const
    {
        return {e.data() + p[static_cast<std::size_t>(j)], e.data() + p[static_cast<std::size_t>(j) + 1]};
    }
};

inline SpaltenBlock SpaltenBlockVon(matrix* A)
{
    SpaltenBlock s;
    s.p.assign(static_cast<std::size_t>(A->cols) + 1, 0);
    for (int k = 0; k < A->rows; ++k) {
        const zeile& z = A->rowtab[k];
        const sparse_entry* e = sparse_row(z);
        for (int i = 0; i < z.count; ++i)
            ++s.p[static_cast<std::size_t>(e[i].col) + 1];
    }
    for (std::size_t j = 0; j + 1 < s.p.size(); ++j)
        s.p[j + 1] += s.p[j];
    s.e.resize(s.p.back());
    std::vector<std::size_t> at(s.p.begin(), s.p.end() - 1);
    for (int k = 0; k < A->rows; ++k) {
        const zeile& z = A->rowtab[k];
        const sparse_entry* e = sparse_row(z);
        for (int i = 0; i < z.count; ++i)
            s.e[at[static_cast<std::size_t>(e[i].col)]++] = {k, A->factor * e[i].value};
    }
    return s;
}

// The weight a of the conditions in N + a A2'A2, the normal matrix with which
// conditions stand in for the observations where N alone is singular: on the
// solutions of A2 x + w2 = 0 it changes nothing, and a brings the largest
// diagonal of a A2'A2 to the largest diagonal of N.
inline double BedingungsGewicht(const std::vector<double>& diagN, const Eintraege& bed)
{
    std::vector<double> d(diagN.size(), 0.0);
    for (const auto& row : bed)
        for (const auto& e : row)
            d[static_cast<std::size_t>(e.first)] += e.second * e.second;
    const double n = diagN.empty() ? 0.0 : *std::max_element(diagN.begin(), diagN.end());
    const double a = d.empty() ? 0.0 : *std::max_element(d.begin(), d.end());
    return n > 0.0 && a > 0.0 ? n / a : 1.0;
}

// The cofactor of a condition, A2_i N^-1 A2_i', in units of the one it would
// have on the stiffest unknown, |A2_i|^2 / max diag N, above which N
// determines what the condition fixes only to rounding: the conditions then
// act on N + a A2'A2 (BedingungsGewicht), since the inverse of N alone
// would carry that rounding into every cofactor that they correct. A well
// determined network gives tens (a distance held in a network of directions
// and distances: 32), a direction that the observations fix only to the
// second order 1e15.
constexpr double kBedingtSchwach = 1e10;

// True when a condition's cofactor q22[i] (the diagonal of A2 N^-1 A2')
// passes kBedingtSchwach.
inline bool BedingungenSchwach(const std::vector<double>& q22, const Eintraege& bed,
                               const std::vector<double>& diagN)
{
    const double n = diagN.empty() ? 0.0 : *std::max_element(diagN.begin(), diagN.end());
    for (std::size_t i = 0; i < bed.size() && i < q22.size(); ++i) {
        double a = 0.0;
        for (const auto& e : bed[i])
            a += e.second * e.second;
        if (a > 0.0 && !(q22[i] * n <= kBedingtSchwach * a))
            return true;
    }
    return false;
}

// 1 - lambda of B'(N + B B')^-1 B up to which a datum direction counts as a
// defect of N: rounding leaves it below 1e-13 (3e-14 on the test networks),
// while an observation that fixes the direction only as weakly as a
// pseudo-observation of a million times the unit variance leaves 1e-6.
constexpr double kDatumDefekt = 1e-8;

// The cosine between a condition and a direction of the defect above which
// the condition fixes that direction: the rounding of the null space leaves
// far less, while a distance of 100 m held in a network 10 km wide still
// changes its scale by about 1e-3.
constexpr double kBedingtDatum = 1e-6;

// The eigenvalues and eigenvectors (columns of V) of a small symmetric
// matrix by cyclic Jacobi rotations.
void EigenSym(std::vector<std::vector<double>> a, std::vector<double>* lambda,
              std::vector<std::vector<double>>* V);

// A condition that fixes a direction of the network's defect takes the place
// of the datum along it: the datum keeps B K, K an orthonormal basis of the
// directions (in the coordinates of the datum columns) that no condition
// touches. G holds the null space of the normal matrix over all unknowns,
// one column per column of B with B'G = I (empty columns of B have a zero
// column there and stay). Returns the number of datum columns given up.
int BedingtesDatum(const std::vector<std::vector<double>>& G, const Eintraege& bed, Eintraege* datum);
