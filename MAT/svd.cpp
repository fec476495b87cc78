/*
 * Factors a matrix into U, singular values and V by working on a copy of A held in U. Householder
 * steps first reduce the copy to a diagonal d and a superdiagonal e, leaving the reflection
 * vectors in U. V is then built from the row vectors and U from the column vectors, in that order,
 * because building U erases the row vectors. Shifted QR sweeps finally drive e to zero from the
 * bottom up while rotating the columns of U and V along, and d is written to q.
 */
#include "MAT/svd.h"

#include <cmath>
#include <vector>

#include "support/messages.h"

namespace {

// Smallest value the Householder steps treat as non-zero, relative to eps.
constexpr double TINY = 1e-16;

// Reaches elements through the record's own Get and Put, so the algorithm does not depend on the
// storage type. The record's factor is not applied here, which is why svd sets it to 1 for its
// results.
struct Access {
    matrix* m;
    double get(int i, int j) const { return m->Get(m, i, j); }
    void put(int i, int j, double v) const { m->Put(m, i, j, v); }
    void add(int i, int j, double v) const { m->Put(m, i, j, m->Get(m, i, j) + v); }
    // Plane rotation of columns c1 and c2 over rows 0..rows-1.
    void rotate(int rows, int c1, int c2, double c, double s) const
    {
        for (int j = 0; j < rows; ++j) {
            double y = get(j, c1);
            double z = get(j, c2);
            put(j, c1, y * c + z * s);
            put(j, c2, -y * s + z * c);
        }
    }
};

// Rotation taking (f, h) to (z, 0), z = hypot(f, h). An exactly rank
// deficient matrix can make both parts vanish; any rotation will then do,
// and the identity keeps the sweep free of 0 / 0.
void rotation(double f, double h, double z, double* c, double* s)
{
    if (z == 0.0) {
        *c = 1.0;
        *s = 0.0;
    } else {
        *c = f / z;
        *s = h / z;
    }
}

void progress(int column)
{
    // The eight backspaces return to the start of the field, so the next number overwrites this
    // one.
    Meldung("%8d\b\b\b\b\b\b\b\b", column);
}

}  // namespace

