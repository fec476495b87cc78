/*
 * Inverts a matrix in its own storage, with the method chosen by its storage kind. S_inv_a
 * dispatches, inverts the scalar factor, adds the elapsed time to the shared total and ends the
 * run if the method reports failure. Full symmetric matrices go through blocked exchange steps on
 * the stored upper triangle, diagonal ones element by element, and sparse symmetric ones grow the
 * inverse by one row and column at a time. A method that returns false may leave its matrix partly
 * overwritten, so the old values cannot be relied on afterwards.
 */
#include "MAT/inverse.h"

#include <cmath>
#include <vector>

#include "support/messages.h"
#include "support/util.h"

double gInverseTime = 0.0;

namespace {

// Exchange steps are gathered in blocks of this many pivots: the pivots are
// still chosen one by one from the exact current diagonal, only the update of
// the rest of the triangle is deferred and applied as one rank-kBlock update.
constexpr int kBlock = 48;

// A NaN never passes as a pivot.
bool usable(double d) { return std::fabs(d) >= mach_eps; }

#if defined(__x86_64__) && defined(__GNUC__) && !defined(GELVO_NO_TARGET_CLONES)
// The compiler builds the marked functions for three x86-64 levels, and the one suited to the
// processor is picked at run time.
#define GELVO_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define GELVO_VECTOR_CLONES
#endif

// row[l] -= sum over s of g[s] * v[s][l], for l in 0 .. len-1.
GELVO_VECTOR_CLONES
void rank_update(double* __restrict row, const double* const* v, const double* g, int nb, int len)
{
    // Taking four steps at once loads and stores the row once for four subtractions. With nb 10
    // there are two passes of four, and the loop below handles the last two. row must not overlap
    // the v rows, as __restrict promises.
    int s = 0;
    for (; s + 4 <= nb; s += 4) {
        const double* __restrict v0 = v[s];
        const double* __restrict v1 = v[s + 1];
        const double* __restrict v2 = v[s + 2];
        const double* __restrict v3 = v[s + 3];
        double g0 = g[s], g1 = g[s + 1], g2 = g[s + 2], g3 = g[s + 3];
        for (int l = 0; l < len; ++l)
            row[l] -= g0 * v0[l] + g1 * v1[l] + g2 * v2[l] + g3 * v3[l];
    }
    for (; s < nb; ++s) {
        const double* __restrict v0 = v[s];
        double g0 = g[s];
        for (int l = 0; l < len; ++l)
            row[l] -= g0 * v0[l];
    }
}

// The same for two rows at once, sharing every load of v:
// r0[l] -= sum g0[s] v[s][l] and r1[l] -= sum g1[s] v[s][l].
GELVO_VECTOR_CLONES
void rank_update2(double* __restrict r0, double* __restrict r1, const double* const* v, const double* g0,
                  const double* g1, int nb, int len)
{
    // Both rows must cover the same columns, since one index l serves r0, r1 and the v rows.
    int s = 0;
    for (; s + 4 <= nb; s += 4) {
        const double* __restrict v0 = v[s];
        const double* __restrict v1 = v[s + 1];
        const double* __restrict v2 = v[s + 2];
        const double* __restrict v3 = v[s + 3];
        double a0 = g0[s], a1 = g0[s + 1], a2 = g0[s + 2], a3 = g0[s + 3];
        double b0 = g1[s], b1 = g1[s + 1], b2 = g1[s + 2], b3 = g1[s + 3];
        for (int l = 0; l < len; ++l) {
            double x0 = v0[l], x1 = v1[l], x2 = v2[l], x3 = v3[l];
            r0[l] -= a0 * x0 + a1 * x1 + a2 * x2 + a3 * x3;
            r1[l] -= b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3;
        }
    }
    for (; s < nb; ++s) {
        const double* __restrict v0 = v[s];
        double a0 = g0[s], b0 = g1[s];
        for (int l = 0; l < len; ++l) {
            r0[l] -= a0 * v0[l];
            r1[l] -= b0 * v0[l];
        }
    }
}

// y[l] -= a * x[l], for l in 0 .. len-1.
GELVO_VECTOR_CLONES
void axpy_minus(double* __restrict y, const double* __restrict x, double a, int len)
{
    for (int l = 0; l < len; ++l)
        y[l] -= a * x[l];
}

// The diagonal is stored as a single row. On failure the elements before the bad one are already
// inverted.
bool invert_diagonal(matrix* m)
{
    double* d = dense_row(m->rowtab[0]);
    for (int i = 0; i < m->rows; ++i) {
        if (!usable(d[i]))
            return false;
        d[i] = 1.0 / d[i];
    }
    return true;
}

}  // namespace

