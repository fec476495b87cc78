// Point computations of the approximation: coordinates from coordinate and
// GNSS observations, polar points, intersections, resection, and the
// orientations of station set-ups.
//
// A set-up is oriented from all its sights to base points at once, their
// bearings minus readings averaged with the sights' lengths as weights, and
// renewed whenever it sights more base points than when it was last
// computed: an orientation from one sight to a point that was itself placed
// one step earlier carries that point's error into the next point twice.
#include <algorithm>
#include <cmath>
#include <vector>

#include "adjust/stdabw.h"
#include "adjust/equations.h"
#include "adjust/similarity.h"
#include "adjust/stdabw.h"
#include "approx/graph.h"
#include "geodesy/geometry.h"
#include "model/access.h"
#include "model/network.h"
#include "model/reader.h"
#include "support/messages.h"

namespace approx {

namespace {

// A placed point is tested against its observations to known points. Each
// may miss by kCheckFactor times its standard deviation, plus room for the
// errors of the base points the approximation itself placed: a construction
// on bases some centimetres off still agrees, while a mirror image, a wrong
// pair of rays or a station on its danger circle misses by metres.
constexpr double kCheckFactor = 20.0;
constexpr double kCheckSlack = 0.05;  // m
constexpr double kCheckRel = 2e-4;    // of the sight's length

// Constructions taken into account per point and kind: enough to find a
// strong figure among many sights, few enough for the triples of a station.
constexpr std::size_t kMaxRays = 12, kMaxSights = 10;
// A polar point has no second figure to cut with: it counts as a fair one.
constexpr double kPolarStrength = 0.5;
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

double Tolerance(double sigma, double length) { return kCheckFactor * sigma + kCheckSlack + kCheckRel * length; }

// One value of a robust centre: the value, its weight and how far from the
// centre it may lie and still agree.
struct Vote {
    double v, w, tol;
};

// The weighted median of the votes (gon) on the circle, then the weighted
// mean of those within their tolerance of it (the median itself when none
// is): a cluster of votes near 200 gon from the first one is one cluster.
double RobustCentre(std::vector<Vote>* votes)
{
    std::vector<std::pair<double, double>> angles;
    angles.reserve(votes->size());
    for (const Vote& x : *votes)
        angles.push_back({x.v / kGeoRho, x.w});
    const double median = Reduziere200(CircularMedian(angles) * kGeoRho);
    double sum = 0.0, weights = 0.0;
    for (const Vote& x : *votes) {
        const double d = Reduziere200(x.v - median);
        if (std::fabs(d) <= x.tol) {
            sum += x.w * d;
            weights += x.w;
        }
    }
    return weights > 0.0 ? median + sum / weights : median;
}

// How far beyond its tolerance a sight still agrees with a consensus [gon]:
// points a fit has left a few centimetres off turn sights of some hundred
// metres by far more than their accuracy, gross errors by tens of gon.
constexpr double kEinig = 0.1;
// Votes up to this many are each counted against all the others.
constexpr std::size_t kConsensusExact = 64;
constexpr double kEinigStrecke = 0.1;  // the same for a distance [m, and as much per km]

// The vote that the most votes agree with (of equal counts, the one with the
// larger weight agreeing), then the weighted mean of those, in *centre; a
// vote counts `trust` (a sight whose distance from the same set-up
// contradicts its target's place counts half). Two long sights that one pair
// of swapped target names spoils outweigh four short ones in a median
// weighted by length, never in a count. False when the consensus counts less
// than one, or when a vote outside it counts as much.
bool ConsensusCentre(const std::vector<Vote>& votes, const std::vector<double>& trust, double* centre)
{
    // The votes whose support is counted: all of them, or of a set-up with
    // very many sights (a polar star of thousands) votes at evenly spaced
    // ranks of their values, their median among them, so that the count is
    // not quadratic in the sights; where most agree, their median is the
    // consensus in any case.
    std::vector<std::size_t> candidates;
    if (votes.size() <= kConsensusExact) {
        for (std::size_t k = 0; k < votes.size(); ++k)
            candidates.push_back(k);
    } else {
        std::vector<std::size_t> order(votes.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return votes[a].v < votes[b].v; });
        for (std::size_t r = 0; r < kConsensusExact; ++r)
            candidates.push_back(order[r * (order.size() - 1) / (kConsensusExact - 1)]);
        candidates.push_back(order[order.size() / 2]);
    }
    std::vector<double> count(votes.size(), -1.0);
    std::vector<double> weight(votes.size(), 0.0);
    std::size_t best = candidates[0];
    for (std::size_t k : candidates) {
        count[k] = 0.0;
        for (std::size_t j = 0; j < votes.size(); ++j)
            if (std::fabs(Reduziere200(votes[j].v - votes[k].v)) <= votes[j].tol + kEinig) {
                count[k] += trust[j];
                weight[k] += votes[j].w;
            }
        if (count[k] > count[best] || (count[k] == count[best] && weight[k] > weight[best]))
            best = k;
    }
    if (count[best] < 1.0)
        return false;
    const double c = votes[best].v;
    double sum = 0.0, weights = 0.0;
    for (std::size_t k = 0; k < votes.size(); ++k) {
        const Vote& x = votes[k];
        if (std::fabs(Reduziere200(x.v - c)) <= x.tol + kEinig) {
            sum += x.w * Reduziere200(x.v - c);
            weights += x.w;
        } else if (count[k] >= count[best]) {
            return false;
        }
    }
    *centre = weights > 0.0 ? c + sum / weights : c;
    return true;
}


}  // namespace

