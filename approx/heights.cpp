// Heights of the approximation, grown pass by pass beside the plane
// positions.
//
// Each determination reduces its observation as the observation equation
// models it: a zenith angle is freed of the refraction k D / 2R of its EDM
// set, a slope distance of its scale, addition constant and k^2 D^3 / 24R^2,
// a horizontal distance or height difference of its scale and constant, and
// instrument and target heights enter as (h_T + t) - (h_S + i).
#include "approx/heights.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "adjust/similarity.h"
#include "adjust/stdabw.h"
#include "approx/graph.h"
#include "model/access.h"
#include "model/network.h"
#include "model/reader.h"
#include "model/typtab.h"
#include "support/angles.h"
#include "support/messages.h"

namespace approx {

namespace {

// Log lines of the height computations, written as the fit's are: through
// the free-text line, so that they need no numbers of their own.
void LogLine(const std::string& text) { Log(73, text.c_str()); }

enum class Kind { kZenith, kLevel, kBaseline };

// One observation between two height points, seen from one of them.
struct Link {
    int other;     // height node at the other end
    int rec;       // observation record; a baseline: index into `baselines`
    Kind kind;
    bool station;  // this node is the station (the baseline's first point)
};

struct Baseline {
    int recs[3];  // dXg, dYg, dZg
};

std::vector<std::vector<Link>> links;  // by height node
std::vector<int> planeOf;              // plane node of a height node, or -1
// The heights still open when the height step last looked, in their order:
// a height once known stays so, and the passes of a large network place a
// few at a time.
std::vector<int> openHeights;
std::vector<Baseline> baselines;

// What one observation says about an open height: its value and the
// a-priori standard deviation that the observation's accuracy gives it.
struct Determination {
    double h;
    double sigma;
    int base;  // height node it rests on
    Kind kind;
};

// Scale, addition constant and refraction coefficient of an observation's
// EDM set; 1, 0, 0 without one.
struct Edm {
    double m = 1.0, c = 0.0, k = 0.0;
};

Edm EdmOf(const mwert& obs)
{
    Edm e;
    if (obs.param == -1)
        return e;
    FindRec(&PolyApproxe, obs.param);
    if (POLYAPPROX.count > 0)
        e.m = POLYAPPROX.val[0];
    if (POLYAPPROX.count > 1)
        e.c = POLYAPPROX.val[1];
    if (POLYAPPROX.count > 2)
        e.k = POLYAPPROX.val[2];
    return e;
}

// The class's standard deviation of an observation over distance d, read
// without the side effects of the engine's forms (which mark the cofactors
// as dependent on the coordinates).
enum class Form { kConstant, kRoot, kPpm };
double Sigma(const mwert& obs, Form form, double d)
{
    if (obs.std != 0.0)
        return obs.std;
    FindRec(&Klasse, obs.klasse);
    switch (form) {
    case Form::kRoot: return StdabwWurzel(KLASSE.s0, d);
    case Form::kPpm: return StdabwPPMWert(KLASSE.s0, KLASSE.s1, d);
    default: return KLASSE.s0;
    }
}

double HeightOf(int h)
{
    FindRec(&HoehenListe, HOE[static_cast<std::size_t>(h)].key);
    return HOEHE.h[0];
}

bool IsHeightBase(int h)
{
    const Node& n = HOE[static_cast<std::size_t>(h)];
    return n.known[0] && n.since < pass;
}

bool IsPlaneBase(int h)
{
    const int p = planeOf[static_cast<std::size_t>(h)];
    return p >= 0 && IsBase(p);
}

void AddLink(int a, int b, int rec, Kind kind)
{
    links[static_cast<std::size_t>(a)].push_back(Link{b, rec, kind, true});
    links[static_cast<std::size_t>(b)].push_back(Link{a, rec, kind, false});
}

// Height difference (h_T + t) - (h_S + i) of a zenith angle's station and
// target from a distance of the same two points, with its standard
// deviation; false when no distance is at hand.
bool ZenithDifference(const mwert& z, int hs, int ht, double* dh, double* sigma)
{
    const int ps = planeOf[static_cast<std::size_t>(hs)], pt = planeOf[static_cast<std::size_t>(ht)];
    if (ps < 0 || pt < 0 || ps == pt)
        return false;
    const double R = gErdradius;
    const double k = EdmOf(z).k;
    const double sz = Sigma(z, Form::kConstant, 0.0) * gRho200;
    const Ele* e = EdgeTo(ps, pt);
    int slope = -1, horizontal = -1;
    if (e != nullptr)
        for (const Slot& s : e->m) {
            if (s.code == kDistanzNach && s.setup == z.pt[0] && slope < 0)
                slope = s.rec;
            if ((s.code == kStreckeNach || s.code == kStreckeVon) && horizontal < 0)
                horizontal = s.rec;
        }
    if (slope >= 0) {
        const mwert d = Obs(slope);
        const Edm ed = EdmOf(d);
        double D0 = ed.m * d.value + ed.c;
        for (int it = 0; it < 3; ++it)
            D0 = ed.m * (d.value - ed.k * ed.k * D0 * D0 * D0 / (24.0 * R * R)) + ed.c;
        const double zg = z.value * gRho200 + k * D0 / (2.0 * R);
        // The distance may end at another target height than the angle.
        const double shift = d.extra - z.extra;
        double s = D0 * std::sin(zg);
        double h = s * std::cos(zg) / std::sin(zg);
        for (int it = 0; shift != 0.0 && it < 4; ++it) {
            s = std::sqrt(std::max(0.0, D0 * D0 - (h + shift) * (h + shift)));
            h = s * std::cos(zg) / std::sin(zg);
        }
        *dh = h;
        *sigma = std::hypot(D0 * std::sin(zg) * sz, std::cos(zg) * Sigma(d, Form::kPpm, D0));
        return std::isfinite(*dh);
    }
    double s = 0.0, ss = 0.0;
    if (horizontal >= 0) {
        const mwert d = Obs(horizontal);
        const Edm ed = EdmOf(d);
        s = ed.m * d.value + ed.c;
        ss = Sigma(d, Form::kPpm, s);
    } else if (IsPlaneBase(hs) && IsPlaneBase(ht)) {
        s = std::hypot(N(pt).c[0] - N(ps).c[0], N(pt).c[1] - N(ps).c[1]);
    } else {
        return false;
    }
    const double z0 = z.value * gRho200;
    const double zg = z0 + k * s / std::sin(z0) / (2.0 * R);
    const double sn = std::sin(zg);
    *dh = s * std::cos(zg) / sn;
    *sigma = std::hypot(s / (sn * sn) * sz, std::cos(zg) / sn * ss);
    return std::isfinite(*dh);
}

// Local coordinates of a Gauss-Krueger point of plane node p with height h
// (plus the height record's second value h2) in a baseline's frame.
void Local(int p, double h, double h2, int transId, int ellId, double* out)
{
    FindRec(&Transformation, transId);
    const trans t = TRANS;
    FindRec(&Ellipsoide, ellId);
    ell e = ELL;
    GK_ELL_XYZ_xyz(N(p).c[1], N(p).c[0], h + h2, t.val, &e.e, &e.z, out);
}

// The height that puts plane node p, whose height record holds h2 as its
// second value, at the local coordinates `want`: Newton steps along the
// local direction of the vertical.
double HeightAt(int p, double h2, int transId, int ellId, const double* want)
{
    double h = 0.0;
    for (int it = 0; it < 4; ++it) {
        double a[3], b[3];
        Local(p, h, h2, transId, ellId, a);
        Local(p, h + 1.0, h2, transId, ellId, b);
        double num = 0.0, den = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double u = b[k] - a[k];
            num += u * (want[k] - a[k]);
            den += u * u;
        }
        if (!(den > 0.0))
            return NAN;
        h += num / den;
    }
    return h;
}

double SecondHeight(int h)
{
    FindRec(&HoehenListe, HOE[static_cast<std::size_t>(h)].key);
    return HOEHE.h[1];
}

// The determination of open height node `open` by link `l` from its base,
// false when the link gives none now.
bool Determine(int open, const Link& l, Determination* d)
{
    const int base = l.other;
    const double hb = HeightOf(base);
    d->base = base;
    d->kind = l.kind;
    if (l.kind == Kind::kBaseline) {
        const int po = planeOf[static_cast<std::size_t>(open)], pb = planeOf[static_cast<std::size_t>(base)];
        if (po < 0 || pb < 0 || !N(po).known[0] || !N(pb).known[0])
            return false;
        const Baseline& bl = baselines[static_cast<std::size_t>(l.rec)];
        double diff[3], sigma = 0.0;
        mwert last{};
        for (int k = 0; k < 3; ++k) {
            last = Obs(bl.recs[k]);
            diff[k] = last.value;
            sigma = std::max(sigma, Sigma(last, Form::kConstant, 0.0));
        }
        double at[3];
        Local(pb, hb, SecondHeight(base), last.pt[2], last.pt[3], at);
        // The difference runs from the first point to the second.
        const double sign = l.station ? -1.0 : 1.0;
        for (int k = 0; k < 3; ++k)
            at[k] += sign * diff[k];
        d->h = HeightAt(po, SecondHeight(open), last.pt[2], last.pt[3], at);
        d->sigma = sigma;
        return std::isfinite(d->h);
    }
    const mwert o = Obs(l.rec);
    FindRec(&StdPkte, o.pt[0]);
    const double ih = STD.ih;
    double dh = 0.0;
    if (l.kind == Kind::kLevel) {
        const Edm e = EdmOf(o);
        dh = e.m * o.value + e.c;
        const int po = planeOf[static_cast<std::size_t>(open)], pb = planeOf[static_cast<std::size_t>(base)];
        double dist = 1000.0;
        if (o.std == 0.0 && po >= 0 && pb >= 0 && N(po).known[0] && N(pb).known[0])
            dist = std::hypot(N(po).c[0] - N(pb).c[0], N(po).c[1] - N(pb).c[1]);
        d->sigma = Sigma(o, Form::kRoot, dist);
    } else {
        const int hs = l.station ? open : base, ht = l.station ? base : open;
        if (!ZenithDifference(o, hs, ht, &dh, &d->sigma))
            return false;
    }
    // dh = (h_T + t) - (h_S + i)
    d->h = l.station ? hb + o.extra - ih - dh : hb + ih + dh - o.extra;
    return std::isfinite(d->h);
}

// The weighted median of the determinations, weights 1 / sigma^2: one value
// that disagrees with the others moves it not at all, and of two the
// stronger wins; at an exact tie the two middle values are averaged.
double WeightedMedian(std::vector<Determination> d)
{
    std::sort(d.begin(), d.end(), [](const Determination& a, const Determination& b) { return a.h < b.h; });
    std::vector<double> w(d.size());
    double total = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        w[i] = 1.0 / std::max(d[i].sigma * d[i].sigma, 1e-12);
        total += w[i];
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        sum += w[i];
        if (sum > 0.5 * total * (1.0 + 1e-12))
            return d[i].h;
        if (sum >= 0.5 * total * (1.0 - 1e-12) && i + 1 < d.size())
            return 0.5 * (d[i].h + d[i + 1].h);
    }
    return d.back().h;
}