// a is the diagonal element before elimination. With n = 100 the relative bound is 1000 * mach_eps
// * |a|; with a = 0 it vanishes and the absolute bound alone decides.
bool PivotTauglich(double d, double a, int n)
{
    return usable(d) && std::fabs(d) >= kPivotRelativ * n * mach_eps * std::fabs(a);
}

// Row i is stored from its diagonal on, so element (i, l) with l >= i is r[i][l - i]. Within a
// block the stored triangle lags behind; diag, the panel and the u and v rows carry the current
// state until the block ends.
bool invsym_pivot(matrix* m)
{
    const int n = m->rows;
    std::vector<double*> r(n);
    for (int i = 0; i < n; ++i)
        r[i] = dense_row(m->rowtab[i]);

    std::vector<char> swept(n, 0);
    std::vector<double> diag(n), scale(n);
    for (int i = 0; i < n; ++i) {
        // diag follows the elimination step by step, while scale keeps the original diagonal for
        // the relative pivot test.
        diag[i] = r[i][0];
        scale[i] = std::fabs(r[i][0]);
    }
    // Maps an index to its step in the current block, or -1 when it is not a pivot of this block;
    // panel_index is the reverse map.
    std::vector<int> in_panel(n, -1);
    std::vector<int> panel_index(kBlock);
    // per step of the block: the pivot column c as chosen (u) and c / d (v);
    // the panel holds the full current rows of the block's pivots
    std::vector<double> u(static_cast<size_t>(kBlock) * n);
    std::vector<double> v(static_cast<size_t>(kBlock) * n);
    std::vector<double> panel(static_cast<size_t>(kBlock) * n);
    std::vector<const double*> vrow(kBlock);
    std::vector<double> g(kBlock);
    std::vector<double> g2(kBlock);
    std::vector<const double*> shifted(kBlock);
    std::vector<double> c(n);

    InitCount(n);
    for (int block_start = 0; block_start < n; block_start += kBlock) {
        // The last block may be shorter: n = 100 gives blocks of 48, 48 and 4.
        const int nb = n - block_start < kBlock ? n - block_start : kBlock;
        for (int t = 0; t < nb; ++t) {
            const int step = block_start + t;
            int p = -1;
            double largest = -1.0;
            for (int k = 0; k < n; ++k) {
                // Among equal diagonals the later index wins. A NaN fails the comparison, so if
                // nothing but NaN remains, p stays -1 and the pivot test below rejects it.
                if (!swept[k] && std::fabs(diag[k]) >= largest) {
                    largest = std::fabs(diag[k]);
                    p = k;
                }
            }
            double d = p >= 0 ? diag[p] : NAN;
            if (!PivotTauglich(d, p >= 0 ? scale[p] : 0.0, n)) {
                Meldung("[Pivot=%lf bei i=%d]", d, step);
                return false;
            }
            // current column p: stored value plus the deferred steps of this block
            for (int l = 0; l < p; ++l)
                c[l] = r[l][p - l];
            // Just the upper triangle is stored, so entries before p come from column p of the
            // earlier rows and the rest from row p.
            for (int l = p; l < n; ++l)
                c[l] = r[p][l - p];
            for (int s = 0; s < t; ++s)
                axpy_minus(c.data(), &v[static_cast<size_t>(s) * n], u[static_cast<size_t>(s) * n + p], n);
            // Entries at pivots already taken in this block are not valid in the stored triangle;
            // their current values are in the panel.
            for (int s = 0; s < t; ++s)
                c[panel_index[s]] = panel[static_cast<size_t>(s) * n + p];
            c[p] = d;

            // the block's earlier pivot rows take this step at once
            for (int s = 0; s < t; ++s) {
                // These rows cannot wait for the deferred update, because the next pivot column
                // reads them. Position p is set to the quotient explicitly, as the exchange step
                // requires.
                double* w = &panel[static_cast<size_t>(s) * n];
                double gk = w[p] / d;
                axpy_minus(w, c.data(), gk, n);
                w[p] = gk;
            }
            // Keeps the diagonal current so that the next pivot is chosen from true values.
            // diag[p] changes too, but is not read again once p is marked as swept.
            for (int i = 0; i < n; ++i)
                if (!swept[i])
                    diag[i] -= c[i] * (c[i] / d);

            double* ut = &u[static_cast<size_t>(t) * n];
            double* vt = &v[static_cast<size_t>(t) * n];
            double* wt = &panel[static_cast<size_t>(t) * n];
            for (int l = 0; l < n; ++l) {
                // The deferred change to element (i, l) is u[i] * v[l], that is c[i] * c[l] / d,
                // which is symmetric and can be applied to the triangle later.
                ut[l] = c[l];
                vt[l] = c[l] / d;
                wt[l] = vt[l];
            }
            wt[p] = -1.0 / d;
            swept[p] = 1;
            in_panel[p] = t;
            panel_index[t] = p;
            Count();
        }

        // rows outside the block: the deferred rank-nb update, two rows at a
        // time where two neighbours are both outside
        for (int s = 0; s < nb; ++s)
            vrow[s] = &v[static_cast<size_t>(s) * n];
        for (int i = 0; i < n; ++i) {
            // The block's own pivot rows are replaced from the panel afterwards, so updating them
            // would be wasted work.
            if (in_panel[i] >= 0)
                continue;
            for (int s = 0; s < nb; ++s)
                g[s] = u[static_cast<size_t>(s) * n + i];
            // The diagonal element of row i is handled alone, so that the rest of row i and the
            // whole of row i + 1 both start at column i + 1. With n = 5 and i = 1, both cover
            // columns 2 to 4.
            if (i + 1 < n && in_panel[i + 1] < 0) {
                double first = 0.0;
                for (int s = 0; s < nb; ++s) {
                    g2[s] = u[static_cast<size_t>(s) * n + i + 1];
                    first += g[s] * vrow[s][i];
                    shifted[s] = vrow[s] + i + 1;
                }
                r[i][0] -= first;
                rank_update2(r[i] + 1, r[i + 1], shifted.data(), g.data(), g2.data(), nb, n - i - 1);
                // Skips the partner row, which has just been updated.
                ++i;
            } else {
                for (int s = 0; s < nb; ++s)
                    shifted[s] = vrow[s] + i;
                rank_update(r[i], shifted.data(), g.data(), nb, n - i);
            }
        }
        // rows and columns of the block's pivots come from the panel
        for (int t = 0; t < nb; ++t) {
            // This must follow the update above, which also altered the pivot columns of the
            // outside rows. An element between two pivots of the block is written once, from the
            // row with the smaller index.
            const int k = panel_index[t];
            const double* w = &panel[static_cast<size_t>(t) * n];
            for (int l = k; l < n; ++l)
                r[k][l - k] = w[l];
            for (int i = 0; i < k; ++i)
                if (in_panel[i] < 0)
                    r[i][k - i] = w[i];
        }
        // Reset after the write-back is complete, because that loop tests in_panel for the pivots
        // of the whole block.
        for (int t = 0; t < nb; ++t)
            in_panel[panel_index[t]] = -1;
    }
    // sweeping every index leaves minus the inverse
    for (int i = 0; i < n; ++i)
        for (int l = 0; l < n - i; ++l)
            r[i][l] = -r[i][l];
    Count();
    return true;
}