double CircularMedian(std::vector<std::pair<double, double>> votes)
{
    if (votes.empty())
        return 0.0;
    const double turn = 2.0 * 3.14159265358979323846;
    for (auto& v : votes)
        v.first = v.first - turn * std::floor(v.first / turn);
    std::sort(votes.begin(), votes.end());
    // The widest gap between neighbours on the circle; the votes after it
    // start the line.
    std::size_t start = 0;
    double widest = votes.front().first + turn - votes.back().first;
    for (std::size_t k = 1; k < votes.size(); ++k)
        if (votes[k].first - votes[k - 1].first > widest) {
            widest = votes[k].first - votes[k - 1].first;
            start = k;
        }
    std::rotate(votes.begin(), votes.begin() + static_cast<std::ptrdiff_t>(start), votes.end());
    for (std::size_t k = 1; k < votes.size(); ++k)
        while (votes[k].first < votes[k - 1].first)
            votes[k].first += turn;
    double total = 0.0;
    for (const auto& v : votes)
        total += v.second;
    double run = 0.0;
    for (const auto& v : votes) {
        run += v.second;
        if (run >= 0.5 * total)
            return v.first;
    }
    return votes.back().first;
}

void SetOrientation(int s, double o, int basis)
{
    FindRec(&StdPkte, s);
    Log(50, STD.ori - o);
    STD.ori = o;
    STD.oriented = true;
    RewriteRec(&StdPkte);
    ++changes;
    Setup& st = S[static_cast<std::size_t>(s)];
    if (!st.oriented)
        newlyOriented.push_back(GetIdxInP(st.id));
    st.ori = o;
    st.oriented = true;
    st.basis = basis;
}