// A difference from the median up to this many standard deviations, or up
// to kAgree, is agreement: the bases carry errors of their own, so that
// determinations from different bases scatter beyond their own accuracy.
constexpr double kAgreeSigmas = 5.0, kAgree = 0.02;  // m

// The robust mean: the weighted mean of the determinations that agree with
// their weighted median. A blunder does not move it, and the noise of those
// that agree averages out instead of passing on the median's alone.
// The fit leaves out a height difference that disagrees with the grown
// heights by more than this plus kAgreeSigmas of its own accuracy, stops
// after kFitRounds or when no correction moves by kFitStep, and writes what
// moves by half the last digit the log shows.
constexpr double kFitReject = 0.5, kFitStep = 1e-6, kShownHeight = 0.0005;  // m
constexpr int kFitRounds = 5000;
// Huber's constant for the robust steps of the fit (in standard deviations)
// and the most of those steps.
constexpr double kHuberHeight = 3.0;
constexpr int kRobustRounds = 30;

double RobustMean(const std::vector<Determination>& d)
{
    const double median = WeightedMedian(d);
    double sum = 0.0, weights = 0.0;
    for (const Determination& x : d) {
        if (std::fabs(x.h - median) > std::max(kAgreeSigmas * x.sigma, kAgree))
            continue;
        const double w = 1.0 / std::max(x.sigma * x.sigma, 1e-12);
        sum += w * x.h;
        weights += w;
    }
    return weights > 0.0 ? sum / weights : median;
}

