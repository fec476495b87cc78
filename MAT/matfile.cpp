#include "MAT/matfile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/alloc.h"
#include "support/util.h"

int FileMode = 1;

namespace {

constexpr int kEntryBytes = 12;
constexpr int kLineSize = 256;  // lines of these files hold at most 80 characters

void put_le32(unsigned char* p, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    for (int b = 0; b < 4; ++b)
        p[b] = static_cast<unsigned char>(u >> (8 * b));
}

int32_t get_le32(const unsigned char* p)
{
    uint32_t u = 0;
    for (int b = 0; b < 4; ++b)
        u |= static_cast<uint32_t>(p[b]) << (8 * b);
    return static_cast<int32_t>(u);
}

void put_le_double(unsigned char* p, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int b = 0; b < 8; ++b)
        p[b] = static_cast<unsigned char>(u >> (8 * b));
}

double get_le_double(const unsigned char* p)
{
    uint64_t u = 0;
    for (int b = 0; b < 8; ++b)
        u |= static_cast<uint64_t>(p[b]) << (8 * b);
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

bool has_column_line(int type) { return type != SYM_TYP && type != DIAG_TYP; }

void write_header(FILE* f, const matrix* m)
{
    char header[kBinaryDataOffset] = {};
    int len;
    if (has_column_line(m->type))
        len = std::snprintf(header, sizeof header, "%d\n%d\n%d\n", m->type, m->rows, m->cols);
    else
        len = std::snprintf(header, sizeof header, "%d\n%d\n", m->type, m->rows);
    if (FileMode == 2)
        std::fwrite(header, 1, sizeof header, f);
    else
        std::fwrite(header, 1, static_cast<size_t>(len), f);
}

void write_sparse_text(FILE* f, const matrix* m)
{
    int last = 0;
    for (int i = 0; i < m->rows; ++i) {
        const zeile& z = m->rowtab[i];
        const sparse_entry* e = sparse_row(z);
        if (z.count == 0 || e[0].col > last) {
            std::fprintf(f, "%d %26.18le\n", 0, 0.0);
            last = 0;
        }
        for (int p = 0; p < z.count; ++p) {
            std::fprintf(f, "%d %26.18le\n", e[p].col, m->factor * e[p].value);
            last = e[p].col;
        }
    }
}

void write_sparse_binary(FILE* f, const matrix* m)
{
    std::vector<unsigned char> buf;
    for (int i = 0; i < m->rows; ++i) {
        const zeile& z = m->rowtab[i];
        const sparse_entry* e = sparse_row(z);
        buf.assign(4 + static_cast<size_t>(z.count) * kEntryBytes, 0);
        put_le32(buf.data(), z.count);
        for (int p = 0; p < z.count; ++p) {
            unsigned char* at = buf.data() + 4 + static_cast<size_t>(p) * kEntryBytes;
            put_le32(at, e[p].col);
            put_le_double(at + 4, m->factor * e[p].value);
        }
        std::fwrite(buf.data(), 1, buf.size(), f);
    }
}

void read_sparse_text(FILE* f, matrix* m)
{
    int row = 0;
    int last = -1;
    int fill = 0;
    char line[kLineSize];
    while (std::fgets(line, sizeof line, f) != nullptr && row < m->rows) {
        double a, b;
        int got = std::sscanf(line, "%lf %lf", &a, &b);
        if (got == 2) {
            int c = static_cast<int>(a);
            if (c <= last)
                ++row;
            last = c;
            // a marker's zero is not put: in a sparse symmetric matrix the put
            // at (row, 0) would remove the stored element (0, row)
            if (row < m->rows && c >= 0 && c < m->cols && std::fabs(b) >= mach_eps)
                m->Put(m, row, c, b);
        } else if (got == 1) {
            m->Put(m, row, fill, a);
            if (++fill >= m->cols) {
                fill = 0;
                ++row;
            }
        }
    }
}

void read_sparse_binary(FILE* f, matrix* m)
{
    std::vector<unsigned char> buf;
    for (int i = 0; i < m->rows; ++i) {
        unsigned char head[4];
        if (std::fread(head, 1, 4, f) != 4)
            return;
        int count = get_le32(head);
        // a damaged count ends the data instead of a huge allocation
        if (count < 0 || count > m->cols)
            return;
        if (count == 0)
            continue;
        buf.resize(static_cast<size_t>(count) * kEntryBytes);
        size_t got = std::fread(buf.data(), kEntryBytes, static_cast<size_t>(count), f);
        zeile& z = m->rowtab[i];
        z.data = CallocOf<sparse_entry>(static_cast<size_t>(count));
        sparse_entry* e = sparse_row(z);
        for (size_t p = 0; p < got; ++p) {
            e[p].col = get_le32(buf.data() + p * kEntryBytes);
            e[p].value = get_le_double(buf.data() + p * kEntryBytes + 4);
        }
        z.count = static_cast<int>(got);
        if (got != static_cast<size_t>(count))
            return;
    }
}

}  // namespace

void toFile(FILE* file, double v)
{
    if (FileMode == 2) {
        unsigned char b[8];
        put_le_double(b, v);
        std::fwrite(b, 1, sizeof b, file);
    } else {
        std::fprintf(file, "%26.18le\n", v);
    }
}