namespace {

// The orientation of set-up s at node i from its sights to base points (to
// fixed points alone when it stands on one and sights any): the weighted
// median of bearing minus reading, weighted by the sight's length, then the
// weighted mean of the sights that agree with it within their tolerance. A
// sight to a wrong target or with a mistyped reading turns the set-up by
// nothing, where a mean would turn it by its error over the number of
// sights. Returns the number of sights used; `first` is the first target in
// edge order. With `widest` the centre is the consensus of all its sights
// to base points, on a fixed station too (0 when they have none), and
// `widest` the largest tolerance of a sight [gon].
int MeanOrientation(int i, int s, double* o, int* first, double* widest = nullptr)
{
    const point station = Pt(i);
    const bool fixedOnly = widest == nullptr && OnFixedPoints(i, s);
    std::vector<Vote> votes;
    std::vector<double> trust;
    double v0 = 0.0;
    *first = -1;
    for (const Ele& e : N(i).ele) {
        if (e.nb == i || !IsBase(e.nb) || (fixedOnly && !AllFixed(e.nb)) || OnOneMark(e))
            continue;
        for (const Slot& x : e.m) {
            if (x.code != kNachRichtung || x.setup != s)
                continue;
            double dist, t;
            if (GEO_RetPol(station, Pt(e.nb), &dist, &t) != 1)
                continue;
            const double v = t - x.value;
            if (votes.empty()) {
                v0 = v;
                *first = e.nb;
            }
            const Accuracy& a = AccuracyOf(x.rec);
            // The tolerance of the sight as an angle [gon].
            const double tol = Tolerance(StdabwRichtung(a.a, a.b, dist) / kGeoRho * dist, dist) / dist * kGeoRho;
            votes.push_back(Vote{Reduziere200(v - v0), dist, tol});
            if (widest != nullptr) {
                *widest = std::max(*widest, tol);
                double t = 1.0;
                for (const Slot& y : e.m)
                    if (y.code == kStreckeNach && y.setup == s &&
                        std::fabs(y.value - dist) > kEinigStrecke * (1.0 + dist / 1000.0))
                        t = 0.5;
                trust.push_back(t);
            }
        }
    }
    if (votes.empty())
        return 0;
    double centre = 0.0;
    if (widest == nullptr)
        centre = RobustCentre(&votes);
    else if (!ConsensusCentre(votes, trust, &centre))
        return 0;
    *o = NormalWinkel(v0 + centre);
    return static_cast<int>(votes.size());
}

// A base target that set-up s at node i sights, or -1.
int AnyBaseTarget(int i, int s)
{
    for (const Ele& e : N(i).ele)
        if (e.nb != i && IsBase(e.nb) && !OnOneMark(e))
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

std::vector<Accuracy> accuracies;

}  // namespace

namespace {

Accuracy& CachedAccuracy(int rec)
{
    const std::size_t r = static_cast<std::size_t>(rec);
    if (accuracies.empty())
        accuracies.reserve(static_cast<std::size_t>(MWerte.count) + 1);  // keys count from 1
    if (r >= accuracies.size())
        accuracies.resize(r + 1, Accuracy{0.0, 0.0, false});
    return accuracies[r];
}

// Its own standard deviation, else its class's.
Accuracy AccuracyFrom(const mwert& o)
{
    if (o.std != 0.0)
        return Accuracy{o.std, 0.0, true};
    FindRec(&Klasse, o.klasse);
    return Accuracy{KLASSE.s0, KLASSE.s1, true};
}

}  // namespace

const Accuracy& AccuracyOf(int rec)
{
    Accuracy& acc = CachedAccuracy(rec);
    if (!acc.set)
        acc = AccuracyFrom(Obs(rec));
    return acc;
}

void NoteAccuracy(int rec, const mwert& o)
{
    Accuracy& acc = CachedAccuracy(rec);
    if (!acc.set)
        acc = AccuracyFrom(o);
}

namespace {

// A known point whose observations may speak, unless `ignore` marks it.
bool Evidence(int j, const std::vector<char>* ignore)
{
    return N(j).known[0] && !N(j).unchecked && (ignore == nullptr || (*ignore)[static_cast<std::size_t>(j)] == 0);
}

void Against(Check* c, double misfit, double tolerance)
{
    c->worst = std::max(c->worst, misfit / tolerance);
    ++c->count;
    if (!(misfit <= tolerance))
        ++c->over;
}

// The directions of set-up s on node st that involve node i placed at Q:
// against the set-up's orientation when it has one, else against the mean
// bearing minus reading of its other sights to known points (of all its
// sights when it stands on i). `back` is i's own edge to st, where st is
// another node.
void SetupCheck(int s, int st, int i, point Q, const std::vector<char>* ignore, Check* c, const Ele* back = nullptr)
{
    struct Reading {
        double v, d;
        int rec;
        bool mine;
    };
    std::vector<Reading> rs;
    const point station = st == i ? Q : Pt(st);
    const Setup& su = S[static_cast<std::size_t>(s)];
    const auto take = [&](const Ele& e, point T, int code, bool mine) {
        for (const Slot& x : e.m) {
            if (x.code != code || x.setup != s)
                continue;
            double d, t;
            if (GEO_RetPol(station, T, &d, &t) == 1)
                rs.push_back(Reading{t - x.value, d, x.rec, mine});
        }
    };
    if (su.oriented && back != nullptr) {
        // Against an orientation only the sights to i count, and i's edge
        // holds them as well: a polar star of 10,000 sights walked every
        // sight of its station for each of its points.
        take(*back, Q, kVonRichtung, true);
    } else {
        for (const Ele& e : N(st).ele)
            if (e.nb != st && (e.nb == i || Evidence(e.nb, ignore)))
                take(e, e.nb == i ? Q : Pt(e.nb), kNachRichtung, st == i || e.nb == i);
    }
    double ref = su.ori;
    if (!su.oriented) {
        // The robust centre of the other sights: one wrong sight among them
        // must not make every right one disagree.
        std::vector<Vote> votes;
        double v0 = 0.0;
        for (const Reading& r : rs)
            if (!r.mine || st == i) {
                if (votes.empty())
                    v0 = r.v;
                const Accuracy& a = AccuracyOf(r.rec);
                votes.push_back(Vote{Reduziere200(r.v - v0), 1.0,
                                     Tolerance(StdabwRichtung(a.a, a.b, r.d) / kGeoRho * r.d, r.d) / r.d * kGeoRho});
            }
        if (static_cast<int>(votes.size()) < (st == i ? 2 : 1))
            return;
        ref = v0 + RobustCentre(&votes);
    }
    for (const Reading& r : rs)
        if (r.mine) {
            const Accuracy& a = AccuracyOf(r.rec);
            Against(c, std::fabs(Reduziere200(r.v - ref)) / kGeoRho * r.d,
                    Tolerance(StdabwRichtung(a.a, a.b, r.d) / kGeoRho * r.d, r.d));
        }
}

// An angle that involves node i placed at Q, when its other points are
// known: its misfit across the shorter arm that i lies on.
void AngleCheck(const Angle& a, int i, point Q, const std::vector<char>* ignore, Check* c)
{
    point at[4];
    for (int k = 0; k < 4; ++k) {
        if (a.p[k] != i && !Evidence(a.p[k], ignore))
            return;
        at[k] = a.p[k] == i ? Q : Pt(a.p[k]);
    }
    double d1, t1, d2, t2;
    if (GEO_RetPol(at[0], at[1], &d1, &t1) != 1 || GEO_RetPol(at[2], at[3], &d2, &t2) != 1)
        return;
    const bool first = a.p[0] == i || a.p[1] == i, second = a.p[2] == i || a.p[3] == i;
    const double d = first && second ? std::min(d1, d2) : first ? d1 : d2;
    const Accuracy& acc = AccuracyOf(a.rec);
    Against(c, std::fabs(Reduziere200(t2 - t1 - a.value)) / kGeoRho * d,
            Tolerance(StdabwRichtung(acc.a, acc.b, d) / kGeoRho * d, d));
}

}  // namespace

bool Horizontal(const Ele& e, const Slot& d, double* r)
{
    *r = Radius(e, d);
    if (d.code != kDistanzNach && d.code != kDistanzVon)
        return true;
    for (const Slot& s : e.m)
        if (s.code == kZenitNach || s.code == kZenitVon)
            return true;
    return false;
}

void ForgetAccuracies() { accuracies.clear(); }

Check Disagreement(int i, point Q, const std::vector<char>* ignore)
{
    Check c{0.0, 0, 0};
    std::vector<std::pair<int, const Ele*>> setups;
    for (const Ele& e : N(i).ele) {
        if (e.nb == i || !Evidence(e.nb, ignore))
            continue;
        const double dist = GEO_Entfernung(Q, Pt(e.nb));
        for (const Slot& x : e.m) {
            double r;
            if (IsDistance(x.code)) {
                if (Horizontal(e, x, &r)) {
                    const Accuracy& a = AccuracyOf(x.rec);
                    Against(&c, std::fabs(dist - r), Tolerance(StdabwPPMWert(a.a, a.b, r), r));
                }
            } else if (x.code == kVonRichtung &&
                       std::find_if(setups.begin(), setups.end(), [&x](const std::pair<int, const Ele*>& y) {
                           return y.first == x.setup;
                       }) == setups.end()) {
                setups.push_back({x.setup, &e});
            }
        }
    }
    for (const auto& [s, e] : setups)
        SetupCheck(s, GetIdxInP(S[static_cast<std::size_t>(s)].id), i, Q, ignore, &c, e);
    for (int s : N(i).setups)
        SetupCheck(s, i, i, Q, ignore, &c);
    for (int k : anglesAt[static_cast<std::size_t>(i)])
        AngleCheck(angles[static_cast<std::size_t>(k)], i, Q, ignore, &c);
    return c;
}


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
    // A figure cut at a glancing angle may put a point beyond every
    // coordinate: the input form would then hold what its reader refuses.
    if (!(std::fabs(x) <= kMaxKoordinate) || !(std::fabs(y) <= kMaxKoordinate))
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
    ++changes;
    return true;
}