// Height node h takes its value: logged as old minus new, marked known in
// this pass, the count lowered by its unknown unless it was counted before.
bool Take(int h, double value)
{
    Node& n = HOE[static_cast<std::size_t>(h)];
    if (!PrintDIFFHoehe(h, value))
        return false;
    if (!n.known[0])
        ok -= Unknowns(n, 1);
    n.known[0] = n.known[1] = n.known[2] = true;
    n.since = pass;
    return true;
}

// A triple of one point's GNSS coordinates (Xg, Yg, Zg in local order) in
// one transformation and ellipsoid; the first one in input order counts.
struct Triple {
    int recs[3] = {-1, -1, -1};
};

void GnssHeights(const std::map<std::tuple<int, int, int>, Triple>& triples)
{
    for (const auto& [key, t] : triples) {
        const int h = GetIdxInHOE(std::get<0>(key));
        if (h < 0 || t.recs[0] < 0 || t.recs[1] < 0 || t.recs[2] < 0 || HOE[static_cast<std::size_t>(h)].known[0])
            continue;
        const int p = planeOf[static_cast<std::size_t>(h)];
        if (p < 0 || !N(p).known[0])
            continue;
        double want[3];
        for (int k = 0; k < 3; ++k)
            want[k] = Obs(t.recs[k]).value;
        LogLine(FormatText("%4d %s=XYZHoehe() ", ok, Name(HOE[static_cast<std::size_t>(h)].id).c_str()));
        Take(h, HeightAt(p, SecondHeight(h), std::get<1>(key), std::get<2>(key), want));
    }
}

}  // namespace

