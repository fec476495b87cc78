// Plane surveying computations in gon.
#include "geodesy/geometry.h"

#include <algorithm>
#include <cmath>

double mathnull = 1e-12;

void InitMathNull(double v)
{
    mathnull = v;
}

double MathNull()
{
    return mathnull;
}

double GEO_Entfernung(point P1, point P2)
{
    return std::hypot(P2.x - P1.x, P2.y - P1.y);
}

double GEO_Strecke(line L)
{
    return GEO_Entfernung(L.a, L.b);
}

int GEO_RetPol(point P1, point P2, double* s, double* t)
{
    const double dx = P2.x - P1.x;
    const double dy = P2.y - P1.y;
    *s = std::hypot(dx, dy);
    if (*s < mathnull)
        return 0;
    *t = std::atan2(dy, dx) * kGeoRho;
    if (*t < 0.0)
        *t += kGeoVollkreis;
    return 1;
}

int GEO_Anhaengen(point P, double s, double t, point* Q)
{
    Q->x = P.x + s * std::cos(t / kGeoRho);
    Q->y = P.y + s * std::sin(t / kGeoRho);
    return 0;
}

int GEO_Anhaengen3D(point P, double D, double t, double z, point* Q, double* dh)
{
    *dh = D * std::cos(z / kGeoRho);
    return GEO_Anhaengen(P, D * std::sin(z / kGeoRho), t, Q);
}

int GEO_Bogenschnitt(circle C1, circle C2, point* Q1, point* Q2, double* gamma)
{
    const double r1 = C1.r;
    const double r2 = C2.r;
    const double dx = C2.c.x - C1.c.x;
    const double dy = C2.c.y - C1.c.y;
    const double d = std::hypot(dx, dy);
    *gamma = 0.0;
    if (d < mathnull || d > r1 + r2 || r1 > d + r2 || r2 > d + r1)
        return 2;
    // Touching circles pass the tests above with a cosine or a height that
    // rounding can push just outside its domain; clamp so they give their
    // one point. A zero radius has no angle of intersection.
    if (2.0 * r1 * r2 >= mathnull) {
        const double c = (r1 * r1 + r2 * r2 - d * d) / (2.0 * r1 * r2);
        *gamma = std::acos(std::clamp(c, -1.0, 1.0)) * kGeoRho;
    }
    const double p = (d * d + r1 * r1 - r2 * r2) / (2.0 * d);
    const double h = std::sqrt(std::max(r1 * r1 - p * p, 0.0));
    const double ex = dx / d;
    const double ey = dy / d;
    Q1->x = C1.c.x + ex * p - ey * h;
    Q1->y = C1.c.y + ey * p + ex * h;
    Q2->x = C1.c.x + ex * p + ey * h;
    Q2->y = C1.c.y + ey * p - ex * h;
    return 1;
}

namespace {
// Rays closer to parallel than this meet farther away than 1e9 baselines.
constexpr double kParallelSine = 1e-9;
}  // namespace

int GEO_vorwaerts(point P1, double t1, point P2, double t2, point* Q)
{
    const double T1 = std::tan(t1 / kGeoRho);
    const double T2 = std::tan(t2 / kGeoRho);
    if (std::fabs(T1 - T2) < mathnull)
        return 2;
    // Opposite bearings (t2 = t1 + 200 gon) are parallel too, but the rounded
    // rho leaves their tangents some 1e-11 apart: test the angle between them.
    if (std::fabs(std::sin((t1 - t2) / kGeoRho)) < kParallelSine)
        return 2;
    Q->x = ((P2.y - P1.y) - (P2.x - P1.x) * T2) / (T1 - T2) + P1.x;
    Q->y = (Q->x - P1.x) * T1 + P1.y;
    return 1;
}

namespace {

// The least angle (radians) at which the two circles of a resection may cut.
constexpr double kDangerAngle = 0.05;

// Cotangent of an angle in gon, 0 at the right angles where tan has its pole.
double cotGon(double w)
{
    if (std::fabs(w - 100.0) < mathnull || std::fabs(w - 300.0) < mathnull)
        return 0.0;
    return 1.0 / std::tan(w / kGeoRho);
}

}  // namespace

