/*
 * Finds the solution of an overdetermined linear system whose largest absolute residual is as
 * small as possible. LiNorm loads the right-hand sides and labels into the caller's tableau, wraps
 * it in an Exchange and makes each change of basis through pivot_step. In the first two levels it
 * then moves the pivot column or row to a fixed place. Labels travel with their rows and columns,
 * and the output step relies on them to tell which unknown or equation a value belongs to.
 */
#include "MAT/linf.h"

#include <cmath>
#include <vector>

#include "support/messages.h"

namespace {

constexpr double BIG = 1e30;

double sign(double v)
{
    return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
}

// The tableau in the published 1-based indexing and the running state.
struct Exchange {
    matrix* a;
    matrix* b;
    int m, n, mp1, np1, np2, np3;
    // First row still worked on after level 1. It stays 1 at full rank; with rank r it becomes n +
    // 1 - r, which shuts out the rows that found no pivot, e.g. rows 1 and 2 for n = 5, r = 3.
    int np1mr = 1;
    int prow = 1, pcol = 1;
    int iter = 0;

    double get(int r, int c) const { return a->Get(a, r - 1, c - 1); }
    void put(int r, int c, double v) const { a->Put(a, r - 1, c - 1, v); }
    double flag(int i) const { return b->Get(b, i - 1, 0); }
    void set_flag(int i, double v) const { b->Put(b, i - 1, 0, v); }

    void swap_columns(int c1, int c2, int r0, int r1) const
    {
        for (int r = r0; r <= r1; ++r)
            swap(a, r, c1, r, c2);
    }
    void swap_rows(int r1, int r2, int c0, int c1) const
    {
        for (int c = c0; c <= c1; ++c)
            swap(a, r1, c, r2, c);
    }

    // Gauss-Jordan exchange on (prow, pcol) over rows np1mr..np2; columns
    // whose pivot-row element is zero are unchanged and skipped.
    void pivot_step()
    {
        double pivot = get(prow, pcol);
        std::vector<double> col(static_cast<std::size_t>(np2) + 1, 0.0);
        for (int r = np1mr; r <= np2; ++r)
            col[r] = get(r, pcol);
        for (int i = 1; i <= m; ++i) {
            double d = get(prow, i) / pivot;
            put(prow, i, d);
            if (i == pcol || d == 0.0)
                continue;
            for (int r = np1mr; r <= np2; ++r)
                if (r != prow && col[r] != 0.0)
                    put(r, i, get(r, i) - d * col[r]);
        }
        // With pivot 2, an element -1 becomes 0.5. The loop also writes -1 into the pivot row, so
        // the reciprocal must be stored after it.
        for (int r = np1mr; r <= np2; ++r)
            put(r, pcol, col[r] / -pivot);
        put(prow, pcol, 1.0 / pivot);
        // The labels lie outside the rows and columns updated above and have to be exchanged
        // separately, or the output would assign values to the wrong unknowns.
        double d = get(prow, mp1);
        put(prow, mp1, get(np3, pcol));
        put(np3, pcol, d);
        ++iter;
        Meldung("%5d\b\b\b\b\b", iter);
    }
};

}  // namespace

void swap(matrix* A, int r1, int c1, int r2, int c2)
{
    double d = A->Get(A, r1 - 1, c1 - 1);
    A->Put(A, r1 - 1, c1 - 1, A->Get(A, r2 - 1, c2 - 1));
    A->Put(A, r2 - 1, c2 - 1, d);
}