// Extends the inverse of the leading k x k part by one row and column per step. Column k still
// holds original values when step k reads it, so the order of k matters.
bool invsparsesym_border(matrix* m)
{
    const int n = m->rows;
    if (n == 0)
        return true;
    matrix Q;
    matrix T;
    MatDef(&Q, "_Q.mat");
    MatDef(&T, "_T.mat");
    MatInit(&Q, SPARSE_TYP, 1, n, 1.0);
    MatInit(&T, SPARSE_TYP, 1, n, 1.0);
    InitCount(n);
    // A flag instead of an early return lets failures reach the MatExit calls for both scratch
    // rows.
    bool ok = true;
    double a00 = m->Get(m, 0, 0);
    if (!usable(a00)) {
        ok = false;
    } else {
        m->Put(m, 0, 0, 1.0 / a00);
    }
    for (int k = 1; ok && k < n; ++k) {
        MatDelete(&Q);
        MatDelete(&T);
        // Q takes the part of column k above the diagonal, so that the products below run over its
        // stored entries alone.
        for (int j = 0; j < k; ++j)
            Q.Put(&Q, 0, j, m->Get(m, j, k));
        const zeile& qrow = Q.rowtab[0];
        double w = m->Get(m, k, k);
        // T becomes the current inverse times that column, and w shrinks to the Schur complement.
        // For rows (4, 2) and (2, 3), T is 0.25 * 2 = 0.5 and w is 3 - 2 * 0.5 = 2.
        for (int j = 0; j < k; ++j) {
            double sum = 0.0;
            const sparse_entry* qe = sparse_row(qrow);
            for (int p = 0; p < qrow.count; ++p)
                sum += m->Get(m, j, qe[p].col) * qe[p].value;
            T.Put(&T, 0, j, sum);
            w -= m->Get(m, j, k) * sum;
        }
        if (!usable(w)) {
            ok = false;
            break;
        }
        m->Put(m, k, k, 1.0 / w);
        // Q is reused for the new column -T / w. In the example that is -0.25, and element (0, 0)
        // then becomes 0.25 + 0.25 * 0.5 = 0.375.
        MatDelete(&Q);
        for (int j = 0; j < k; ++j) {
            double q = -T.Get(&T, 0, j) / w;
            Q.Put(&Q, 0, j, q);
            m->Put(m, j, k, q);
        }
        // The entry pointers are fetched after the last Put into Q and T; the loop below writes to
        // m alone.
        const sparse_entry* qe = sparse_row(Q.rowtab[0]);
        const sparse_entry* te = sparse_row(T.rowtab[0]);
        for (int p = 0; p < Q.rowtab[0].count; ++p) {
            int j = qe[p].col;
            for (int q = 0; q < T.rowtab[0].count; ++q) {
                int l = te[q].col;
                if (l >= j)
                    m->Put(m, j, l, m->Get(m, j, l) - qe[p].value * te[q].value);
            }
        }
        Count();
    }
    Count();
    MatExit(&Q);
    MatExit(&T);
    return ok;
}

bool S_inv_a(matrix* m)
{
    double watch;
    TimeStart(&watch);
    bool ok;
    switch (m->type) {
    case SYM_TYP:
        ok = invsym_pivot(m);
        break;
    case DIAG_TYP:
        ok = invert_diagonal(m);
        break;
    case SPARSESYM_TYP:
        ok = invsparsesym_border(m);
        break;
    default:
        MatUndefined("s_inv_a", m->type, 0);
    }
    // The inverse of factor * S is (1 / factor) times the inverse of S, so a factor of 2 becomes
    // 0.5.
    m->factor = 1.0 / m->factor;
    gInverseTime += TimeStop(&watch);
    if (!ok)
        ExitError(2);
    return true;
}

double S_GetInverseTime() { return gInverseTime / 1e6; }
