// Point computations of the approximation: coordinates from coordinate and
// GNSS observations, polar points, intersections, resection, and the
// orientations of station set-ups.
//
// A set-up is oriented from all its sights to base points at once, their
// bearings minus readings averaged with the sights' lengths as weights, and
// renewed whenever it sights more base points than when it was last
// computed: an orientation from one sight to a point that was itself placed
// one step earlier carries that point's error into the next point twice.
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

// A mirror image of an arc section differs from the true point by tens of
// gon in any direction observed to it and by a sizeable part of the radii in
// any third distance; approximate base coordinates and observation noise stay
// far below these tolerances, so an observation that decides no more clearly
// than this does not decide.
constexpr double kSideAngleTol = 1.0;      // gon
constexpr double kSideDistanceTol = 0.01;  // m, plus kSideDistanceRel of the distance
constexpr double kSideDistanceRel = 1e-3;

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

double Bearing(point from, point to)
{
    double s, t = 0.0;
    GEO_RetPol(from, to, &s, &t);
    return t;
}

}  // namespace

void SetOrientation(int s, double o, int basis)
{
    FindRec(&StdPkte, s);
    Log(50, STD.ori - o);
    STD.ori = o;
    STD.oriented = true;
    RewriteRec(&StdPkte);
    Setup& st = S[static_cast<std::size_t>(s)];
    if (!st.oriented)
        newlyOriented.push_back(GetIdxInP(st.id));
    st.ori = o;
    st.oriented = true;
    st.basis = basis;
}

