// Rotation matrices of three angles in the three conventions of the setting
// "RotationsMatrixTyp", their inverse conversions to axis/angle and to
// azimuth/tilt/swing, and the propagation of the cofactors of a parameter
// set's three angles to those derived quantities.
//
// Owns no state; reads `gRotMatrixTyp`, `Qxx` and `isDebug`. Invariant: a
// rotation matrix is 9 doubles row-major (element (r, c) at 3r + c), every
// angle is in radians, and each conversion rebuilds the matrix it was given,
// also at the singular positions (tilt 0 or pi, rotation angle 0 or pi).
#pragma once

#include "MAT/matrix.h"
#include "MAT/numdiff.h"
#include "model/records.h"

// R for the current `gRotMatrixTyp` (0 OmegaPhiKappa = Rx(a1) Ry(a2) Rz(a3),
// 1 AzimuthTiltSwing, 2 AxisAngle with the axis (sin a2 sin a1, sin a2 cos a1,
// cos a2) and the angle a3); any other value leaves R untouched.
void RotationsMatrix(double R[9], double a1, double a2, double a3);
// The same for a given convention.
void RotationsMatrixVon(int typ, double R[9], double a1, double a2, double a3);

// Axis (unit vector) and angle in [0, pi] of R; the identity gives the axis
// (0, 0, 0) and the angle 0.
void Rotor2AxisAngle(const double R[9], double axis[3], double* angle);
// Azimuth, tilt in [0, pi] and swing of R in the form 1 convention; at tilt 0
// and pi only az - sw resp. az + sw is defined, and the swing is taken as 0.
void Rotor2AzTiltSwing(const double R[9], double* azimuth, double* tilt, double* swing);

// Model functions of the propagation: out = (axis, angle) resp.
// (azimuth, tilt, swing) of RotationsMatrix(in).
void rotor2axisangle_it(const double* in, double* out);
void rotor2azitiltswing_it(const double* in, double* out);

// Q (m x m, m <= 4, symmetric) := F Qpp F', F the Jacobian of the model f at
// the set's first three values (five-point rule, steps h) and Qpp their
// cofactors from `Qxx` (0 for a fixed value). The caller multiplies by S0.
void PropagateSet3(const _para* set, matrix* Q, NumDiffFunc f, int m, const double h[3]);
// The same for the conversions to axis/angle (4 x 4) and to
// azimuth/tilt/swing (3 x 3).
void Rotor2AxisAngleFFG(const _para* set, matrix* Q);
void Rotor2AzTiltSwingFFG(const _para* set, matrix* Q);
