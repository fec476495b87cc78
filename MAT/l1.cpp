#include "MAT/l1.h"

#include <cmath>
#include <utility>
#include <vector>

#include "support/messages.h"
#include "support/util.h"

namespace {

constexpr double BIG = 1e30;

using Entries = std::vector<std::pair<int, double>>;

// The tableau with its fixed sizes and the solver's running state.
struct Simplex {
    matrix* a;
    matrix* b;     // ratios of the leaving test, b(0, 1..k)
    matrix* h;     // pivot column during a pivot step, h(0, i)
    std::vector<int> s;  // rows of those ratios
    int m, n, m1, m2, n1, n2;
    double toler;
    bool stage = true;
    int kount = 0, kr = 1, kl = 1;
    int in = 1, out = 1;

    double get(int i, int j) const { return a->Get(a, i, j); }
    void put(int i, int j, double v) const { a->Put(a, i, j, v); }

    // The stored elements of row i in columns c0..c1, copied so that the row
    // may be rewritten while they are used.
    Entries row(int i, int c0, int c1) const
    {
        Entries r;
        getele it;
        for (int j = s_first(a, i, &it, c0); j >= 0 && j <= c1; j = s_next(&it))
            r.emplace_back(j, *it.value);
        return r;
    }

    void negate_row(int i, int c0, int c1) const
    {
        for (const auto& [j, d] : row(i, c0, c1))
            put(i, j, -d);
    }
    void negate_column(int j) const
    {
        for (int i = 1; i <= m2; ++i)
            put(i, j, -get(i, j));
    }
    void swap_columns(int j1, int j2, int r0, int r1) const
    {
        for (int i = r0; i <= r1; ++i) {
            double d = get(i, j1);
            put(i, j1, get(i, j2));
            put(i, j2, d);
        }
    }
    void swap_rows(int i1, int i2, int c0, int c1) const
    {
        for (int j = c0; j <= c1; ++j) {
            double d = get(i1, j);
            put(i1, j, get(i2, j));
            put(i2, j, d);
        }
    }

    void pivot_step(double pivot)
    {
        MatInit(h, SPARSE_TYP, 1, m + 2, 1.0);
        for (int i = 1; i <= m1; ++i)
            h->Put(h, 0, i, get(i, in));  // negligible values are not stored
        Entries col = column_of_h();
        for (const auto& [j, d] : row(out, kr, n1)) {
            if (j == in)
                continue;
            double p = d / pivot;
            put(out, j, p);
            for (const auto& [i, hi] : col)
                if (i != out)
                    put(i, j, get(i, j) - p * hi);
        }
        for (int i = 1; i <= m1; ++i) {
            double d = get(i, in);
            if (d != 0.0 && i != out)
                put(i, in, -d / pivot);
        }
        put(out, in, 1.0 / pivot);
        double d = get(out, n2);
        put(out, n2, get(m2, in));
        put(m2, in, d);
        ++kount;
        if (stage) {
            ++kl;
            swap_rows(out, kount, kr, n2);
        }
    }

    Entries column_of_h() const
    {
        Entries c;
        getele it;
        for (int i = s_first(h, 0, &it, 1); i >= 0; i = s_next(&it))
            c.emplace_back(i, *it.value);
        return c;
    }

    // Chooses the leaving row for column `in` and pivots on it; rows whose
    // pivot would make the objective grow are passed over (their sign flips).
    // False when no row is left (linear dependence in stage 1, rounding
    // trouble in stage 2).
    bool leave()
    {
        Meldung("%5d\b\b\b\b\b", kount);
        int k = 0;
        for (int i = kl; i <= m; ++i) {
            double d = get(i, in);
            if (d > toler) {
                ++k;
                b->Put(b, 0, k, get(i, n1) / d);
                s[k] = i;
            }
        }
        while (k > 0) {
            double min = BIG;
            int r = 1;
            out = s[1];
            for (int t = 1; t <= k; ++t) {
                double ratio = b->Get(b, 0, t);
                if (ratio < min) {
                    min = ratio;
                    out = s[t];
                    r = t;
                }
            }
            b->Put(b, 0, r, b->Get(b, 0, k));
            s[r] = s[k];
            --k;
            double pivot = get(out, in);
            if (get(m1, in) - pivot - pivot > toler) {
                for (const auto& [j, d] : row(out, kr, n1)) {
                    put(m1, j, get(m1, j) - d - d);
                    put(out, j, -d);
                }
                put(out, n2, -get(out, n2));
                continue;
            }
            pivot_step(pivot);
            return true;
        }
        return false;
    }