namespace {

// The orientation of set-up s at node i from its sights to base points (to
// fixed points alone when it stands on one and sights any): the mean of
// bearing minus reading, weighted by the sight's length. Returns the number
// of sights used; `first` is the first target in edge order.
int MeanOrientation(int i, int s, double* o, int* first)
{
    const point station = Pt(i);
    const bool fixedOnly = OnFixedPoints(i, s);
    double v0 = 0.0, sum = 0.0, weights = 0.0;
    int n = 0;
    *first = -1;
    for (const Ele& e : N(i).ele) {
        if (e.nb == i || !IsBase(e.nb) || (fixedOnly && !AllFixed(e.nb)))
            continue;
        for (const Slot& x : e.m) {
            if (x.code != kNachRichtung || x.setup != s)
                continue;
            double dist, t;
            if (GEO_RetPol(station, Pt(e.nb), &dist, &t) != 1)
                continue;
            const double v = t - x.value;
            if (n == 0) {
                v0 = v;
                *first = e.nb;
            }
            sum += dist * Reduziere200(v - v0);
            weights += dist;
            ++n;
        }
    }
    if (n > 0)
        *o = NormalWinkel(v0 + sum / weights);
    return n;
}

// A base target that set-up s at node i sights, or -1.
int AnyBaseTarget(int i, int s)
{
    for (const Ele& e : N(i).ele)
        if (e.nb != i && IsBase(e.nb))
            for (const Slot& x : e.m)
                if (x.code == kNachRichtung && x.setup == s)
                    return e.nb;
    return -1;
}

// Orients or renews set-up s at base node i; a first orientation lowers the
// count, a renewal does not.
void OrientSetup(int i, int s)
{
    Setup& st = S[static_cast<std::size_t>(s)];
    st.checked = pass;
    double o = 0.0;
    int first;
    const int n = MeanOrientation(i, s, &o, &first);
    const bool open = !st.oriented;
    if (n == 0) {
        // Every sight ends on the station itself: nothing to orient by. Said
        // once; the set-up stays open.
        const int target = AnyBaseTarget(i, s);
        if (open && target >= 0 && st.basis != -2) {
            Log(48, ok - 1, NameOf(i).c_str(), s, NameOf(target).c_str());
            GeoError();
            st.basis = -2;
        }
        return;
    }
    if (!open && n <= st.basis)
        return;
    // A renewal the log would show as 0 is not written.
    if (!open && std::fabs(Reduziere200(o - st.ori)) < kShownGon) {
        st.basis = n;
        return;
    }
    Log(48, open ? ok - 1 : ok, NameOf(i).c_str(), s, NameOf(first).c_str());
    SetOrientation(s, o, n);
    if (open)
        --ok;
}

// The readings of the directions of one set-up: on i's edges, the slots of
// code 2001 with their neighbours, in edge and slot order.
struct Sight {
    Slot slot;
    int nb;
};

std::vector<Sight> SightsOf(int i)
{
    std::vector<Sight> out;
    for (const Ele& e : N(i).ele)
        for (const Slot& s : e.m)
            if (s.code == kNachRichtung)
                out.push_back(Sight{s, e.nb});
    return out;
}

bool Open(const Setup& s) { return !s.oriented && !s.fixed; }

void Orientierung(const Slot& rij, const Slot& rji)
{
    const double o = NormalWinkel(S[static_cast<std::size_t>(rij.setup)].ori + rij.value + 200.0 - rji.value);
    SetOrientation(rji.setup, o, 0);
}

// The radius of an arc from the distance slot d on node i's edge to k: a
// slope distance is reduced with the zenith angle of the same set-up, else
// with any zenith angle between the two points.
double Radius(const Ele& e, const Slot& d)
{
    if (d.code != kDistanzNach && d.code != kDistanzVon)
        return d.value;
    const Slot* zenith = nullptr;
    for (const Slot& s : e.m) {
        if (s.code != kZenitNach && s.code != kZenitVon)
            continue;
        if (s.setup == d.setup) {
            zenith = &s;
            break;
        }
        if (zenith == nullptr)
            zenith = &s;
    }
    return zenith == nullptr ? d.value : d.value * std::sin(zenith->value / kGeoRho);
}

double Radius(int i, int k, int m)
{
    const Ele* e = EdgeTo(i, k);
    return Radius(*e, *SlotOf(*e, m));
}

// 0 or 1 when one observation beside the two radii clearly prefers that one
// of the two solutions q, -1 when none does.
int Decide(double misfit0, double misfit1, double tol)
{
    if (!(std::fabs(misfit0 - misfit1) > tol))
        return -1;
    return misfit0 < misfit1 ? 0 : 1;
}

// The angle at X from A to B against an observed one.
double AngleMisfit(point X, point A, point B, double observed)
{
    return std::fabs(Reduziere200(Bearing(X, B) - Bearing(X, A) - observed));
}

double BearingMisfit(point X, point Q, double observed)
{
    return std::fabs(Reduziere200(Bearing(X, Q) - observed));
}

// Which of the two solutions q of the arc section for node i around k1 and
// k2 the other observations at hand agree with: a direction from either
// centre (as an angle against the other centre when that set-up sights it,
// else as a bearing of an oriented set-up), the angle between the centres at
// the point itself, a direction from another oriented station or a distance
// from a third base point; -1 when none decides.
int Side(int i, int k1, int k2, const point* q)
{
    const Ele* ei = nullptr;
    for (int c : {k1, k2}) {
        const int other = c == k1 ? k2 : k1;
        ei = EdgeTo(i, c);
        const Ele* toOther = EdgeTo(c, other);
        for (const Slot& x : ei->m) {
            if (x.code != kVonRichtung)
                continue;
            const Slot* back = nullptr;
            if (toOther != nullptr)
                for (const Slot& y : toOther->m)
                    if (y.code == kNachRichtung && y.setup == x.setup) {
                        back = &y;
                        break;
                    }
            int side = -1;
            if (back != nullptr) {
                const double angle = x.value - back->value;
                side = Decide(AngleMisfit(Pt(c), Pt(other), q[0], angle),
                              AngleMisfit(Pt(c), Pt(other), q[1], angle), kSideAngleTol);
            } else if (Renew(x.setup)) {
                const double t = S[static_cast<std::size_t>(x.setup)].ori + x.value;
                side = Decide(BearingMisfit(Pt(c), q[0], t), BearingMisfit(Pt(c), q[1], t), kSideAngleTol);
            }
            if (side >= 0)
                return side;
        }
    }
    const Ele* e1 = EdgeTo(i, k1);
    const Ele* e2 = EdgeTo(i, k2);
    for (const Slot& x : e1->m) {
        if (x.code != kNachRichtung)
            continue;
        for (const Slot& y : e2->m) {
            if (y.code != kNachRichtung || y.setup != x.setup)
                continue;
            const double angle = y.value - x.value;
            const int side = Decide(AngleMisfit(q[0], Pt(k1), Pt(k2), angle),
                                    AngleMisfit(q[1], Pt(k1), Pt(k2), angle), kSideAngleTol);
            if (side >= 0)
                return side;
        }
    }
    for (const Ele& e : N(i).ele) {
        if (e.nb == i || e.nb == k1 || e.nb == k2 || !IsBase(e.nb))
            continue;
        const point T = Pt(e.nb);
        for (const Slot& x : e.m) {
            int side = -1;
            if (x.code == kVonRichtung && Renew(x.setup)) {
                const double t = S[static_cast<std::size_t>(x.setup)].ori + x.value;
                side = Decide(BearingMisfit(T, q[0], t), BearingMisfit(T, q[1], t), kSideAngleTol);
            } else if (IsDistance(x.code)) {
                const double r = Radius(e, x);
                side = Decide(std::fabs(GEO_Entfernung(T, q[0]) - r), std::fabs(GEO_Entfernung(T, q[1]) - r),
                              kSideDistanceTol + kSideDistanceRel * r);
            }
            if (side >= 0)
                return side;
        }
    }
    return -1;
}

}  // namespace

