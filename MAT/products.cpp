/*
 * Multiplies, adds and transposes matrices with loops chosen by storage kind. S_a_mal_b,
 * S_a_mal_bt and a_plus_b shape their result with MatInit, then fill each row over the columns
 * given by row_range. S_normalmatrix sends a sparse A with a dense or symmetric result to
 * normal_sparse, which pairs rows through column lists, and forms the other cases by direct sums;
 * both triple products end in it. Sparse rows must be in increasing column order, since the merge
 * and the early loop ends rely on it.
 */
#include "MAT/products.h"

#include <cmath>
#include <vector>

#include "MAT/matrix.h"
#include "support/util.h"

namespace {

// Columns [from, to] of result row i for a result of `kind` whose last column is `last`.
void row_range(int kind, int i, int last, int* from, int* to)
{
    // With last = 3 and i = 2 the three ranges are 0..3, 2..2 and 2..3. In the third case a row
    // beyond last gives from > to, so the callers' loops skip it.
    if (kind == NORM_TYP) {
        *from = 0;
        *to = last;
    } else if (kind == DIAG_TYP) {
        *from = i;
        *to = i;
    } else {
        *from = i;
        *to = last;
    }
}

bool is_symmetric_kind(int kind) { return kind == SYM_TYP || kind == SPARSESYM_TYP; }

// The stored entries of a sparse matrix by column: for column k the rows
// (increasing) and their values.
struct ColumnLists {
    // Column k occupies positions start[k] to start[k + 1] - 1 of row and value; the extra last
    // element is the total number of entries.
    std::vector<int> start;
    std::vector<int> row;
    std::vector<double> value;
};

ColumnLists by_columns(const matrix* A)
{
    ColumnLists c;
    // Counting into slot col + 1 lets the running sum turn counts into start positions in place:
    // one entry in column 0, none in 1 and two in 2 give 0, 1, 0, 2 and then 0, 1, 1, 3.
    c.start.assign(static_cast<size_t>(A->cols) + 1, 0);
    for (int i = 0; i < A->rows; ++i) {
        const zeile& z = A->rowtab[i];
        const sparse_entry* e = sparse_row(z);
        for (int p = 0; p < z.count; ++p)
            ++c.start[e[p].col + 1];
    }
    for (int k = 0; k < A->cols; ++k)
        c.start[k + 1] += c.start[k];
    c.row.resize(c.start[A->cols]);
    c.value.resize(c.start[A->cols]);
    // One write position per column. The pass below takes the rows in order, so each column's rows
    // come out increasing, as the cursor in normal_sparse needs.
    std::vector<int> fill(c.start.begin(), c.start.end() - 1);
    for (int i = 0; i < A->rows; ++i) {
        const zeile& z = A->rowtab[i];
        const sparse_entry* e = sparse_row(z);
        for (int p = 0; p < z.count; ++p) {
            int at = fill[e[p].col]++;
            c.row[at] = i;
            c.value[at] = e[p].value;
        }
    }
    return c;
}

// Row i of A P (A sparse) as sparse entries; sums below mach_eps are dropped,
// as a sparse put would drop them.
void weighted_row(const matrix* A, const matrix* P, int i, std::vector<sparse_entry>* h)
{
    h->clear();
    const zeile& z = A->rowtab[i];
    const sparse_entry* e = sparse_row(z);
    if (P->type == DIAG_TYP) {
        const double* d = dense_row(P->rowtab[0]);
        for (int p = 0; p < z.count; ++p) {
            int k = e[p].col;
            if (k >= P->cols)
                break;
            double v = d[k] * e[p].value;
            if (std::fabs(v) >= mach_eps)
                h->push_back({k, v});
        }
        return;
    }
    for (int j = 0; j < P->cols; ++j) {
        double sum = 0.0;
        for (int p = 0; p < z.count && e[p].col < P->rows; ++p)
            sum += P->Get(P, e[p].col, j) * e[p].value;
        if (std::fabs(sum) >= mach_eps)
            h->push_back({j, sum});
    }
}

// Normal matrix of a sparse A into a dense or symmetric N: each element is the
// merge of a weighted row with a row of A, scattered here through the column
// lists of A so that only pairs of rows sharing an observation are touched.
void normal_sparse(matrix* A, matrix* P, matrix* l, matrix* N, matrix* n, bool progress)
{
    ColumnLists c = by_columns(A);
    std::vector<int> cursor(c.start.begin(), c.start.end() - 1);
    std::vector<sparse_entry> h;
    bool sym = N->type == SYM_TYP;
    if (progress)
        InitCount(A->rows);
    for (int i = 0; i < A->rows; ++i) {
        const zeile& z = A->rowtab[i];
        if (P != nullptr) {
            weighted_row(A, P, i, &h);
        } else {
            h.assign(sparse_row(z), sparse_row(z) + z.count);
        }
        double* Ni = dense_row(N->rowtab[i]);
        for (const sparse_entry& hk : h) {
            int k = hk.col;
            // A P with more columns than A can yield weighted columns for which there is no column
            // list.
            if (k >= A->cols)
                continue;
            int from = c.start[k];
            if (sym) {
                // rows below i are never needed again for this column
                while (cursor[k] < c.start[k + 1] && c.row[cursor[k]] < i)
                    ++cursor[k];
                from = cursor[k];
            }
            int to = c.start[k + 1];
            const int* rows = c.row.data();
            const double* vals = c.value.data();
            // A symmetric row i is stored from column i on, hence the offset. If column k holds
            // rows 0, 2 and 5, then at i = 2 the cursor stands on row 2 and offsets 0 and 3 are
            // updated.
            if (sym) {
                for (int q = from; q < to; ++q)
                    Ni[rows[q] - i] += hk.value * vals[q];
            } else {
                for (int q = from; q < to; ++q)
                    Ni[rows[q]] += hk.value * vals[q];
            }
        }
        // h already carries the weights, so it also gives the right-hand side without another pass
        // over P.
        if (l != nullptr) {
            double sum = 0.0;
            for (const sparse_entry& hk : h)
                if (hk.col < l->rows)
                    sum += l->Get(l, hk.col, 0) * hk.value;
            n->Put(n, i, 0, sum);
        }
        if (progress)
            Count();
    }
    // N started with the square of A's factor and n with A's factor; P enters each once. Factors 2
    // for A and 3 for P give 12 for N and 6 for n.
    if (P != nullptr) {
        N->factor *= P->factor;
        if (l != nullptr)
            n->factor *= P->factor;
    }
    if (progress)
        Count();
}

}  // namespace