void HeightsFirst()
{
    const std::size_t n = HOE.size();
    links.assign(n, {});
    planeOf.assign(n, -1);
    baselines.clear();
    for (std::size_t i = 0; i < P.size(); ++i) {
        const int h = GetIdxInHOE(P[i].id);
        if (h >= 0)
            planeOf[static_cast<std::size_t>(h)] = static_cast<int>(i);
    }
    std::vector<int> coordinate(n, -1);  // first height coordinate observation
    std::map<std::tuple<int, int, int>, Triple> triples;
    std::map<std::tuple<int, int, int, int>, Triple> pairs;
    for (int f = FirstRec(&MWerte); f; f = NextRec(&MWerte)) {
        const int rec = ReadRec(&MWerte);
        const mwert obs = MW;
        if (obs.isFunction || obs.system != -1)
            continue;
        FindRec(&Klasse, obs.klasse);
        const std::uint32_t code = Typ[KLASSE.typ].code;
        switch (code) {
        case kCodeZenit:
        case kCodeHoehenDiff: {
            FindRec(&StdPkte, obs.pt[0]);
            const int a = GetIdxInHOE(STD.id), b = GetIdxInHOE(obs.pt[1]);
            if (a >= 0 && b >= 0 && a != b)
                AddLink(a, b, rec, code == kCodeZenit ? Kind::kZenith : Kind::kLevel);
            break;
        }
        case kCodeHoehe: {
            const int a = GetIdxInHOE(obs.pt[0]);
            if (a >= 0 && coordinate[static_cast<std::size_t>(a)] < 0)
                coordinate[static_cast<std::size_t>(a)] = rec;
            break;
        }
        case 0x100000:
        case 0x120000:
        case 0x110000: {
            const int k = code == 0x100000 ? 0 : code == 0x120000 ? 1 : 2;
            int& slot = triples[{obs.pt[0], obs.pt[1], obs.pt[2]}].recs[k];
            if (slot < 0)
                slot = rec;
            break;
        }
        case 0x200000:
        case 0x220000:
        case 0x210000: {
            const int k = code == 0x200000 ? 0 : code == 0x220000 ? 1 : 2;
            int& slot = pairs[{obs.pt[0], obs.pt[1], obs.pt[2], obs.pt[3]}].recs[k];
            if (slot < 0)
                slot = rec;
            break;
        }
        default:
            break;
        }
    }
    for (const auto& [key, t] : pairs) {
        const int a = GetIdxInHOE(std::get<0>(key)), b = GetIdxInHOE(std::get<1>(key));
        if (a < 0 || b < 0 || a == b || t.recs[0] < 0 || t.recs[1] < 0 || t.recs[2] < 0)
            continue;
        baselines.push_back(Baseline{{t.recs[0], t.recs[1], t.recs[2]}});
        AddLink(a, b, static_cast<int>(baselines.size()) - 1, Kind::kBaseline);
    }
    for (std::size_t h = 0; h < n; ++h) {
        if (HOE[h].known[0] || coordinate[h] < 0)
            continue;
        LogLine(FormatText("%4d %s=Hoehe() ", ok, Name(HOE[h].id).c_str()));
        Take(static_cast<int>(h), Obs(coordinate[h]).value);
    }
    GnssHeights(triples);
    openHeights.clear();
    for (std::size_t h = 0; h < n; ++h)
        if (!HOE[h].known[0])
            openHeights.push_back(static_cast<int>(h));
}