bool PrintDIFFHoehe(int h, double value)
{
    if (!(std::fabs(value) <= kMaxKoordinate))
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
    point q;
    BaselineEnd(known, sign, recs, &q);
    return PrintDIFF(i, q.x, q.y);  // which says so when q is not finite
}

bool BaselineEnd(int known, double sign, const int* recs, point* out)
{
    double d[3];
    mwert last{};
    for (int k = 0; k < 3; ++k) {
        last = Obs(recs[k]);
        d[k] = sign * last.value;
    }
    const point K = Pt(known);
    // The baseline starts at the known end's height (with the height
    // record's second value, as the observation equation takes it): at
    // height 0 the local vertical tilts by the height over the earth's
    // radius, and the new point moves by that times the baseline's length.
    double height = 0.0;
    const int h = GetIdxInHOE(N(known).id);
    if (h >= 0 && HOE[static_cast<std::size_t>(h)].known[0]) {
        FindRec(&HoehenListe, HOE[static_cast<std::size_t>(h)].key);
        height = HOEHE.h[0] + HOEHE.h[1];
    }
    FindRec(&Ellipsoide, last.pt[3]);
    ell e = ELL;
    FindRec(&Transformation, last.pt[2]);
    double local[3];
    GK_ELL_XYZ_xyz(K.y, K.x, height, TRANS.val, &e.e, &e.z, local);
    for (int k = 0; k < 3; ++k)
        local[k] += d[k];
    double X[3], gk[3];
    LocalToGeocentric(last.pt[2], local, X);
    GeocentricToGK(X, &e, gk);
    *out = point{gk[1], gk[0]};
    return std::isfinite(out->x) && std::isfinite(out->y);
}