// Walks both rows once, moving past the smaller column: columns 1, 4, 7 and 4, 5, 7 meet at 4 and
// 7. The return value is kept apart from the sum because products can cancel to zero although
// columns are shared; without a shared column s is 0.
bool mult(const zeile* r1, const zeile* r2, double* s)
{
    const sparse_entry* a = sparse_row(*r1);
    const sparse_entry* b = sparse_row(*r2);
    int p = 0;
    int q = 0;
    bool common = false;
    double sum = 0.0;
    while (p < r1->count && q < r2->count) {
        if (a[p].col == b[q].col) {
            sum += a[p].value * b[q].value;
            common = true;
            ++p;
            ++q;
        } else if (a[p].col < b[q].col) {
            ++p;
        } else {
            ++q;
        }
    }
    *s = sum;
    return common;
}

void S_a_mal_b(matrix* A, matrix* B, matrix* R, int kind)
{
    MatInit(R, kind, A->rows, B->cols, A->factor * B->factor);
    if (B->type == SPARSE_TYP)
        MatUndefined("s_a_mal_b", SPARSE_TYP, 2040);
    bool b_dense_kind = B->type == NORM_TYP || B->type == SYM_TYP || B->type == DIAG_TYP;
    // The iterator visits just the stored elements of row i, which is complete for these two kinds
    // of A. A SPARSESYM_TYP A would lack the part left of its diagonal, so it ends in the message
    // below.
    if ((A->type == SPARSE_TYP || A->type == DIAG_TYP) && b_dense_kind) {
        for (int i = 0; i < A->rows; ++i) {
            int from, to;
            row_range(kind, i, B->cols - 1, &from, &to);
            for (int j = from; j <= to; ++j) {
                double sum = 0.0;
                getele it;
                for (int k = s_first(A, i, &it, 0); k >= 0; k = s_next(&it))
                    sum += B->Get(B, k, j) * *it.value;
                R->Put(R, i, j, sum);
            }
        }
        return;
    }
    if (A->type == NORM_TYP || A->type == SYM_TYP) {
        for (int i = 0; i < A->rows; ++i) {
            int from, to;
            row_range(kind, i, B->cols - 1, &from, &to);
            for (int j = from; j <= to; ++j) {
                double sum = 0.0;
                if (B->type == DIAG_TYP) {
                    sum = A->Get(A, i, j) * B->Get(B, j, j);
                } else {
                    for (int k = 0; k < B->rows; ++k)
                        sum += A->Get(A, i, k) * B->Get(B, k, j);
                }
                R->Put(R, i, j, sum);
            }
        }
        return;
    }
    // Both kinds are packed into one number for the message: A of kind 8 and B of kind 12 report
    // 92.
    MatUndefined("s_a_mal_b", 10 * A->type + B->type, 2038);
}

