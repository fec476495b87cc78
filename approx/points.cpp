// Point computations of the approximation: coordinates from coordinate and
// GNSS observations, polar points, intersections, resection, and the
// transfer of station orientations.
#include <cmath>

#include "adjust/equations.h"
#include "adjust/similarity.h"
#include "approx/graph.h"
#include "geodesy/geometry.h"
#include "model/access.h"
#include "model/network.h"
#include "support/messages.h"

namespace approx {

namespace {

point PointOf(int i)
{
    FindRec(&PunktListe, P[static_cast<std::size_t>(i)].key);
    return point{PKT.c[0], PKT.c[1]};
}


// Easting and northing of a geocentric point in the strip nearest to it.
void GeocentricToGK(const double* X, ell* e, double* out)
{
    static const double identity[7] = {0, 0, 0, 0, 0, 0, 1};
    xyz_XYZ_ELL_GK(X[0], X[1], X[2], identity, &e->e, &e->z, out);
}

// The local coordinates of a transformation are T + m R X of the geocentric
// X: going back to X needs the inverse transformation.
void LocalToGeocentric(int transId, const double* local, double* X)
{
    FindRec(&Transformation, transId);
    Rotor(TRANS.val[3], TRANS.val[4], TRANS.val[5]);
    invtrans_7P(TRANS.val, RotorMatrix(), local[0], local[1], local[2], &X[0], &X[1], &X[2]);
}

bool GeoError()
{
    Log(24);
    return false;
}

}  // namespace

double OneStep(double t)
{
    if (t < 0.0)
        return t + kGeoVollkreis;
    if (t > kGeoVollkreis)
        return t - kGeoVollkreis;
    return t;
}

void PrintDIFF(int i, double x, double y)
{
    const Node& n = P[static_cast<std::size_t>(i)];
    FindRec(&PunktListe, n.key);
    Log(44, PKT.c[0] - x, PKT.c[1] - y);
    if (n.x0nr[0] != -1)
        PKT.c[0] = x;
    if (n.x0nr[1] != -1)
        PKT.c[1] = y;
    RewriteRec(&PunktListe);
}

void PrintDIFFHoehe(int h, double value)
{
    FindRec(&HoehenListe, HOE[static_cast<std::size_t>(h)].key);
    Log(45, HOEHE.h[0] - value);
    if (HOEHE.x0nr[0] != -1)
        HOEHE.h[0] = value;
    RewriteRec(&HoehenListe);
}

bool bKoordinaten(int i, int recHo, int recRe)
{
    const double x = Obs(recHo).value, y = Obs(recRe).value;
    PrintDIFF(i, x, y);
    return true;
}

bool bXYZKoordinaten(int i, const int* recs)
{
    double local[3];
    mwert last{};
    for (int k = 0; k < 3; ++k) {
        last = Obs(recs[k]);
        local[k] = last.value;
    }
    double X[3], out[3];
    LocalToGeocentric(last.pt[1], local, X);
    FindRec(&Ellipsoide, last.pt[2]);
    ell e = ELL;
    GeocentricToGK(X, &e, out);
    PrintDIFF(i, out[1], out[0]);
    return true;
}

bool bXYZKoordDifferenz(int known, int i, double sign, const int* recs)
{
    double d[3];
    mwert last{};
    for (int k = 0; k < 3; ++k) {
        last = Obs(recs[k]);
        d[k] = sign * last.value;
    }
    const point K = PointOf(known);
    FindRec(&Ellipsoide, last.pt[3]);
    ell e = ELL;
    FindRec(&Transformation, last.pt[2]);
    double local[3];
    GK_ELL_XYZ_xyz(K.y, K.x, 0.0, TRANS.val, &e.e, &e.z, local);
    for (int k = 0; k < 3; ++k)
        local[k] += d[k];
    double X[3], out[3];
    LocalToGeocentric(last.pt[2], local, X);
    GeocentricToGK(X, &e, out);
    PrintDIFF(i, out[1], out[0]);
    return true;
}

bool Vorwaerts(int i, int k1, int m1, int k2, int m2)
{
    const double t1 = OneStep(SetupOf(m1).ori + Obs(m1).value);
    const double t2 = OneStep(SetupOf(m2).ori + Obs(m2).value);
    const point P1 = PointOf(k1), P2 = PointOf(k2);
    // The construction runs along the first ray by its tangent: the steeper
    // ray goes second, or a ray near 100 or 300 gon would carry its pole
    // into the point.
    point Q;
    const bool swap = std::fabs(std::tan(t2 / kGeoRho)) < std::fabs(std::tan(t1 / kGeoRho));
    const int r = swap ? GEO_vorwaerts(P2, t2, P1, t1, &Q) : GEO_vorwaerts(P1, t1, P2, t2, &Q);
    if (r != 1)
        return GeoError();
    PrintDIFF(i, Q.x, Q.y);
    return true;
}

bool Rueckwaerts(int i, int k1, int m1, int k2, int m2, int k3, int m3)
{
    point Q;
    if (GEO_Rueckwaerts(PointOf(k1), Obs(m1).value, PointOf(k2), Obs(m2).value, PointOf(k3), Obs(m3).value, &Q) !=
        1)
        return GeoError();
    if (!std::isfinite(Q.x) || !std::isfinite(Q.y))
        return GeoError();
    PrintDIFF(i, Q.x, Q.y);
    return true;
}

bool Bogen(int i, int k1, int m1, int k2, int m2)
{
    const circle C1{PointOf(k1), Obs(m1).value}, C2{PointOf(k2), Obs(m2).value};
    point Q1, Q2;
    double gamma;
    if (GEO_Bogenschnitt(C1, C2, &Q1, &Q2, &gamma) != 1)
        return GeoError();
    PrintDIFF(i, Q1.x, Q1.y);
    return true;
}

namespace {

bool Orientierung(int rij, int rji)
{
    const double oi = SetupOf(rij).ori, r1 = Obs(rij).value, r2 = Obs(rji).value;
    const int setup = Obs(rji).pt[0];
    FindRec(&StdPkte, setup);
    const double o = NormalWinkel(oi + r1 + 200.0 - r2);
    Log(50, STD.ori - o);
    STD.ori = o;
    STD.oriented = true;
    RewriteRec(&StdPkte);
    return true;
}

bool OrientierungAnschlRichtung(int i, int target, int rec)
{
    const point S = PointOf(i), T = PointOf(target);
    double s, t;
    if (GEO_RetPol(S, T, &s, &t) != 1)
        return GeoError();
    const double reading = Obs(rec).value;
    FindRec(&StdPkte, MW.pt[0]);
    const double o = NormalWinkel(t - reading);
    Log(50, STD.ori - o);
    STD.ori = o;
    STD.oriented = true;
    RewriteRec(&StdPkte);
    return true;
}

bool Open(const stdpkt& s) { return !s.oriented && s.x0nr[0] != -1; }

// Copies of the edges' observation lists: the callees read the stores, and
// the recursion must not see a list change under it.
std::vector<Slot> SlotsOf(int i, int code, std::vector<int>* nbs)
{
    std::vector<Slot> out;
    for (const Ele& e : P[static_cast<std::size_t>(i)].ele)
        for (const Slot& s : e.m)
            if (s.code == code) {
                out.push_back(s);
                nbs->push_back(e.nb);
            }
    return out;
}

bool PolarAnhaengen(int i, int j, int dist, int dir, int zen)
{
    const stdpkt setup = SetupOf(dir);
    const double t = OneStep(setup.ori + Obs(dir).value);
    const point S = PointOf(i);
    point Q;
    if (zen < 0) {
        GEO_Anhaengen(S, Obs(dist).value, t, &Q);
        PrintDIFF(j, Q.x, Q.y);
    } else {
        const double D = Obs(dist).value;
        const mwert z = Obs(zen);
        double dh;
        GEO_Anhaengen3D(S, D, t, z.value, &Q, &dh);
        PrintDIFF(j, Q.x, Q.y);
        const Node& target = P[static_cast<std::size_t>(j)];
        const int h = GetIdxInHOE(target.id);
        if (h < 0)
            ExitError(20, GetName(target.id));
        // The target's height from the station's, when that is known: the
        // zenith angle runs from instrument to target sign, as the observation
        // equation has it.
        const int hs = GetIdxInHOE(P[static_cast<std::size_t>(i)].id);
        Node& hn = HOE[static_cast<std::size_t>(h)];
        if (hs >= 0 && HOE[static_cast<std::size_t>(hs)].known[0] && !hn.known[0]) {
            FindRec(&HoehenListe, HOE[static_cast<std::size_t>(hs)].key);
            const double hStation = HOEHE.h[0];
            const double ih = SetupOf(zen).ih;
            PrintDIFFHoehe(h, hStation + ih + dh - z.extra);
            if (hn.x0nr[0] != -1)
                --ok;
            hn.known[0] = hn.known[1] = hn.known[2] = true;
        }
    }
    Node& n = P[static_cast<std::size_t>(j)];
    n.known[0] = n.known[1] = n.known[2] = true;
    return true;
}

}  // namespace

void DO_Orientierung(int i)
{
    std::vector<int> nbs;
    const std::vector<Slot> dirs = SlotsOf(i, kNachRichtung, &nbs);
    for (std::size_t a = 0; a < dirs.size(); ++a) {
        if (!SetupOf(dirs[a].rec).oriented)
            continue;
        const int j = GetIdxInP(Obs(dirs[a].rec).pt[1]);
        if (j == i)
            continue;  // a sight of the station itself orients nothing
        std::vector<int> back;
        const std::vector<Slot> other = SlotsOf(j, kNachRichtung, &back);
        for (const Slot& s : other) {
            if (Obs(s.rec).pt[1] != P[static_cast<std::size_t>(i)].id)
                continue;
            const stdpkt st = SetupOf(s.rec);
            if (!Open(st))
                continue;
            --ok;
            Log(119, ok, Name(P[static_cast<std::size_t>(j)].id).c_str(), Obs(s.rec).pt[0],
                Name(P[static_cast<std::size_t>(i)].id).c_str());
            Orientierung(dirs[a].rec, s.rec);
            DO_Orientierung(j);
        }
    }
}

void DO_OrientierungAnschlRichtung(int i)
{
    if (!P[static_cast<std::size_t>(i)].known[0])
        return;
    std::vector<int> nbs;
    const std::vector<Slot> dirs = SlotsOf(i, kNachRichtung, &nbs);
    for (std::size_t a = 0; a < dirs.size(); ++a) {
        const stdpkt st = SetupOf(dirs[a].rec);
        if (!Open(st) || st.id != P[static_cast<std::size_t>(i)].id || nbs[a] == i ||
            !P[static_cast<std::size_t>(nbs[a])].known[0])
            continue;
        Log(48, ok - 1, Name(P[static_cast<std::size_t>(i)].id).c_str(), Obs(dirs[a].rec).pt[0],
            Name(P[static_cast<std::size_t>(nbs[a])].id).c_str());
        if (OrientierungAnschlRichtung(i, nbs[a], dirs[a].rec))
            --ok;
        return;
    }
}

int DO_PolarAnhaengen(int i)
{
    if (!P[static_cast<std::size_t>(i)].known[0])
        return -1;
    for (std::size_t a = 0; a < P[static_cast<std::size_t>(i)].ele.size(); ++a) {
        const Ele e = P[static_cast<std::size_t>(i)].ele[a];
        if (P[static_cast<std::size_t>(e.nb)].known[0])
            continue;
        int dir = -1, hd = -1, sd = -1, zen = -1;
        for (const Slot& s : e.m) {
            if (s.code == kNachRichtung) {
                if (!SetupOf(s.rec).oriented)
                    DO_OrientierungAnschlRichtung(i);
                if (SetupOf(s.rec).oriented)
                    dir = s.rec;
            } else if (s.code == kStreckeNach || s.code == kStreckeVon) {
                hd = s.rec;
            } else if (s.code == kDistanzNach || s.code == kDistanzVon) {
                sd = s.rec;
            } else if (s.code == kZenitNach) {
                zen = s.rec;
            }
        }
        if (dir < 0 || (hd < 0 && (sd < 0 || zen < 0)))
            continue;
        ok -= Unknowns(P[static_cast<std::size_t>(e.nb)], 2);
        Log(49, ok, Name(P[static_cast<std::size_t>(e.nb)].id).c_str(), Name(P[static_cast<std::size_t>(i)].id).c_str());
        if (hd >= 0)
            PolarAnhaengen(i, e.nb, hd, dir, -1);
        else
            PolarAnhaengen(i, e.nb, sd, dir, zen);
        DO_OrientierungAnschlRichtung(e.nb);
        return e.nb;
    }
    return -1;
}

}  // namespace approx