namespace {

// A sight of one base point: its node, record and bearing or radius.
struct Sight1 {
    int k, m;
    double v;
};

// The distance of an edge an arc takes: a horizontal one, else a slope one.
int ArcDistance(const Ele& e)
{
    const int h = GetStrecke(e);
    return h >= 0 ? h : GetDistanz(e);
}

void Forward(const Sight1& a, const Sight1& b, Construction* c)
{
    *c = Construction{35, {a.k, b.k, -1}, {a.m, b.m, -1}, {}, 0, GEO_Schnittstaerke(a.v, b.v)};
    const point P1 = Pt(a.k), P2 = Pt(b.k);
    // The construction runs along the first ray by its tangent: the steeper
    // ray goes second, or a ray near 100 or 300 gon would carry its pole
    // into the point.
    point Q;
    const bool swap = std::fabs(std::tan(b.v / kGeoRho)) < std::fabs(std::tan(a.v / kGeoRho));
    const int r = swap ? GEO_vorwaerts(P2, b.v, P1, a.v, &Q) : GEO_vorwaerts(P1, a.v, P2, b.v, &Q);
    if (r != 1 || !std::isfinite(Q.x) || !std::isfinite(Q.y))
        return;
    // Lines that cross behind a station are rays that never meet.
    for (const Sight1* s : {&a, &b}) {
        double d, t;
        if (GEO_RetPol(Pt(s->k), Q, &d, &t) == 1 && std::fabs(Reduziere200(t - s->v)) > 100.0)
            return;
    }
    c->q[0] = Q;
    c->nq = 1;
}

void Arc(const Sight1& a, const Sight1& b, Construction* c)
{
    *c = Construction{37, {a.k, b.k, -1}, {a.m, b.m, -1}, {}, 0, 0.0};
    double gamma;
    if (GEO_Bogenschnitt(circle{Pt(a.k), a.v}, circle{Pt(b.k), b.v}, &c->q[0], &c->q[1], &gamma) != 1)
        return;
    c->strength = GEO_Schnittstaerke(0.0, gamma);
    c->nq = 2;
}

// The station of a resection as the second cut of the two circles through
// a and b and through a and d that carry the angles read between them: the
// mirror image of a in the line of their centres. Unlike the geometry
// library's resection it takes figures near the danger circle, whose
// circles cut at a small angle: only their strength tells how far they can
// be trusted.
bool FaintResection(const Sight1& a, const Sight1& b, const Sight1& d, point* Q)
{
    const point A = Pt(a.k);
    auto centre = [&](const Sight1& s, double* mx, double* my) {
        const double angle = std::tan((s.v - a.v) / kGeoRho);
        if (!(std::fabs(angle) > 1e-12))
            return false;
        const point P = Pt(s.k);
        const double dx = P.x - A.x, dy = P.y - A.y, cot = 1.0 / angle;
        *mx = 0.5 * (dx - dy * cot);
        *my = 0.5 * (dy + dx * cot);
        return std::isfinite(*mx) && std::isfinite(*my);
    };
    double bx, by, dx, dy;
    if (!centre(b, &bx, &by) || !centre(d, &dx, &dy))
        return false;
    const double ux = dx - bx, uy = dy - by, uu = ux * ux + uy * uy;
    if (!(uu > 0.0))
        return false;
    const double along = -(bx * ux + by * uy) / uu;
    Q->x = A.x + 2.0 * (bx + along * ux);
    Q->y = A.y + 2.0 * (by + along * uy);
    return std::isfinite(Q->x) && std::isfinite(Q->y) && GEO_Entfernung(*Q, A) > 1e-6;
}

void Resection(const Sight1& a, const Sight1& b, const Sight1& d, Construction* c)
{
    *c = Construction{36, {a.k, b.k, d.k}, {a.m, b.m, d.m}, {}, 0, 0.0};
    // The solution is the second cut of two circles through the first base
    // point, and how well they cut depends on which point that is: a sight
    // opposite the other two makes both circles nearly the same line, where
    // another order of the same figure cuts cleanly.
    const Sight1* order[3][3] = {{&a, &b, &d}, {&b, &d, &a}, {&d, &a, &b}};
    point Q;
    bool solved = false;
    for (const auto& o : order) {
        if (GEO_Rueckwaerts(Pt(o[0]->k), o[0]->v, Pt(o[1]->k), o[1]->v, Pt(o[2]->k), o[2]->v, &Q) == 1 &&
            std::isfinite(Q.x) && std::isfinite(Q.y)) {
            solved = true;
            break;
        }
    }
    if (!solved && !FaintResection(a, b, d, &Q))
        return;
    c->strength = GEO_Gefahrkreisabstand(Pt(a.k), Pt(b.k), Pt(d.k), Q);
    c->q[0] = Q;
    c->nq = 1;
}

// The station of a set-up with four or more sights, by least squares over
// all of them (position and orientation), from the solution of one of its
// triples: the triples of points that lie nearly on one circle with the
// station each magnify the noise of their three sights, where all the
// sights together still fix the station as well as the adjustment will.
// False when the steps do not settle (a wrong sight among them makes them
// settle slowly, and a millimetre is close enough for the fit then).
bool AllSights(const std::vector<Sight1>& sights, point* Q)
{
    constexpr int kSteps = 30;
    point q = *Q;
    double last = HUGE_VAL;
    for (int step = 0; step < kSteps; ++step) {
        std::vector<double> t(sights.size());
        std::vector<std::pair<double, double>> o;
        for (std::size_t k = 0; k < sights.size(); ++k) {
            double d;
            if (GEO_RetPol(q, Pt(sights[k].k), &d, &t[k]) != 1)
                return false;
            o.push_back({Reduziere200(t[k] - sights[k].v), 1.0});
        }
        std::sort(o.begin(), o.end());
        const double ori = o[o.size() / 2].first;
        // Normal equations of (dx, dy, d orientation), in radians.
        double N[3][4] = {};
        for (std::size_t k = 0; k < sights.size(); ++k) {
            const point P = Pt(sights[k].k);
            const double dx = P.x - q.x, dy = P.y - q.y, s2 = dx * dx + dy * dy;
            const double a[3] = {dy / s2, -dx / s2, -1.0};
            const double r = Reduziere200(sights[k].v + ori - t[k]) / kGeoRho;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    N[i][j] += a[i] * a[j];
                N[i][3] += a[i] * r;
            }
        }
        for (int i = 0; i < 3; ++i) {
            int pivot = i;
            for (int j = i + 1; j < 3; ++j)
                if (std::fabs(N[j][i]) > std::fabs(N[pivot][i]))
                    pivot = j;
            if (!(std::fabs(N[pivot][i]) > 0.0))
                return false;
            for (int c = 0; c < 4; ++c)
                std::swap(N[i][c], N[pivot][c]);
            for (int j = 0; j < 3; ++j)
                if (j != i) {
                    const double f = N[j][i] / N[i][i];
                    for (int c = i; c < 4; ++c)
                        N[j][c] -= f * N[i][c];
                }
        }
        const double dxq = N[0][3] / N[0][0], dyq = N[1][3] / N[1][1];
        if (!std::isfinite(dxq) || !std::isfinite(dyq))
            return false;
        q.x += dxq;
        q.y += dyq;
        last = std::hypot(dxq, dyq);
        if (last < 1e-7) {
            *Q = q;
            return true;
        }
    }
    if (!(last < 1e-3))
        return false;
    *Q = q;
    return true;
}

