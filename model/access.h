// Accessors of the network model shared by the engine, the listing, the XML
// export and the plots: names of ids, point codes, unknown flags as text, the
// scale printing rule, the datum brackets and target-height lines of the
// re-readable input form, the per-type observation summary, the centroid
// offsets of coordinate observations, and the standard deviations and
// correlations of unknowns from `Qxx`.
//
// Owns `isDatum` (a .Datumspunkte bracket is open in the input form being
// written) and `gNormalDiagonale`. Invariant: a returned name or code lives
// in its store's buffer until the next lookup in that store.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "MAT/matrix.h"
#include "model/records.h"
#include "ndx/table.h"

extern bool isDatum;
// The diagonal of the normal matrix whose inverse `Qxx` holds, in the units
// of `Qxx`: set by the solution, emptied by every other maker of `Qxx`.
extern std::vector<double> gNormalDiagonale;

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
// of `Qxx` (or of a given cofactor matrix). A cofactor of `Qxx` is taken as
// 0 where it is rounding beside what it is measured against: a diagonal one
// below mach_eps / N_ii (Q_ii >= 1 / N_ii, N the normal matrix; mach_eps
// where no normal matrix is known), an off-diagonal one below
// mach_eps sqrt(Q_ii Q_jj) or where Q_ii or Q_jj is 0; its correlations are
// +-1 or 0 only where a standard deviation is 0. A given matrix keeps the
// bound mach_eps on every entry and on s_i s_j.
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
