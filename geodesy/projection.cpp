// Ellipsoid, meridian arc and the transverse Mercator projection.
//
// Meridian arc and footpoint latitude: Helmert's series in the third
// flattening n = (a - b)/(a + b); projection: the Krueger series of the
// Gauss-Krueger projection to l^5 (easting) and l^4 (northing); geocentric
// to geographic: Bowring's closed form.
#include "geodesy/projection.h"

#include <cmath>
#include <cstdint>

#include "support/angles.h"
#include "support/util.h"

namespace {

// A D.MMSS value times 10000 counts seconds in its last digits; within this
// distance of a whole number the difference is rounding, not a fraction of a
// second.
constexpr double kDMSSnap = 1e-7;

double snapWhole(double v)
{
    const double r = std::nearbyint(v);
    return std::fabs(v - r) < kDMSSnap ? r : v;
}

}  // namespace

void SplitDMMSS(double dmss, int* D, int* M, double* S)
{
    // Beyond a billion degrees the whole degrees no longer fit an int: no
    // angle, so the seconds carry NaN instead of a garbage split.
    if (!std::isfinite(dmss) || std::fabs(dmss) >= 1e9) {
        *D = 0;
        *M = 0;
        *S = std::nan("");
        return;
    }
    double whole;
    const double f = std::modf(snapWhole(10000.0 * dmss), &whole);
    const std::int64_t i = static_cast<std::int64_t>(whole);
    const std::int64_t d = i / 10000;
    const std::int64_t m = (i - 10000 * d) / 100;
    *D = static_cast<int>(d);
    *M = static_cast<int>(m);
    *S = static_cast<double>(i - 10000 * d - 100 * m) + f;
}

double DMMSStoDegrees(double dmss)
{
    int D, M;
    double S;
    SplitDMMSS(dmss, &D, &M, &S);
    return D + M / 60.0 + S / 3600.0;
}

double ddd(double rad)
{
    return rad * g180Rho;
}

// Built from whole seconds where the angle is one up to rounding, so that
// 57' never comes out as 56' 59.99999".
double dms(double rad)
{
    const double v = rad * g180Rho;
    const double sign = v < 0.0 ? -1.0 : 1.0;
    const double seconds = snapWhole(std::fabs(v) * 3600.0);
    const double D = std::floor(seconds / 3600.0);
    const double M = std::floor((seconds - 3600.0 * D) / 60.0);
    const double S = seconds - 3600.0 * D - 60.0 * M;
    return sign * (D + M / 100.0 + S / 10000.0);
}

double deg(double dmss)
{
    return DMMSStoDegrees(dmss) * gRho180;
}

int InitEllipsoid(double a, double b, ellipsoid* e)
{
    e->a = a;
    e->b = b;
    e->e2 = 1.0 - (b * b) / (a * a);
    e->ep2 = (a * a) / (b * b) - 1.0;
    e->c = a * a / b;
    const long double n = (static_cast<long double>(a) - b) / (static_cast<long double>(a) + b);
    const long double m = (static_cast<long double>(a) + b) / 2.0L;
    const long double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n;
    e->alpha = m * (1.0L + n2 / 4.0L + n4 / 64.0L);
    e->k1 = m * (-3.0L / 2.0L * n + 11.0L / 12.0L * n3 + 423.0L / 1280.0L * n5);
    e->k2 = m * (15.0L / 8.0L * n2 - 375.0L / 128.0L * n4);
    e->k3 = m * (-35.0L / 12.0L * n3 + 2379.0L / 320.0L * n5);
    e->alpha2 = e->alpha;
    e->c1 = 3.0L / 2.0L * n - 27.0L / 32.0L * n3 + 269.0L / 512.0L * n5;
    e->c2 = 21.0L / 16.0L * n2 - 55.0L / 32.0L * n4;
    e->c3 = 151.0L / 96.0L * n3 - 417.0L / 128.0L * n5;
    e->c4 = 1097.0L / 512.0L * n4;
    return 1;
}

int InitZone(int type, double width, double E0, double k, double cm, zone* z)
{
    z->type = type;
    z->width = width;
    z->E0 = E0;
    z->k = k;
    z->cm = cm;
    return 1;
}

int MeridianBogen(double phi, ellipsoid* e, double* B)
{
    const long double s2 = std::sin(2.0L * phi);
    const long double c2 = std::cos(2.0L * phi);
    *B = static_cast<double>(e->alpha * phi + s2 * (e->k1 + c2 * (e->k2 + e->k3 * c2)));
    return 1;
}

int dMeridianBogen(double phi, ellipsoid* e, double* dB)
{
    const long double s2 = std::sin(2.0L * phi);
    const long double c2 = std::cos(2.0L * phi);
    *dB = static_cast<double>(e->alpha + 2.0L * c2 * e->k1 + 2.0L * e->k2 * (c2 * c2 - s2 * s2) +
                              2.0L * e->k3 * c2 * (c2 * c2 - 2.0L * s2 * s2));
    return 1;
}

