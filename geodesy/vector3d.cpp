// Vectors and planes in space, min/max and point-in-polygon.
#include "geodesy/vector3d.h"

#include <cmath>
#include <vector>

#include "support/angles.h"
#include "support/util.h"

double Skalarprodukt(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Kreuzprodukt(const double* a, const double* b, double* r)
{
    const double r0 = a[1] * b[2] - a[2] * b[1];
    const double r1 = a[2] * b[0] - a[0] * b[2];
    const double r2 = a[0] * b[1] - a[1] * b[0];
    r[0] = r0;
    r[1] = r1;
    r[2] = r2;
}

double Norm(const double* a)
{
    return std::sqrt(Skalarprodukt(a, a));
}

double Abstand(const double* p, const double* q)
{
    const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    return Norm(d);
}

double AbstandEbene(const double* n, const double* p, double d)
{
    return Skalarprodukt(n, p) - d;
}

double LotFussPktEbene(const double* n, double d, const double* p, double* f)
{
    const double s = AbstandEbene(n, p, d);
    for (int i = 0; i < 3; i++)
        f[i] = p[i] - s * n[i];
    return s;
}

double geoHoehenunterschied(const double* p, const double* q)
{
    return q[2] - p[2];
}

double geoStrecke(const double* p, const double* q)
{
    return std::hypot(q[0] - p[0], q[1] - p[1]);
}

double geoRaumstrecke(const double* p, const double* q)
{
    return std::hypot(geoStrecke(p, q), geoHoehenunterschied(p, q));
}

// The 0.0001 added to the north difference keeps atan2 away from (0, 0) for
// coinciding points; it tilts every bearing by a negligible amount.
double geoRichtungswinkel(const double* p, const double* q)
{
    return geoNormalizeRiwi(std::atan2(q[0] - p[0], q[1] - p[1] + 0.0001) * g200Rho);
}

double geoNormalizeRiwi(double t)
{
    if (t < 0.0)
        return t + 400.0;
    if (t > 400.0)
        return t - 400.0;
    return t;
}

// The 0.0001 keeps the quotient finite for coinciding points.
double geoZenitwinkel(const double* p, const double* q)
{
    return std::acos(geoHoehenunterschied(p, q) / (geoRaumstrecke(p, q) + 0.0001)) * g200Rho;
}

void geoPolaresAnhaengen3D(const double* p, double t, double z, double D, double* q)
{
    const double tr = t * gRho200;
    const double zr = z * gRho200;
    q[0] = p[0] + D * std::sin(zr) * std::sin(tr);
    q[1] = p[1] + D * std::sin(zr) * std::cos(tr);
    q[2] = p[2] + D * std::cos(zr);
}

double Winkel(const double* a, const double* b)
{
    const double na = Norm(a);
    const double nb = Norm(b);
    if (na < mach_eps || nb < mach_eps)
        return 0.0;
    double w = Skalarprodukt(a, b) / (na * nb);
    if (w > 1.0)
        w = 1.0;
    if (w < -1.0)
        w = -1.0;
    return std::acos(w) * g200Rho;
}

void xyz2uvw(const double* o, const double* R, const double* p, double* u)
{
    const double d[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
    for (int i = 0; i < 3; i++)
        u[i] = R[3 * i] * d[0] + R[3 * i + 1] * d[1] + R[3 * i + 2] * d[2];
}

void uvw2xyz(const double* o, const double* R, const double* u, double* p)
{
    const double v[3] = {u[0], u[1], u[2]};
    for (int i = 0; i < 3; i++)
        p[i] = o[i] + R[i] * v[0] + R[3 + i] * v[1] + R[6 + i] * v[2];
}

void toNormaleAbstand(const double* abc, double* n, double* d)
{
    *d = 1.0 / std::hypot(std::hypot(abc[0], abc[1]), abc[2]);
    for (int i = 0; i < 3; i++)
        n[i] = abc[i] * *d;
}

namespace {

// A coordinate axis projected into the plane through the origin with normal
// n, normalised; the axis least parallel to n is taken so the result is never
// (nearly) zero.
void axisInPlane(const double* n, double* e)
{
    int k = 0;
    for (int i = 1; i < 3; i++)
        if (std::fabs(n[i]) < std::fabs(n[k]))
            k = i;
    const double nk = n[k];
    for (int i = 0; i < 3; i++)
        e[i] = (i == k ? 1.0 : 0.0) - nk * n[i];
}

}  // namespace

void ebene2transformation(const double* n, double d, double* o, double* R)
{
    const double eps = two_mach_eps;
    for (int i = 0; i < 3; i++)
        o[i] = d * n[i];
    // First axis: from o to where the plane meets a coordinate axis; when
    // that is o itself a fixed axis is taken instead.
    double e[3] = {0.0, 1.0, 0.0};
    bool isFallback = false;
    for (int k = 0; k < 3; k++) {
        if (std::fabs(n[k]) <= eps)
            continue;
        for (int i = 0; i < 3; i++)
            e[i] = -o[i];
        e[k] += d / n[k];
        if (std::fabs(e[k]) < eps) {
            // y for the x and z axes, z for the y axis
            e[0] = 0.0;
            e[1] = k == 1 ? 0.0 : 1.0;
            e[2] = k == 1 ? 1.0 : 0.0;
            isFallback = true;
        }
        break;
    }
    // The fixed axis lies in the plane only when the plane is parallel to it
    // (a plane through the origin is the usual case where it is not); then a
    // coordinate axis projected into the plane keeps the frame orthonormal.
    if (isFallback && std::fabs(Skalarprodukt(e, n)) > eps)
        axisInPlane(n, e);
    const double len = std::hypot(std::hypot(e[0], e[1]), e[2]);
    for (int i = 0; i < 3; i++)
        e[i] /= len;
    double f[3];
    Kreuzprodukt(e, n, f);
    for (int i = 0; i < 3; i++) {
        R[i] = e[i];
        R[3 + i] = f[i];
        R[6 + i] = n[i];
    }
}

void MinMax(double* min, double* max, double* s3, double* s4, int flag, double v)
{
    if (flag == 0) {
        if (min != nullptr)
            *min = v;
        if (max != nullptr)
            *max = v;
        if (s3 != nullptr)
            *s3 = v;
        if (s4 != nullptr)
            *s4 = v;
        return;
    }
    if (min != nullptr && v < *min)
        *min = v;
    if (max != nullptr && v > *max)
        *max = v;
    if (s3 != nullptr)
        *s3 = std::fabs(*s3) + v;
    if (s4 != nullptr)
        *s4 += v;
}

int XYZtoHzVD(const double* p, const double* q, double* Hz, double* V, double* D)
{
    const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    *D = Norm(d) + 1e-6;  // keeps the quotients finite for coinciding points
    const double u[3] = {d[0] / *D, d[1] / *D, d[2] / *D};
    *Hz = std::atan2(u[0], u[1]) / gRho200;
    if (*Hz < 0.0)
        *Hz += 400.0;
    if (*Hz > 400.0)
        *Hz -= 400.0;
    *V = 0.0;
    const double horizontal = std::sqrt(u[0] * u[0] + u[1] * u[1]);
    if (horizontal <= 0.001)
        return 0;
    *V = std::atan2(horizontal, u[2]) / gRho200;
    return 1;
}

// Ray crossings counted separately to the right and to the left of q
// (O'Rourke, Computational Geometry in C, InPoly1): a point on an edge
// crosses on one side only, so the two parities differ.
char InPoly(const tPointd q, const tPointd* P, int n)
{
    if (n <= 0)
        return 'i';
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; i++) {
        x[i] = P[i][0] - q[0];
        y[i] = P[i][1] - q[1];
    }
    int rcross = 0;
    int lcross = 0;
    for (int i = 0; i < n; i++) {
        if (x[i] == 0.0 && y[i] == 0.0)
            return 'v';
        const int i1 = (i + n - 1) % n;
        const bool rstrad = (y[i] > 0) != (y[i1] > 0);
        const bool lstrad = (y[i] < 0) != (y[i1] < 0);
        if (rstrad || lstrad) {
            const double cx = (x[i] * y[i1] - x[i1] * y[i]) / (y[i1] - y[i]);
            if (rstrad && cx > 0)
                rcross++;
            if (lstrad && cx < 0)
                lcross++;
        }
    }
    if ((rcross % 2) != (lcross % 2))
        return 'e';
    if ((rcross % 2) == 1)
        return 'i';
    return 'o';
}
