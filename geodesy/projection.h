// Reference ellipsoids and the transverse Mercator projection in its
// Gauss-Krueger and UTM forms: meridian arc and footpoint latitude,
// geographic <-> geocentric coordinates, forward and inverse projection, and
// the conversions between radians, decimal degrees and sexagesimal D.MMSS.
//
// Owns the records `ellipsoid` and `zone` (plain values, no state).
// Invariant: angles are radians unless a name says otherwise; zone widths and
// central-meridian offsets are D.MMSS and are split only by SplitDMMSS.
// Eastings carry the strip number in their millions:
// easting = nr x 1000000 + E0 + k y.
#pragma once

#include <type_traits>

// Built by InitEllipsoid; the series coefficients are kept in extended
// precision.
struct ellipsoid {
    double a;    // semi-major axis [m]
    double b;    // semi-minor axis [m]
    double e2;   // first eccentricity squared, 1 - b^2/a^2
    double ep2;  // second eccentricity squared, a^2/b^2 - 1
    double c;    // polar radius of curvature a^2/b [m]
    long double alpha;  // meridian-arc factor
    long double k1, k2, k3;
    long double alpha2;  // footpoint factor (equal to alpha)
    long double c1, c2, c3, c4;
};
static_assert(std::is_trivially_copyable<ellipsoid>::value, "ellipsoid is kept in tables");

constexpr int kZoneGK = 1;
constexpr int kZoneUTM = 2;

struct zone {
    int type;      // kZoneGK or kZoneUTM
    double width;  // strip width, D.MMSS
    double E0;     // false easting [m]
    double k;      // scale on the central meridian
    double cm;     // central-meridian offset, D.MMSS
};
static_assert(std::is_trivially_copyable<zone>::value, "zone is kept in tables");

// The one splitting of a D.MMSS value (12.3045 = 12 deg 30' 45"): degrees,
// minutes and seconds, each carrying the sign of the value; S keeps any
// fraction of a second. Values such as 0.57, whose 10000-fold lies a rounding
// error below a whole number (5699.99999...), are taken as that whole number,
// so they split into 0 deg 57' 0" rather than 0 deg 56' 99.99". Every
// reader of D.MMSS values (zone parameters, the "altgrad" angle unit of the
// input, datum rotations) goes through it, so all agree on every value.
void SplitDMMSS(double dmss, int* D, int* M, double* S);
// Decimal degrees of a D.MMSS value, through SplitDMMSS.
double DMMSStoDegrees(double dmss);

double ddd(double rad);  // radians -> decimal degrees
double dms(double rad);  // radians -> D.MMSS
double deg(double dmss); // D.MMSS -> radians

int InitEllipsoid(double a, double b, ellipsoid* e);
int InitZone(int type, double width, double E0, double k, double cm, zone* z);

int MeridianBogen(double phi, ellipsoid* e, double* B);
int dMeridianBogen(double phi, ellipsoid* e, double* dB);
int MeridianBogenInv(double B, ellipsoid* e, double* phi);

int ell_xyz(double phi, double lambda, double h, ellipsoid* e, double* X, double* Y, double* Z);
// 0 (outputs untouched) for a point on the polar axis.
int xyz_ell(double X, double Y, double Z, ellipsoid* e, double* phi, double* lambda, double* h);
double myhypot(double x, double y);

// Central meridian of strip nr in radians.
double ZoneMittelmeridian(const zone* z, int nr);
// Forward projection into strip nr; 0 (outputs untouched) for an unknown
// zone type.
int ell_gk(double phi, double lambda, int nr, ellipsoid* e, zone* z, double* R, double* H);
// As ell_gk in the strip whose central meridian is nearest to lambda.
int ell_gk_norm(double phi, double lambda, ellipsoid* e, zone* z, double* R, double* H);
// Inverse projection, the strip taken from the easting; 0 for an unknown
// zone type (phi then holds the footpoint latitude, lambda is untouched).
int gk_ell(double R, double H, ellipsoid* e, zone* z, double* phi, double* lambda);