    void enter_stage1()
    {
        double max = -1.0;
        for (int j = kr; j <= n; ++j) {
            if (std::fabs(get(m2, j)) > n)
                continue;
            double d = std::fabs(get(m1, j));
            if (d > max) {
                max = d;
                in = j;
            }
        }
        if (get(m1, in) < 0.0)
            negate_column(in);
    }

    // False when no column improves the objective any more.
    bool enter_stage2()
    {
        double max = -BIG;
        for (int j = kr; j <= n; ++j) {
            double d = get(m1, j);
            if (d < 0.0) {
                if (d > -2.0)
                    continue;
                d = -d - 2.0;
            }
            if (d > max) {
                max = d;
                in = j;
            }
        }
        if (max <= toler)
            return false;
        if (get(m1, in) <= 0.0) {
            negate_column(in);
            put(m1, in, get(m1, in) - 2.0);
        }
        return true;
    }
};

}  // namespace

// Barrodale, I. and Roberts, F. D. K.: Solution of an overdetermined system
// of equations in the l1 norm, Comm. ACM 17 (1974) 319-320 (Algorithm 478).
void L1Norm(matrix* A, int m, int n, matrix* B, double toler, int* rank, int* code, int* iter,
            matrix* X, matrix* E, bool* flags)
{
    matrix h;
    MatDef(&h, "h.mat");
    Simplex t{A, B, &h, std::vector<int>(static_cast<std::size_t>(m) + 1), m, n, m + 1, m + 2,
              n + 1, n + 2, toler};

    MatInit(X, NORM_TYP, 1, n + 1, 1.0);
    MatInit(E, NORM_TYP, 1, m + 1, 1.0);
    for (int j = 1; j <= n; ++j)
        t.put(t.m2, j, j);
    for (int i = 1; i <= m; ++i) {
        double bi = B->Get(B, 0, i);
        t.put(i, t.n2, n + i);
        t.put(i, t.n1, bi);
        if (bi < 0.0)
            t.negate_row(i, 1, t.n2);
    }
    // marginal costs
    for (int j = 1; j <= t.n1; ++j) {
        double sum = 0.0;
        for (int i = 1; i <= m; ++i)
            sum += t.get(i, j);
        t.put(t.m1, j, sum);
    }

    // Stage 1: bring the unknowns into the basis; a column without a usable
    // pivot is linearly dependent and leaves the play.
    while (t.kount + t.kr != t.n1) {
        t.enter_stage1();
        if (!t.leave()) {
            t.swap_columns(t.kr, t.in, 1, t.m2);
            ++t.kr;
        }
    }
    // Stage 2: exchange residuals until no marginal cost improves the sum.
    t.stage = false;
    bool rounding = false;
    while (t.enter_stage2()) {
        if (!t.leave()) {
            rounding = true;
            break;
        }
    }

    if (rounding) {
        t.put(t.m2, t.n1, 2.0);
    } else {
        for (int i = 1; i <= t.kl - 1; ++i)
            if (t.get(i, t.n1) < 0.0)
                t.negate_row(i, t.kr, t.n2);
        double c = 0.0;
        if (t.kr == 1) {
            c = 1.0;
            for (int j = 1; j <= n; ++j) {
                double d = std::fabs(t.get(t.m1, j));
                if (d <= toler || 2.0 - d <= toler) {
                    c = 0.0;
                    break;
                }
            }
        }
        t.put(t.m2, t.n1, c);
    }
    for (int i = 1; i <= m; ++i) {
        int k = static_cast<int>(t.get(i, t.n2));
        double d = t.get(i, t.n1);
        if (k <= 0) {
            k = -k;
            d = -d;
        }
        if (i < t.kl) {
            if (k >= 1 && k <= n)
                X->Put(X, 0, k, d);
        } else {
            k -= n;
            if (k >= 1 && k <= m) {
                E->Put(E, 0, k, d);
                flags[k] = true;
            }
        }
    }
    *rank = t.n1 - t.kr;
    *code = static_cast<int>(t.get(t.m2, t.n1) + mach_eps);
    *iter = t.kount;
    double sum = 0.0;
    for (int i = t.kl; i <= m; ++i)
        sum += t.get(i, t.n1);
    t.put(t.m1, t.n1, sum);
    MatExit(&h);
}
