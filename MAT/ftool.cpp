/*
 * Supplies dense matrix storage with caller-chosen index ranges and the numerical routines that
 * run on row-pointer matrices. The allocators shift the pointers they hand out so that the lower
 * bound addresses the first element, and the free routines undo that shift, so both need the same
 * lower bounds. The numerical routines index from 0 and write into storage the caller supplies.
 * svdcmp factors its input in place, and sort_svd can then order the values together with V.
 * Allocation failure, too few rows or missing convergence ends the process through nrerror, while
 * a_inv4 reports a small pivot by its return value.
 */
#include "MAT/ftool.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace nr {

namespace {

// Limit per singular value, not for the whole decomposition. The failure text in svdcmp spells the
// number out, so both must change together.
constexpr int kMaxSvdIterations = 30;
// Compared with the pivot of a_inv4 as it stands, without scaling by the size of the matrix
// entries.
constexpr double kInvPivotMin = 1e-20;

// sqrt(a^2 + b^2) without destructive overflow or underflow.
float pythag(float a, float b)
{
    float at = std::fabs(a);
    float bt = std::fabs(b);
    // The larger magnitude is factored out, so the squared ratio is at most 1. For 3 and 4, ct is
    // 0.75 and the result is 4 * 1.25 = 5.
    if (at > bt) {
        float ct = bt / at;
        return static_cast<float>(at * std::sqrt(1.0 + ct * ct));
    }
    // Reaching here with bt equal to 0 means at is 0 as well, and the test avoids dividing 0 by 0.
    if (bt != 0.0f) {
        float ct = at / bt;
        return static_cast<float>(bt * std::sqrt(1.0 + ct * ct));
    }
    return 0.0f;
}

// |a| with the sign of b.
float sign_of(float a, float b)
{
    // A zero b, negative zero included, counts as positive, so the result is never zero merely
    // because b is.
    return b >= 0.0f ? std::fabs(a) : -std::fabs(a);
}

// Block of (nh - nl + 1) elements, addressed from nl.
template <class T>
T* alloc_range(int nl, int nh, const char* failure)
{
    // calloc clears the block, so fresh vectors and matrices start at zero.
    T* v = static_cast<T*>(std::calloc(static_cast<std::size_t>(nh - nl + 1), sizeof(T)));
    if (v == nullptr)
        nrerror(failure);
    // The shift makes v[nl] the first element: for the range 1..3 the caller gets the block
    // address minus 1. The block can only be freed after nl is added back.
    return v - nl;
}

// Builds a table of row pointers and then one separate block per row. The rows are not contiguous
// in memory, so code that needs one flat array cannot use m[nrl] for the whole matrix.
template <class T>
T** alloc_rows(int nrl, int nrh, int ncl, int nch, const char* fail1, const char* fail2)
{
    T** m = alloc_range<T*>(nrl, nrh, fail1);
    for (int i = nrl; i <= nrh; ++i)
        m[i] = alloc_range<T>(ncl, nch, fail2);
    return m;
}

// Adding ncl and nrl back restores the addresses calloc returned. The table goes last because the
// loop still reads the row pointers from it.
template <class T>
void free_rows(T** m, int nrl, int nrh, int ncl)
{
    for (int i = nrh; i >= nrl; --i)
        std::free(m[i] + ncl);
    std::free(m + nrl);
}

}  // namespace

void nrerror(const char* text)
{
    std::fprintf(stderr, "Numerical Recipes run-time error...\n");
    std::fprintf(stderr, "%s\n", text);
    std::fprintf(stderr, "...now exiting to system...\n");
    std::exit(1);
}

float* vector(int nl, int nh)
{
    return alloc_range<float>(nl, nh, "allocation failure in vector()");
}

int* ivector(int nl, int nh)
{
    return alloc_range<int>(nl, nh, "allocation failure in ivector()");
}

double* dvector(int nl, int nh)
{
    return alloc_range<double>(nl, nh, "allocation failure in dvector()");
}

float** matrix(int nrl, int nrh, int ncl, int nch)
{
    return alloc_rows<float>(nrl, nrh, ncl, nch, "allocation failure 1 in matrix()",
                             "allocation failure 2 in matrix()");
}