// The bearing from base node a to base node b, false when they coincide.
bool Bearing(int a, int b, double* t)
{
    double d;
    return GEO_RetPol(Pt(a), Pt(b), &d, t) == 1;
}

bool AllBase(const Angle& a, int i)
{
    for (int k = 0; k < 4; ++k)
        if (a.p[k] != i && !IsBase(a.p[k]))
            return false;
    return true;
}

// Rays to open node i from angles whose vertex is a base point and whose
// other arm joins two base points: the known arm's bearing plus the angle.
void AngleRays(int i, std::vector<Sight1>* rays)
{
    for (int k : anglesAt[static_cast<std::size_t>(i)]) {
        if (rays->size() >= kMaxRays)
            return;
        const Angle& a = angles[static_cast<std::size_t>(k)];
        if (!AllBase(a, i))
            continue;
        double t;
        if (a.p[3] == i && a.p[2] != i && a.p[0] != i && a.p[1] != i && Bearing(a.p[0], a.p[1], &t))
            rays->push_back(Sight1{a.p[2], a.rec, OneStep(NormalWinkel(t + a.value))});
        else if (a.p[1] == i && a.p[0] != i && a.p[2] != i && a.p[3] != i && Bearing(a.p[2], a.p[3], &t))
            rays->push_back(Sight1{a.p[0], a.rec, OneStep(NormalWinkel(t - a.value))});
    }
}

