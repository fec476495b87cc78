// Traverse search: a chain of new points between two known points, found by
// depth-first search on the observation graph, computed in a local frame from
// its angles and distances and fitted onto the two known end points by a
// plane similarity.
//
// The search tries the straightest way on first: at every point the leg whose
// angle against the leg it came by is nearest to 200 gon, read from the
// point's own set-up. Readings of different set-ups share no orientation, and
// a traverse that wanders collects the errors of every angle it turns by.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "adjust/equations.h"
#include "adjust/stdabw.h"
#include "approx/graph.h"
#include "geodesy/geometry.h"
#include "model/network.h"
#include "support/messages.h"

namespace approx {

long sucheCalls = 0;

namespace {

std::vector<int> PP;
// Points a loop passes at least, its start among them: fewer make a figure
// that its own angles close whatever they are.
constexpr std::size_t kKleinsteSchleife = 3;
// (node, node it was entered from) pairs whose search failed for the current
// start candidate: the search never enters them again, which keeps it
// polynomial without changing whether a traverse is found.
std::set<std::pair<int, int>> dead;

// The readings at node i towards a and towards b from one set-up of the
// point: the first set-up that sights both. Two set-ups of one point have
// orientations of their own, and mixing them bends the traverse.
bool CommonSetup(int i, int a, int b, int* ra, int* rb)
{
    const Ele* ea = EdgeTo(i, a);
    const Ele* eb = EdgeTo(i, b);
    if (ea == nullptr || eb == nullptr)
        return false;
    for (const Slot& s : ea->m) {
        if (s.code != kNachRichtung)
            continue;
        for (const Slot& t : eb->m)
            if (t.code == kNachRichtung && t.setup == s.setup) {
                *ra = s.rec;
                *rb = t.rec;
                return true;
            }
    }
    return false;
}

bool Leg(const Ele& e) { return GetVonRichtung(e) >= 0 && GetNachRichtung(e) >= 0 && GetStrecke(e) >= 0; }

// The sort key of an edge of node i entered from `prev`: edges that can
// continue the traverse first, then by how far the angle at i turns from
// straight on (mode 1) or by decreasing length (mode 2).
std::pair<int, double> SortKey(int i, int prev, const Ele& e)
{
    if (sortmode == 1) {
        int ra, rb;
        if (e.nb == i || !Leg(e) || !CommonSetup(i, prev, e.nb, &ra, &rb))
            return {1, 0.0};
        const double beta = Obs(rb).value - Obs(ra).value;
        return {0, std::fabs(Reduziere200(beta - 200.0))};
    }
    const int r = GetStrecke(e);
    if (r < 0)
        return {1, 0.0};
    return {0, -Obs(r).value};
}

void SortEdges(int i, int prev)
{
    std::vector<std::pair<std::pair<int, double>, Ele>> keyed;
    for (const Ele& e : N(i).ele)
        keyed.push_back({SortKey(i, prev, e), e});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < keyed.size(); ++k)
        N(i).ele[k] = keyed[k].second;
    EdgesReordered(i);
}

// The depth-first search of a traverse from node `from`, entered from
// `prev`, with the path so far in PP. Its own stack of frames, not the
// call stack: a traverse of 100,000 points is a path that deep.
bool Suche(int from, int prev)
{
    struct Frame {
        int i, prev;
        std::size_t k;  // the next edge of i to try
    };
    std::vector<char> inPath(P.size(), 0);
    for (int j : PP)
        inPath[static_cast<std::size_t>(j)] = 1;
    std::vector<Frame> stack;
    // The first path that came back to its start: a path to another known
    // point is the traverse the search is for, and the loop stands only
    // where there is none.
    std::vector<int> loop;
    const auto noOther = [&]() {
        if (loop.empty())
            return false;
        PP = loop;
        return true;
    };
    // Enters node i: true when it is known, which ends the search.
    auto enter = [&](int i, int back) {
        ++sucheCalls;
        if (N(i).known[0]) {
            PP.push_back(i);
            return true;
        }
        if (sortmode != 0)
            SortEdges(i, back);
        stack.push_back(Frame{i, back, 0});
        return false;
    };
    if (enter(from, prev))
        return true;
    while (!stack.empty()) {
        Frame& f = stack.back();
        const int i = f.i;
        if (f.k >= N(i).ele.size()) {
            // No edge of i leads on: back at the node before, which tries
            // its next edge and never enters i from it again.
            stack.pop_back();
            if (stack.empty())
                return noOther();
            PP.pop_back();
            inPath[static_cast<std::size_t>(stack.back().i)] = 0;
            dead.insert({i, stack.back().i});
            continue;
        }
        const Ele e = N(i).ele[f.k++];
        const int nb = e.nb;
        // A loop closes on its start: the known point it leaves from is
        // also its end, where that point's set-up orients the last leg. The
        // path holds the points before i.
        const bool closes = nb == PP.front() && PP.size() + 1 >= kKleinsteSchleife && N(nb).known[0];
        if (nb == i || (inPath[static_cast<std::size_t>(nb)] && !closes) || !Leg(e))
            continue;
        int ra, rb;
        if (!CommonSetup(i, f.prev, nb, &ra, &rb))
            continue;
        if (N(nb).known[0]) {
            if (nb == PP.front()) {
                if (loop.empty()) {
                    loop = PP;
                    loop.push_back(i);
                    loop.push_back(nb);
                }
                continue;
            }
            PP.push_back(i);
            PP.push_back(nb);
            return true;
        }
        if (dead.count({nb, i}))
            continue;
        PP.push_back(i);
        inPath[static_cast<std::size_t>(i)] = 1;
        if (enter(nb, i))
            return true;
    }
    return noOther();
}

enum class Zug { kBerechnet, kFitGescheitert, kVerworfen };

// A traverse whose end points lie closer together than this share of its
// length (a loop, above all) is turned by its first leg and closed along its
// length: the chord between its ends would turn it by its closing error over
// that short base, which at the far side of a loop is many times the error.
constexpr double kKurzeSehne = 0.3;
// A closing error beyond this share of the length is a gross error, not the
// noise of angles and distances: spread along the traverse it would bend
// every point, so such a traverse is fitted by its chord as any other.
constexpr double kGroberAbschluss = 1e-3;
// A station taken for a wrong direction leaves at most this share of the
// misclosure. It stands out where the stations more than kKnickApart from it
// leave kKnickStandsOut times as much, and more by this share of the
// tolerance or by kKnickStandsOut times the noise of the closing, whichever
// is less; else the station that leaves least is taken, and the others
// within that named beside it.
constexpr double kKnickExplains = 0.1, kKnickStandsOut = 3.0;
constexpr std::size_t kKnickApart = 2;
// A closing error within kGroberAbschluss of the length but beyond this many
// times what the traverse's angles and distances let it miss by is still
// looked at for a wrong direction.
constexpr double kKnickNoise = 10.0;
// The stations named beside the one taken, at most.
constexpr std::size_t kKnickNamed = 4;

// The bearing of the first leg from a set-up at its known start point that
// also sights another known point: that bearing plus the angle between the
// two sights. False when no set-up at the start sights both.
bool Anschluss(int start, int first, double* t)
{
    const Ele* leg = EdgeTo(start, first);
    if (leg == nullptr)
        return false;
    double best = 0.0;
    for (const Slot& s : leg->m) {
        if (s.code != kNachRichtung)
            continue;
        for (const Ele& e : N(start).ele) {
            if (e.nb == start || e.nb == first || !N(e.nb).known[0] || OnOneMark(e))
                continue;
            for (const Slot& r : e.m) {
                double d, tk;
                if (r.code != kNachRichtung || r.setup != s.setup || GEO_RetPol(Pt(start), Pt(e.nb), &d, &tk) != 1)
                    continue;
                // The farthest sight: the bearing of a known point nearby
                // carries its placing error over a short line.
                if (d > best) {
                    best = d;
                    *t = OneStep(NormalWinkel(tk + Obs(s.rec).value - Obs(r.rec).value));
                }
            }
        }
    }
    return best > 0.0;
}

// A traverse oriented at its start whose end misses the known end point by
// far more than its angles and distances allow: where one direction at one
// station is wrong, every point after that station is turned about it by
// the error. `w` are the points in the network's frame, turned by the first
// leg from the start. Where the end station is oriented too, the angle its
// last leg misses by is that error (`turn`, radians): the station about
// which turning the rest by it brings the end nearest home is the one.
// Else only about that station is the end's distance the same before and
// after a turn, and the station where the two distances agree best is
// taken. Accepted within `tolerance` of the known end; the points after the
// station are turned about it (onto the known end, where no turn is known).
// `noise` is what the accuracies of the traverse let its end miss by.
// `alt` are the stations apart from it that explain the misclosure within
// that noise as well, the better first: nothing in the traverse tells them
// apart, since a turn about any of them keeps every distance and every angle
// but its own. False when no station explains the misclosure, and, with
// `distances`, where one leg's distance explains it better (see below).
bool Knick(std::vector<point>* w, point b, double tolerance, double noise, double turn, bool distances,
           std::size_t* at, std::vector<std::size_t>* alt)
{
    const std::size_t L = w->size();
    const point end = (*w)[L - 1];
    const auto angle = [&](point c) {
        return WrapAngle(std::atan2(b.y - c.y, b.x - c.x) - std::atan2(end.y - c.y, end.x - c.x));
    };
    const bool known = !std::isnan(turn);
    const double ct = known ? std::cos(turn) : 1.0, st = known ? std::sin(turn) : 0.0;
    std::vector<double> f(L - 1);
    double best = HUGE_VAL;
    std::size_t m = 0;
    for (std::size_t k = 0; k + 1 < L; ++k) {
        const point p = (*w)[k];
        if (known) {
            const double dx = end.x - p.x, dy = end.y - p.y;
            f[k] = std::hypot(p.x + ct * dx - st * dy - b.x, p.y + st * dx + ct * dy - b.y);
        } else {
            f[k] = std::fabs(std::hypot(end.x - p.x, end.y - p.y) - std::hypot(b.x - p.x, b.y - p.y));
        }
        if (f[k] < best) {
            best = f[k];
            m = k;
        }
    }
    // The station must explain nearly all of the misclosure, and should
    // stand out: along a straight traverse every station explains a
    // misclosure across it about as well, and none is the one. Out beyond
    // noise is enough: a loop that passes its wrong station again a kilometre
    // off leaves several times its noise there, where a share of its length
    // (1e-4 of 6,400 km) called that station as good as the right one. An
    // open traverse that crosses the line of equal distances again elsewhere
    // has a second station within noise; the better one is still taken, as
    // the traverse's own figure, where leaving it to polar points from the
    // start would put its end as far off as the wrong direction turns it.
    const double misclosure = std::hypot(b.x - end.x, b.y - end.y);
    if (!(best <= tolerance) || !(best <= kKnickExplains * misclosure))
        return false;
    // Where the end is not oriented, one wrong distance moves the end along
    // its leg, and a turn about some station near the line of equal
    // distances explains that too: where a leg lies along the misclosure
    // within the noise, and far closer than the best turn leaves it, nothing
    // says a direction is wrong. (Among the hundreds of legs of a long
    // traverse one always lies near any line: only one that stands out so
    // speaks for its distance.) Asked for a closing within the share of the
    // length that a traverse may close by, which alone would be spread.
    if (!known && distances)
        for (std::size_t k = 0; k + 1 < L; ++k) {
            const double lx = (*w)[k + 1].x - (*w)[k].x, ly = (*w)[k + 1].y - (*w)[k].y, len = std::hypot(lx, ly);
            const double across = len > 0.0 ? std::fabs((b.x - end.x) * ly - (b.y - end.y) * lx) / len : HUGE_VAL;
            if (across <= noise && kKnickStandsOut * across < best)
                return false;
        }
    const double within = std::min({kKnickStandsOut * best + std::min(kKnickExplains * tolerance, kKnickStandsOut * noise),
                                    tolerance, kKnickExplains * misclosure});
    // Each crossing of that line once: the station nearest it.
    alt->clear();
    for (std::size_t k = 0; k + 1 < L; ++k)
        if ((k + kKnickApart < m || k > m + kKnickApart) && f[k] <= within && (k == 0 || f[k] <= f[k - 1]) &&
            (k + 2 >= L || f[k] <= f[k + 1]))
            alt->push_back(k);
    std::sort(alt->begin(), alt->end(), [&f](std::size_t i, std::size_t j) { return f[i] < f[j]; });

    const point c = (*w)[m];
    const double t = known ? turn : angle(c);
    const double cs = std::cos(t), sn = std::sin(t);
    for (std::size_t k = m + 1; k < L; ++k) {
        const double dx = (*w)[k].x - c.x, dy = (*w)[k].y - c.y;
        (*w)[k] = point{c.x + cs * dx - sn * dy, c.y + sn * dx + cs * dy};
    }
    *at = m;
    return true;
}

// Computes the path in PP.
Zug Compute()
{
    const std::size_t L = PP.size();
    Log(41, ok);
    for (int i : PP)
        Log(42, Name(N(i).id).c_str());
    std::vector<point> pos(L);
    std::vector<double> bearing(L, 0.0);
    pos[1] = point{0.0, 0.0};
    double kuerzester = HUGE_VAL;
    for (std::size_t m = 1; m + 1 < L; ++m) {
        // The search took only legs with a common set-up.
        int back = -1, fwd = -1;
        CommonSetup(PP[m], PP[m - 1], PP[m + 1], &back, &fwd);
        double rBack = Obs(back).value;
        const double rFwd = Obs(fwd).value;
        if (m == 1) {
            const double len0 = Obs(GetStrecke(*EdgeTo(PP[1], PP[0]))).value;
            kuerzester = std::min(kuerzester, std::fabs(len0));
            bearing[0] = -200.0;
            GEO_Anhaengen(pos[1], len0, rBack, &pos[0]);
            rBack = 0.0;
        }
        const double len = Obs(GetStrecke(*EdgeTo(PP[m], PP[m + 1]))).value;
        kuerzester = std::min(kuerzester, std::fabs(len));
        const double t = OneStep(bearing[m - 1] + 200.0);
        const double beta = OneStep(rFwd - rBack);
        bearing[m] = OneStep(t + beta);
        GEO_Anhaengen(pos[m], len, bearing[m], &pos[m + 1]);
    }
    if (!(kuerzester >= kKuerzesterSchenkel)) {
        Log(73, FormatText("     Polygonzug verworfen (Strecke %.4lf)", kuerzester).c_str());
        return Zug::kVerworfen;
    }
    const point a = Pt(PP[0]), b = Pt(PP[L - 1]);
    // The length along the traverse to each of its points.
    std::vector<double> along(L, 0.0);
    for (std::size_t m = 1; m < L; ++m)
        along[m] = along[m - 1] + GEO_Entfernung(pos[m - 1], pos[m]);
    transformation T;
    point closing{0.0, 0.0};
    double t01 = 0.0;
    bool turned = false;
    const bool oriented = Anschluss(PP[0], PP[1], &t01);
    // The points turned by the first leg from the start, in the network's
    // frame (empty when the start has no connection).
    std::vector<point> w;
    if (oriented) {
        point first;
        GEO_Anhaengen(a, GEO_Entfernung(pos[0], pos[1]), t01, &first);
        transformation T0;
        if (GEO_TransInit(&T0, line{pos[0], pos[1]}, line{a, first}) == 1) {
            w.resize(L);
            for (std::size_t m = 0; m < L; ++m)
                GEO_TransxyXY(&T0, pos[m].x, pos[m].y, &w[m].x, &w[m].y);
            if (std::hypot(b.x - a.x, b.y - a.y) < kKurzeSehne * along[L - 1]) {
                T = T0;
                closing = point{b.x - w[L - 1].x, b.y - w[L - 1].y};
                turned = std::hypot(closing.x, closing.y) <= kGroberAbschluss * along[L - 1];
                if (!turned)
                    closing = point{0.0, 0.0};
            }
        }
    }
    // What the traverse's accuracies let its end miss by: each angle turns
    // what follows it, each distance adds its own.
    double noise2 = 0.0;
    for (std::size_t m = 1; m + 1 < L; ++m) {
        int back = -1, fwd = -1;
        CommonSetup(PP[m], PP[m - 1], PP[m + 1], &back, &fwd);
        const double lever = GEO_Entfernung(pos[m], pos[L - 1]);
        for (const int rec : {back, fwd}) {
            const Accuracy& acc = AccuracyOf(rec);
            const double sigma = StdabwRichtung(acc.a, acc.b, GEO_Entfernung(pos[m], pos[rec == back ? m - 1 : m + 1]));
            noise2 += std::pow(sigma / kGeoRho * lever, 2);
        }
        const Accuracy& acc = AccuracyOf(GetStrecke(*EdgeTo(PP[m], PP[m + 1])));
        noise2 += std::pow(StdabwPPMWert(acc.a, acc.b, GEO_Entfernung(pos[m], pos[m + 1])), 2);
    }
    const double noise = std::sqrt(noise2);
    // A gross misclosure of an oriented traverse that one wrong direction
    // explains: the points after its station are turned about it.
    bool knicked = false;
    const auto knick = [&](bool distances) {
        std::size_t at = 0;
        if (w.empty())
            return false;
        // The angle the last leg misses by, where the end is oriented.
        double turn = std::nan("");
        double tEnd;
        if (Anschluss(PP[L - 1], PP[L - 2], &tEnd)) {
            double d, tComputed;
            if (GEO_RetPol(w[L - 1], w[L - 2], &d, &tComputed) == 1)
                turn = WrapAngle((tEnd - tComputed) / kGeoRho);
        }
        std::vector<std::size_t> alt;
        if (!Knick(&w, b, kGroberAbschluss * along[L - 1], noise, turn, distances, &at, &alt))
            return false;
        std::string also;
        for (std::size_t k = 0; k < alt.size() && k < kKnickNamed; ++k)
            also += (k == 0 ? "; ebenso moeglich in " : ", ") + Name(N(PP[alt[k]]).id);
        if (alt.size() > kKnickNamed)
            also += FormatText(" und %d weiteren", static_cast<int>(alt.size() - kKnickNamed));
        Log(73, FormatText("     Polygonzug mit Knick in %s (Abschluss %.3lf m%s)", Name(N(PP[at]).id).c_str(),
                           std::hypot(b.x - w[L - 1].x, b.y - w[L - 1].y), also.c_str())
                    .c_str());
        closing = point{b.x - w[L - 1].x, b.y - w[L - 1].y};
        knicked = true;
        // The station has two sights and its set-up is oriented by the
        // back sight: the forward one takes the error.
        int back = -1, fwd = -1;
        if (at > 0 && CommonSetup(PP[at], PP[at - 1], PP[at + 1], &back, &fwd))
            knickRecs.insert(std::lower_bound(knickRecs.begin(), knickRecs.end(), fwd), fwd);
        return true;
    };
    // The share of the length lets a long traverse close by kilometres (a
    // loop of 6,415 km by 6.4 km, where its noise was 66 m): one wrong
    // direction that a station explains is taken out before the rest is
    // spread along it.
    if (turned && std::hypot(closing.x, closing.y) > kKnickNoise * noise)
        knick(true);
    if (!turned && std::hypot(b.x - a.x, b.y - a.y) < kKurzeSehne * along[L - 1] && !knick(false)) {
        // a loop whose closing error nothing explains: its chord is no base
        if (std::hypot(b.x - a.x, b.y - a.y) < kKuerzesterSchenkel) {
            Log(73, FormatText("     Polygonzug verworfen (Abschluss %.3lf m)",
                               w.empty() ? HUGE_VAL : std::hypot(b.x - w[L - 1].x, b.y - w[L - 1].y))
                        .c_str());
            return Zug::kVerworfen;
        }
    }
    // An oriented traverse that misses its end by more than its angles and
    // distances allow has a gross error, even where a similarity onto its
    // ends would hide it in a turn and a scale near 1.
    if (!turned && !knicked && !w.empty() &&
        std::hypot(b.x - w[L - 1].x, b.y - w[L - 1].y) > kGroberAbschluss * along[L - 1])
        knick(false);
    if (!turned && !knicked) {
        if (GEO_TransInit(&T, line{pos[0], pos[L - 1]}, line{a, b}) != 1) {
            Log(23);
            return Zug::kFitGescheitert;
        }
        const double masstab = std::hypot(b.x - a.x, b.y - a.y) /
                               std::hypot(pos[L - 1].x - pos[0].x, pos[L - 1].y - pos[0].y);
        if (!(std::fabs(masstab - 1.0) <= kMasstabToleranz) && !knick(false)) {
            Log(73, FormatText("     Polygonzug verworfen (Massstab %.6lf)", masstab).c_str());
            return Zug::kVerworfen;
        }
    }
    for (std::size_t m = 0; m < L; ++m) {
        Log(43, Name(N(PP[m]).id).c_str());
        if (m == 0 || m + 1 == L)
            continue;
        double X, Y;
        if (knicked) {
            X = w[m].x;
            Y = w[m].y;
        } else {
            GEO_TransxyXY(&T, pos[m].x, pos[m].y, &X, &Y);
        }
        // The closing error spread in proportion to the length (nothing
        // where the chord fitted both ends).
        const double share = along[m] / along[L - 1];
        X += share * closing.x;
        Y += share * closing.y;
        if (!PrintDIFF(PP[m], X, Y))
            continue;
        Make_ok(PP[m]);
        SetPlaced(&N(PP[m]), true);
    }
    // Each station's set-up is oriented by its back sight at once: the
    // traverse was computed from the angles between its readings, so every
    // reading fits the placed points but a wrong one. Left to the fits,
    // the legs would hang on their distances alone and bend.
    for (std::size_t m = 1; m + 1 < L; ++m) {
        int back = -1, fwd = -1;
        const Ele* e = EdgeTo(PP[m], PP[m - 1]);
        if (!N(PP[m]).known[0] || !N(PP[m - 1]).known[0] || e == nullptr ||
            !CommonSetup(PP[m], PP[m - 1], PP[m + 1], &back, &fwd))
            continue;
        const Slot* slot = SlotOf(*e, back);
        double d, t;
        if (slot == nullptr || GEO_RetPol(Pt(PP[m]), Pt(PP[m - 1]), &d, &t) != 1)
            continue;
        const Setup& st = S[static_cast<std::size_t>(slot->setup)];
        if (st.oriented || st.fixed)
            continue;
        --ok;
        Log(48, ok, NameOf(PP[m]).c_str(), slot->setup, NameOf(PP[m - 1]).c_str());
        SetOrientation(slot->setup, NormalWinkel(t - Obs(back).value), 1);
    }
    return Zug::kBerechnet;
}

}  // namespace

bool Such_Polygonzug()
{
    bool any = false;
    for (std::size_t ii = 0; ii < P.size(); ++ii) {
        const int i = static_cast<int>(ii);
        if (N(i).known[0])
            continue;
        // A start edge needs what every leg needs at the new point: the
        // direction towards the start point and the distance.
        int start = -1;
        bool other = false;
        for (const Ele& e : N(i).ele) {
            if (e.nb == i)
                continue;
            if (start < 0 && N(e.nb).known[0] && GetNachRichtung(e) >= 0 && GetStrecke(e) >= 0) {
                start = e.nb;
            } else if (!other && GetVonRichtung(e) >= 0 && GetStrecke(e) >= 0) {
                other = true;
            }
            if (start >= 0 && other)
                break;
        }
        if (start < 0 || !other)
            continue;
        PP.assign(1, start);
        dead.clear();
        const bool found = Suche(i, start);
        if (found) {
            const Zug zug = Compute();
            PP.clear();
            if (zug == Zug::kFitGescheitert)
                return false;
            if (zug == Zug::kVerworfen)
                continue;
            if (!isPolyMode)
                return true;
            any = true;
        }
        PP.clear();
    }
    dead.clear();
    return any;
}

}  // namespace approx
