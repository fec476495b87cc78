// Vectors and planes in space on arrays of three doubles, a running
// minimum/maximum and the point-in-polygon test of the plot selection.
//
// Owns no state. Invariant: where a bearing is involved the components are
// (east, north, height), the bearing counted from north (component 1)
// clockwise towards east (component 0); angles come out in gon converted with
// the exact 200/pi (g200Rho). A plane is a unit normal n and a distance d with
// n . p = d; a frame or rotation matrix is nine doubles, row by row.
#pragma once

double Skalarprodukt(const double* a, const double* b);
void Kreuzprodukt(const double* a, const double* b, double* r);
double Norm(const double* a);
double Abstand(const double* p, const double* q);
// Signed distance n . p - d of p from the plane (n, d).
double AbstandEbene(const double* n, const double* p, double d);
// f := foot of the perpendicular from p on the plane; returns the signed distance.
double LotFussPktEbene(const double* n, double d, const double* p, double* f);

double geoHoehenunterschied(const double* p, const double* q);
double geoStrecke(const double* p, const double* q);
double geoRaumstrecke(const double* p, const double* q);
double geoRichtungswinkel(const double* p, const double* q);
double geoNormalizeRiwi(double t);
double geoZenitwinkel(const double* p, const double* q);
void geoPolaresAnhaengen3D(const double* p, double t, double z, double D, double* q);
// Angle between two vectors in gon; 0 when either is (nearly) zero.
double Winkel(const double* a, const double* b);

// u := R (p - o) and its inverse p := o + R^T u.
void xyz2uvw(const double* o, const double* R, const double* p, double* u);
void uvw2xyz(const double* o, const double* R, const double* u, double* p);
// Plane a x + b y + c z = 1 as unit normal and distance.
void toNormaleAbstand(const double* abc, double* n, double* d);
// Orthonormal frame of the plane: origin o = d n, rows of R are two in-plane
// axes e, f = e x n and the normal n.
void ebene2transformation(const double* n, double d, double* o, double* R);

// flag 0 starts an accumulation with v, any other flag widens [min, max] by
// v; s3 and s4 are optional (null) running sums.
void MinMax(double* min, double* max, double* s3, double* s4, int flag, double v);
// Direction Hz and zenith angle V (gon) and distance D from p to q; 0 when q
// lies (nearly) plumb above or below p, where Hz is undefined.
int XYZtoHzVD(const double* p, const double* q, double* Hz, double* V, double* D);

typedef double tPointd[2];
// 'v' q is a vertex, 'e' on an edge, 'i' inside, 'o' outside of the polygon
// P of n vertices; an empty polygon (n = 0) selects everything: 'i'.
char InPoly(const tPointd q, const tPointd* P, int n);