// Resections of open node i from the angles observed at it between base
// points: the angles that share their arms give readings of one set-up
// (the first arm read as 0), and every triple of those a resection.
void AngleResections(int i, std::vector<Construction>* out)
{
    std::vector<Sight1> readings;
    auto reading = [&](int node) -> Sight1* {
        for (Sight1& s : readings)
            if (s.k == node)
                return &s;
        return nullptr;
    };
    for (bool grew = true; grew && readings.size() < kMaxSights;) {
        grew = false;
        for (int k : anglesAt[static_cast<std::size_t>(i)]) {
            const Angle& a = angles[static_cast<std::size_t>(k)];
            if (a.p[0] != i || a.p[2] != i || a.p[1] == i || a.p[3] == i || !AllBase(a, i) || a.p[1] == a.p[3])
                continue;
            if (readings.empty())
                readings.push_back(Sight1{a.p[1], a.rec, 0.0});
            const Sight1 *from = reading(a.p[1]), *to = reading(a.p[3]);
            if (from != nullptr && to == nullptr) {
                readings.push_back(Sight1{a.p[3], a.rec, NormalWinkel(from->v + a.value)});
                grew = true;
            } else if (to != nullptr && from == nullptr) {
                readings.push_back(Sight1{a.p[1], a.rec, NormalWinkel(to->v - a.value)});
                grew = true;
            }
            if (readings.size() == kMaxSights)
                break;
        }
    }
    Construction c{};
    for (std::size_t a = 0; a < readings.size(); ++a)
        for (std::size_t b = a + 1; b < readings.size(); ++b)
            for (std::size_t d = b + 1; d < readings.size(); ++d) {
                Resection(readings[a], readings[b], readings[d], &c);
                out->push_back(c);
            }
}

}  // namespace

