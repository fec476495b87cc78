// Small element-level helpers of the engine over `matrix` records: true
// values (factor applied), symmetric lookups and the entries of each column
// of the transposed design matrix. Owns no state.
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

// The eigenvalues and eigenvectors (columns of V) of a small symmetric
// matrix by cyclic Jacobi rotations.
inline void EigenSym(std::vector<std::vector<double>> a, std::vector<double>* lambda,
              std::vector<std::vector<double>>* V)
{
    const int d = static_cast<int>(a.size());
    auto& v = *V;
    v.assign(d, std::vector<double>(d, 0.0));
    for (int k = 0; k < d; ++k)
        v[k][k] = 1.0;
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < d; ++p)
            for (int q = p + 1; q < d; ++q)
                off += a[p][q] * a[p][q];
        if (off < 1e-300)
            break;
        for (int p = 0; p < d; ++p)
            for (int q = p + 1; q < d; ++q) {
                if (a[p][q] == 0.0)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) /
                                 (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < d; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < d; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < d; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    lambda->assign(d, 0.0);
    for (int k = 0; k < d; ++k)
        (*lambda)[k] = a[k][k];
}