int** imatrix(int nrl, int nrh, int ncl, int nch)
{
    return alloc_rows<int>(nrl, nrh, ncl, nch, "allocation failure 1 in imatrix()",
                           "allocation failure 2 in imatrix()");
}

double** dmatrix(int nrl, int nrh, int ncl, int nch)
{
    return alloc_rows<double>(nrl, nrh, ncl, nch, "allocation failure 1 in dmatrix()",
                              "allocation failure 2 in dmatrix()");
}

// Allocates a new pointer table and no elements. The column shift makes m[newrl][newcl] the
// element a[oldrl][oldcl]; with oldcl 2 and newcl 1, column 1 of the view is column 2 of a. The
// view must not be used after a is freed.
float** submatrix(float** a, int oldrl, int oldrh, int oldcl, int /*oldch*/, int newrl, int newcl)
{
    float** m = alloc_range<float*>(newrl, newrl + oldrh - oldrl, "allocation failure in submatrix()");
    for (int i = oldrl, j = newrl; i <= oldrh; ++i, ++j)
        m[j] = a[i] + oldcl - newcl;
    return m;
}

float** convert_matrix(float* a, int nrl, int nrh, int ncl, int nch)
{
    int ncol = nch - ncl + 1;
    float** m = alloc_range<float*>(nrl, nrh, "allocation failure in convert_matrix()");
    // Row j starts ncol * i floats into a. With both ranges starting at 1 and three columns, m[2]
    // is a + 3 - 1, so m[2][1] is a[3].
    for (int i = 0, j = nrl; j <= nrh; ++i, ++j)
        m[j] = a + ncol * i - ncl;
    return m;
}

void free_vector(float* v, int nl, int /*nh*/)
{
    std::free(v + nl);
}

void free_ivector(int* v, int nl, int /*nh*/)
{
    std::free(v + nl);
}

void free_dvector(double* v, int nl, int /*nh*/)
{
    std::free(v + nl);
}

void free_matrix(float** m, int nrl, int nrh, int ncl, int /*nch*/)
{
    free_rows(m, nrl, nrh, ncl);
}

void free_imatrix(int** m, int nrl, int nrh, int ncl, int /*nch*/)
{
    free_rows(m, nrl, nrh, ncl);
}

void free_dmatrix(double** m, int nrl, int nrh, int ncl, int /*nch*/)
{
    free_rows(m, nrl, nrh, ncl);
}

// Frees the pointer table alone, since the elements belong to the matrix the view was made from.
void free_submatrix(float** b, int nrl, int /*nrh*/, int /*ncl*/, int /*nch*/)
{
    std::free(b + nrl);
}

// The flat array given to convert_matrix stays with the caller; just the row table is released.
void free_convert_matrix(float** b, int nrl, int /*nrh*/, int /*ncl*/, int /*nch*/)
{
    std::free(b + nrl);
}