bool StepHeights(std::vector<int>* taken)
{
    // A height another computation set in this pass (a polar point's, from
    // one slope distance that may belong to the other end's set-up) is
    // computed again from all its determinations, and like those set here it
    // is a base from the next pass on.
    // (A height open at the last look and known now was set since.)
    std::vector<char> again(openHeights.size(), 0);
    for (std::size_t k = 0; k < openHeights.size(); ++k) {
        const std::size_t h = static_cast<std::size_t>(openHeights[k]);
        if (HOE[h].known[0]) {
            again[k] = 1;
            HOE[h].since = pass;
        }
    }
    bool any = false;
    std::vector<Determination> found;
    for (std::size_t k = 0; k < openHeights.size(); ++k) {
        const std::size_t h = static_cast<std::size_t>(openHeights[k]);
        if (HOE[h].known[0] && !again[k])
            continue;
        found.clear();
        for (const Link& l : links[h]) {
            if (!IsHeightBase(l.other))
                continue;
            Determination d{};
            if (Determine(static_cast<int>(h), l, &d))
                found.push_back(d);
        }
        if (found.empty())
            continue;
        const std::string name = Name(HOE[h].id);
        if (found.size() > 1) {
            LogLine(FormatText("%4d %s=Hoehenmittel(%d Bestimmungen) ", ok, name.c_str(),
                               static_cast<int>(found.size())));
        } else {
            const Determination& d = found[0];
            const char* what = d.kind == Kind::kZenith  ? "TrigHoehe"
                               : d.kind == Kind::kLevel ? "Nivellement"
                                                        : "XYZHoehenDifferenz";
            LogLine(FormatText("%4d %s=%s(%s) ", ok, name.c_str(), what,
                               Name(HOE[static_cast<std::size_t>(d.base)].id).c_str()));
        }
        const bool was = HOE[h].known[0];
        any = Take(static_cast<int>(h), RobustMean(found)) || any;
        if (!was && HOE[h].known[0])
            taken->push_back(static_cast<int>(h));
    }
    openHeights.erase(std::remove_if(openHeights.begin(), openHeights.end(),
                                     [](int h) { return HOE[static_cast<std::size_t>(h)].known[0]; }),
                      openHeights.end());
    return any;
}

