#include "MAT/matrix.h"

#include <malloc.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "support/alloc.h"
#include "support/messages.h"
#include "support/util.h"

namespace {

// Entries a sparse row gets room for with its first one: the rows of a
// design or normal matrix hold a few dozen.
constexpr std::size_t kErsteZeile = 4;

// First position in the sparse row whose column is >= j (count when none).
int lower_bound_col(const zeile& z, int j)
{
    const sparse_entry* e = sparse_row(z);
    int lo = 0;
    int hi = z.count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (e[mid].col < j)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void order(int& i, int& j)
{
    if (i > j)
        std::swap(i, j);
}

}  // namespace

[[noreturn]] void MatUndefined(const char* operation, int kind, int line)
{
    ExitError(70, operation, kind, "sparse", line);
}

void MatDef(matrix* m, const char* name)
{
    m->name = dynstring(name);
    m->type = 0;
    m->flag = 0;
    m->rows = 0;
    m->cols = 0;
    m->factor = 1.0;
    m->rowtab = nullptr;
    m->Get = nullptr;
    m->Put = nullptr;
    m->Addr = nullptr;
}

void MatInit(matrix* m, int type, int rows, int cols, double factor)
{
    if (m->type != 0)
        MatDelete(m);
    if (m->rowtab != nullptr) {
        FREE(m->rowtab);
        m->rowtab = nullptr;
    }
    m->type = type;
    m->rows = rows;
    m->cols = cols;
    m->factor = factor;
    m->flag = 0;
    m->rowtab = CallocOf<zeile>(rows > 0 ? rows : 1);
    switch (type) {
    case NORM_TYP: {
        m->Get = GetNORM_TYP;
        m->Put = PutNORM_TYP;
        m->Addr = getNORM_TYP;
        // The rows lie one after the other in one block (a vector of the
        // observations has millions of rows of one value each, and a block
        // per row cost more than the values); MatDelete frees the block
        // through the first row.
        const std::size_t stride = static_cast<std::size_t>(cols > 0 ? cols : 1);
        if (rows > 0) {
            double* block = CallocOf<double>(static_cast<std::size_t>(rows) * stride);
            for (int i = 0; i < rows; ++i) {
                m->rowtab[i].count = cols;
                m->rowtab[i].data = block + static_cast<std::size_t>(i) * stride;
            }
        }
        break;
    }
    case SYM_TYP:
        m->Get = GetSYM_TYP;
        m->Put = PutSYM_TYP;
        m->Addr = getSYM_TYP;
        for (int i = 0; i < rows; ++i) {
            int n = cols - i;
            m->rowtab[i].count = n > 0 ? n : 0;
            m->rowtab[i].data = CallocOf<double>(n > 0 ? n : 1);
        }
        break;
    case DIAG_TYP:
        m->Get = GetDIAG_TYP;
        m->Put = PutDIAG_TYP;
        m->Addr = getDIAG_TYP;
        if (rows > 0) {
            m->rowtab[0].count = cols;
            m->rowtab[0].data = CallocOf<double>(cols > 0 ? cols : 1);
        }
        break;
    case SPARSE_TYP:
        m->Get = GetSPARSE_TYP;
        m->Put = PutSPARSE_TYP;
        m->Addr = getSPARSE_TYP;
        break;
    case SPARSESYM_TYP:
        m->Get = GetSPARSESYM_TYP;
        m->Put = PutSPARSESYM_TYP;
        m->Addr = getSPARSE_TYP;
        break;
    default:
        // no other kind is ever created; the matrix stays without accessors
        m->Get = nullptr;
        m->Put = nullptr;
        m->Addr = nullptr;
        break;
    }
}

namespace {
void PutBerechnet(matrix* m, int, int, double) { MatUndefined("put", m->type, 0); }
double* AddrBerechnet(matrix* m, int, int) { MatUndefined("addr", m->type, 0); }
}  // namespace

void MatInitBerechnet(matrix* m, int type, int rows, int cols, MatGet get)
{
    MatInit(m, 0, rows, 0, 1.0);
    m->type = type;
    m->cols = cols;
    m->Get = get;
    m->Put = PutBerechnet;
    m->Addr = AddrBerechnet;
}

void MatDelete(matrix* m)
{
    if (m->rowtab == nullptr)
        return;
    // a diagonal and a full matrix hold all their values in the first row's
    // block; the other rows of a full one point into it
    const bool oneBlock = m->type == DIAG_TYP || m->type == NORM_TYP;
    int last = oneBlock ? (m->rows > 0 ? 0 : -1) : m->rows - 1;
    for (int i = oneBlock ? m->rows - 1 : -1; i > 0; --i) {
        m->rowtab[i].data = nullptr;
        m->rowtab[i].count = 0;
    }
    for (int i = last; i >= 0; --i) {
        if (m->rowtab[i].data != nullptr)
            FREE(m->rowtab[i].data);
        m->rowtab[i].data = nullptr;
        m->rowtab[i].count = 0;
    }
}

void MatExit(matrix* m)
{
    freedynstring(&m->name);
    m->name = nullptr;
    if (m->rowtab != nullptr) {
        MatDelete(m);
        FREE(m->rowtab);
        m->rowtab = nullptr;
    }
    m->type = 0;
    m->cols = 0;
    m->rows = 0;
    m->flag = 0;
    m->factor = 1.0;
}

double GetNORM_TYP(const matrix* m, int i, int j) { return dense_row(m->rowtab[i])[j]; }
void PutNORM_TYP(matrix* m, int i, int j, double v) { dense_row(m->rowtab[i])[j] = v; }
double* getNORM_TYP(matrix* m, int i, int j) { return dense_row(m->rowtab[i]) + j; }

double GetSYM_TYP(const matrix* m, int i, int j)
{
    order(i, j);
    return dense_row(m->rowtab[i])[j - i];
}
void PutSYM_TYP(matrix* m, int i, int j, double v)
{
    order(i, j);
    dense_row(m->rowtab[i])[j - i] = v;
}
double* getSYM_TYP(matrix* m, int i, int j)
{
    order(i, j);
    return dense_row(m->rowtab[i]) + (j - i);
}

double GetDIAG_TYP(const matrix* m, int i, int j)
{
    return i != j ? 0.0 : dense_row(m->rowtab[0])[j];
}
void PutDIAG_TYP(matrix* m, int, int j, double v) { dense_row(m->rowtab[0])[j] = v; }
double* getDIAG_TYP(matrix* m, int, int j) { return dense_row(m->rowtab[0]) + j; }

int SucheInZeile(const zeile* row, int j)
{
    if (row->count == 0)
        return -1;
    int p = lower_bound_col(*row, j);
    return (p < row->count && sparse_row(*row)[p].col == j) ? p : -1;
}

double GetSPARSE_TYP(const matrix* m, int i, int j)
{
    int p = SucheInZeile(&m->rowtab[i], j);
    return p < 0 ? 0.0 : sparse_row(m->rowtab[i])[p].value;
}

double* getSPARSE_TYP(matrix* m, int i, int j)
{
    int p = SucheInZeile(&m->rowtab[i], j);
    return p < 0 ? nullptr : &sparse_row(m->rowtab[i])[p].value;
}

void PutSPARSE_TYP(matrix* m, int i, int j, double v)
{
    zeile& z = m->rowtab[i];
    int p = z.count > 0 ? lower_bound_col(z, j) : 0;
    bool found = p < z.count && sparse_row(z)[p].col == j;
    if (std::fabs(v) < mach_eps) {
        // a zero is never stored; storage is kept for later puts
        if (found) {
            sparse_entry* e = sparse_row(z);
            std::memmove(e + p, e + p + 1, sizeof(sparse_entry) * (z.count - p - 1));
            --z.count;
        }
        return;
    }
    if (found) {
        sparse_row(z)[p].value = v;
        return;
    }
    if (z.data == nullptr) {
        z.data = CallocOf<sparse_entry>(kErsteZeile);
        z.count = 0;
        p = 0;
    } else if (malloc_usable_size(z.data) < sizeof(sparse_entry) * (static_cast<std::size_t>(z.count) + 1)) {
        // A row filled entry by entry grows by half its length at a time,
        // so that it is moved a few times instead of once per entry. The
        // room is asked of the allocator, since rows read from a file or
        // built elsewhere are allocated to their exact length.
        const std::size_t neu = static_cast<std::size_t>(z.count) + static_cast<std::size_t>(z.count) / 2 + 1;
        z.data = REALLOC(z.data, sizeof(sparse_entry) * neu);
    }
    sparse_entry* e = sparse_row(z);
    std::memmove(e + p + 1, e + p, sizeof(sparse_entry) * (z.count - p));
    e[p].col = j;
    e[p].value = v;
    ++z.count;
}

double GetSPARSESYM_TYP(const matrix* m, int i, int j)
{
    order(i, j);
    return GetSPARSE_TYP(m, i, j);
}

void PutSPARSESYM_TYP(matrix* m, int i, int j, double v)
{
    order(i, j);
    PutSPARSE_TYP(m, i, j, v);
}

int s_first(matrix* m, int i, getele* it, int j0)
{
    it->type = m->type;
    it->pos = 0;
    it->value = nullptr;
    switch (m->type) {
    case NORM_TYP:
        it->row = &m->rowtab[i];
        it->base = 0;
        if (j0 >= it->row->count)
            return -1;
        it->pos = j0;
        it->value = dense_row(*it->row) + j0;
        return j0;
    case SYM_TYP: {
        it->row = &m->rowtab[i];
        it->base = i;
        int j = j0 > i ? j0 : i;
        if (j - i >= it->row->count)
            return -1;
        it->pos = j - i;
        it->value = dense_row(*it->row) + it->pos;
        return j;
    }
    case DIAG_TYP:
        it->row = &m->rowtab[0];
        it->base = 0;
        if (j0 > i)
            return -1;
        it->pos = i;
        it->value = dense_row(*it->row) + i;
        return i;
    case SPARSE_TYP:
    case SPARSESYM_TYP: {
        it->row = &m->rowtab[i];
        it->base = i;
        const sparse_entry* e = sparse_row(*it->row);
        for (int p = 0; p < it->row->count; ++p) {
            if (e[p].col >= j0) {
                it->pos = p;
                it->value = &sparse_row(*it->row)[p].value;
                return e[p].col;
            }
        }
        return -1;
    }
    default:
        MatUndefined("s_first", m->type, 1245);
    }
}

int s_next(getele* it)
{
    switch (it->type) {
    case NORM_TYP:
    case SYM_TYP:
        if (it->pos + 1 >= it->row->count)
            return -1;
        ++it->pos;
        it->value = dense_row(*it->row) + it->pos;
        return it->pos + it->base;
    case DIAG_TYP:
        return -1;
    case SPARSE_TYP:
    case SPARSESYM_TYP:
        if (it->pos + 1 >= it->row->count)
            return -1;
        ++it->pos;
        it->value = &sparse_row(*it->row)[it->pos].value;
        return sparse_row(*it->row)[it->pos].col;
    default:
        MatUndefined("s_next", it->type, 1320);
    }
}

void MELDE(const char* text) { Meldung("%s", text); }