void S_a_mal_bt(matrix* A, matrix* B, matrix* R, int kind)
{
    if (R->type == SPARSE_TYP)
        MatUndefined("s_a_mal_bt", SPARSE_TYP, 2074);
    MatInit(R, kind, A->rows, B->rows, A->factor * B->factor);
    for (int i = 0; i < A->rows; ++i) {
        int from, to;
        row_range(kind, i, B->rows - 1, &from, &to);
        for (int j = from; j <= to; ++j) {
            double sum = 0.0;
            if (is_symmetric_kind(B->type)) {
                // the iterator sees only the upper triangle of row j
                for (int k = 0; k < B->cols; ++k)
                    sum += A->Get(A, i, k) * B->Get(B, j, k);
            } else {
                getele it;
                for (int k = s_first(B, j, &it, 0); k >= 0; k = s_next(&it))
                    sum += A->Get(A, i, k) * *it.value;
            }
            R->Put(R, i, j, sum);
        }
    }
}

// For sparse kinds, rows of A are taken in order, so each put lands at the end of its row in R and
// moves no entries. For symmetric kinds Put swaps the indices back into the upper triangle, which
// makes R a copy of A.
void S_trans_a(matrix* A, matrix* R)
{
    MatInit(R, A->type, A->cols, A->rows, A->factor);
    for (int i = 0; i < A->rows; ++i) {
        getele it;
        for (int k = s_first(A, i, &it, 0); k >= 0; k = s_next(&it))
            R->Put(R, k, i, *it.value);
    }
}

void a_plus_b(matrix* A, matrix* B, matrix* R, int kind)
{
    MatInit(R, kind, A->rows, A->cols, 1.0);
    for (int i = 0; i < A->rows; ++i) {
        int from, to;
        row_range(kind, i, A->cols - 1, &from, &to);
        for (int j = from; j <= to; ++j)
            R->Put(R, i, j, A->factor * A->Get(A, i, j));
    }
    // The second pass can add to R's stored values directly because R has factor 1.0: stored 3
    // with factor 2 plus stored 4 with factor 0.5 gives 6, then 8.
    for (int i = 0; i < A->rows; ++i) {
        int from, to;
        row_range(kind, i, A->cols - 1, &from, &to);
        if (B->type == DIAG_TYP) {
            // only the diagonal of B holds values
            if (i < from || i > to)
                continue;
            from = to = i;
        }
        for (int j = from; j <= to; ++j)
            R->Put(R, i, j, R->Get(R, i, j) + B->factor * B->Get(B, i, j));
    }
}

void S_a_plus_b(matrix* A, matrix* B, matrix* R, int kind) { a_plus_b(A, B, R, kind); }

void S_a_minus_b(matrix* A, matrix* B, matrix* R, int kind)
{
    // The sign is flipped for the one call and then restored, so B's stored values are never
    // touched.
    B->factor = -B->factor;
    a_plus_b(A, B, R, kind);
    B->factor = -B->factor;
}

// Works in place, reading each element once before overwriting it. For symmetric kinds the range
// covers the upper triangle only; a full range would subtract from each off-diagonal element
// twice.
void S_a_sub_b(matrix* A, matrix* B)
{
    for (int i = 0; i < A->rows; ++i) {
        int from, to;
        row_range(A->type, i, A->cols - 1, &from, &to);
        for (int j = from; j <= to; ++j)
            A->Put(A, i, j, A->factor * A->Get(A, i, j) - B->factor * B->Get(B, i, j));
    }
    // Reset only after the loops, since every element still needs the old factor.
    A->factor = 1.0;
}

