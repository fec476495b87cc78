// Matrix files in text or binary form, temporary matrix files and MATLAB
// scripts of matrices.
//
// Owns `FileMode` (1 text, the default; 2 binary, set by the option -b). The
// file of a matrix is named by its `name`. Every file holds true values
// (factor times stored value), so a matrix read back has factor 1.0 unless the
// file's first line names another.
//
// Matrix file layout (both modes start with the same text header):
//
//   text header   "%d\n" kind; "%d\n" rows; "%d\n" columns, the last for
//                 NORM_TYP and the sparse kinds only (SYM_TYP and DIAG_TYP
//                 are square). A reader also accepts a factor ("%lf") after
//                 a blank on the first line; the writer never writes it.
//   text data     right after the header, one "%26.18le\n" per value:
//                 NORM_TYP row by row, SYM_TYP the upper triangle row by row
//                 (row i: columns i .. n-1), DIAG_TYP the diagonal; sparse
//                 kinds one "%d %26.18le\n" (column, value) per entry, rows
//                 told apart by a column not greater than the one before and
//                 by marker lines "0 0.0" where a row would not show it.
//
//   binary        offset  size      content
//                 0       64        the text header, zero padded
//                 64      8 each    dense kinds: the values as above, IEEE 754
//                                   doubles, little-endian
//                 64      per row   sparse kinds: entry count (int32 LE), then
//                                   count entries of 12 bytes each:
//                                     +0  int32 LE  column
//                                     +4  double LE value
#pragma once

#include <cstdio>

#include "MAT/matrix.h"

extern int FileMode;

// What the outputs' check calls the files written here, in the message that
// refuses another output onto one of them: the MATLAB file of a matrix
// (debug mode, the closing check), the results file xerg.m and the
// temporary matrix files.
constexpr const char* kMatrixFileWhat = "eine Matrixdatei";
constexpr const char* kResultsFileWhat = "die MATLAB-Ergebnisdatei";
constexpr const char* kTempFileWhat = "eine Zwischendatei";

constexpr int kBinaryDataOffset = 64;

void SaveMat(matrix* m);
// Reads m from its file; a file that cannot be read, ends before its header
// says, or holds a word that is no number ends the run with message 28
// naming the file and the line (text) or the value or row (binary).
bool LoadMatrix(matrix* m);
// Binary form under `filename`; FileMode and m's name are restored afterwards.
void SaveMatrixTMP(matrix* m, const char* filename);
bool LoadMatrixTMP(matrix* m, const char* filename);

// One value in the form of FileMode.
void toFile(FILE* file, double v);
double fromFile(FILE* file);

// One MATLAB assignment of m to the variable "X" + var.
void matlab_low(FILE* file, const char* var, const matrix* m);
// m to the MATLAB file named by m's name up to its first point, plus ".m".
void SaveMatrix(const matrix* m);
void SaveMatLab(const matrix* m);
// Appends the assignments of x, s and k ("X" + p + "x", "s", "k") to xerg.m.
void Out(const char* p, const matrix* x, const matrix* s, const matrix* k);
