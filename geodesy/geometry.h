// Plane surveying computations in gon: distance and bearing, polar points,
// arc and forward intersection, resection and the four-parameter similarity
// defined by two identical points.
//
// Owns the zero threshold `mathnull`. Invariant: x is the northing ("Hoch"),
// y the easting ("Rechts"); bearings run from north clockwise towards east and
// are converted with the rounded factor kGeoRho, never with g200Rho. Functions
// that can fail return 1 for success; every other value is a degenerate case.
#pragma once

// Gon per radian as this library has always rounded it, and the full circle
// that bearings are kept below.
constexpr double kGeoRho = 63.66197723655;
constexpr double kGeoVollkreis = 399.9999999999918;

struct point {
    double x;  // northing
    double y;  // easting
};

struct line {
    point a;
    point b;
};

struct circle {
    point c;
    double r;
};

// X = tx + a x - b y, Y = ty + b x + a y (x, y local; X, Y global).
struct transformation {
    double a;
    double b;
    double tx;
    double ty;
};

extern double mathnull;  // 1e-12
void InitMathNull(double v);
double MathNull();

double GEO_Entfernung(point P1, point P2);
double GEO_Strecke(line L);
// s := distance, t := bearing in [0, kGeoVollkreis); 0 (t untouched) for
// coinciding points.
int GEO_RetPol(point P1, point P2, double* s, double* t);
int GEO_Anhaengen(point P, double s, double t, point* Q);
// Slope distance D, bearing t, zenith angle z: Q at horizontal distance
// D sin z, dh := D cos z.
int GEO_Anhaengen3D(point P, double D, double t, double z, point* Q, double* dh);
// Q1 lies right of the direction C1 -> C2, Q2 left; gamma is the angle of
// intersection. 2 when the circles do not meet or the centres coincide.
int GEO_Bogenschnitt(circle C1, circle C2, point* Q1, point* Q2, double* gamma);
int GEO_vorwaerts(point P1, double t1, point P2, double t2, point* Q);
// Directions r1..r3 (one common orientation) to P1..P3 give the station Q;
// 2 when the station lies on or near the circle through P1, P2, P3, where
// the directions no longer fix it (the test is relative to the figure).
int GEO_Rueckwaerts(point P1, double r1, point P2, double r2, point P3, double r3, point* Q);
// T maps the source line Ls onto the target line Lt.
int GEO_TransInit(transformation* T, line Ls, line Lt);
void GEO_TransxyXY(const transformation* T, double x, double y, double* X, double* Y);
void GEO_TransXYxy(const transformation* T, double X, double Y, double* x, double* y);
// Strength figures of the constructions, 0 where the figure fixes nothing
// and 1 at its best. Two rays with bearings t1 and t2 (or two circles meeting
// at the angle t2 - t1): the sine of their angle of cut.
double GEO_Schnittstaerke(double t1, double t2);
// A resection at Q on P1, P2, P3: Q's distance from the circle through the
// three points (the line, when they are collinear) over Q's largest distance
// to them, at most 1.
double GEO_Gefahrkreisabstand(point P1, point P2, point P3, point Q);
// Radians into [0, 2 pi]; 2 pi itself is kept.
double GEO_NormWinkel(double w);
