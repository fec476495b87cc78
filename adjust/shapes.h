// Fitted shapes: the model functions of circles in 3D, planes, spheres and
// planes seen from a local system, straight lines, cylinders and pairs of
// planes, their cached derivative drivers, and the propagation of a plane's
// cofactors to its unit normal and distance.
//
// Owns one derivative cache per numerical driver (the line's derivatives are
// analytic). Invariant: points are (east, north, height); a plane is the
// vector N of N . P = 1 (1/m, |N| = 1/d); the angles of a line are radians,
// those of a cylinder gon. The steps on N shrink with |N| (at most the fixed
// step), so that a plane far from the origin is differentiated on its own
// scale and never stepped across N = 0.
#pragma once

#include "MAT/matrix.h"
#include "model/records.h"

// in = N (3), P0 (3), P1 (3), r: in-plane distance of P1 from P0 minus r.
void kreis3d_it(const double* in, double* out);
// in = N (3), P (3): signed distance (N . P - 1) / |N|.
void ebene_it(const double* in, double* out);
// p (local point), T, angles, m (7-parameter transformation), N.
void passebene(const double* p, const double* T, const double* angles, double m, const double* N,
               double* out);
// in = p (3), T (3), angles (3), m, N (3).
void passebene_it(const double* in, double* out);
// r, centre C, local point p, T, angles, m: |T + m R p - C| - r.
void passkugel(double r, const double* C, const double* p, const double* T, const double* angles,
               double m, double* out);
// in = r, C (3), p (3), T (3), angles (3), m.
void passkugel_it(const double* in, double* out);
// in = a, b (radians), P0 (3), P1 (3): the two signed components of P1 - P0
// across the line through P0, horizontal and in the line's vertical plane;
// their length is the distance of P1 from the line.
void gerade_it(const double* in, double* out);
// in = r, c1, c2, a, b (gon), P (3): distance of P from the axis minus r.
void zylinder_it(const double* in, double* out);
// in = N (3), M (3): angle between the normals in gon.
void dnormale_it(const double* in, double* out);
// in = N (3), M (3): 1/|N| - 1/|M|.
void debene_it(const double* in, double* out);
// in = N (3): out = unit normal (3), distance.
void toNormaleAbstand_it(const double* in, double* out);

// Jacobians of the models at `in` (input-major: one derivative per input).
void get_kreis3d_driver(const double* in, double* df);
void get_ebene_driver(const double* in, double* df);
// t = the seven values of a similarity transformation (T, angles, m).
void get_passebene_driver(const double* p, const double* t, const double* N, double* df);
void get_passkugel_driver(const double* C, const double* p, const double* t, double r, double* df);
// Analytic, 8 inputs x 2 outputs.
void get_gerade_driver(const double* in, double* df);
void get_zylinder_driver(const double* in, double* df);
void get_dnormale_driver(const double* in, double* df);
void get_debene_driver(const double* in, double* df);

// The rows of the design matrix a line observation takes: 2 for a point on
// the line (observed distance 0: the two components of its offset, whose
// squares sum to the squared distance, so that the fit is the orthogonal
// regression), 1 for any other observed distance and for a function (the
// distance itself).
int GeradeZeilen(const mwert& obs);

// Q (4 x 4, symmetric) := F Qpp F' with F the Jacobian of the unit normal and
// distance at the plane's values and Qpp their cofactors from `Qxx` (0 for a
// fixed value); the caller multiplies by S0.
void toNormaleAbstandFFG(const _para* plane, matrix* Q);