// Householder bidiagonalisation, accumulation of both transformations, then
// implicit-shift QR on the bidiagonal form (Golub and Reinsch, in the form of
// Numerical Recipes, first edition). A value counts as zero when adding it to
// the norm of the bidiagonal form leaves that norm unchanged in float.
void svdcmp(float** a, int m, int n, float* w, float** v)
{
    if (m < n)
        nrerror("SVDCMP: You must augment A with extra zero rows");
    // Holds the superdiagonal: rv1[i] is the element above w[i], in column i and row i - 1.
    std::vector<float> rv1(static_cast<std::size_t>(n));
    float g = 0.0f, scale = 0.0f, anorm = 0.0f;
    float c, f, h, s, x, y, z;
    int l = 0;
    for (int i = 0; i < n; ++i) {
        l = i + 1;
        // scale and g still describe the row reflection of the previous pass, so this must run
        // before they are cleared. In the first pass both are 0.
        rv1[i] = scale * g;
        g = s = scale = 0.0f;
        for (int k = i; k < m; ++k)
            scale += std::fabs(a[k][i]);
        // A column that is zero from row i down needs no reflection; g stays 0 and so does w[i].
        if (scale != 0.0f) {
            for (int k = i; k < m; ++k) {
                a[k][i] /= scale;
                s += a[k][i] * a[k][i];
            }
            f = a[i][i];
            // Giving g the opposite sign of f keeps f - g free of cancellation. For the column (3,
            // 4), scale is 7, g is -5/7 and f - g is 8/7; w[i] then becomes 7 * -5/7 = -5.
            g = -sign_of(std::sqrt(s), f);
            h = f * g - s;
            a[i][i] = f - g;
            // Applies the reflection to the columns on the right. h is negative, so adding s / h
            // times the reflection vector subtracts the projection.
            for (int j = l; j < n; ++j) {
                s = 0.0f;
                for (int k = i; k < m; ++k)
                    s += a[k][i] * a[k][j];
                f = s / h;
                for (int k = i; k < m; ++k)
                    a[k][j] += f * a[k][i];
            }
            // The reflection vector stays in column i below and on the diagonal, because the
            // left-hand accumulation reads it later.
            for (int k = i; k < m; ++k)
                a[k][i] *= scale;
        }
        w[i] = scale * g;
        g = s = scale = 0.0f;
        if (i != n - 1) {
            for (int k = l; k < n; ++k)
                scale += std::fabs(a[i][k]);
            if (scale != 0.0f) {
                for (int k = l; k < n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                f = a[i][l];
                g = -sign_of(std::sqrt(s), f);
                h = f * g - s;
                a[i][l] = f - g;
                // The part of rv1 not yet final serves as scratch for a[i][k] / h. Each of these
                // entries is overwritten with its superdiagonal value when its own column comes
                // up.
                for (int k = l; k < n; ++k)
                    rv1[k] = a[i][k] / h;
                if (i != m - 1) {
                    for (int j = l; j < m; ++j) {
                        s = 0.0f;
                        for (int k = l; k < n; ++k)
                            s += a[j][k] * a[i][k];
                        for (int k = l; k < n; ++k)
                            a[j][k] += s * rv1[k];
                    }
                }
                for (int k = l; k < n; ++k)
                    a[i][k] *= scale;
            }
        }
        // Largest column sum of the bidiagonal form, the yardstick for the negligibility tests in
        // the iteration.
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }
    // Right-hand transformations.
    for (int i = n - 1; i >= 0; --i) {
        if (i < n - 1) {
            // Here g is rv1[l], the superdiagonal element produced by the row reflection of row i.
            // Zero means that no reflection took place, and V keeps its unit row and column. Going
            // from the last index up means the block from l on is already complete.
            if (g != 0.0f) {
                for (int j = l; j < n; ++j)
                    v[j][i] = (a[i][j] / a[i][l]) / g;  // double division avoids underflow
                for (int j = l; j < n; ++j) {
                    s = 0.0f;
                    for (int k = l; k < n; ++k)
                        s += a[i][k] * v[k][j];
                    for (int k = l; k < n; ++k)
                        v[k][j] += s * v[k][i];
                }
            }
            for (int j = l; j < n; ++j)
                v[i][j] = v[j][i] = 0.0f;
        }
        v[i][i] = 1.0f;
        g = rv1[i];
        l = i;
    }
    // Left-hand transformations.
    for (int i = n - 1; i >= 0; --i) {
        l = i + 1;
        g = w[i];
        // Clears the row reflection vectors, which the loop above has already consumed; the
        // right-hand accumulation must therefore come first.
        for (int j = l; j < n; ++j)
            a[i][j] = 0.0f;
        // With w[i] equal to 0 there is nothing to divide by, so the column is cleared and the
        // increment below leaves a unit column.
        if (g != 0.0f) {
            g = 1.0f / g;
            for (int j = l; j < n; ++j) {
                s = 0.0f;
                for (int k = l; k < m; ++k)
                    s += a[k][i] * a[k][j];
                f = (s / a[i][i]) * g;
                for (int k = i; k < m; ++k)
                    a[k][j] += f * a[k][i];
            }
            for (int j = i; j < m; ++j)
                a[j][i] *= g;
        } else {
            for (int j = i; j < m; ++j)
                a[j][i] = 0.0f;
        }
        ++a[i][i];
    }
    // Diagonalisation of the bidiagonal form.
    for (int k = n - 1; k >= 0; --k) {
        for (int its = 1; its <= kMaxSvdIterations; ++its) {
            bool split = true;
            int nm = 0;
            // Searches upwards for the start l of the block ending at k. A negligible rv1[l]
            // separates the block cleanly, while a negligible w[l - 1] requires rv1[l] to be
            // rotated away first.
            for (l = k; l >= 0; --l) {
                nm = l - 1;
                if (std::fabs(rv1[l]) + anorm == anorm) {  // rv1[0] is always 0
                    split = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm)
                    break;
            }
            if (split) {
                c = 0.0f;
                s = 1.0f;
                for (int i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    if (std::fabs(f) + anorm != anorm) {
                        g = w[i];
                        h = pythag(f, g);
                        w[i] = h;
                        h = 1.0f / h;
                        c = g * h;
                        s = -f * h;
                        for (int j = 0; j < m; ++j) {
                            y = a[j][nm];
                            z = a[j][i];
                            a[j][nm] = y * c + z * s;
                            a[j][i] = z * c - y * s;
                        }
                    }
                }
            }
            z = w[k];
            // A block of one element has converged. Flipping the sign of w[k] together with column
            // k of V leaves the product U diag(w) V' unchanged.
            if (l == k) {
                if (z < 0.0f) {
                    w[k] = -z;
                    for (int j = 0; j < n; ++j)
                        v[j][k] = -v[j][k];
                }
                break;
            }
            // The convergence test comes first, so the thirtieth pass can still accept a value but
            // starts no further sweep; at most 29 sweeps are spent on one value.
            if (its == kMaxSvdIterations)
                nrerror("No convergence in 30 SVDCMP iterations");
            x = w[l];
            nm = k - 1;
            y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            // Derives the shift from the trailing 2 x 2 part of the block. l is less than k here,
            // so k - 1 is still inside it. Adding g with the sign of f avoids cancellation in the
            // next divisor.
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0f * h * y);
            g = pythag(f, 1.0f);
            f = ((x - z) * (x + z) + h * ((y / (f + sign_of(g, f))) - h)) / x;
            c = s = 1.0f;
            // Chases the unwanted element down the block with pairs of rotations: the first acts
            // on columns j and i of V, the second on the same columns of U.
            for (int j = l; j <= nm; ++j) {
                int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y = y * c;
                for (int jj = 0; jj < n; ++jj) {
                    x = v[jj][j];
                    z = v[jj][i];
                    v[jj][j] = x * c + z * s;
                    v[jj][i] = z * c - x * s;
                }
                z = pythag(f, h);
                w[j] = z;
                // If z is 0, f and h are both 0 and any rotation will do, so the previous c and s
                // are kept.
                if (z != 0.0f) {
                    z = 1.0f / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 0; jj < m; ++jj) {
                    y = a[jj][j];
                    z = a[jj][i];
                    a[jj][j] = y * c + z * s;
                    a[jj][i] = z * c - y * s;
                }
            }
            // Stores the ends of the swept block; the next pass tests the new rv1[k] for
            // convergence.
            rv1[l] = 0.0f;
            rv1[k] = f;
            w[k] = x;
        }
    }
}