void Constructions(int i, std::vector<Construction>* out)
{
    out->clear();
    std::vector<Sight1> rays, radii;
    for (const Ele& e : N(i).ele) {
        if (e.nb == i || !IsBase(e.nb))
            continue;
        if (rays.size() < kMaxRays)
            for (const Slot& s : e.m)
                if (s.code == kVonRichtung && Renew(s.setup)) {
                    rays.push_back(Sight1{e.nb, s.rec, OneStep(S[static_cast<std::size_t>(s.setup)].ori + s.value)});
                    break;
                }
        const int d = ArcDistance(e);
        if (d >= 0 && radii.size() < kMaxRays)
            radii.push_back(Sight1{e.nb, d, Radius(e, *SlotOf(e, d))});
    }
    const std::size_t fromAngles = rays.size();
    AngleRays(i, &rays);
    Construction c{};
    // A ray of an angle with a distance from its vertex: a polar point, which
    // directions with distances give in their own step.
    for (std::size_t a = fromAngles; a < rays.size(); ++a)
        for (const Sight1& r : radii)
            if (r.k == rays[a].k) {
                c = Construction{49, {r.k, -1, -1}, {rays[a].m, r.m, -1}, {}, 0, kPolarStrength};
                GEO_Anhaengen(Pt(r.k), r.v, rays[a].v, &c.q[0]);
                c.nq = std::isfinite(c.q[0].x) && std::isfinite(c.q[0].y) ? 1 : 0;
                out->push_back(c);
            }
    for (std::size_t a = 0; a < rays.size(); ++a)
        for (std::size_t b = a + 1; b < rays.size(); ++b) {
            Forward(rays[a], rays[b], &c);
            out->push_back(c);
        }
    for (std::size_t a = 0; a < radii.size(); ++a)
        for (std::size_t b = a + 1; b < radii.size(); ++b) {
            Arc(radii[a], radii[b], &c);
            out->push_back(c);
        }
    for (int s : N(i).setups) {
        std::vector<Sight1> sights;
        for (const Ele& e : N(i).ele) {
            if (e.nb == i || !IsBase(e.nb) || sights.size() == kMaxSights)
                continue;
            for (const Slot& x : e.m)
                if (x.code == kNachRichtung && x.setup == s) {
                    sights.push_back(Sight1{e.nb, x.rec, x.value});
                    break;
                }
        }
        const std::size_t first = out->size();
        for (std::size_t a = 0; a < sights.size(); ++a)
            for (std::size_t b = a + 1; b < sights.size(); ++b)
                for (std::size_t d = b + 1; d < sights.size(); ++d) {
                    Resection(sights[a], sights[b], sights[d], &c);
                    out->push_back(c);
                }
        // All the sights together, from the strongest triple that solved,
        // ranked just above it.
        if (sights.size() >= 4) {
            const Construction* best = nullptr;
            for (std::size_t k = first; k < out->size(); ++k)
                if ((*out)[k].nq > 0 && (best == nullptr || (*out)[k].strength > best->strength))
                    best = &(*out)[k];
            if (best != nullptr) {
                c = *best;
                if (AllSights(sights, &c.q[0])) {
                    c.strength = std::min(1.0, c.strength * 1.001);
                    c.allSights = true;
                    out->push_back(c);
                }
            }
        }
    }
    AngleResections(i, out);
    std::stable_sort(out->begin(), out->end(),
                     [](const Construction& x, const Construction& y) { return x.strength > y.strength; });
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
            // A sight of the station itself, or of another name of its
            // mark, orients nothing.
            const Ele* to = EdgeTo(f.i, d.nb);
            if (!S[static_cast<std::size_t>(d.slot.setup)].oriented || d.nb == f.i || (to != nullptr && OnOneMark(*to))) {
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

// An orientation taken from a sight that was wrong, or from points that the
// fit has since opened and placed again, stays wrong through every fit: the
// fit's steps only turn a set-up by what its misfits pull, and a set-up
// turned by some 50 gon has most of its sights against it. With three or
// more sights, the consensus of all of them outvotes the wrong ones; on a
// fixed point too, whose two sights to fixed points one gross error each
// leaves without a majority.
void ReOrient()
{
    for (std::size_t i = 0; i < P.size(); ++i) {
        const int node = static_cast<int>(i);
        if (!IsBase(node))
            continue;
        for (int s : P[i].setups) {
            Setup& st = S[static_cast<std::size_t>(s)];
            if (!st.oriented || st.fixed)
                continue;
            double o = 0.0, widest = 0.0;
            int first = -1;
            const int n = MeanOrientation(node, s, &o, &first, &widest);
            if (n < 3 || std::fabs(Reduziere200(o - st.ori)) <= widest + kEinig)
                continue;
            Log(48, ok, NameOf(node).c_str(), s, NameOf(first).c_str());
            SetOrientation(s, o, n);
        }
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
