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
#include "approx/graph.h"
#include "geodesy/geometry.h"
#include "model/network.h"
#include "support/messages.h"

namespace approx {

long sucheCalls = 0;

namespace {

std::vector<int> PP;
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
                return false;
            PP.pop_back();
            inPath[static_cast<std::size_t>(stack.back().i)] = 0;
            dead.insert({i, stack.back().i});
            continue;
        }
        const Ele e = N(i).ele[f.k++];
        const int nb = e.nb;
        if (nb == i || inPath[static_cast<std::size_t>(nb)] || !Leg(e))
            continue;
        int ra, rb;
        if (!CommonSetup(i, f.prev, nb, &ra, &rb))
            continue;
        if (N(nb).known[0]) {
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
    return false;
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
    if (std::hypot(b.x - a.x, b.y - a.y) < kKurzeSehne * along[L - 1] && Anschluss(PP[0], PP[1], &t01)) {
        point first;
        GEO_Anhaengen(a, GEO_Entfernung(pos[0], pos[1]), t01, &first);
        if (GEO_TransInit(&T, line{pos[0], pos[1]}, line{a, first}) == 1) {
            double X, Y;
            GEO_TransxyXY(&T, pos[L - 1].x, pos[L - 1].y, &X, &Y);
            closing = point{b.x - X, b.y - Y};
            turned = std::hypot(closing.x, closing.y) <= kGroberAbschluss * along[L - 1];
            if (!turned)
                closing = point{0.0, 0.0};
        }
    }
    if (!turned) {
        if (GEO_TransInit(&T, line{pos[0], pos[L - 1]}, line{a, b}) != 1) {
            Log(23);
            return Zug::kFitGescheitert;
        }
        const double masstab = std::hypot(b.x - a.x, b.y - a.y) /
                               std::hypot(pos[L - 1].x - pos[0].x, pos[L - 1].y - pos[0].y);
        if (!(std::fabs(masstab - 1.0) <= kMasstabToleranz)) {
            Log(73, FormatText("     Polygonzug verworfen (Massstab %.6lf)", masstab).c_str());
            return Zug::kVerworfen;
        }
    }
    for (std::size_t m = 0; m < L; ++m) {
        Log(43, Name(N(PP[m]).id).c_str());
        if (m == 0 || m + 1 == L)
            continue;
        double X, Y;
        GEO_TransxyXY(&T, pos[m].x, pos[m].y, &X, &Y);
        // The closing error spread in proportion to the length (nothing
        // where the chord fitted both ends).
        const double share = along[m] / along[L - 1];
        X += share * closing.x;
        Y += share * closing.y;
        if (!PrintDIFF(PP[m], X, Y))
            continue;
        Make_ok(PP[m]);
        N(PP[m]).placed = true;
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