// Selection sort with at most one exchange per position: (1, 3, 2) becomes (3, 1, 2) and then (3,
// 2, 1). The U that svdcmp leaves in a is not passed in and keeps its old column order, so a
// caller that needs U must permute it too.
void sort_svd(float* w, float** v, int n)
{
    for (int i = 0; i < n - 1; ++i) {
        int best = i;
        for (int j = i + 1; j < n; ++j)
            if (w[j] > w[best])
                best = j;
        if (best == i)
            continue;
        std::swap(w[i], w[best]);
        for (int r = 0; r < n; ++r)
            std::swap(v[r][i], v[r][best]);
    }
}

// The column count comes before the row count, unlike in the products below. P may be A or B,
// because an element is read before the same position is written.
void a_plus_b(float** A, float** B, float** P, int c, int r)
{
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j)
            P[i][j] = static_cast<float>(static_cast<double>(A[i][j]) + B[i][j]);
}

void skalar_mal_a(float** A, float s, float** P, int c, int r)
{
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j)
            P[i][j] = static_cast<float>(static_cast<double>(s) * A[i][j]);
}

// P must not share storage with A or B, since later sums still read entries of both. The row count
// of B is ignored; B must have c1 rows.
void a_mal_b(float** A, int r1, int c1, float** B, int /*r2*/, int c2, float** P)
{
    for (int i = 0; i < r1; ++i)
        for (int j = 0; j < c2; ++j) {
            double sum = 0.0;
            for (int k = 0; k < c1; ++k)
                sum += static_cast<double>(A[i][k]) * B[k][j];
            P[i][j] = static_cast<float>(sum);
        }
}