int MeridianBogenInv(double B, ellipsoid* e, double* phi)
{
    const long double mu = B / e->alpha2;
    *phi = static_cast<double>(mu + e->c1 * std::sin(2.0L * mu) + e->c2 * std::sin(4.0L * mu) +
                               e->c3 * std::sin(6.0L * mu) + e->c4 * std::sin(8.0L * mu));
    return 1;
}

int ell_xyz(double phi, double lambda, double h, ellipsoid* e, double* X, double* Y, double* Z)
{
    const double cphi = std::cos(phi);
    const double N = e->c / std::sqrt(1.0 + e->ep2 * cphi * cphi);
    *X = (N + h) * cphi * std::cos(lambda);
    *Y = (N + h) * cphi * std::sin(lambda);
    *Z = (N / (1.0 + e->ep2) + h) * std::sin(phi);
    return 1;
}

int xyz_ell(double X, double Y, double Z, ellipsoid* e, double* phi, double* lambda, double* h)
{
    const double p = myhypot(X, Y);
    if (p < mach_eps)
        return 0;
    const double theta = std::atan((e->a / e->b) * (Z / p));
    const double st = std::sin(theta);
    const double ct = std::cos(theta);
    const double f = std::atan((Z + e->ep2 * e->b * st * st * st) / (p - e->e2 * e->a * ct * ct * ct));
    const double cf = std::cos(f);
    *phi = f;
    *lambda = std::atan2(Y, X);
    *h = p / cf - e->c / std::sqrt(1.0 + e->ep2 * cf * cf);
    return 1;
}

double myhypot(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

// Whole strips of the width are counted before the width is converted: a
// D.MMSS value cannot be multiplied (5 x 1.3 would be 6 deg 50', not 7 deg 30').
double ZoneMittelmeridian(const zone* z, int nr)
{
    if (z->type == kZoneUTM)
        return (nr - 1) * deg(z->width) - M_PI + deg(z->cm);
    return nr * deg(z->width) + deg(z->cm);
}

int ell_gk(double phi, double lambda, int nr, ellipsoid* e, zone* z, double* R, double* H)
{
    if (z->type != kZoneGK && z->type != kZoneUTM)
        return 0;
    const double dl = lambda - ZoneMittelmeridian(z, nr);
    const double cphi = std::cos(phi);
    const double t = std::tan(phi);
    const double t2 = t * t;
    const double eta2 = e->ep2 * cphi * cphi;
    const double N = e->c / std::sqrt(1.0 + eta2);
    const double l = dl * cphi;
    const double l2 = l * l;
    double B;
    MeridianBogen(phi, e, &B);
    *H = z->k * (B + N * t * l2 / 2.0 * (1.0 + (5.0 - t2 + 9.0 * eta2) * l2 / 12.0));
    *R = z->k * N * l * (1.0 + l2 / 6.0 * ((1.0 + eta2 - t2) + (5.0 - 18.0 * t2 + t2 * t2) * l2 / 20.0)) +
         z->E0 + nr * 1000000.0;
    return 1;
}

int ell_gk_norm(double phi, double lambda, ellipsoid* e, zone* z, double* R, double* H)
{
    const double width = DMMSStoDegrees(z->width);
    const double cm = DMMSStoDegrees(z->cm);
    const double lon = ddd(lambda);
    int nr = 0;
    if (z->type == kZoneGK)
        nr = static_cast<int>(std::lround((lon - cm) / width));
    else if (z->type == kZoneUTM)
        nr = static_cast<int>(std::lround((lon - cm + 180.0) / width)) + 1;
    return ell_gk(phi, lambda, nr, e, z, R, H);
}

int gk_ell(double R, double H, ellipsoid* e, zone* z, double* phi, double* lambda)
{
    double pf;
    MeridianBogenInv(H / z->k, e, &pf);
    *phi = pf;
    const double cf = std::cos(pf);
    const double t = std::tan(pf);
    const double t2 = t * t;
    const double eta2 = e->ep2 * cf * cf;
    if (z->type != kZoneGK && z->type != kZoneUTM)
        return 0;
    const int nr = static_cast<int>(R / 1000000.0);
    const double u = (R - 1000000.0 * nr - z->E0) / z->k / e->c * std::sqrt(1.0 + eta2);
    const double u2 = u * u;
    *phi = pf + t * u2 / 2.0 * (-1.0 - eta2 + (5.0 + 3.0 * t2 + 6.0 * eta2 - 6.0 * eta2 * t2) * u2 / 12.0);
    *lambda = ZoneMittelmeridian(z, nr) + u / cf +
              u * u2 / (6.0 * cf) * (-(1.0 + 2.0 * t2 + eta2) + (5.0 + 28.0 * t2 + 24.0 * t2 * t2) * u2 / 20.0);
    return 1;
}
