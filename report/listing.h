// The result listing and its re-readable input form: the listing driver
// `Ergebnis` with its header, settings and statistics blocks, the influence
// pass, the point blocks, and the observation, function and condition blocks.
//
// Owns `isKorrelat` (the last listing of a least-squares solution had `Qxx`
// as a full symmetric matrix, so correlations of unknowns may be shown). The
// listing writes into the shared model only the influence pair of plane points
// and heights (largest value met so far in the run, never reset) and, through
// the variance-component table, the class records. Invariant: the input form
// reads back through the input reader to the same network, record for record,
// for every record kind it writes, with every value the input gave as it gave
// it (a value the run computed with the precision of its format).
#pragma once

#include <cstddef>
#include <cstdio>

#include "model/options.h"
#include "model/records.h"
#include "model/typtab.h"
#include "ndx/table.h"

extern bool isKorrelat;

// listing: the listing (true) or the input form (false); accuracy: the
// listing carries the statistics of a solution; variance: the observation
// block ends with the variance-component table; robust: the solution comes
// from a robust step without a final L2 adjustment (no `Qxx` columns).
void Ergebnis(bool listing, bool accuracy, bool variance, headinfo* info, bool robust);
// The listing without accuracies of a solution (the a-priori accuracies of
// the functions) after the input form, in the same output: a comment of the
// input form, which the reader passes over, so that the form still reads
// back. A listing line that would open or close a section begins with ';'.
void ErgebnisAnhang(headinfo* info);

// The 3D points of one table (the network's or a local system's).
void pPunktXYZListe(FILE* out, db* table, bool listing, bool accuracy, bool robust);

// The observation block (functions false) or the function block (true).
void pMWert(FILE* out, bool accuracy, bool listing, bool functions, bool variance, bool robust);

// An observation's value as the listing shows it (a direction of the second
// face as it was read, not turned by 200 gon as the reader stores it).
double ListedValue(const mwert& obs, const char* cls, const typ& t);

// An orientation correction in (-200, 200] gon: an orientation that moved
// across 0 gon has no correction of nearly 400 gon.
double OrientationCorrection(double d);

// The condition block.
void pBedingungen(FILE* out, bool listing);

// printf and snprintf of the listing and the input form: a number that
// comes out as a zero is written as 0.0 writes it, without a sign, so that
// the sign of a value that rounds to nothing (a residual of 1e-12 either
// way) never shows. Values the form must give back exactly go through
// pValue, pGon and pSigma.
int lprintf(FILE* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
int lsnprintf(char* buf, std::size_t n, const char* format, ...) __attribute__((format(printf, 3, 4)));

// A standard deviation as the input form writes it: "%lf", or the exponent
// form for a small value that six decimals would not give back, or the
// digits it needs.
void pSigma(FILE* out, double s);

// A value in `format`; in the input form with the digits it needs when the
// format's would not give it back: a re-read network must list as the
// original does.
void pValue(FILE* out, const char* format, double value, bool listing);
// The same for a value of a record that has a start value: as the input gave
// it (equal to its start value) with the digits it needs; computed by the run
// (an approximation) with the format's precision, which is all a start value
// of the next run needs.
void pValue(FILE* out, const char* format, double value, double start, bool listing);
// An angle of a record shown in gon, held in radians (`stored`, its start
// value `start`), which the reader gets back by converting the value written.
void pGon(FILE* out, const char* format, double gon, double stored, double start, bool listing);

// The listing of one L2 iteration in debug mode (hooked into the engine).
void ErgebnisIteration();