// Adds up the elements of the product without storing it, rounding to float once at the end.
void a_mal_b_sum(float** A, int r1, int c1, float** B, int /*r2*/, int c2, float* s)
{
    double sum = 0.0;
    for (int i = 0; i < r1; ++i)
        for (int j = 0; j < c2; ++j)
            for (int k = 0; k < c1; ++k)
                sum += static_cast<double>(A[i][k]) * B[k][j];
    *s = static_cast<float>(sum);
}

// The sum runs over the rows of A, so the result is c1 x c2 and B needs r1 rows.
void at_mal_b(float** A, int r1, int c1, float** B, int /*r2*/, int c2, float** P)
{
    for (int i = 0; i < c1; ++i)
        for (int j = 0; j < c2; ++j) {
            double sum = 0.0;
            for (int k = 0; k < r1; ++k)
                sum += static_cast<double>(A[k][i]) * B[k][j];
            P[i][j] = static_cast<float>(sum);
        }
}

// Walks along rows of both factors, giving an r1 x r2 result; B needs c1 columns.
void a_mal_bt(float** A, int r1, int c1, float** B, int r2, int /*c2*/, float** P)
{
    for (int i = 0; i < r1; ++i)
        for (int j = 0; j < r2; ++j) {
            double sum = 0.0;
            for (int k = 0; k < c1; ++k)
                sum += static_cast<double>(A[i][k]) * B[j][k];
            P[i][j] = static_cast<float>(sum);
        }
}

// Symmetric exchange (sweep) of every index, largest unused diagonal first
// (the later index among equals); after all sweeps the work copy holds minus
// the inverse.
int a_inv4(float** A, int n, int ld, float** P)
{
    // A stride smaller than n would make the rows of the work copy overlap.
    if (ld < n)
        ld = n;
    std::vector<double> q(static_cast<std::size_t>(n) * static_cast<std::size_t>(ld));
    auto at = [&](int i, int j) -> double& {
        return q[static_cast<std::size_t>(i) * static_cast<std::size_t>(ld) + static_cast<std::size_t>(j)];
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            at(i, j) = A[i][j];
    std::vector<bool> used(static_cast<std::size_t>(n), false);
    for (int step = 0; step < n; ++step) {
        int p = -1;
        double best = -1.0;
        for (int k = 0; k < n; ++k)
            if (!used[k] && std::fabs(at(k, k)) >= best) {
                best = std::fabs(at(k, k));
                p = k;
            }
        double d = at(p, p);
        if (std::fabs(d) < kInvPivotMin)
            return 1;
        used[p] = true;
        // The rest of the matrix is updated while row and column p still hold their old values;
        // only afterwards are these divided by d. For rows (4, 2) and (2, 3) the first pivot 4
        // turns the 3 into 3 - 0.5 * 2 = 2, the off-diagonals into 0.5 and the pivot into -0.25.
        for (int i = 0; i < n; ++i) {
            if (i == p)
                continue;
            double g = at(i, p) / d;
            for (int l = 0; l < n; ++l)
                if (l != p)
                    at(i, l) -= g * at(p, l);
        }
        for (int l = 0; l < n; ++l) {
            if (l == p)
                continue;
            at(p, l) /= d;
            at(l, p) /= d;
        }
        at(p, p) = -1.0 / d;
    }
    // Continuing that example with pivot 2 gives -0.375, 0.25 and -0.5, and the sign change yields
    // the inverse 0.375, -0.25 and 0.5.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            P[i][j] = static_cast<float>(-at(i, j));
    return 0;
}

}  // namespace nr
