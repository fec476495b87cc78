// Small element-level helpers of the engine over `matrix` records: true
// values (factor applied), symmetric lookups and the entries of each column
// of the transposed design matrix. Owns no state.
#pragma once

#include <algorithm>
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
