// Accessors of the network model shared by the engine, the listing, the XML
// export and the plots: names of ids, point codes, unknown flags as text, the
// scale printing rule, the datum brackets and target-height lines of the
// re-readable input form, the per-type observation summary, the centroid
// offsets of coordinate observations, and the standard deviations and
// correlations of unknowns from `Qxx`.
//
// Owns `isDatum` (a .Datumspunkte bracket is open in the input form being
// written). Invariant: a returned name or code lives in its store's buffer
// until the next lookup in that store.
#pragma once

#include <cstdint>
#include <cstdio>

#include "MAT/matrix.h"
#include "model/records.h"
#include "ndx/table.h"

extern bool isDatum;

const char* getname(db* list, int id);
const char* GetName(int id);   // point space
const char* GetNameP(int id);  // parameter space
const char* GetPCode(int id);  // without its quotes; "" for -1

const char* X0Nr2Str(int n, const int* x0nr);
bool isMasstabPPM(double m);
void _printMasstab(FILE* out, bool ppm, const char* format, double value);
void PrintMasstab(FILE* out, bool ppm, const char* format, const char* ppmFormat, double m);
void PrintMasstabDiff(FILE* out, bool ppm, const char* format, const char* ppmFormat, double d);

void ErgebnisDatumStart(FILE* out, bool datum);
void ErgebnisDatumEnd(FILE* out, bool listing);
void pSetParameters(FILE* out, int typeRow, const mwert* obs, double* last, bool listing);

// The number of observations per type: into the listing, or (out null) on the
// console.
void ErgebnisMesswertTypen(FILE* out, bool listing);

// Standard deviations and correlations of unknowns: `S0` times the cofactors
// of `Qxx` (or of a given cofactor matrix).
double getQxxyy(int i, int j);
double GetQxx(int i);
double GetQxxyy(int i, int j);
double getqxx_it(matrix* m, int i);
double getkoor_it(matrix* m, int i, int j);
double GetKoor(int i, int j);
using KoorGetter = double (*)(matrix* m, int i, int j);
void pkorrelation_it(FILE* out, const char* label, const char* format, const int* x0nr, int n, matrix* m,
                     KoorGetter getter);
void pKorrelation(FILE* out, const char* format, const int* x0nr, int n);

void SchwerpktXYZ();
std::uint32_t AskMTyp(mwert obs);
double _getwert(const mwert* obs);
