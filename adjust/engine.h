// The least-squares engine: design matrix and weights, free-network datum,
// conditions, the solution, the update of approximate values, residual
// statistics and outlier elimination, functions of the unknowns, variance
// components, and the L2 iteration and data-snooping runs.
//
// Owns the scale `faktor` of all a-priori standard deviations, the degrees
// of freedom `Freigrad`, the flags `isQllExist`,
// `QuickMode` and `AusgleichMode`, the datum count `anz_datum` with the datum
// sums, the robust pass number `Durchgang` and the damping `gDamping`; it
// writes the model's variance factor `S0`.
// Invariant: `Qll` and `_P` are valid for the current set of active
// observations exactly while `isQllExist` is set; every quantity is held in
// the units scaled by `faktor`, so S0 * faktor^2 is the dimensionless s0^2.
// The engine never prints a listing; it meets the listing through the records
// and the global matrices.
#pragma once

#include <cstdint>
#include <cstdio>

#include "MAT/matrix.h"
#include "model/records.h"

extern double faktor;
extern double S0;  // defined with the global matrices of the model
extern int Freigrad;
extern bool isQllExist;
extern bool QuickMode;
extern bool AusgleichMode;
extern int anz_datum;
extern double SchX, SchY, SchZ, SchXYZX, SchXYZY, SchXYZZ;
extern int SchXY_anz, SchH_anz, SchXYZ_anz;
extern int Durchgang;
extern double gDamping;
// The listing of one L2 iteration in debug mode. The listing lies above the
// engine, so the program sets this; else none.
extern void (*gIterationsListing)();

// Rows of the design matrix: one per active observation, two for a point
// on a straight line (the two components of its offset from the line); set
// by MakeAMatrix. An observation's values in the records are one per
// observation: see GetVerbesserungen.
extern int anz_zeilen;
constexpr int kMaxZeilen = 2;
// The rows an observation of type code `code` takes.
int MwZeilen(const mwert& obs, std::uint32_t code);
// The rows of the active observations as the records stand now.
int ZeilenAnzahl();

// Smallest non-zero constant class part t among the classes with active
// observations scaled into [1, 10): faktor = t / m (1e32 -> its power of ten).
double FaktorAus(double m);

void MakeAMatrix(bool check, bool weights);
void DatumPunkt();
void DatumHoehe();
void DatumPunktXYZ();

void NvkP(matrix* Qll, matrix* P);
void NvkNet(matrix* A, matrix* P, matrix* l, matrix* B, matrix* A2, matrix* w2, matrix* Qxx,
            matrix* x, matrix* v, double* S0, matrix* QLL);

void UpdateX0();
void UpdatePara();
void UpdateTrans();
void UpdatePunkt();
void UpdateHoehe();
void UpdatePktXYZ();
void UpdateStdPkt();
void UpdateCamera();
void UpdatePolyApprox();
void UpdateStartwertPunkt();
void UpdateStartwertHoehe();
void UpdateStartwertPktXYZ();
// An angle in radians into [0, 2 pi] by whole turns.
double NormRad2Pi(double a);

// Statistics of the last solution into the records; mode bit 1 L1 test, bit 2
// data snooping. Returns the number of observations eliminated. An
// observation of two rows gets as its residual the length of their two
// residuals, as its cofactors and redundancy number the means of its rows',
// and as its normalised residual (and L1 test value) the larger of its rows'.
int GetVerbesserungen(bool test, int mode);

void MakeFMatrix(bool adjusted);
void ErzeugeQxx();
void ErzeugeQxxPunkt();
void ErzeugeQxxHoehe();
void ErzeugeQxxPktXYZ();

bool FTest(double a, double b, int n1, int n2, double* F, double* quantile);
bool Varianz(FILE* out, bool print, bool sumsOnly);
// After the given number of rounds whose estimation changed a class: true,
// with warning 1, when no further round may follow. Estimates can oscillate
// from round to round and never all pass, so the rounds are bounded by the
// final iteration count of -i, at least 10.
bool VarianzAbbruch(int rounds);

void MakeL2Norm(int k);
void DataSnooping();
// The final L2 adjustment of option -a: with -i its iterations, then the
// design matrix with weights, the solution, the update and the statistics.
void AusgleichungL2();