double fromFile(FILE* file)
{
    double v = 0.0;
    if (FileMode == 2) {
        unsigned char b[8];
        if (std::fread(b, 1, sizeof b, file) == sizeof b)
            v = get_le_double(b);
    } else if (std::fscanf(file, "%lf", &v) != 1) {
        v = 0.0;
    }
    return v;
}

void SaveMat(matrix* m)
{
    OutputPtr f = OpenOutput(m->name, FileMode == 2 ? "wb" : "w");
    write_header(f.get(), m);
    switch (m->type) {
    case NORM_TYP:
        for (int i = 0; i < m->rows; ++i)
            for (int j = 0; j < m->cols; ++j)
                toFile(f.get(), m->factor * m->Get(m, i, j));
        break;
    case SYM_TYP:
        for (int i = 0; i < m->rows; ++i)
            for (int j = i; j < m->cols; ++j)
                toFile(f.get(), m->factor * m->Get(m, i, j));
        break;
    case DIAG_TYP:
        for (int i = 0; i < m->rows; ++i)
            toFile(f.get(), m->factor * m->Get(m, i, i));
        break;
    default:
        if (FileMode == 2)
            write_sparse_binary(f.get(), m);
        else
            write_sparse_text(f.get(), m);
        break;
    }
}

bool LoadMatrix(matrix* m)
{
    FilePtr f(myfopen(m->name, FileMode == 2 ? "rb" : "r"));
    char line[kLineSize] = {};
    if (std::fgets(line, sizeof line, f.get()) == nullptr)
        line[0] = '\0';
    int type = 0;
    double factor = 1.0;
    if (std::sscanf(line, "%d %lf", &type, &factor) < 2)
        factor = 1.0;
    int rows = 0;
    int cols = 0;
    if (std::fscanf(f.get(), "%d", &rows) != 1)
        rows = 0;
    if (has_column_line(type)) {
        if (std::fscanf(f.get(), "%d", &cols) != 1)
            cols = 0;
    } else {
        cols = rows;
    }
    if (rows < 0)
        rows = 0;
    if (cols < 0)
        cols = 0;
    MatInit(m, type, rows, cols, factor);
    if (FileMode == 2)
        std::fseek(f.get(), kBinaryDataOffset, SEEK_SET);
    switch (type) {
    case NORM_TYP:
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                m->Put(m, i, j, fromFile(f.get()));
        break;
    case SYM_TYP:
        for (int i = 0; i < rows; ++i)
            for (int j = i; j < cols; ++j)
                m->Put(m, i, j, fromFile(f.get()));
        break;
    case DIAG_TYP:
        for (int i = 0; i < rows; ++i)
            m->Put(m, i, i, fromFile(f.get()));
        break;
    case SPARSE_TYP:
    case SPARSESYM_TYP:
        if (FileMode == 2)
            read_sparse_binary(f.get(), m);
        else
            read_sparse_text(f.get(), m);
        break;
    default:
        // no accessors for an unknown kind: the matrix stays shaped and empty
        break;
    }
    CheckRead(f.get(), m->name);
    return true;
}

namespace {

// Runs `body` in binary mode with m named `filename`; restores both.
template <class Body>
void with_tmp_name(matrix* m, const char* filename, Body body)
{
    int mode = FileMode;
    char* name = m->name;
    m->name = dynstring(filename);
    FileMode = 2;
    body();
    FileMode = mode;
    freedynstring(&m->name);
    m->name = name;
}

}  // namespace

void SaveMatrixTMP(matrix* m, const char* filename)
{
    with_tmp_name(m, filename, [m] { SaveMat(m); });
}

bool LoadMatrixTMP(matrix* m, const char* filename)
{
    bool ok = false;
    with_tmp_name(m, filename, [m, &ok] { ok = LoadMatrix(m); });
    return ok;
}

void matlab_low(FILE* file, const char* var, const matrix* m)
{
    std::fprintf(file, "X%s=[", var);
    for (int i = 0; i < m->rows; ++i) {
        for (int j = 0; j < m->cols; ++j) {
            if (m->type == DIAG_TYP && i != j)
                std::fprintf(file, "0 ");
            else
                std::fprintf(file, "%16.12lg ", m->factor * m->Get(m, i, j));
        }
        std::fprintf(file, "\n");
    }
    std::fprintf(file, "]\n");
}

void SaveMatrix(const matrix* m)
{
    std::string base(m->name != nullptr ? m->name : "");
    size_t dot = base.find('.');
    if (dot != std::string::npos)
        base.erase(dot);
    std::string path = base + ".m";
    OutputPtr f = OpenOutput(path.c_str(), FileMode == 2 ? "wb" : "w");
    matlab_low(f.get(), base.c_str(), m);
}

void SaveMatLab(const matrix* m) { SaveMatrix(m); }

void Out(const char* p, const matrix* x, const matrix* s, const matrix* k)
{
    OutputPtr f = OpenOutput("xerg.m", FileMode == 2 ? "ab" : "a");
    std::string prefix(p);
    matlab_low(f.get(), (prefix + "x").c_str(), x);
    matlab_low(f.get(), (prefix + "s").c_str(), s);
    matlab_low(f.get(), (prefix + "k").c_str(), k);
}
