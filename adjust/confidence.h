// Error ellipsoid of one 3D point from the cofactors of its three coordinate
// unknowns, and the horizontal direction and zenith angle of a 3D vector.
//
// Owns no state; reads `Qxx`, `S0` and `mach_eps`. Invariant: the three axis
// vectors form a right-handed orthonormal system ordered by decreasing
// half-axis, so that the caller can turn it into one rotation.
#pragma once

#include <cstddef>

// index: the unknown indices of the three coordinates (-1 for a fixed one), in
// the order the bearing of the axes refers to: (east, north, height) gives
// bearings clockwise from north. axisk = (half-axis, Hz [gon], V [gon]) of the
// k-th longest axis, vectors = the three unit axes one after the other, text =
// the six covariances C00 C11 C22 C01 C02 C12 in "%8.6le".
void KonfidenzEllipsoid(const int index[3], double axis1[3], double axis2[3], double axis3[3],
                        double vectors[9], char* text, std::size_t textSize);

// Hz = bearing of (x, y) from +y towards +x in [0, 400) gon, V = zenith angle
// from +z in gon. Returns 1.
int normvector2HzV(const double n[3], double* Hz, double* V);
