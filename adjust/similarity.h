// The 7-parameter similarity transformation X = T + m R x between a local 3D
// system and the network's (geocentric) one, the conversion chains between a
// local point and Gauss-Krueger coordinates with ellipsoidal height, and the
// observation equations built on them (X', Y', Z' of a similarity, their
// differences, Reg/Hog/hog, Xg/Yg/Zg and dXg/dYg/dZg).
//
// Owns the module rotation matrix `R` that `Rotor` fills, the buffer of
// transformed points, the ellipsoid and zone `gEllipsoid`/`gZone` in use while
// the Gauss-Krueger models are differentiated, and one Jacobian cache per
// driver. Invariant: R is always built in the OmegaPhiKappa convention,
// whatever the setting "RotationsMatrixTyp" holds, so that a transformation's
// angles mean the same in every run; a driver's cache is reused only for the
// same inputs and, for the Gauss-Krueger drivers, the same ellipsoid and zone.
#pragma once

#include "geodesy/projection.h"
#include "model/records.h"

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

// The ellipsoid and zone the Gauss-Krueger models use while differentiated.
extern ellipsoid gEllipsoid;
extern zone gZone;

// Local point -> T + m R x (geocentric) -> latitude, longitude, height ->
// out = (easting, northing, ellipsoidal height) in the strip nearest to the
// longitude. p holds the 7 values (T, angles, m); R is built from its angles.
void xyz_XYZ_ELL_GK(double x, double y, double z, const double* p, ellipsoid* e, zone* zn, double* out);
// Easting, northing, ellipsoidal height -> geocentric -> out = T + m R X.
void GK_ELL_XYZ_xyz(double R, double H, double h, const double* p, ellipsoid* e, zone* zn, double* out);

// Model functions of the drivers (inputs as the drivers list them).
void xyz_to_GK(const double* in, double* out);
void GK_to_xyz(const double* in, double* out);
void trans7p_it(const double* in, double* out);

// Jacobian of (easting, northing, height) by (x, y, z, T, angles, m),
// input-major: df[3 j + k].
void NumDiffDriver_g(double x, double y, double z, const double* p, ellipsoid* e, zone* zn, double* df);
// Jacobian of the local coordinates by (north, east, h1, h2, T, angles, m),
// input-major; called with (east, north, h1, h2), the first two swapped.
void NumDiffDriver(double a0, double a1, double a2, double a3, const double* p, ellipsoid* e, zone* zn,
                   double* df);
// Jacobian of T + m R X by (X, T, angles, m), output-major: df[10 k + j].
void get_diff7p_driver(const double* X, const double* p, double* df);

// Loads the 3D points of slots 0 .. n-1 and the transformation of slot n,
// builds R and transforms each point into the buffer of transformed points.
void get_7p(mwert obs, int n);

void get_7p_7p(int row, mwert obs, int k, double* l, double* s);
void get_7p_diff7p(int row, mwert obs, int k, double* l, double* s);
void get_and_diff_g(int row, mwert obs, double* l, double* s, int k);
void get_and_diff(int row, mwert obs, double* l, double* s, int k);
void get_and_ddiff(int row, mwert obs, double* l, double* s, int k);

void Get_A_XTrans(int row, mwert obs, double* l, double* s);
void Get_A_YTrans(int row, mwert obs, double* l, double* s);
void Get_A_ZTrans(int row, mwert obs, double* l, double* s);
void Get_A_dXTrans(int row, mwert obs, double* l, double* s);
void Get_A_dYTrans(int row, mwert obs, double* l, double* s);
void Get_A_dZTrans(int row, mwert obs, double* l, double* s);
void Get_A_Rechts_g(int row, mwert obs, double* l, double* s);
void Get_A_Hoch_g(int row, mwert obs, double* l, double* s);
void Get_A_Hoehe_g(int row, mwert obs, double* l, double* s);
void Get_A_Xg(int row, mwert obs, double* l, double* s);
void Get_A_Yg(int row, mwert obs, double* l, double* s);
void Get_A_Zg(int row, mwert obs, double* l, double* s);
void Get_A_dXg(int row, mwert obs, double* l, double* s);
void Get_A_dYg(int row, mwert obs, double* l, double* s);
void Get_A_dZg(int row, mwert obs, double* l, double* s);