// Closed-form resection after Cassini: H2 and H3 (relative to P1) are the
// points opposite P1 on the circle through P1, P2 and the station and on the
// one through P1, P3 and the station; the station is the foot of the
// perpendicular from P1 on the line H2 H3. On the danger circle both circles
// are one and H2 = H3; near it the two circles cut at the small angle
// |H3 - H2| / |H| and every error of a direction moves the station by its
// inverse, so a figure whose circles cut at less than kDangerAngle fails.
// The test is relative to the figure, which a fixed threshold in metres
// never is.
int GEO_Rueckwaerts(point P1, double r1, point P2, double r2, point P3, double r3, point* Q)
{
    const double alpha = r2 - r1;
    const double beta = r3 - r1;
    if (std::fabs(alpha) < mathnull || std::fabs(beta) < mathnull)
        return 0;
    const double cota = cotGon(alpha);
    const double cotb = cotGon(beta);
    const double dx2 = P2.x - P1.x;
    const double dy2 = P2.y - P1.y;
    const double dx3 = P3.x - P1.x;
    const double dy3 = P3.y - P1.y;
    const double h2x = dx2 - dy2 * cota, h2y = dy2 + dx2 * cota;
    const double h3x = dx3 - dy3 * cotb, h3y = dy3 + dx3 * cotb;
    const double vx = h3x - h2x, vy = h3y - h2y;
    // Squares, not hypot: a station of eight sights is resected from all
    // 56 triples, and hypot's care for overflow costs what no coordinate
    // needs.
    const double v2 = vx * vx + vy * vy;
    const double size2 = std::max(h2x * h2x + h2y * h2y, h3x * h3x + h3y * h3y);
    if (!(v2 > kDangerAngle * kDangerAngle * size2))
        return 2;
    // The foot on the line's normal n = (-vy, vx).
    const double t = (h3y * vx - h3x * vy) / v2;
    Q->x = P1.x - t * vy;
    Q->y = P1.y + t * vx;
    return 1;
}

int GEO_TransInit(transformation* T, line Ls, line Lt)
{
    const double s = GEO_Strecke(Ls);
    if (s < mathnull)
        return 2;
    const double dx = Ls.b.x - Ls.a.x;
    const double dy = Ls.b.y - Ls.a.y;
    const double DX = Lt.b.x - Lt.a.x;
    const double DY = Lt.b.y - Lt.a.y;
    T->b = (dx * DY - dy * DX) / s / s;
    T->a = (dy * DY + dx * DX) / s / s;
    T->tx = Lt.a.x - T->a * Ls.a.x + T->b * Ls.a.y;
    T->ty = Lt.a.y - T->b * Ls.a.x - T->a * Ls.a.y;
    return 1;
}

void GEO_TransxyXY(const transformation* T, double x, double y, double* X, double* Y)
{
    *X = T->tx + T->a * x - T->b * y;
    *Y = T->ty + T->b * x + T->a * y;
}

void GEO_TransXYxy(const transformation* T, double X, double Y, double* x, double* y)
{
    const double u = X - T->tx;
    const double v = Y - T->ty;
    const double q = T->a * T->a + T->b * T->b;
    *x = (T->a * u + T->b * v) / q;
    *y = (T->a * v - T->b * u) / q;
}

double GEO_NormWinkel(double w)
{
    constexpr double kZweiPi = 2.0 * M_PI;
    if (!std::isfinite(w))
        return w;  // no loop would ever bring it into range
    while (w < 0.0)
        w += kZweiPi;
    while (w > kZweiPi)
        w -= kZweiPi;
    return w;
}

double GEO_Schnittstaerke(double t1, double t2) { return std::fabs(std::sin((t2 - t1) / kGeoRho)); }

double GEO_Gefahrkreisabstand(point P1, point P2, point P3, point Q)
{
    // Relative to P1, so that coordinates of projection size keep their
    // digits.
    const double bx = P2.x - P1.x, by = P2.y - P1.y, cx = P3.x - P1.x, cy = P3.y - P1.y;
    const double qx = Q.x - P1.x, qy = Q.y - P1.y;
    auto length = [](double x, double y) { return std::sqrt(x * x + y * y); };
    const double size = std::max({length(qx, qy), length(qx - bx, qy - by), length(qx - cx, qy - cy)});
    if (!(size > mathnull))
        return 0.0;
    const double d = 2.0 * (bx * cy - by * cx);
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const double span = std::max(b2, c2);
    double off;
    if (std::fabs(d) <= 1e-9 * span) {
        // Three points on a line: the circle is the line itself.
        const double len = std::sqrt(span);
        const double ux = (b2 >= c2 ? bx : cx) / len, uy = (b2 >= c2 ? by : cy) / len;
        off = std::fabs(qx * uy - qy * ux);
    } else {
        const double mx = (cy * b2 - by * c2) / d, my = (bx * c2 - cx * b2) / d;
        off = std::fabs(length(qx - mx, qy - my) - length(mx, my));
    }
    return std::min(1.0, off / size);
}
