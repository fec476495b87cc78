#include "MAT/matfile.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/alloc.h"
#include "support/messages.h"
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

// Reads a matrix file and knows where it stands in it, so that a file that
// ends early (a run cut off while writing it, a full disk) ends the run
// naming the line or the value that is missing instead of leaving the rest
// of the matrix zero.
struct MatReader {
    FILE* f;
    const char* name;
    int line = 1;  // text: the line the reader stands on

    [[noreturn]] void Short(const std::string& what) const
    {
        CheckRead(f, name);
        const std::string reason = "ist zu kurz: " + what + " fehlt";
        ExitError(28, name, reason.c_str());
    }
    [[noreturn]] void ShortLine() const { Short(FormatText("Zeile %d", line)); }

    // The next blank-separated word of a text file.
    std::string Word()
    {
        int c;
        while ((c = std::getc(f)) != EOF && std::isspace(c))
            if (c == '\n')
                ++line;
        if (c == EOF)
            ShortLine();
        std::string w(1, static_cast<char>(c));
        while ((c = std::getc(f)) != EOF && !std::isspace(c))
            w += static_cast<char>(c);
        // Every line the writer writes ends with its newline: a word at the
        // very end of the file may have lost digits.
        if (c == EOF)
            Short(FormatText("das Ende von Zeile %d", line));
        std::ungetc(c, f);
        return w;
    }

    double TextValue()
    {
        const std::string w = Word();
        char* end = nullptr;
        const double v = std::strtod(w.c_str(), &end);
        if (end == w.c_str() || *end != '\0') {
            const std::string reason = FormatText("Zeile %d: '%s' ist keine Zahl", line, w.c_str());
            ExitError(28, name, reason.c_str());
        }
        return v;
    }

    int TextCount()
    {
        const std::string w = Word();
        char* end = nullptr;
        const long v = std::strtol(w.c_str(), &end, 10);
        if (end == w.c_str() || *end != '\0' || v < 0 || v > INT32_MAX) {
            const std::string reason = FormatText("Zeile %d: '%s' ist keine Anzahl", line, w.c_str());
            ExitError(28, name, reason.c_str());
        }
        return static_cast<int>(v);
    }

    // Value k (0-based) of the data: text one a line, binary 8 bytes each
    // from offset 64.
    double Value(long k)
    {
        if (FileMode != 2)
            return TextValue();
        unsigned char b[8];
        if (std::fread(b, 1, sizeof b, f) != sizeof b)
            Short(FormatText("Wert %ld (Byte %ld)", k + 1, kBinaryDataOffset + 8 * k));
        return get_le_double(b);
    }
};

void read_sparse_text(MatReader* in, matrix* m)
{
    int row = 0;
    int last = -1;
    int fill = 0;
    char line[kLineSize];
    bool ended = true;  // the last line read had its newline
    while (row < m->rows && std::fgets(line, sizeof line, in->f) != nullptr) {
        const std::size_t len = std::strlen(line);
        ended = len > 0 && line[len - 1] == '\n';
        if (ended)
            ++in->line;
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
    // Every row shows in the file (an empty one by its marker line), so a
    // complete file reaches the last row, its last line whole.
    if (!ended)
        in->Short(FormatText("das Ende von Zeile %d", in->line));
    if (m->rows > 0 && row < m->rows - 1)
        in->ShortLine();
}

void read_sparse_binary(MatReader* in, matrix* m)
{
    std::vector<unsigned char> buf;
    for (int i = 0; i < m->rows; ++i) {
        const std::string where = FormatText("Matrixzeile %d", i + 1);
        unsigned char head[4];
        if (std::fread(head, 1, 4, in->f) != 4)
            in->Short(where);
        int count = get_le32(head);
        // a damaged count ends the data instead of a huge allocation
        if (count < 0 || count > m->cols) {
            const std::string reason = FormatText("%s: %d Elemente bei %d Spalten", where.c_str(), count, m->cols);
            ExitError(28, in->name, reason.c_str());
        }
        if (count == 0)
            continue;
        buf.resize(static_cast<size_t>(count) * kEntryBytes);
        if (std::fread(buf.data(), kEntryBytes, static_cast<size_t>(count), in->f) != static_cast<size_t>(count))
            in->Short(where);
        zeile& z = m->rowtab[i];
        z.data = CallocOf<sparse_entry>(static_cast<size_t>(count));
        sparse_entry* e = sparse_row(z);
        for (int p = 0; p < count; ++p) {
            e[p].col = get_le32(buf.data() + static_cast<size_t>(p) * kEntryBytes);
            e[p].value = get_le_double(buf.data() + static_cast<size_t>(p) * kEntryBytes + 4);
        }
        z.count = count;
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
    WillWrite(m->name, kTempFileWhat);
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
    MatReader in{f.get(), m->name};
    char line[kLineSize] = {};
    if (std::fgets(line, sizeof line, f.get()) == nullptr)
        in.ShortLine();
    // The first line is taken whole however long it is.
    while (std::strchr(line, '\n') == nullptr) {
        char rest[kLineSize];
        if (std::fgets(rest, sizeof rest, f.get()) == nullptr)
            break;
        if (std::strchr(rest, '\n') != nullptr)
            break;
    }
    in.line = 2;
    int type = 0;
    double factor = 1.0;
    if (std::sscanf(line, "%d %lf", &type, &factor) < 2)
        factor = 1.0;
    const int rows = in.TextCount();
    const int cols = has_column_line(type) ? in.TextCount() : rows;
    MatInit(m, type, rows, cols, factor);
    if (FileMode == 2)
        std::fseek(f.get(), kBinaryDataOffset, SEEK_SET);
    else {
        // The values start on the line after the header.
        int c;
        while ((c = std::getc(f.get())) != EOF && c != '\n') {
        }
        ++in.line;
    }
    long k = 0;
    switch (type) {
    case NORM_TYP:
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                m->Put(m, i, j, in.Value(k++));
        break;
    case SYM_TYP:
        for (int i = 0; i < rows; ++i)
            for (int j = i; j < cols; ++j)
                m->Put(m, i, j, in.Value(k++));
        break;
    case DIAG_TYP:
        for (int i = 0; i < rows; ++i)
            m->Put(m, i, i, in.Value(k++));
        break;
    case SPARSE_TYP:
    case SPARSESYM_TYP:
        if (FileMode == 2)
            read_sparse_binary(&in, m);
        else
            read_sparse_text(&in, m);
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
    // Named before it opens: a matrix file that no plan of the run named
    // still never overwrites another output.
    WillWrite(path.c_str(), kMatrixFileWhat);
    OutputPtr f = OpenOutput(path.c_str(), FileMode == 2 ? "wb" : "w");
    matlab_low(f.get(), base.c_str(), m);
}

void SaveMatLab(const matrix* m) { SaveMatrix(m); }

void Out(const char* p, const matrix* x, const matrix* s, const matrix* k)
{
    WillWrite("xerg.m", kResultsFileWhat);
    OutputPtr f = OpenOutput("xerg.m", FileMode == 2 ? "ab" : "a");
    std::string prefix(p);
    matlab_low(f.get(), (prefix + "x").c_str(), x);
    matlab_low(f.get(), (prefix + "s").c_str(), s);
    matlab_low(f.get(), (prefix + "k").c_str(), k);
}