bool AllFixed(int i) { return N(i).x0nr[0] == -1 && N(i).x0nr[1] == -1; }

bool OnFixedPoints(int i, int s)
{
    if (!AllFixed(i))
        return false;
    for (const Ele& e : N(i).ele)
        if (e.nb != i && AllFixed(e.nb))
            for (const Slot& x : e.m)
                if (x.code == kNachRichtung && x.setup == s)
                    return true;
    return false;
}

double OneStep(double t)
{
    if (t < 0.0)
        return t + kGeoVollkreis;
    if (t > kGeoVollkreis)
        return t - kGeoVollkreis;
    return t;
}

bool PrintDIFF(int i, double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return GeoError();
    Node& n = N(i);
    FindRec(&PunktListe, n.key);
    Log(44, PKT.c[0] - x, PKT.c[1] - y);
    if (n.x0nr[0] != -1)
        PKT.c[0] = x;
    if (n.x0nr[1] != -1)
        PKT.c[1] = y;
    n.c[0] = PKT.c[0];
    n.c[1] = PKT.c[1];
    RewriteRec(&PunktListe);
    return true;
}

bool PrintDIFFHoehe(int h, double value)
{
    if (!std::isfinite(value))
        return GeoError();
    FindRec(&HoehenListe, HOE[static_cast<std::size_t>(h)].key);
    Log(45, HOEHE.h[0] - value);
    if (HOEHE.x0nr[0] != -1)
        HOEHE.h[0] = value;
    RewriteRec(&HoehenListe);
    return true;
}

bool bKoordinaten(int i, int recHo, int recRe)
{
    const double x = Obs(recHo).value, y = Obs(recRe).value;
    return PrintDIFF(i, x, y);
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
    return PrintDIFF(i, out[1], out[0]);
}

bool bXYZKoordDifferenz(int known, int i, double sign, const int* recs)
{
    double d[3];
    mwert last{};
    for (int k = 0; k < 3; ++k) {
        last = Obs(recs[k]);
        d[k] = sign * last.value;
    }
    const point K = Pt(known);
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
    return PrintDIFF(i, out[1], out[0]);
}

bool Vorwaerts(int i, int k1, int m1, int k2, int m2)
{
    const mwert o1 = Obs(m1), o2 = Obs(m2);
    const double t1 = OneStep(S[static_cast<std::size_t>(o1.pt[0])].ori + o1.value);
    const double t2 = OneStep(S[static_cast<std::size_t>(o2.pt[0])].ori + o2.value);
    const point P1 = Pt(k1), P2 = Pt(k2);
    // The construction runs along the first ray by its tangent: the steeper
    // ray goes second, or a ray near 100 or 300 gon would carry its pole
    // into the point.
    point Q;
    const bool swap = std::fabs(std::tan(t2 / kGeoRho)) < std::fabs(std::tan(t1 / kGeoRho));
    const int r = swap ? GEO_vorwaerts(P2, t2, P1, t1, &Q) : GEO_vorwaerts(P1, t1, P2, t2, &Q);
    if (r != 1)
        return GeoError();
    return PrintDIFF(i, Q.x, Q.y);
}

bool Rueckwaerts(int i, int k1, int m1, int k2, int m2, int k3, int m3)
{
    point Q;
    if (GEO_Rueckwaerts(Pt(k1), Obs(m1).value, Pt(k2), Obs(m2).value, Pt(k3), Obs(m3).value, &Q) != 1)
        return GeoError();
    return PrintDIFF(i, Q.x, Q.y);
}

Arc Bogen(int i, int k1, int m1, int k2, int m2, bool rightHand)
{
    const circle C1{Pt(k1), Radius(i, k1, m1)}, C2{Pt(k2), Radius(i, k2, m2)};
    point q[2];
    double gamma;
    const bool meet = GEO_Bogenschnitt(C1, C2, &q[0], &q[1], &gamma) == 1;
    int side = 0;
    if (meet) {
        side = Side(i, k1, k2, q);
        if (side < 0 && !rightHand)
            return Arc::kNotNow;
    }
    Log(37, ok, NameOf(i).c_str(), NameOf(k1).c_str(), NameOf(k2).c_str());
    if (!meet) {
        GeoError();
        return Arc::kFailed;
    }
    const point Q = q[side < 0 ? 0 : side];
    return PrintDIFF(i, Q.x, Q.y) ? Arc::kDone : Arc::kFailed;
}