void FitHeights()
{
    // The heights the passes computed, fitted to all their determinations at
    // once: the growth passes each height on from the front before it, so
    // that noise adds up along the chains; the least-squares fit of the
    // height differences with the other heights held spreads it. A gross
    // error passes on as far as the growth went from it, often to every
    // height beyond a single link, and then most differences there disagree
    // with the grown heights: the fit is robust first (Huber's weights,
    // iterated; the problem is linear, so it ends where it ends from any
    // start), then leaves out what disagrees with that by far more than the
    // noise could add up to and fits the rest by least squares.
    const std::size_t n = HOE.size();
    std::vector<int> col(n, -1);
    int m = 0;
    for (std::size_t h = 0; h < n; ++h)
        if (HOE[h].known[0] && HOE[h].since > 0 && HOE[h].x0nr[0] != -1)
            col[h] = m++;
    if (m == 0)
        return;
    std::vector<double> H(n, 0.0);
    for (std::size_t h = 0; h < n; ++h)
        if (HOE[h].known[0])
            H[h] = HeightOf(static_cast<int>(h));
    // h_a - h_b = c with weight w (and the share `f` of it the robust steps
    // leave it; 0 for a difference left out).
    struct Equation {
        int a, b;
        double c, w, sigma, f;
    };
    // A target that the plane fit found wrong in both its direction and its
    // distance from a set-up was another point (two targets' names
    // swapped), and its height difference from there is as wrong: a point
    // with a swap at its own station and one at a station sighting it had
    // half its height differences so, and the fit left it between them.
    std::set<std::pair<int, int>> wrongTarget;  // set-up record, target plane node
    {
        std::map<std::pair<int, int>, int> named;
        for (const GrossError& g : grossErrors)
            if (g.kind == 0 || g.kind == 1)
                named[{Obs(g.rec).pt[0], g.b}] |= 1 << g.kind;
        for (const auto& [pair, kinds] : named)
            if (kinds == 3)
                wrongTarget.insert(pair);
    }
    std::vector<Equation> eq;
    std::vector<char> swapped;  // by equation: from such a set-up to such a target
    for (std::size_t h = 0; h < n; ++h)
        for (const Link& l : links[h]) {
            const std::size_t o = static_cast<std::size_t>(l.other);
            if (!l.station || !HOE[h].known[0] || !HOE[o].known[0] || (col[h] < 0 && col[o] < 0))
                continue;
            Determination d{};
            if (!Determine(static_cast<int>(h), l, &d))
                continue;
            const double sigma = std::max(d.sigma, 1e-6);
            eq.push_back(Equation{static_cast<int>(h), l.other, d.h - H[o], 1.0 / (sigma * sigma), sigma, 1.0});
            swapped.push_back(l.kind != Kind::kBaseline && !wrongTarget.empty() &&
                              wrongTarget.count({Obs(l.rec).pt[0], planeOf[o]}) > 0);
        }
    // Such a difference is left out only where its heights keep another: a
    // height that nothing else reaches keeps the one it has, as it got it,
    // since the fit needs a difference for every height it fits.
    {
        std::vector<int> others(static_cast<std::size_t>(m), 0);
        for (std::size_t k = 0; k < eq.size(); ++k)
            if (!swapped[k])
                for (const int h : {eq[k].a, eq[k].b})
                    if (col[static_cast<std::size_t>(h)] >= 0)
                        ++others[static_cast<std::size_t>(col[static_cast<std::size_t>(h)])];
        const auto alone = [&](int h) {
            const int c = col[static_cast<std::size_t>(h)];
            return c >= 0 && others[static_cast<std::size_t>(c)] == 0;
        };
        std::size_t kept = 0;
        for (std::size_t k = 0; k < eq.size(); ++k)
            if (!swapped[k] || alone(eq[k].a) || alone(eq[k].b))
                eq[kept++] = eq[k];
        eq.resize(kept);
    }
    const auto at = [&](const std::vector<double>& x, int h) {
        const int c = col[static_cast<std::size_t>(h)];
        return c < 0 ? 0.0 : x[static_cast<std::size_t>(c)];
    };
    const auto add = [&](std::vector<double>* y, int h, double v) {
        const int c = col[static_cast<std::size_t>(h)];
        if (c >= 0)
            (*y)[static_cast<std::size_t>(c)] += v;
    };
    const std::size_t mm = static_cast<std::size_t>(m);
    std::vector<double> x(mm, 0.0);
    // The misfit of a difference at the corrections x.
    const auto misfit = [&](const Equation& e) {
        return e.c - (H[static_cast<std::size_t>(e.a)] + at(x, e.a) - H[static_cast<std::size_t>(e.b)] - at(x, e.b));
    };
    // Preconditioned conjugate gradients on the normal equations of the
    // corrections x (Jacobi preconditioner), without forming them, from the
    // x at hand; the rounds, or -1 for a height without a difference to fit
    // it (nothing to spread).
    // With `keepLonely` a height left without a difference keeps its
    // correction so far instead of ending the fit.
    const auto solve = [&](bool keepLonely) {
        std::vector<double> r(mm, 0.0), diag(mm, 0.0), z(mm), p(mm), q(mm);
        std::vector<SymEntry> off;
        for (const Equation& e : eq) {
            const double w = e.w * e.f;
            const double res = misfit(e);
            add(&r, e.a, w * res);
            add(&r, e.b, -w * res);
            add(&diag, e.a, w);
            add(&diag, e.b, w);
            const int ca = col[static_cast<std::size_t>(e.a)], cb = col[static_cast<std::size_t>(e.b)];
            if (ca >= 0 && cb >= 0 && w != 0.0)
                off.push_back(SymEntry{std::min(ca, cb), std::max(ca, cb), -w});
        }
        for (std::size_t i = 0; i < mm; ++i) {
            if (!(diag[i] > 0.0)) {
                if (!keepLonely)
                    return -1;
                diag[i] = 1.0;  // no equation: its residual and steps stay 0
            }
            z[i] = r[i] / diag[i];
        }
        // The normal equations factored: one solve where the conjugate
        // gradients take thousands of rounds over a field of a few thousand
        // heights. Heights that no held height reaches leave them singular;
        // the conjugate gradients then spread what they can.
        std::vector<double> dx = r;
        if (SolveSymmetric(m, diag, off, &dx)) {
            for (std::size_t i = 0; i < mm; ++i)
                x[i] += dx[i];
            return 1;
        }
        p = z;
        double rz = 0.0;
        for (std::size_t i = 0; i < mm; ++i)
            rz += r[i] * z[i];
        int rounds = 0;
        for (; rounds < kFitRounds && rz > 0.0; ++rounds) {
            std::fill(q.begin(), q.end(), 0.0);
            for (const Equation& e : eq) {
                const double v = e.w * e.f * (at(p, e.a) - at(p, e.b));
                add(&q, e.a, v);
                add(&q, e.b, -v);
            }
            double pq = 0.0;
            for (std::size_t i = 0; i < mm; ++i)
                pq += p[i] * q[i];
            if (!(pq > 0.0))
                break;
            const double alpha = rz / pq;
            double step = 0.0;
            for (std::size_t i = 0; i < mm; ++i) {
                x[i] += alpha * p[i];
                r[i] -= alpha * q[i];
                step = std::max(step, std::fabs(alpha * p[i]));
            }
            if (step < kFitStep)
                break;
            double rzNew = 0.0;
            for (std::size_t i = 0; i < mm; ++i) {
                z[i] = r[i] / diag[i];
                rzNew += r[i] * z[i];
            }
            for (std::size_t i = 0; i < mm; ++i)
                p[i] = z[i] + rzNew / rz * p[i];
            rz = rzNew;
        }
        return rounds;
    };
    // Only where some difference disagrees with the grown heights beyond the
    // noise is there anything for the robust steps to do.
    bool far = false;
    for (const Equation& e : eq)
        far = far || std::fabs(misfit(e)) > kFitReject + kAgreeSigmas * e.sigma;
    int rounds = 0;
    if (far) {
        for (int step = 0; step < kRobustRounds; ++step) {
            for (Equation& e : eq) {
                const double u = std::fabs(misfit(e)) / e.sigma;
                e.f = u <= kHuberHeight ? 1.0 : kHuberHeight / u;
            }
            const std::vector<double> before = x;
            const int k = solve(false);
            if (k < 0)
                return;
            rounds += k;
            double moved = 0.0;
            for (std::size_t i = 0; i < mm; ++i)
                moved = std::max(moved, std::fabs(x[i] - before[i]));
            if (moved < kShownHeight)
                break;
        }
    }
    // A difference that disagrees with the heights by far more than the
    // noise could add up to is left out.
    for (Equation& e : eq)
        e.f = std::fabs(misfit(e)) > kFitReject + kAgreeSigmas * e.sigma ? 0.0 : 1.0;
    const int k = solve(far);
    if (k < 0)
        return;
    rounds += k;
    std::vector<int> moved;
    for (std::size_t h = 0; h < n; ++h)
        if (col[h] >= 0 && std::isfinite(x[static_cast<std::size_t>(col[h])]) &&
            std::fabs(x[static_cast<std::size_t>(col[h])]) >= kShownHeight)
            moved.push_back(static_cast<int>(h));
    if (moved.empty())
        return;
    int used = 0;
    for (const Equation& e : eq)
        used += e.f > 0.0 ? 1 : 0;
    LogLine(FormatText("%4d Hoehenausgleich(%d Hoehen, %d Hoehenunterschiede, %d Runden)", ok, m, used, rounds));
    for (int h : moved) {
        Log(43, Name(HOE[static_cast<std::size_t>(h)].id).c_str());
        PrintDIFFHoehe(h, H[static_cast<std::size_t>(h)] + x[static_cast<std::size_t>(col[static_cast<std::size_t>(h)])]);
    }
}

void FreeHeights()
{
    for (std::size_t h = 0; h < HOE.size(); ++h)
        if (!HOE[h].known[0])
            LogLine(FormatText("Hoehe von %s kann nicht bestimmt werden", Name(HOE[h].id).c_str()));
    links.clear();
    planeOf.clear();
    openHeights.clear();
    baselines.clear();
}

}  // namespace approx
