// Independent references for the robust solver tests: small overdetermined
// systems, and the L1 and Chebyshev optima found by exhaustive search over
// subsets of equations, with determinants only.
//
// L1: a full-rank optimum fits n of the m equations exactly, so the best of
// all exactly fitted n-subsets is the optimum. Chebyshev: the optimal value
// is the largest value of the (n + 1)-subsets, and the value of such a subset
// is |l' b_S| / sum |l_i| for the l with l' A_S = 0 (l_i = (-1)^i times the
// minor of A_S without row i).
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace robust_test {

using Rows = std::vector<std::vector<double>>;

inline double det(Rows a)
{
    size_t n = a.size();
    double d = 1.0;
    for (size_t c = 0; c < n; ++c) {
        size_t p = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        if (a[p][c] == 0.0)
            return 0.0;
        if (p != c) {
            std::swap(a[p], a[c]);
            d = -d;
        }
        d *= a[c][c];
        for (size_t r = c + 1; r < n; ++r) {
            double f = a[r][c] / a[c][c];
            for (size_t k = c; k < n; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    return d;
}

// Calls f(subset) for every k-subset of 0..m-1 in lexicographic order.
template <class F>
void for_subsets(size_t m, size_t k, F f)
{
    std::vector<size_t> s(k);
    for (size_t i = 0; i < k; ++i)
        s[i] = i;
    while (true) {
        f(s);
        size_t i = k;
        while (i > 0 && s[i - 1] == m - k + i - 1)
            --i;
        if (i == 0)
            return;
        ++s[i - 1];
        for (size_t j = i; j < k; ++j)
            s[j] = s[j - 1] + 1;
    }
}

// b - A x.
inline std::vector<double> residuals(const Rows& a, const std::vector<double>& b,
                                     const std::vector<double>& x)
{
    std::vector<double> r(b);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < x.size(); ++j)
            r[i] -= a[i][j] * x[j];
    return r;
}

// Sum of |b - A x| at x.
inline double l1_sum(const Rows& a, const std::vector<double>& b, const std::vector<double>& x)
{
    double s = 0.0;
    for (double r : residuals(a, b, x))
        s += std::fabs(r);
    return s;
}

// Smallest sum of |residuals| over the solutions that fit n equations exactly
// (Cramer's rule on every regular n-subset).
inline double best_exact_subset(const Rows& a, const std::vector<double>& b)
{
    size_t n = a[0].size();
    double best = INFINITY;
    for_subsets(a.size(), n, [&](const std::vector<size_t>& s) {
        Rows as;
        for (size_t i : s)
            as.push_back(a[i]);
        double d = det(as);
        if (std::fabs(d) < 1e-12)
            return;
        std::vector<double> x(n);
        for (size_t j = 0; j < n; ++j) {
            Rows aj = as;
            for (size_t r = 0; r < n; ++r)
                aj[r][j] = b[s[r]];
            x[j] = det(aj) / d;
        }
        best = std::min(best, l1_sum(a, b, x));
    });
    return best;
}

// The Chebyshev value of the system: the largest value of its references.
inline double best_reference(const Rows& a, const std::vector<double>& b)
{
    size_t n = a[0].size();
    double best = 0.0;
    for_subsets(a.size(), n + 1, [&](const std::vector<size_t>& s) {
        double dot = 0.0, norm = 0.0, sign = 1.0;
        for (size_t i = 0; i <= n; ++i, sign = -sign) {
            Rows minor;
            for (size_t r = 0; r <= n; ++r)
                if (r != i)
                    minor.push_back(a[s[r]]);
            double l = sign * det(minor);
            dot += l * b[s[i]];
            norm += std::fabs(l);
        }
        if (norm > 1e-12)
            best = std::max(best, std::fabs(dot) / norm);
    });
    return best;
}

// Reproducible pseudo-random values in [-10, 10] in steps of 0.01.
struct Lcg {
    unsigned seed;
    double next()
    {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) % 2001) / 100.0 - 10.0;
    }
};

// m equations in n unknowns: a constant-like first column, then random
// columns; right-hand sides near a fixed solution, every third one far off.
inline void random_system(Lcg& g, int m, int n, Rows* a, std::vector<double>* b)
{
    a->clear();
    b->clear();
    for (int i = 0; i < m; ++i) {
        std::vector<double> row{1.0 + 0.1 * g.next()};
        double rhs = 2.0 * row[0];
        for (int j = 1; j < n; ++j) {
            row.push_back(g.next());
            rhs += (j % 2 ? -0.5 : 0.25) * row.back();
        }
        a->push_back(row);
        b->push_back(rhs + g.next() * (i % 3 == 0 ? 3.0 : 0.2));
    }
}

}  // namespace robust_test
