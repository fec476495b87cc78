// The 7-parameter similarity transformation X = T + m R x between a local 3D
// system and the network's (geocentric) one.
//
// Owns the module rotation matrix `R` that `Rotor` fills. Invariant: R is
// always built in the OmegaPhiKappa convention, whatever the setting
// "RotationsMatrixTyp" holds, so that a transformation's angles mean the same
// in every run.
#pragma once

// R := the OmegaPhiKappa rotation of the three angles (radians).
void Rotor(double a1, double a2, double a3);
// Element (i, j) of R.
double GetRotor(int i, int j);
// The module matrix R itself (9 doubles, row-major).
double* RotorMatrix();

// (X, Y, Z) = T + m R (x, y, z) with T = p[0..2] and m = p[6].
void trans_7P(const double* p, const double* R, double x, double y, double z, double* X, double* Y, double* Z);
void trans_7P_t(const double* p, const double* R, double x, double y, double z, double* X, double* Y, double* Z);
// The inverse: (x, y, z) = (1/m) R' ((X, Y, Z) - T).
void invtrans_7P(const double* p, const double* R, double X, double Y, double Z, double* x, double* y, double* z);

// Loads transformation n (message 17 when missing) into `TRANS`, builds R of
// its angles and transforms in[0..2] into out[0..2].
void Transformation7P(int n, const double* in, double* out);