// Golub, G. H. and Reinsch, C.: Singular value decomposition and least squares
// solutions, Numer. Math. 14 (1970) 403-420: Householder reduction to
// bidiagonal form, accumulation of the transformations, then QR iteration with
// the shift from the trailing 2 x 2 minor.
int svd(const matrix* A, int m, int n, matrix* U, matrix* q, matrix* V, double eps, int flags)
{
    if (n > m)
        return -1;
    const bool withu = (flags & SVD_WITH_U) != 0;
    const bool withv = (flags & SVD_WITH_V) != 0 && V != nullptr;
    const Access u{U};
    const Access v{V};
    // Compared with sums of squares below, not with norms.
    const double tol = TINY / eps;
    U->factor = 1.0;
    q->factor = 1.0;
    if (withv)
        V->factor = 1.0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            u.put(i, j, A->factor * A->Get(A, i, j));

    // e[i] couples d[i - 1] and d[i], so e[0] stays 0. During the reduction the entries of e to
    // the right of i also serve as scratch space.
    std::vector<double> e(static_cast<std::size_t>(n));
    std::vector<double> d(static_cast<std::size_t>(n));  // the diagonal q
    double g = 0.0, x = 0.0;
    int l = 0;
    for (int i = 0; i < n; ++i) {
        progress(i);
        e[i] = g;
        double s = 0.0;
        l = i + 1;
        for (int j = i; j < m; ++j)
            s += u.get(j, i) * u.get(j, i);
        if (s < tol) {
            g = 0.0;
        } else {
            double f = u.get(i, i);
            // g takes the sign opposite to f so that f - g adds magnitudes and loses no digits. A
            // column (3, 4) has s = 25, g = -5 and h = -40; the stored vector is (8, 4) and the
            // column becomes (-5, 0).
            g = f < 0.0 ? std::sqrt(s) : -std::sqrt(s);
            double h = f * g - s;
            u.put(i, i, f - g);
            for (int j = l; j < n; ++j) {
                s = 0.0;
                for (int k = i; k < m; ++k)
                    s += u.get(k, i) * u.get(k, j);
                f = s / h;
                for (int k = i; k < m; ++k)
                    u.add(k, j, f * u.get(k, i));
            }
        }
        d[i] = g;
        s = 0.0;
        for (int j = l; j < n; ++j)
            s += u.get(i, j) * u.get(i, j);
        if (s < tol) {
            g = 0.0;
        } else {
            double f = u.get(i, i + 1);
            g = f < 0.0 ? std::sqrt(s) : -std::sqrt(s);
            double h = f * g - s;
            u.put(i, i + 1, f - g);
            // Holds the row vector divided by h for the update below; e[l] receives its final
            // value at the start of the next pass.
            for (int j = l; j < n; ++j)
                e[j] = u.get(i, j) / h;
            for (int j = l; j < m; ++j) {
                s = 0.0;
                for (int k = l; k < n; ++k)
                    s += u.get(j, k) * u.get(i, k);
                for (int k = l; k < n; ++k)
                    u.add(j, k, s * e[k]);
            }
        }
        double y = std::fabs(d[i]) + std::fabs(e[i]);
        if (y > x)
            x = y;
    }

    if (withv) {
        // g is 0 here: the last row step has nothing to the right of it.
        for (int i = n - 1; i >= 0; --i) {
            // u(i, i + 1) holds f - g, so its product with g is again the h of the row step. In
            // the first pass g is 0 and l is still n, so only the diagonal 1 is set.
            if (g != 0.0) {
                double h = u.get(i, i + 1) * g;
                for (int j = l; j < n; ++j)
                    v.put(j, i, u.get(i, j) / h);
                for (int j = l; j < n; ++j) {
                    double s = 0.0;
                    for (int k = l; k < n; ++k)
                        s += u.get(i, k) * v.get(k, j);
                    for (int k = l; k < n; ++k)
                        v.add(k, j, s * v.get(k, i));
                }
            }
            for (int j = l; j < n; ++j) {
                v.put(i, j, 0.0);
                v.put(j, i, 0.0);
            }
            v.put(i, i, 1.0);
            g = e[i];
            l = i;
        }
    }

    if (withu) {
        for (int i = n - 1; i >= 0; --i) {
            l = i + 1;
            g = d[i];
            // Erases the row vectors that the accumulation of V reads, so V has to be finished
            // before this loop.
            for (int j = l; j < n; ++j)
                u.put(i, j, 0.0);
            if (g != 0.0) {
                double h = u.get(i, i) * g;
                for (int j = l; j < n; ++j) {
                    double s = 0.0;
                    for (int k = l; k < m; ++k)
                        s += u.get(k, i) * u.get(k, j);
                    double f = s / h;
                    for (int k = i; k < m; ++k)
                        u.add(k, j, f * u.get(k, i));
                }
                // Together with the 1 added below this forms the column of U: (8, 4) with g = -5
                // gives (-1.6, -0.8), then (-0.6, -0.8), and -5 times that is the original (3, 4).
                for (int j = i; j < m; ++j)
                    u.put(j, i, u.get(j, i) / g);
            } else {
                for (int j = i; j < m; ++j)
                    u.put(j, i, 0.0);
            }
            u.add(i, i, 1.0);
        }
    }

    // Fixed before the sweeps because x is reused in them as a working variable.
    const double zero = eps * x;
    for (int k = n - 1; k >= 0; --k) {
        progress(k);
        for (;;) {
            // Find l: e[l] negligible (the block k..l splits off) or q[l-1]
            // negligible (then e[l] is chased out by cancellation). e[0] is 0.
            bool cancel = false;
            for (l = k; l >= 0; --l) {
                // This test has to precede the one on d[l - 1]: at l = 0 it stops the scan before
                // index -1 is read. With <= it also holds for a zero matrix, where the threshold
                // is 0.
                if (std::fabs(e[l]) <= zero)
                    break;
                if (std::fabs(d[l - 1]) <= zero) {
                    cancel = true;
                    break;
                }
            }
            if (cancel) {
                // Starting with c = 0 and s = 1 moves all of e[l] into f. With e[l] = 3 and d[l] =
                // 4, d[l] becomes 5 and the next rotation uses c = 0.8, s = -0.6.
                double c = 0.0, s = 1.0;
                int l1 = l - 1;
                for (int i = l; i <= k; ++i) {
                    double f = s * e[i];
                    e[i] = c * e[i];
                    if (std::fabs(f) <= zero)
                        break;
                    g = d[i];
                    double h = std::hypot(f, g);
                    d[i] = h;
                    c = g / h;
                    s = -f / h;
                    if (withu)
                        u.rotate(m, l1, i, c, s);
                }
            }
            double z = d[k];
            if (l == k) {
                // The block has shrunk to one element and d[k] is final. Negating column k of V
                // along with it leaves the product U diag(q) V' unchanged.
                if (z < 0.0) {
                    d[k] = -z;
                    if (withv)
                        for (int j = 0; j < n; ++j)
                            v.put(j, k, -v.get(j, k));
                }
                break;
            }
            // Shift from the bottom 2 x 2 minor.
            x = d[l];
            double y = d[k - 1];
            g = e[k - 1];
            double h = e[k];
            // The divisors h, y and, two lines on, x are e[k], d[k - 1] and d[l]; a scan that went
            // below k found each of them above the threshold.
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = std::hypot(f, 1.0);
            f = ((x - z) * (x + z) + h * (y / (f < 0.0 ? f - g : f + g) - h)) / x;
            double c = 1.0, s = 1.0;
            // One sweep down the block. The rotation of columns i - 1 and i of V creates an
            // element below the diagonal, the one applied to U removes it and pushes a new one to
            // the right, and the next pass picks that up as h = s * g.
            for (int i = l + 1; i <= k; ++i) {
                g = e[i];
                y = d[i];
                h = s * g;
                g = c * g;
                z = std::hypot(f, h);
                e[i - 1] = z;
                rotation(f, h, z, &c, &s);
                f = x * c + g * s;
                g = -x * s + g * c;
                h = y * s;
                y = y * c;
                if (withv)
                    v.rotate(n, i - 1, i, c, s);
                z = std::hypot(f, h);
                d[i - 1] = z;
                rotation(f, h, z, &c, &s);
                f = c * g + s * y;
                x = -s * g + c * y;
                if (withu)
                    u.rotate(m, i - 1, i, c, s);
            }
            // The first pass stored z in e[l]; clearing it keeps the block separated from what
            // lies above and keeps e[0] at 0.
            e[l] = 0.0;
            e[k] = f;
            d[k] = x;
        }
    }
    // Writes just the diagonal; other elements of a full q keep the caller's values.
    for (int i = 0; i < n; ++i)
        q->Put(q, i, i, d[i]);
    return 0;
}