// Barrodale, I. and Phillips, C.: Solution of an overdetermined system of
// linear equations in the Chebyshev norm, ACM Trans. Math. Software 1 (1975)
// 264-270 (Algorithm 495). Level 1 brings the unknowns into the basis, level
// 2 the first residual, level 3 exchanges until the deviation is minimal.
void LiNorm(matrix* A, int m, int n, matrix* B, double tol, int* rank, int* code, int* iter,
            matrix* X, double* resmax)
{
    Exchange t{A, B, m, n, m + 1, n + 1, n + 2, n + 3};
    const int np1 = t.np1, np2 = t.np2, np3 = t.np3, mp1 = t.mp1;
    for (int i = 1; i <= m; ++i) {
        t.put(np1, i, 1.0);
        // b_i has to reach the tableau before level 1 overwrites B with its flags.
        t.put(np2, i, -t.flag(i));
        t.put(np3, i, n + i);
    }
    t.put(np3, mp1, 0.0);
    for (int j = 1; j <= n; ++j) {
        X->Put(X, j - 1, 0, 0.0);
        t.put(j, mp1, j);
    }
    int rnk = n;
    // Level 1 sets 1 once a usable pivot is known to exist; level 3 uses 0 or 1 for the sign of
    // the entering equation. The values 2 (zero right-hand side), 3 (exact fit) and 4 (negative
    // deviation) steer the output.
    int mode = 0;
    int rankp1 = 0;
    double d = 0.0;
    *code = 1;
    bool finished = false;  // output reached before the levels ran out

    // Level 1.
    for (int k = 1; k <= n && !finished; ++k) {
        // Stage k parks its pivot row at n + 1 - k and its column at k, so the candidates left are
        // rows 1..n + 1 - k and columns k..m.
        const int np1mk = np1 - k;
        mode = 0;
        for (int i = k; i <= m; ++i)
            t.set_flag(i, 1.0);
        bool dependent = false;
        for (;;) {
            d = -BIG;
            for (int i = k; i <= m; ++i)
                if (t.flag(i) != 0.0 && std::fabs(t.get(np2, i)) > d) {
                    t.pcol = i;
                    d = std::fabs(t.get(np2, i));
                }
            if (k == 1 && d <= tol) {  // zero right-hand side
                *resmax = 0.0;
                mode = 2;
                finished = true;
                break;
            }
            d = tol;
            for (int r = 1; r <= np1mk; ++r)
                if (std::fabs(t.get(r, t.pcol)) > d) {
                    t.prow = r;
                    d = std::fabs(t.get(r, t.pcol));
                }
            if (d > tol)
                break;
            // linear dependence
            t.set_flag(t.pcol, 0.0);
            // The scan below need not be repeated: a column with an element above tol never loses
            // its flag in this stage, so the search is bound to reach it.
            if (mode == 1)
                continue;
            bool usable = false;
            for (int i = k; i <= m && !usable; ++i) {
                if (t.flag(i) == 0.0)
                    continue;
                for (int r = 1; r <= np1mk; ++r)
                    if (std::fabs(t.get(r, i)) > tol) {
                        usable = true;
                        break;
                    }
            }
            if (usable) {
                mode = 1;
                continue;
            }
            rnk = k - 1;
            t.np1mr = np1 - rnk;
            *code = 0;
            dependent = true;
            break;
        }
        if (finished || dependent)
            break;
        t.pivot_step();
        if (t.pcol != k)
            t.swap_columns(t.pcol, k, 1, np3);
        if (t.prow != np1mk)
            t.swap_rows(t.prow, np1mk, 1, mp1);
    }

    // Level 2.
    if (!finished && rnk != m) {
        rankp1 = rnk + 1;
        d = tol;
        // For the equations not yet fitted, row np2 now holds sum_j a_ij x_j - b_i; if none
        // exceeds tol in size, the fit is exact.
        for (int i = rankp1; i <= m; ++i)
            if (std::fabs(t.get(np2, i)) > d) {
                t.pcol = i;
                d = std::fabs(t.get(np2, i));
            }
        if (d <= tol) {
            *resmax = 0.0;
            mode = 3;
            finished = true;
        }
    }
    if (!finished && rnk != m) {
        const int pcol = t.pcol;
        // Replaces the equation by its negated twin. The np1 entries of such a pair both start at
        // 1 and keep the sum 2 through level 1, hence 2 - value there and a plain sign change
        // elsewhere, label included.
        if (t.get(np2, pcol) >= -tol) {
            t.put(np1, pcol, 2.0 - t.get(np1, pcol));
            for (int r = t.np1mr; r <= np3; ++r)
                if (r != np1)
                    t.put(r, pcol, -t.get(r, pcol));
        }
        // all entries of the pivot column but the pivot become negative
        for (int r = t.np1mr; r <= n; ++r) {
            if (t.get(r, pcol) < tol)
                continue;
            for (int i = 1; i <= m; ++i) {
                t.put(np1, i, t.get(np1, i) + 2.0 * t.get(r, i));
                t.put(r, i, -t.get(r, i));
            }
            t.put(r, mp1, -t.get(r, mp1));
        }
        // Pivoting in row np1 brings in the deviation. For the equations x = 0 and x = 2, level 1
        // fits x = 2 and this step moves it to x = 1 with deviation 1.
        t.prow = np1;
        t.pivot_step();
        if (rankp1 == m) {
            finished = true;
        } else if (t.pcol != m) {
            t.swap_columns(t.pcol, m, t.np1mr, np3);
        }
        // Level 3.
        while (!finished) {
            d = -tol;
            // An entry ai equals h minus the residual of the equation as signed by its label, h
            // being the deviation in column m. With h = 3, ai = -1 means residual 4 and ai = 8
            // means -5; the latter gives 2h - ai = -2, so the negated twin enters.
            double val = 2.0 * t.get(np2, m);
            for (int i = rankp1; i <= m - 1; ++i) {
                double ai = t.get(np2, i);
                if (ai < d) {
                    mode = 0;
                    t.pcol = i;
                    d = ai;
                } else if (val - ai < d) {
                    mode = 1;
                    t.pcol = i;
                    d = val - ai;
                }
            }
            if (d >= -tol)
                break;
            if (-d / t.get(np2, m) < 0.0) {
                mode = 4;
                break;
            }
            if (mode == 1) {
                // Builds the twin's column from column m, which must happen before the ratio test
                // reads it.
                for (int r = t.np1mr; r <= np1; ++r)
                    t.put(r, t.pcol, 2.0 * t.get(r, m) - t.get(r, t.pcol));
                t.put(np2, t.pcol, d);
                t.put(np3, t.pcol, -t.get(np3, t.pcol));
            }
            double best = BIG;
            // The smallest ratio decides which row leaves, so that the pivot does not drive the
            // values in column m below zero.
            for (int r = t.np1mr; r <= np1; ++r) {
                double ar = t.get(r, t.pcol);
                if (ar > tol && t.get(r, m) / ar < best) {
                    t.prow = r;
                    best = t.get(r, m) / ar;
                }
            }
            if (best >= BIG) {
                *code = 2;
                break;
            }
            t.pivot_step();
        }
    }

    // Output.
    for (int i = 1; i <= m; ++i)
        t.set_flag(i, 0.0);
    if (mode != 2) {
        for (int j = 1; j <= rnk; ++j) {
            int k = static_cast<int>(t.get(np3, j));
            if (k >= 1 && k <= n)
                X->Put(X, k - 1, 0, t.get(np2, j));
        }
    }
    // With a zero right-hand side the labels still name the unknowns: every
    // residual is 0, and the published algorithm skips this block as well.
    if (mode != 2 && mode != 3 && rnk != m) {
        const double h = t.get(np2, m);
        for (int r = t.np1mr; r <= np1; ++r) {
            double label = t.get(r, mp1);
            // With n = 2, label -5 stands for equation 3 entered negated, so its residual is -h.
            // Labels of unknowns give k < 1 and are passed over.
            int k = static_cast<int>(std::fabs(label)) - n;
            if (k >= 1 && k <= m)
                t.set_flag(k, h * sign(label));
        }
        if (rankp1 != m)
            for (int i = rankp1; i <= m - 1; ++i) {
                double label = t.get(np3, i);
                int k = static_cast<int>(std::fabs(label)) - n;
                if (k >= 1 && k <= m)
                    t.set_flag(k, (h - t.get(np2, i)) * sign(label));
            }
        // A basic value of zero means another solution may reach the same deviation.
        for (int r = t.np1mr; r <= np1; ++r)
            if (std::fabs(t.get(r, m)) <= tol) {
                *code = 0;
                break;
            }
    }
    if (mode != 2 && mode != 3)
        *resmax = t.get(np2, m);
    // Has to follow the assignment above: at rank m, column m belongs to a fitted equation and its
    // np2 entry is no deviation.
    if (rnk == m)
        *resmax = 0.0;
    // d is still the most negative value of the last search, so h - d is the size of the largest
    // residual found.
    if (mode == 4)
        *resmax -= d;
    *rank = rnk;
    *iter = t.iter;
}