// B must have sparse rows, as mult reads them as entries. Pairs of rows without a common column
// leave A untouched. For a symmetric A each pair is visited once, so no contribution is counted
// twice.
void S_a_add_bbt(matrix* A, matrix* B, bool add)
{
    for (int i = 0; i < B->rows; ++i) {
        int from, to;
        row_range(A->type, i, B->rows - 1, &from, &to);
        for (int j = from; j <= to; ++j) {
            double s;
            if (mult(&B->rowtab[i], &B->rowtab[j], &s))
                A->Put(A, i, j, add ? A->Get(A, i, j) + s : A->Get(A, i, j) - s);
        }
    }
}

void S_normalmatrix(matrix* A, matrix* P, matrix* l, matrix* N, matrix* n, int kind, bool progress)
{
    if (n == nullptr)
        l = nullptr;  // no right-hand side without a place for it
    MatInit(N, kind, A->rows, A->rows, A->factor * A->factor);
    if (A->type == SPARSE_TYP && (kind == NORM_TYP || kind == SYM_TYP)) {
        if (l != nullptr)
            MatInit(n, NORM_TYP, A->rows, 1, A->factor);
        normal_sparse(A, P, l, N, n, progress);
        return;
    }
    // Element i needs only pairs of entries within row i, so no column lists are built. Without P,
    // entries 2 and 3 give 4 + 9 = 13.
    if (A->type == SPARSE_TYP && kind == DIAG_TYP) {
        for (int i = 0; i < A->rows; ++i) {
            const zeile& z = A->rowtab[i];
            const sparse_entry* e = sparse_row(z);
            double sum = 0.0;
            for (int p = 0; p < z.count; ++p) {
                double inner = 0.0;
                for (int q = 0; q < z.count; ++q)
                    inner += (P != nullptr ? P->Get(P, e[q].col, e[p].col) : (p == q ? 1.0 : 0.0))
                             * e[q].value;
                sum += e[p].value * inner;
            }
            N->Put(N, i, i, sum);
        }
        if (P != nullptr)
            N->factor *= P->factor;
        return;
    }
    // Holds row i of A P and is reused for each row. Where P has fewer columns than A, the
    // remaining elements keep their initial zero.
    std::vector<double> work(static_cast<size_t>(A->cols > 0 ? A->cols : 1));
    for (int i = 0; i < A->rows; ++i) {
        if (P == nullptr) {
            for (int k = 0; k < A->cols; ++k)
                work[k] = A->Get(A, i, k);
        } else {
            for (int j = 0; j < P->cols && j < A->cols; ++j) {
                double sum = 0.0;
                if (P->type == DIAG_TYP) {
                    sum = A->Get(A, i, j) * P->Get(P, j, j);
                } else {
                    for (int k = 0; k < P->rows; ++k)
                        sum += A->Get(A, i, k) * P->Get(P, k, j);
                }
                work[j] = sum;
            }
        }
        // For a symmetric kind this computes both triangles; Put maps (i, j) and (j, i) to one
        // element, and the later value replaces the earlier one.
        int from = kind == DIAG_TYP ? i : 0;
        int to = kind == DIAG_TYP ? i : A->rows - 1;
        for (int j = from; j <= to; ++j) {
            double sum = 0.0;
            for (int k = 0; k < A->cols; ++k)
                sum += A->Get(A, j, k) * work[k];
            N->Put(N, i, j, sum);
        }
    }
    if (P != nullptr)
        N->factor *= P->factor;
}

void S_a_mal_b_mal_at(matrix* A, matrix* B, matrix* R, int kind)
{
    S_normalmatrix(A, B, nullptr, R, nullptr, kind, true);
}

void S_at_mal_b_mal_a(matrix* A, matrix* B, matrix* R, int kind)
{
    matrix T;
    // MatDef has to come first, because MatInit inside S_trans_a reads the type and row table of
    // T. T takes A's kind, so a sparse A still reaches the sparse branches of S_normalmatrix.
    MatDef(&T, "ht.spr");
    S_trans_a(A, &T);
    S_normalmatrix(&T, B, nullptr, R, nullptr, kind, true);
    MatExit(&T);
}
