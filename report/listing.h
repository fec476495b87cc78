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
// for every record kind it writes.
#pragma once

#include <cstdio>

#include "model/driver.h"
#include "model/records.h"
#include "model/typtab.h"
#include "ndx/table.h"

extern bool isKorrelat;

// listing: the listing (true) or the input form (false); accuracy: the
// listing carries the statistics of a solution; variance: the observation
// block ends with the variance-component table; robust: the solution comes
// from a robust step without a final L2 adjustment (no `Qxx` columns).
void Ergebnis(bool listing, bool accuracy, bool variance, headinfo* info, bool robust);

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

// A standard deviation as the input form writes it: "%lf", or the exponent
// form for a small value that six decimals would not give back.
void pSigma(FILE* out, double s);

// The listing of one L2 iteration in debug mode (hooked into the engine).
void ErgebnisIteration();
