// The matrix record of the adjustment and its five storage kinds.
//
// A `matrix` owns its name (also the file name of its matrix files), its row
// table and the storage of every row. Element values are `factor` times the
// stored value; `Get`, `Put` and `Addr` work on stored values only, the
// operations of products.h, inverse.h and matfile.h apply the factor.
//
// Invariants: indices are 0-based; a sparse row keeps its first `count`
// entries in strictly increasing column order and never stores a value whose
// magnitude is below `mach_eps`; symmetric kinds store the upper triangle
// (j >= i) only; a diagonal matrix keeps its diagonal in row 0.
#pragma once

#include <type_traits>

constexpr int NORM_TYP = 1;       // dense, every row `cols` doubles
constexpr int SYM_TYP = 4;        // symmetric, row i holds columns i .. cols-1
constexpr int DIAG_TYP = 5;       // diagonal, row 0 holds the diagonal
constexpr int SPARSE_TYP = 8;     // sparse rows of (column, value) entries
constexpr int SPARSESYM_TYP = 12; // sparse upper triangle

// One stored element of a sparse row.
struct sparse_entry {
    int col;
    double value;
};
static_assert(std::is_trivially_copyable_v<sparse_entry>, "sparse rows are moved with memmove");

// A row: `count` doubles (dense kinds) or `count` sparse entries.
struct zeile {
    int count;
    void* data;
};

struct matrix;
using MatGet = double (*)(const matrix* m, int i, int j);
using MatPut = void (*)(matrix* m, int i, int j, double v);
using MatAddr = double* (*)(matrix* m, int i, int j);

struct matrix {
    char* name;
    int type;   // 0 declared, else one of the kinds above
    int flag;   // cleared by MatInit and MatExit, carries no meaning
    int rows;
    int cols;
    double factor;
    zeile* rowtab;
    MatGet Get;
    MatPut Put;
    MatAddr Addr;
};

// Row iterator over the stored elements of one row.
struct getele {
    zeile* row;
    int type;
    int base;     // first column of the row's storage (SYM_TYP), else 0 or the row
    int pos;
    double* value;
};

inline double* dense_row(const zeile& z) { return static_cast<double*>(z.data); }
inline sparse_entry* sparse_row(const zeile& z) { return static_cast<sparse_entry*>(z.data); }
inline bool is_sparse_kind(int type) { return type == SPARSE_TYP || type == SPARSESYM_TYP; }

void MatDef(matrix* m, const char* name);
void MatInit(matrix* m, int type, int rows, int cols, double factor);
// Shapes m as a matrix of the given kind without storage whose elements come
// from `get` (a cofactor matrix held by a factorisation); putting an element
// ends the run with message 70.
void MatInitBerechnet(matrix* m, int type, int rows, int cols, MatGet get);
void MatDelete(matrix* m);
void MatExit(matrix* m);

double GetNORM_TYP(const matrix* m, int i, int j);
void PutNORM_TYP(matrix* m, int i, int j, double v);
double* getNORM_TYP(matrix* m, int i, int j);
double GetSYM_TYP(const matrix* m, int i, int j);
void PutSYM_TYP(matrix* m, int i, int j, double v);
double* getSYM_TYP(matrix* m, int i, int j);
double GetDIAG_TYP(const matrix* m, int i, int j);
void PutDIAG_TYP(matrix* m, int i, int j, double v);
double* getDIAG_TYP(matrix* m, int i, int j);
double GetSPARSE_TYP(const matrix* m, int i, int j);
void PutSPARSE_TYP(matrix* m, int i, int j, double v);
double* getSPARSE_TYP(matrix* m, int i, int j);
double GetSPARSESYM_TYP(const matrix* m, int i, int j);
void PutSPARSESYM_TYP(matrix* m, int i, int j, double v);

// Position of column j in a sparse row, -1 when absent.
int SucheInZeile(const zeile* row, int j);

// First stored column >= j0 of row i (its value at it->value), -1 when none.
int s_first(matrix* m, int i, getele* it, int j0);
// Next stored column of the row, -1 at its end.
int s_next(getele* it);

void MELDE(const char* text);

// Message 70: an operation the matrix library does not define for a kind.
[[noreturn]] void MatUndefined(const char* operation, int kind, int line);
