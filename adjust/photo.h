// Photogrammetry: the collinearity of an object point, a projection centre
// and its image in a photo with a camera model of twelve values (camera
// constant cx and its addition cy, principal point px0, py0, radial K1..K4,
// asymmetric and tangential P1, P2, affinity C1 and shear C2), and the
// differences of azimuth, tilt and swing between two photo rotations.
//
// Owns one derivative cache per driver. Invariant: points are (east, north,
// height); photo angles are radians in the convention of
// "RotationsMatrixTyp"; the 21 inputs of the collinearity are P (3), O (3),
// the three angles and the twelve camera values, in this order.
#pragma once

constexpr int kCollinarInputs = 21;

// (u, v, w) = R' (P - O); x = cx u / w + px0, y = (cx + cy) v / w + py0.
void collinarfunction(const double* in, const double* R, double* x, double* y);
// Lens distortion at the image point (x, y) with the camera values of in.
void get_distortion_beyer(double x, double y, const double* in, double* dx, double* dy);
// out = the distorted image point (x + dx, y + dy).
void collinar_it(const double* in, double* out);
// Jacobian of collinar_it, output-major: df[21 k + j].
void get_collinar_driver(const double* in, double* df);

// out = azimuth, tilt and swing of the second triple minus those of the
// first (radians), each reduced into (-pi, pi] by whole turns.
void deltadirection_it(const double* in, double* out);
// Jacobian of deltadirection_it, output-major: df[6 k + j].
void get_deltadirection_driver(const double* in, double* df);
