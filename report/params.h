// Printers of the parameters of a network other than its points and
// observations, in the listing and in the input form: parameter sets (one
// printer per kind of `ParaTyp`), EDM and polynomial sets (one per kind of
// `PolyApproxTyp`), 3D transformations, ellipsoids with their zone and
// cameras, and the rotation block that turns three angles into azimuth, tilt
// and swing and into an axis and an angle with propagated accuracies.
//
// Owns nothing. Reads `Qxx` and `S0` for accuracies, `gRotMatrixTyp` for the
// rotations of parameter sets, `isDebug`. Invariant: the input form of every
// block reads back to the same record (values to the precision printed); a
// correction of an angle is the difference of value and start reduced once
// into (-200, 200] gon, never a difference of reduced values.
//
// A printer of another kind plugs in by defining the `ParaPrinter` named in
// `ParaTyp` (model/typtab.h) and may use `pDefault` and the helpers below.
#pragma once

#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "model/network.h"
#include "model/records.h"

// Generic printer of n values. Input form: prefix, name, unknown flags,
// values; listing: name and values, with accuracy a "+/-" line (sigmaFormat,
// emptySigma for a fixed value), an "@" line of corrections (valueFormat,
// emptyCorrection) and the correlation table (correlationFormat). Every set
// ends with an empty line.
void pDefault(FILE* out, const char* prefix, long id, int n, const int* unknowns, const double* values,
              const double* starts, const char* valueFormat, const char* emptyCorrection,
              const char* sigmaFormat, const char* emptySigma, const char* correlationFormat, bool listing,
              bool accuracy);

// Three rotation angles (radians, convention `gRotMatrixTyp`) of a set as
// azimuth/tilt/swing and as axis/angle; with accuracy their standard
// deviations, corrections and correlations propagated from `Qxx`.
void pRotationsparameter(FILE* out, const char* name, _para* set, bool accuracy);

// A correction value - start of angles in gon, reduced into (-200, 200].
double WinkelZuschlag(double value, double start);

// The printers of `ParaTyp` and `PolyApproxTyp` built here.
void pParameterDefault(FILE* out, _para* set, bool listing, bool accuracy);
void pParameterCameraRot(FILE* out, _para* set, bool listing, bool accuracy);
void pPolyApproxDefault(FILE* out, polyapprox* set, bool listing, bool accuracy);
void pPolyApproxFourier(FILE* out, polyapprox* set, bool listing, bool accuracy);
void pPolyApproxEDM(FILE* out, polyapprox* set, bool listing, bool accuracy);

// The blocks of the listing driver: parameter sets, EDM/polynomial sets (each
// by the printer of its kind), transformations, ellipsoids and cameras.
// accuracy: a listing of a least-squares solution; robust: without `Qxx`.
void pParameterListe(FILE* out, bool listing, bool accuracy);
void pPolyApproxListe(FILE* out, bool listing, bool accuracy);
void pTrans(FILE* out, bool listing, bool accuracy, bool robust);
void pEllipsoide(FILE* out, bool listing, bool accuracy, bool robust);
void pCameras(FILE* out, bool listing, bool accuracy, bool robust);

// The sets of the input form (parameter and EDM sets, transformations,
// ellipsoids, cameras) in the order they were read, so that a re-read numbers
// their unknowns as the original did: a network that declares them before
// its points gets them before its points again. `order` holds (kind, index)
// with kind 0..4 for the five tables in that order, `lines` the line each is
// written by, `next` the first not yet written.
struct FormSets {
    std::vector<_para> params;
    std::vector<polyapprox> polys;
    std::vector<trans> transforms;
    std::vector<ell> ells;
    std::vector<camera> cameras;
    std::vector<std::pair<int, std::size_t>> order;
    std::vector<int> lines;
    std::size_t next = 0;
};
FormSets GatherFormSets();
// Writes the sets not yet written that were read before `line` (every one
// for INT_MAX); true when it wrote any.
bool pFormSets(FILE* out, FormSets* sets, int line);