bool PolarAnhaengen(int i, int j, int dist, int dir, int zen)
{
    const mwert d = Obs(dir);
    const double t = OneStep(S[static_cast<std::size_t>(d.pt[0])].ori + d.value);
    const point station = Pt(i);
    const double D = Obs(dist).value;
    point Q;
    double dh = 0.0, z = 0.0, targetHeight = 0.0;
    if (zen < 0) {
        GEO_Anhaengen(station, D, t, &Q);
    } else {
        const mwert zo = Obs(zen);
        z = zo.value;
        targetHeight = zo.extra;
        GEO_Anhaengen3D(station, D, t, z, &Q, &dh);
    }
    if (!std::isfinite(dh) || !std::isfinite(Q.x) || !std::isfinite(Q.y))
        return GeoError();
    PrintDIFF(j, Q.x, Q.y);
    if (zen >= 0) {
        const Node& target = N(j);
        const int h = GetIdxInHOE(target.id);
        if (h < 0)
            ExitError(20, GetName(target.id));
        // The target's height from the station's, when that is known: the
        // zenith angle runs from instrument to target sign, as the observation
        // equation has it.
        const int hs = GetIdxInHOE(N(i).id);
        Node& hn = HOE[static_cast<std::size_t>(h)];
        if (hs >= 0 && HOE[static_cast<std::size_t>(hs)].known[0] && !hn.known[0]) {
            FindRec(&HoehenListe, HOE[static_cast<std::size_t>(hs)].key);
            const double hStation = HOEHE.h[0];
            FindRec(&StdPkte, Obs(zen).pt[0]);
            if (PrintDIFFHoehe(h, hStation + STD.ih + dh - targetHeight)) {
                if (hn.x0nr[0] != -1)
                    --ok;
                hn.known[0] = hn.known[1] = hn.known[2] = true;
            }
        }
    }
    return true;
}

bool Renew(int setup)
{
    Setup& st = S[static_cast<std::size_t>(setup)];
    if (st.fixed || st.checked == pass)
        return st.oriented;
    const int i = GetIdxInP(st.id);
    if (IsBase(i))
        OrientSetup(i, setup);
    return st.oriented;
}

void DO_Orientierung(int i0)
{
    // Depth first along chains of reciprocal directions, as far as they
    // reach; an explicit stack, since a chain may run through every station
    // of a large network.
    struct Frame {
        int i;
        std::vector<Sight> dirs;
        std::size_t a;
        int j;  // target of dirs[a] while its back sights are scanned, else -1
        std::vector<Slot> back;
        std::size_t b;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{i0, SightsOf(i0), 0, -1, {}, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.j < 0) {
            if (f.a == f.dirs.size()) {
                stack.pop_back();
                continue;
            }
            const Sight& d = f.dirs[f.a];
            // A sight of the station itself orients nothing.
            if (!S[static_cast<std::size_t>(d.slot.setup)].oriented || d.nb == f.i) {
                ++f.a;
                continue;
            }
            f.j = d.nb;
            f.back.clear();
            if (const Ele* e = EdgeTo(f.j, f.i))
                for (const Slot& s : e->m)
                    if (s.code == kNachRichtung)
                        f.back.push_back(s);
            f.b = 0;
            continue;
        }
        if (f.b == f.back.size()) {
            f.j = -1;
            ++f.a;
            continue;
        }
        const Slot s = f.back[f.b++];
        if (!Open(S[static_cast<std::size_t>(s.setup)]))
            continue;
        --ok;
        Log(119, ok, NameOf(f.j).c_str(), s.setup, NameOf(f.i).c_str());
        Orientierung(f.dirs[f.a].slot, s);
        const int j = f.j;
        stack.push_back(Frame{j, SightsOf(j), 0, -1, {}, 0});
    }
}

void DO_OrientierungAnschlRichtung(int i)
{
    if (!IsBase(i))
        return;
    for (int s : N(i).setups) {
        const Setup& st = S[static_cast<std::size_t>(s)];
        if (Open(st) && st.checked != pass)
            OrientSetup(i, s);
    }
}

}  // namespace approx
