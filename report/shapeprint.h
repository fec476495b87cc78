// Printers of the parameter sets of fitted shapes, for the result listing and
// the re-readable input form: radius, plane (with its unit normal, distance
// and orientation), 3D circle, straight line and cylinder.
//
// Owns no state; reads `Qxx`, `S0` and the name stores. Invariant: the input
// form writes each set as a "p" line whose values the reader takes back as
// stored: lengths and plane vectors as they are, line angles in gon (the
// reader turns them into radians), cylinder angles as stored (gon).
#pragma once

#include <cstdio>

#include "model/records.h"

void pParameterRadius(FILE* out, _para* set, bool listing, bool accuracy);
void pParameterEbene(FILE* out, _para* set, bool listing, bool accuracy);
void pParameterKreis3D(FILE* out, _para* set, bool listing, bool accuracy);
void pParameterGerade(FILE* out, _para* set, bool listing, bool accuracy);
void pParameterZylinder(FILE* out, _para* set, bool listing, bool accuracy);

// A plane set under `title`: its vector, and in a listing with accuracy its
// unit normal and distance with their accuracies, differences against the
// start values and correlations, and its azimuth, tilt and swing.
void pParameter_normalenvektor(FILE* out, _para* set, bool listing, bool accuracy, const char* title);
