// Start values of a 3D similarity transformation from identical points, in
// closed form: centroid reduction, the rotation as the unit quaternion of the
// smallest singular vector of a 4 x 4 normal matrix (Horn), then scale and
// translation. Also the mappings between the two systems, the reverse
// parameter set and the rotation angles of a rotation matrix.
//
// Owns no state. Invariant: a parameter set maps the first system to the
// second as q = T + m R' p, hence p = (1/m) R (q - T), with
// R = Rx(omega) Ry(phi) Rz(kappa) stored by rows and the angles in radians.
// The rotation comes from single-precision work and is good for start values.
#pragma once

struct identpoint3 {
    int id;
    double p[3];  // first system
    double q[3];  // second system
};

struct trans3dpara {
    double scale[3];  // the similarity sets all three to m
    double T[3];
    double omega, phi, kappa;
    double R[9];
};

// The seven parameters from n identical points: 0 when n < 3 (t untouched), else 1.
int geoTransformParameter(int n, const identpoint3* pts, trans3dpara* t);
// pt.p := (1/m) R (pt.q - T).
void geoTransform_LtoG(identpoint3* pt, const trans3dpara* t);
// pt.q := m R' pt.p + T.
void geoTransform_GtoL(identpoint3* pt, const trans3dpara* t);
// The parameters of the reverse direction.
void geoTransform_Invers(const trans3dpara* t, trans3dpara* ti);
// omega, phi, kappa of t->R into angles[0..2].
void geoTransform_Rotor2OmegaPhiKappa(const trans3dpara* t, double* angles);
// A general linear map a ~ M b of the centroid-reduced points into t->R (scale,
// T and the angles are not set): 0 when n < 3, else 1.
int geoAffinTransformParameter(int n, const identpoint3* pts, trans3dpara* t);
