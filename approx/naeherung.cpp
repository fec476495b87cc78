// The approximation driver: builds the observation graph, runs the phases in
// their order and repeats the passes while they lower the count of open
// unknowns.
#include "approx/naeherung.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>
#include <unordered_map>
#include <string>
#include <map>
#include <vector>

#include "approx/graph.h"
#include "approx/heights.h"
#include "approx/paramlists.h"
#include "model/access.h"
#include "model/network.h"
#include "model/typtab.h"
#include "support/messages.h"
#include "support/util.h"

namespace approx {

std::vector<Node> P, HOE, PXYZ;
std::vector<Angle> angles;
std::vector<std::vector<int>> anglesAt;
std::vector<Setup> S;
std::vector<int> newlyOriented;
std::vector<int> newlyKnown;
std::vector<int> knickRecs;
int ok = 0;
int pass = 0;
long changes = 0;
bool isPolyMode = false;
int sortmode = 1;

namespace {

// The mean square misfit, in units of the accuracies, beyond which the
// constructions went wrong somewhere: noise alone gives about 1.
constexpr double kBadFit = 100.0;
// Placed points from which the passes fit what they placed in between.
constexpr int kFitFrom = 64;
constexpr int kFitGrowth = 4;

// Node index by point id; ids are dense, so a table replaces the scan.
std::vector<int> idxP, idxHOE, idxPXYZ;

int Lookup(const std::vector<int>& idx, int id)
{
    return id >= 0 && static_cast<std::size_t>(id) < idx.size() ? idx[static_cast<std::size_t>(id)] : -1;
}

void Index(std::vector<int>* idx, const std::vector<Node>& nodes)
{
    idx->clear();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::size_t id = static_cast<std::size_t>(nodes[i].id);
        if (id >= idx->size())
            idx->resize(id + 1, -1);
        (*idx)[id] = static_cast<int>(i);
    }
}

// The internal code of a type on the station (or first point) side, the
// target side, or a point's self edge; 0 for types the graph leaves out.
int InternalCode(std::uint32_t code, bool station)
{
    switch (code) {
    case kCodeRichtung: return station ? 2001 : 3001;
    case kCodeStrecke: return station ? 2002 : 3002;
    case kCodeDistanz: return station ? 2003 : 3003;
    case kCodeZenit: return station ? 2004 : 3004;
    case 0x200000: return station ? 2005 : 3005;
    case 0x210000: return station ? 2006 : 3006;
    case 0x220000: return station ? 2007 : 3007;
    case kCodeRechts: return 1001;
    case kCodeHoch: return 1002;
    case kCodeHoehe: return 1003;
    case 0x100000: return 1004;
    case 0x110000: return 1005;
    case 0x120000: return 1006;
    case kCodeX: return 4001;
    case kCodeY: return 4002;
    case kCodeZ: return 4003;
    case kCodeXt: return 4004;
    case kCodeYt: return 4005;
    case kCodeZt: return 4006;
    default: return 0;
    }
}

// The place of the edge i -> j in i's edges, by (i, j), for the nodes with
// more than kHubDegree edges: a known point sighted from 5,000 set-ups was
// searched edge by edge for each observation towards it, a fifth of an
// approximation.
using EdgeIndex = std::unordered_map<std::uint64_t, int>;
std::uint64_t EdgeKey(int i, int j)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)) << 32) | static_cast<std::uint32_t>(j);
}

// The edges of a node with more than kHubDegree of them (the station of a
// polar star, a known point sighted from thousands of set-ups), by node,
// their neighbours with their places, in the order of the neighbours, for
// the whole approximation: looked up edge by edge they took a third of the
// approximation of a polar star of 100,000 points. The others are
// searched, which their few edges make cheaper. (Kept in the hash the
// graph is built with, they took 2.6 MB at the peak of the 10,000
// resected stations, whose known points are sighted 78,540 times.)
constexpr std::size_t kHubDegree = 64;
std::unordered_map<int, std::vector<std::pair<int, int>>> hubEdges;

// Stores an observation on the edge of node i towards node j. A node's
// few edges are searched; once it has more than kHubDegree they are
// indexed (an entry of the hash for every edge of every node took a sixth
// of the approximation of 10,000 resected stations).
void Store(std::vector<Node>* nodes, EdgeIndex* index, int i, int j, int code, int rec, double value, int setup)
{
    Node& n = (*nodes)[static_cast<std::size_t>(i)];
    std::size_t at = n.ele.size();
    if (n.ele.size() <= kHubDegree) {
        for (std::size_t k = 0; k < n.ele.size(); ++k)
            if (n.ele[k].nb == j) {
                at = k;
                break;
            }
        if (at == n.ele.size()) {
            n.ele.push_back(Ele{j, {}});
            if (n.ele.size() > kHubDegree)
                for (std::size_t k = 0; k < n.ele.size(); ++k)
                    index->emplace(EdgeKey(i, n.ele[k].nb), static_cast<int>(k));
        }
    } else {
        const auto [it, fresh] = index->try_emplace(EdgeKey(i, j), static_cast<int>(n.ele.size()));
        if (fresh)
            n.ele.push_back(Ele{j, {}});
        at = static_cast<std::size_t>(it->second);
    }
    Ele* e = &n.ele[at];
    if (static_cast<int>(e->m.size()) + 1 >= kMaxMTab)
        ExitError(22, kMaxMTab + 1);
    e->m.push_back(Slot{code, rec, value, setup});
}

void BuildNodes()
{
    P.clear();
    HOE.clear();
    PXYZ.clear();
    P.reserve(static_cast<std::size_t>(PunktListe.count));
    HOE.reserve(static_cast<std::size_t>(HoehenListe.count));
    PXYZ.reserve(static_cast<std::size_t>(PunktXYZListe.count));
    for (int f = FirstRec(&PunktListe); f; f = NextRec(&PunktListe)) {
        Node n{};
        n.key = ReadRec(&PunktListe);
        n.id = PKT.id;
        n.known[0] = n.known[1] = n.known[2] = PKT.ok;
        n.x0nr[0] = PKT.x0nr[0];
        n.x0nr[1] = PKT.x0nr[1];
        n.x0nr[2] = -1;
        n.c[0] = PKT.c[0];
        n.c[1] = PKT.c[1];
        P.push_back(n);
    }
    for (int f = FirstRec(&PunktXYZListe); f; f = NextRec(&PunktXYZListe)) {
        Node n{};
        n.key = ReadRec(&PunktXYZListe);
        n.id = PKTXYZ.id;
        for (int k = 0; k < 3; ++k) {
            n.x0nr[k] = PKTXYZ.x0nr[k];
            n.known[k] = PKTXYZ.x0nr[k] == -1;
        }
        PXYZ.push_back(n);
    }
    for (int f = FirstRec(&HoehenListe); f; f = NextRec(&HoehenListe)) {
        Node n{};
        n.key = ReadRec(&HoehenListe);
        n.id = HOEHE.id;
        n.known[0] = n.known[1] = n.known[2] = HOEHE.ok;
        n.x0nr[0] = HOEHE.x0nr[0];
        n.x0nr[1] = n.x0nr[2] = -1;
        HOE.push_back(n);
    }
    Index(&idxP, P);
    Index(&idxHOE, HOE);
    Index(&idxPXYZ, PXYZ);
}

void BuildSetups()
{
    S.clear();
    for (int f = FirstRec(&StdPkte); f; f = NextRec(&StdPkte)) {
        const int key = ReadRec(&StdPkte);
        if (key < 0)
            continue;
        if (static_cast<std::size_t>(key) >= S.size())
            S.resize(static_cast<std::size_t>(key) + 1, Setup{-1, true, true, 0.0, -1, -1});
        S[static_cast<std::size_t>(key)] = Setup{STD.id, STD.oriented, STD.x0nr[0] == -1, STD.ori, -1, -1};
        const int node = Lookup(idxP, STD.id);
        if (node >= 0)
            P[static_cast<std::size_t>(node)].setups.push_back(key);
    }
}

void BuildGraph()
{
    angles.clear();
    anglesAt.assign(P.size(), {});
    EdgeIndex edges, edgesXYZ;
    for (int f = FirstRec(&MWerte); f; f = NextRec(&MWerte)) {
        const int rec = ReadRec(&MWerte);
        const mwert obs = MW;
        if (obs.isFunction)
            continue;
        FindRec(&Klasse, obs.klasse);
        const std::uint32_t code = Typ[KLASSE.typ].code;
        NoteAccuracy(rec, obs);
        Znum = obs.line;
        switch (code) {
        case kCodeRichtung:
        case kCodeStrecke:
        case kCodeDistanz:
        case kCodeZenit:
        case 0x200000:
        case 0x210000:
        case 0x220000: {
            int first = obs.pt[0], setup = -1;
            if (code == kCodeRichtung || code == kCodeStrecke || code == kCodeDistanz || code == kCodeZenit) {
                setup = obs.pt[0];
                if (setup < 0 || static_cast<std::size_t>(setup) >= S.size())
                    FindRec(&StdPkte, setup);  // message 17
                first = S[static_cast<std::size_t>(setup)].id;
            }
            const int a = GetIdxInP(first), b = GetIdxInP(obs.pt[1]);
            Store(&P, &edges, a, b, InternalCode(code, true), rec, obs.value, setup);
            Store(&P, &edges, b, a, InternalCode(code, false), rec, obs.value, setup);
            break;
        }
        case kCodeWinkel: {
            Angle a{rec, {}, obs.value};
            for (int k = 0; k < 4; ++k)
                a.p[k] = GetIdxInP(obs.pt[k]);
            // Both arms must have a length, or the angle says nothing.
            if (a.p[0] == a.p[1] || a.p[2] == a.p[3])
                break;
            const int at = static_cast<int>(angles.size());
            angles.push_back(a);
            for (int k = 0; k < 4; ++k) {
                std::vector<int>& list = anglesAt[static_cast<std::size_t>(a.p[k])];
                if (std::find(list.begin(), list.end(), at) == list.end())
                    list.push_back(at);
            }
            break;
        }
        case kCodeRechts:
        case kCodeHoch:
        case 0x100000:
        case 0x110000:
        case 0x120000: {
            const int a = GetIdxInP(obs.pt[0]);
            Store(&P, &edges, a, a, InternalCode(code, true), rec, obs.value, -1);
            break;
        }
        case kCodeX:
        case kCodeY:
        case kCodeZ:
        case kCodeXt:
        case kCodeYt:
        case kCodeZt: {
            // Points of a local system have no node of the network's own.
            if (obs.system != -1)
                break;
            const int a = GetIdxInPXYZ(obs.pt[0]);
            Store(&PXYZ, &edgesXYZ, a, a, InternalCode(code, true), rec, obs.value, -1);
            break;
        }
        default:
            break;
        }
    }
    Znum = -1;
    // The edges and their observations grew by doubling: what they hold
    // stays for the whole approximation, the room beyond it is given back.
    for (std::vector<Node>* nodes : {&P, &HOE, &PXYZ})
        for (Node& n : *nodes) {
            for (Ele& e : n.ele)
                e.m.shrink_to_fit();
            n.ele.shrink_to_fit();
        }
    // The edges of the few nodes with very many stay indexed.
    hubEdges.clear();
    for (std::size_t i = 0; i < P.size(); ++i)
        EdgesReordered(static_cast<int>(i));
}

void Phase1()
{
    for (std::size_t i = 0; i < P.size(); ++i) {
        if (P[i].known[0])
            continue;
        int re = -1, ho = -1;
        for (const Ele& e : P[i].ele)
            for (const Slot& s : e.m) {
                if (s.code == kRechts && re < 0)
                    re = s.rec;
                if (s.code == kHoch && ho < 0)
                    ho = s.rec;
            }
        if (re >= 0 && ho >= 0) {
            Log(34, ok, Name(P[i].id).c_str());
            if (bKoordinaten(static_cast<int>(i), ho, re))
                Make_ok(static_cast<int>(i));
        }
    }
}

// Half the last digit the log shows of a coordinate.
constexpr double kShownBaseline = 0.0005;
// Two baselines to one point that put it further apart than this disagree.
constexpr double kBaselinesAgree = 0.1;  // m

// A triple of the three codes on one edge whose records name the same
// transformation and ellipsoid (slots `t` and `t` + 1), in the order
// X, Y, Z of the records; false when there is none.
bool Triple(const Ele& e, int cx, int cz, int cy, int t, int* recs)
{
    for (const Slot& x : e.m) {
        if (x.code != cx)
            continue;
        const mwert ox = Obs(x.rec);
        int ry = -1, rz = -1;
        for (const Slot& s : e.m) {
            if (s.code != cy && s.code != cz)
                continue;
            const mwert o = Obs(s.rec);
            if (o.pt[t] != ox.pt[t] || o.pt[t + 1] != ox.pt[t + 1])
                continue;
            if (s.code == cy && ry < 0)
                ry = s.rec;
            if (s.code == cz && rz < 0)
                rz = s.rec;
        }
        if (ry >= 0 && rz >= 0) {
            recs[0] = x.rec;
            recs[1] = ry;
            recs[2] = rz;
            return true;
        }
    }
    return false;
}

// The full baseline (dXg, dYg, dZg) on a node's edge e, in recs, and the
// sign by which it runs from the neighbour to the node: -1 where the node is
// the baseline's first point, 1 where it is its second, 0 where the edge
// holds none.
double BaselineSign(const Ele& e, int* recs)
{
    if (Triple(e, kdXg, kdZg, kdYg, 2, recs))
        return -1.0;
    if (Triple(e, kdXg + 1000, kdZg + 1000, kdYg + 1000, 2, recs))
        return 1.0;
    return 0.0;
}

void Phase2()
{
    for (std::size_t i = 0; i < P.size(); ++i) {
        if (P[i].known[0])
            continue;
        for (const Ele& e : P[i].ele) {
            int recs[3];
            if (Triple(e, kXg, kZg, kYg, 1, recs)) {
                Log(64, ok, Name(P[i].id).c_str());
                if (bXYZKoordinaten(static_cast<int>(i), recs))
                    Make_ok(static_cast<int>(i));
                break;
            }
        }
    }
}

void Phase4()
{
    for (Node& n : PXYZ)
        for (int k = 0; k < 3; ++k) {
            if (n.known[k])
                continue;
            int rec = -1;
            for (const Ele& e : n.ele) {
                rec = FindCode(e, kX + k);
                if (rec >= 0)
                    break;
            }
            if (rec < 0)
                continue;
            Log(81 + k, ok, Name(n.id).c_str());
            const mwert obs = Obs(rec);
            FindRec(&PunktXYZListe, n.key);
            Log(84 + k, PKTXYZ.xyz[k] - obs.value);
            PKTXYZ.xyz[k] = obs.value;
            RewriteRec(&PunktXYZListe);
            n.known[k] = true;
            --ok;
        }
}

// A construction is taken in the first step of a pass only when it is at
// least this strong (a cut of about 16 gon); a weaker one only when a pass
// finds nothing else, and one below kDegenerate (a cut of about 1.3 gon, a
// station next to its danger circle) never: its point would be the noise of
// its observations magnified fifty times.
constexpr double kStrong = 0.25, kDegenerate = 0.02;
// A resection nearer its danger circle than kDegenerate is taken only as the
// very last resort, when nothing else places its station and every sight
// agrees with it: four or more known points that lie nearly on one circle
// with the station still fix it, though only as well as that figure allows,
// and the fit then takes the point on from there.
constexpr double kFaint = 1e-3;

// Where each point placed in the passes came from: its place in the order of
// placing and the base points of its construction, so that the points that
// rest on a point can be found again.
std::vector<int> placedAt;
std::vector<std::vector<int>> parents;
int placings = 0;

void Placed(int n, const int* bases, int count)
{
    const std::size_t i = static_cast<std::size_t>(n);
    placedAt[i] = ++placings;
    parents[i].assign(bases, bases + count);
}

// An arc section whose side nothing decided yet: its point stays under
// review while later points bring observations that might decide it.
struct Tentative {
    int node;
    Construction c;
};
std::vector<Tentative> tentative;

struct Choice {
    Construction c;
    int side;
    bool undecided;  // an arc section whose two solutions agree alike
    int over = 0;    // observations to known points that disagree, of
    int count = 0;   // those compared
};

// The last resorts an open node offered when it was last looked at: its
// strongest weak construction that agrees, and its strongest arc section
// whose side nothing decides.
struct Fallback {
    bool weak = false, undecided = false, faint = false, spoiled = false;
    Choice weakChoice{}, undecidedChoice{}, faintChoice{}, spoiledChoice{};
};
// By node, in node order; only the nodes that offered any (four choices a
// node are some hundred bytes, and most nodes are placed by a strong figure).
std::map<int, Fallback> fallback;

// Constructions that vote on a point, at most: the strongest ones, enough
// for a consensus of independent figures and few enough that the cost per
// point stays bounded at any size of the network.
constexpr std::size_t kMaxVotes = 16;
// Two solutions are one point within the noise of their observations
// through a weak figure: far below a gross error's displacement or a mirror
// image.
constexpr double kSameSlack = 0.1;  // m
constexpr double kSameRel = 1e-3;   // of the distance from the first base point

// A solution of a construction: its point and the construction.
struct Solution {
    point q;
    std::size_t c;
};

// The weighted median of values with weights.
double WeightedMedian(std::vector<std::pair<double, double>>* vw)
{
    std::sort(vw->begin(), vw->end());
    double total = 0.0, run = 0.0;
    for (const auto& x : *vw)
        total += x.second;
    for (const auto& x : *vw) {
        run += x.second;
        if (run >= 0.5 * total)
            return x.first;
    }
    return vw->back().first;
}

// Every construction of at least `minStrength` gives its solutions; the point
// is taken where most of them agree, weighted by the strength of their
// figures (the weighted median of the agreeing solutions), and it must agree
// with the observations of node n to known points: all of them, or, where
// several figures agree, all but a few that a gross error explains. An arc
// section alone takes the side that agrees, and one whose sides agree alike
// only with `undecided`.
bool Choose(int n, const std::vector<Construction>& cs, double minStrength, bool undecided, Choice* out)
{
    std::vector<std::size_t> use;
    for (std::size_t k = 0; k < cs.size() && use.size() < kMaxVotes; ++k) {
        if (cs[k].strength < minStrength)
            break;
        if (cs[k].nq > 0)
            use.push_back(k);
    }
    if (use.empty())
        return false;
    std::vector<Solution> sol;
    for (std::size_t k : use)
        for (int side = 0; side < cs[k].nq; ++side)
            sol.push_back(Solution{cs[k].q[side], k});
    // Squared distances: these run for every pair of solutions, and hypot
    // took a fifth of the passes.
    auto square = [](point a, point b) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        return dx * dx + dy * dy;
    };
    auto same = [&](point a, point b, std::size_t k) {
        const double near = kSameSlack + kSameRel * std::sqrt(square(a, Pt(cs[k].k[0])));
        return square(a, b) <= near * near;
    };
    // The solution of construction k nearest to point a, when it is near.
    auto nearest = [&](point a, std::size_t k, point* q) {
        const Construction& c = cs[k];
        int side = 0;
        if (c.nq == 2 && square(a, c.q[1]) < square(a, c.q[0]))
            side = 1;
        *q = c.q[side];
        return same(a, *q, k);
    };
    std::vector<double> support(sol.size(), 0.0);
    for (std::size_t s = 0; s < sol.size(); ++s)
        for (std::size_t k : use) {
            point q;
            if (nearest(sol[s].q, k, &q))
                support[s] += cs[k].strength;
        }
    std::vector<std::size_t> order(sol.size());
    for (std::size_t s = 0; s < order.size(); ++s)
        order[s] = s;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return support[a] > support[b]; });
    // The few distinct centres with the most support, strongest first.
    constexpr std::size_t kCentres = 4;
    std::vector<std::size_t> centres;
    for (std::size_t s : order) {
        bool distinct = true;
        for (std::size_t t : centres)
            distinct = distinct && !same(sol[s].q, sol[t].q, sol[t].c);
        if (distinct)
            centres.push_back(s);
        if (centres.size() == kCentres)
            break;
    }
    for (std::size_t s : centres) {
        std::vector<std::pair<double, double>> xs, ys;
        std::size_t voters = 0;
        bool onlyArcs = true;
        for (std::size_t k : use) {
            point q;
            if (!nearest(sol[s].q, k, &q))
                continue;
            xs.push_back({q.x, cs[k].strength});
            ys.push_back({q.y, cs[k].strength});
            ++voters;
            onlyArcs = onlyArcs && cs[k].nq == 2;
        }
        const point centre{WeightedMedian(&xs), WeightedMedian(&ys)};
        const Construction& best = cs[sol[s].c];
        const Check chk = Disagreement(n, centre);
        const int side = best.nq == 2 && GEO_Entfernung(centre, best.q[1]) < GEO_Entfernung(centre, best.q[0]) ? 1 : 0;
        Choice ch{best, side, false};
        ch.c.q[side] = centre;
        ch.count = chk.count;
        if (chk.worst <= 1.0) {
            // Arcs alone whose mirror image agrees as well: nothing decides
            // the side.
            if (onlyArcs && Disagreement(n, best.q[1 - side]).worst <= 1.0) {
                if (!undecided)
                    continue;
                ch.undecided = true;
            }
            *out = ch;
            return true;
        }
        // Several figures agree and a few observations do not: gross errors
        // of those few, which must not keep the point open. Three figures
        // that meet in one point are no chance: there one observation in
        // three may be wrong (a point of four distances, one of them wrong).
        const int agree = chk.count - chk.over;
        if ((voters >= 2 && agree >= 2 * chk.over + 2) || (voters >= 3 && agree >= 2 * chk.over + 1)) {
            ch.over = chk.over;
            ch.count = chk.count;
            *out = ch;
            return true;
        }
    }
    return false;
}

void LogConstruction(int n, const Construction& c)
{
    if (c.kind == 36)
        Log(36, ok, NameOf(n).c_str(), NameOf(c.k[0]).c_str(), NameOf(c.k[1]).c_str(), NameOf(c.k[2]).c_str());
    else if (c.kind == 49)
        Log(49, ok, NameOf(n).c_str(), NameOf(c.k[0]).c_str());
    else
        Log(c.kind, ok, NameOf(n).c_str(), NameOf(c.k[0]).c_str(), NameOf(c.k[1]).c_str());
}

// Writes the chosen point with its log lines; a weak figure and an
// undecided side say so.
bool Place(int n, const Choice& ch)
{
    LogConstruction(n, ch.c);
    char text[128];
    if (ch.c.strength < kStrong) {
        if (ch.c.kind == 36)
            std::snprintf(text, sizeof text, "\t\t-> schwache Figur: Abstand vom gefaehrlichen Kreis %.3lf",
                          ch.c.strength);
        else
            std::snprintf(text, sizeof text, "\t\t-> schwache Figur: Schnittwinkel %.1lf gon",
                          std::asin(std::min(1.0, ch.c.strength)) * 200.0 / 3.14159265358979323846);
        Log(42, text);
    }
    if (ch.undecided) {
        std::snprintf(text, sizeof text, "\t\t-> Seite nicht entschieden: Loesung rechts von %s -> %s",
                      NameOf(ch.c.k[0]).c_str(), NameOf(ch.c.k[1]).c_str());
        Log(42, text);
    }
    if (ch.over > 0) {
        std::snprintf(text, sizeof text, "\t\t-> %d von %d Beobachtungen widersprechen (grobe Fehler?)", ch.over,
                      ch.count);
        Log(42, text);
    }
    if (!PrintDIFF(n, ch.c.q[ch.side].x, ch.c.q[ch.side].y))
        return false;
    Make_ok(n);
    SetPlaced(&N(n), true);
    // A polar point from an angle and a distance that nothing else could
    // check: the textbook angle networks carry their blunders in just such
    // angles.
    N(n).unchecked = ch.c.kind == 49 && ch.count <= 2;
    Placed(n, ch.c.k, ch.c.kind == 36 ? 3 : ch.c.kind == 49 ? 1 : 2);
    if (ch.undecided)
        tentative.push_back(Tentative{n, ch.c});
    return true;
}

// Failed constructions are remembered by the node and the records they used,
// so that a point left open says why once, not in every pass.
std::set<std::vector<int>> failed;

// Node n has constructions, but none that could ever place it as they stand:
// every figure degenerate, or every point off its other observations.
void LogOpen(int n, const std::vector<Construction>& cs)
{
    const Construction* c = &cs.front();
    bool degenerate = true;
    for (const Construction& x : cs)
        if (x.nq > 0 && x.strength >= kDegenerate) {
            c = &x;
            degenerate = false;
            break;
        }
    LogConstruction(n, *c);
    if (degenerate)
        Log(24);
    else
        Log(42, "\t\t-> widerspricht den Beobachtungen, bleibt offen");
}

// A station resected by four sights of which one is wrong: each of its four
// triples fits three sights and misses the fourth, and nothing tells which
// is wrong. The least squares over all its sights places it where the
// adjustment starts from it as from its true place, and the sights it
// misses are named; the adjustment and its data snooping take it on.
// Where a wrong sight keeps the least squares from settling, the triple
// whose worst misfit is least.
bool Spoiled(int n, const std::vector<Construction>& cs, Choice* out)
{
    // With more sights, the triples of the good ones meet in one point that
    // only the wrong sights contradict, and every triple with a wrong sight
    // is contradicted by more: that point stands, where the least squares
    // would spread the wrong sights over it.
    const Construction* fewest = nullptr;
    Check fewestCheck{HUGE_VAL, 0, 0};
    bool agree = true;
    for (const Construction& c : cs) {
        if (c.kind != 36 || c.allSights || c.nq == 0 || c.strength < kDegenerate)
            continue;
        const Check chk = Disagreement(n, c.q[0]);
        if (fewest != nullptr && chk.over > fewestCheck.over)
            continue;
        if (fewest != nullptr && chk.over == fewestCheck.over) {
            agree = agree && GEO_Entfernung(c.q[0], fewest->q[0]) <=
                                 kSameSlack + kSameRel * GEO_Entfernung(fewest->q[0], Pt(fewest->k[0]));
            continue;
        }
        fewest = &c;
        fewestCheck = chk;
        agree = true;
    }
    if (fewest != nullptr && agree && fewestCheck.count >= 5 && 2 * fewestCheck.over < fewestCheck.count - 1) {
        *out = Choice{*fewest, 0, false};
        out->over = fewestCheck.over;
        out->count = fewestCheck.count;
        return true;
    }
    const Construction* best = nullptr;
    Check least{HUGE_VAL, 0, 0};
    for (const Construction& c : cs) {
        if (c.kind != 36 || c.nq == 0 || c.strength < (c.allSights ? kFaint : kDegenerate))
            continue;
        const Check chk = Disagreement(n, c.q[0]);
        if (c.allSights || chk.worst < least.worst) {
            best = &c;
            least = chk;
        }
        if (c.allSights)
            break;
    }
    if (best == nullptr || least.count < 4)
        return false;
    *out = Choice{*best, 0, false};
    out->over = least.over;
    out->count = least.count;
    return true;
}

// Every open point among the candidates that a strong construction from
// base points places in agreement with its other observations.
bool StepTwoPoint(const std::vector<int>& candidates)
{
    bool any = false;
    std::vector<Construction> cs;
    for (int n : candidates) {
        if (N(n).known[0])
            continue;
        Constructions(n, &cs);
        if (cs.empty())
            continue;
        Choice ch;
        if (Choose(n, cs, kStrong, false, &ch)) {
            any = Place(n, ch) || any;
            continue;
        }
        // What the last resorts of the pass may take from it: the node's
        // constructions change only when a neighbour becomes a base or a
        // set-up is oriented, and then it is looked at again here.
        Fallback f;
        f.weak = Choose(n, cs, kDegenerate, false, &f.weakChoice);
        f.undecided = Choose(n, cs, kDegenerate, true, &f.undecidedChoice) && f.undecidedChoice.undecided;
        f.faint = false;
        if (!f.weak && !f.undecided) {
            std::vector<Construction> resections;
            for (const Construction& c : cs)
                if (c.kind == 36)
                    resections.push_back(c);
            // Three sights alone check nothing: such a station stays open.
            f.faint = Choose(n, resections, kFaint, false, &f.faintChoice) && f.faintChoice.over == 0 &&
                      f.faintChoice.count > 3;
        }
        f.spoiled = false;
        if (!f.weak && !f.undecided && !f.faint)
            f.spoiled = Spoiled(n, cs, &f.spoiledChoice);
        if (f.weak || f.undecided || f.faint || f.spoiled)
            fallback[n] = f;
        else
            fallback.erase(n);
    }
    return any;
}

// After the passes, every point still open that has constructions says why
// none of them placed it.
void LogOpenPoints()
{
    std::vector<Construction> cs;
    for (std::size_t i = 0; i < P.size(); ++i) {
        if (P[i].known[0])
            continue;
        Constructions(static_cast<int>(i), &cs);
        if (!cs.empty())
            LogOpen(static_cast<int>(i), cs);
    }
}

// The last resorts of a pass that found nothing else: the strongest weak
// construction that agrees, else the strongest arc section whose side
// nothing decides, right of the line between its centres, else the
// strongest resection near its danger circle that every sight agrees with,
// else a resection by all its sights that some of them contradict.
enum class Resort { kWeak, kUndecided, kFaint, kSpoiled };

bool StepWeak(Resort tier)
{
    const Choice* best = nullptr;
    int at = -1;
    for (const auto& [i, f] : fallback) {
        const bool has = tier == Resort::kWeak        ? f.weak
                         : tier == Resort::kUndecided ? f.undecided
                         : tier == Resort::kFaint     ? f.faint
                                                      : f.spoiled;
        if (P[static_cast<std::size_t>(i)].known[0] || !has)
            continue;
        const Choice& ch = tier == Resort::kWeak        ? f.weakChoice
                           : tier == Resort::kUndecided ? f.undecidedChoice
                           : tier == Resort::kFaint     ? f.faintChoice
                                                        : f.spoiledChoice;
        if (best == nullptr || ch.c.strength > best->c.strength) {
            best = &ch;
            at = i;
        }
    }
    if (at < 0)
        return false;
    const Choice ch = *best;
    fallback.erase(at);
    return Place(at, ch);
}

// The weak figures in the order they are trusted, the first that places a
// point ending the pass; an arc section whose side nothing decides only where
// `undecided` allows it.
bool StepWeakest(bool undecided)
{
    return StepWeak(Resort::kWeak) || (undecided && StepWeak(Resort::kUndecided)) || StepWeak(Resort::kFaint) ||
           StepWeak(Resort::kSpoiled);
}

// Of every solution of node i's constructions that is not degenerate, the
// one `better` prefers to every other and to `*least` as it comes in; false
// when none is.
template <class Better>
bool LeastContradicted(int i, std::vector<Construction>* cs, Better better, Check* least, Construction* c, int* side)
{
    bool any = false;
    Constructions(i, cs);
    for (const Construction& x : *cs) {
        if (x.strength < kDegenerate)
            continue;
        for (int q = 0; q < x.nq; ++q) {
            const Check k = Disagreement(i, x.q[q]);
            if (!better(k, *least))
                continue;
            *least = k;
            *c = x;
            *side = q;
            any = true;
        }
    }
    return any;
}

// The very last resort of a point still open after everything else: of
// the place a fit gave it before most of its observations contradicted it
// and every solution of its constructions that is not degenerate, the one
// the fewest of its observations to known points contradict (then the one
// they miss least). Observations that contradict a point still determine
// it, and a gross error among them is the data snooping's to find, not a
// reason to leave the point without a value that stops the adjustment. The
// count of points placed.
int Reinstate()
{
    const auto better = [](const Check& a, const Check& b) {
        return a.over < b.over || (a.over == b.over && a.worst < b.worst);
    };
    int given = 0;
    std::vector<Construction> cs;
    std::vector<int> placedNow;
    // Every point known now is a base.
    ++pass;
    for (std::size_t ii = 0; ii < P.size(); ++ii) {
        const int i = static_cast<int>(ii);
        if (P[ii].known[0] || Unknowns(P[ii], 2) == 0)
            continue;
        Check least{HUGE_VAL, 0, std::numeric_limits<int>::max()};
        Construction c{};
        int side = 0;
        const bool any = LeastContradicted(i, &cs, better, &least, &c, &side);
        Choice best{c, side, false};
        best.over = least.over;
        best.count = least.count;
        const auto was = std::find_if(contradicted.begin(), contradicted.end(),
                                      [i](const Contradicted& c) { return c.node == i; });
        const bool fromFit =
            was != contradicted.end() && (!any || !better(least, Disagreement(i, point{was->c[0], was->c[1]})));
        if (fromFit) {
            Log(73, FormatText("%4d %s: wieder eingesetzt, obwohl die Beobachtungen widersprechen", ok,
                               NameOf(i).c_str())
                        .c_str());
            if (!PrintDIFF(i, was->c[0], was->c[1]))
                continue;
            Make_ok(i);
            SetPlaced(&P[ii], true);
            for (const auto& [st, ori] : was->setups) {
                const Setup& x = S[static_cast<std::size_t>(st)];
                if (x.oriented || x.fixed)
                    continue;
                --ok;
                SetOrientation(st, ori, 1);
            }
        } else if (!any || !Place(i, best)) {
            continue;
        }
        placedNow.push_back(i);
        ++given;
    }
    // A set-up that was opened with another point than its own, or that
    // stands on a point placed here, takes its orientation from the points
    // now standing.
    if (given > 0) {
        ++pass;
        for (int i : placedNow)
            DO_OrientierungAnschlRichtung(i);
        for (const Contradicted& c : contradicted)
            if (N(c.node).known[0])
                DO_OrientierungAnschlRichtung(c.node);
    }
    return given;
}

// A placed point that more of its observations contradict after the fit
// than one solution of its constructions from the points around it: the fit
// could not bring it there (a gross error among its own observations had
// drawn it off in the figure that placed it, a local frame, and from there
// no robust step leads back), and that solution stands. Only strictly
// fewer contradictions move a point: one that a gross error of its own
// contradicts wherever it stands stays where the fit put it. The count of
// points moved.
int Repair()
{
    std::vector<int> suspects;
    for (std::size_t ii = 0; ii < P.size(); ++ii) {
        const int i = static_cast<int>(ii);
        // both coordinates: a solution moves a point as a whole
        if (P[ii].known[0] && P[ii].placed && Unknowns(P[ii], 2) == 2 && Disagreement(i, Pt(i)).over > 0)
            suspects.push_back(i);
    }
    if (suspects.empty())
        return 0;
    // Every point known now is a base, and every set-up keeps the
    // orientation the fit gave it (the fit after a move orients them anew).
    ++pass;
    for (Setup& st : S)
        st.checked = pass;
    std::vector<Construction> cs;
    int moved = 0;
    for (int i : suspects) {
        const Check now = Disagreement(i, Pt(i));
        Check least = now;
        Construction c{};
        int side = 0;
        const auto better = [&now](const Check& k, const Check& l) {
            return k.over < l.over || (k.over == l.over && k.over < now.over && k.worst < l.worst);
        };
        if (!LeastContradicted(i, &cs, better, &least, &c, &side) || !(least.over < now.over))
            continue;
        const point best = c.q[side];
        Log(43, NameOf(i).c_str());
        Log(42, FormatText("\t\t-> %d statt %d von %d Beobachtungen widersprechen", least.over, now.over, now.count)
                    .c_str());
        if (PrintDIFF(i, best.x, best.y))
            ++moved;
    }
    return moved;
}

// Polar points: every open neighbour of a base station with a direction from
// an oriented set-up and a horizontal distance, or a slope distance and a
// zenith angle; the station's observations in input order, a later one of a
// kind replacing an earlier one.
bool StepPolar()
{
    bool any = false;
    for (std::size_t ii = 0; ii < P.size(); ++ii) {
        const int i = static_cast<int>(ii);
        if (!IsBase(i))
            continue;
        for (std::size_t a = 0; a < P[ii].ele.size(); ++a) {
            const Ele& e = P[ii].ele[a];
            Node& target = P[static_cast<std::size_t>(e.nb)];
            if (e.nb == i || target.known[0])
                continue;
            int dir = -1, hd = -1, sd = -1, zen = -1;
            for (const Slot& s : e.m) {
                if (s.code == kNachRichtung) {
                    if (Renew(s.setup))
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
            const std::vector<int> combination{49, i, e.nb};
            if (failed.count(combination) > 0)
                continue;
            const int unknowns = Unknowns(target, 2);
            ok -= unknowns;
            Log(49, ok, NameOf(e.nb).c_str(), NameOf(i).c_str());
            const bool done = hd >= 0 ? PolarAnhaengen(i, e.nb, hd, dir, -1) : PolarAnhaengen(i, e.nb, sd, dir, zen);
            if (!done) {
                ok += unknowns;
                failed.insert(combination);
                continue;
            }
            target.known[0] = target.known[1] = target.known[2] = true;
            target.since = pass;
            SetPlaced(&target, true);
            newlyKnown.push_back(e.nb);
            Placed(e.nb, &i, 1);
            any = true;
        }
    }
    return any;
}

// The points that rest on node u: placed after it from it or from points
// that rest on it (by their constructions' base points).
std::vector<char> RestingOn(int u)
{
    std::vector<int> order;
    for (std::size_t i = 0; i < P.size(); ++i)
        if (P[i].known[0] && placedAt[i] > placedAt[static_cast<std::size_t>(u)])
            order.push_back(static_cast<int>(i));
    std::sort(order.begin(), order.end(), [](int a, int b) {
        return placedAt[static_cast<std::size_t>(a)] < placedAt[static_cast<std::size_t>(b)];
    });
    std::vector<char> mark(P.size(), 0);
    mark[static_cast<std::size_t>(u)] = 1;
    for (int x : order)
        for (int p : parents[static_cast<std::size_t>(x)])
            if (mark[static_cast<std::size_t>(p)])
                mark[static_cast<std::size_t>(x)] = 1;
    return mark;
}

// Opens a placed point again, with the orientations the passes gave its
// set-ups.
void Reopen(int n)
{
    Node& x = N(n);
    x.known[0] = x.known[1] = x.known[2] = false;
    SetPlaced(&x, false);
    x.unchecked = false;
    x.since = 0;
    ok += Unknowns(x, 2);
    placedAt[static_cast<std::size_t>(n)] = 0;
    for (int s : x.setups) {
        Setup& st = S[static_cast<std::size_t>(s)];
        if (st.fixed || !st.oriented)
            continue;
        FindRec(&StdPkte, s);
        STD.oriented = false;
        RewriteRec(&StdPkte);
        st.oriented = false;
        st.basis = -1;
        st.checked = -1;
        ++ok;
    }
}

// A point that only rays from oriented set-ups and distances from known
// points fix, and that nothing rests on, whose figure the fit has turned to a
// glancing cut: a set-up oriented on a point that a gross error had put off
// made the rays cut well when it was placed, and once the fit brings the
// set-ups back, nothing determines it (two rays along one line, the fit
// moving it kilometres along them). It is opened again, at the coordinates
// it came with, as the passes would have left it. The count opened.
int OpenUndetermined(const Snapshot& start)
{
    int opened = 0;
    for (std::size_t ii = 0; ii < P.size(); ++ii) {
        const int i = static_cast<int>(ii);
        const Node& n = P[ii];
        if (!n.known[0] || !n.placed || Unknowns(n, 2) != 2 || !n.setups.empty() || !anglesAt[ii].empty())
            continue;
        // the bearings of the gradients of its observations
        std::vector<double> along;
        bool other = false;
        for (const Ele& e : n.ele) {
            if (e.nb == i || !N(e.nb).known[0]) {
                other = other || !e.m.empty();
                continue;
            }
            double d, t, r;
            if (GEO_RetPol(Pt(e.nb), Pt(i), &d, &t) != 1)
                continue;
            for (const Slot& x : e.m) {
                if (x.code == kVonRichtung && S[static_cast<std::size_t>(x.setup)].oriented)
                    along.push_back(t + 100.0);
                else if (IsDistance(x.code) && Horizontal(e, x, &r))
                    along.push_back(t);
                else if (x.code != kZenitVon && x.code != kZenitNach)
                    other = true;
            }
        }
        if (other || along.size() < 2)
            continue;
        double cut = 0.0;
        for (std::size_t a = 0; a < along.size() && cut < kDegenerate; ++a)
            for (std::size_t b = a + 1; b < along.size(); ++b)
                cut = std::max(cut, std::fabs(std::sin((along[a] - along[b]) / kGeoRho)));
        if (cut >= kDegenerate)
            continue;
        const std::vector<char> mark = RestingOn(i);
        if (std::count(mark.begin(), mark.end(), 1) > 1)
            continue;
        Log(43, NameOf(i).c_str());
        Log(42, FormatText("\t\t-> schwache Figur nach dem Einpassen: Schnittwinkel %.1lf gon, bleibt offen",
                           std::asin(cut) * kGeoRho)
                    .c_str());
        const Snapshot::NodeState& was = start.nodes[ii];
        FindRec(&PunktListe, n.key);
        PKT.c[0] = P[ii].c[0] = was.c[0];
        PKT.c[1] = P[ii].c[1] = was.c[1];
        RewriteRec(&PunktListe);
        ++changes;
        Reopen(i);
        ++opened;
    }
    return opened;
}

// Reviews the arc sections taken without a decided side against the points
// known since that do not rest on them: a point that only its mirror image
// lets agree is turned over, and every point resting on it is opened again
// to be placed anew; one that agrees where it is stays. True when a point
// was turned over.
// Turns tentative point r over: its mirror image, and every point resting on
// it open again.
void TurnOver(const Tentative& r, const std::vector<char>& mark, const char* why)
{
    const point here = Pt(r.node);
    const int other = GEO_Entfernung(here, r.c.q[0]) <= GEO_Entfernung(here, r.c.q[1]) ? 1 : 0;
    LogConstruction(r.node, r.c);
    Log(42, why);
    PrintDIFF(r.node, r.c.q[other].x, r.c.q[other].y);
    for (std::size_t i = 0; i < P.size(); ++i)
        if (mark[i] && static_cast<int>(i) != r.node) {
            Log(42, ("\t\t-> " + NameOf(static_cast<int>(i)) + " neu zu bestimmen").c_str());
            Reopen(static_cast<int>(i));
        }
    for (std::size_t k = 0; k < tentative.size();)
        if (mark[static_cast<std::size_t>(tentative[k].node)])
            tentative.erase(tentative.begin() + static_cast<std::ptrdiff_t>(k));
        else
            ++k;
}

bool Review()
{
    // Only a point next to one that became known in this pass can have new
    // evidence.
    std::vector<char> near(P.size(), 0);
    for (int k : newlyKnown)
        for (const Ele& e : N(k).ele)
            near[static_cast<std::size_t>(e.nb)] = 1;
    bool turned = false;
    for (std::size_t t = 0; t < tentative.size();) {
        const Tentative r = tentative[t];
        if (!near[static_cast<std::size_t>(r.node)]) {
            ++t;
            continue;
        }
        const std::vector<char> mark = RestingOn(r.node);
        const point here = Pt(r.node);
        const int other = GEO_Entfernung(here, r.c.q[0]) <= GEO_Entfernung(here, r.c.q[1]) ? 1 : 0;
        const Check now = Disagreement(r.node, here, &mark);
        const Check mirror = Disagreement(r.node, r.c.q[other], &mark);
        const bool stays = now.worst <= 1.0, turns = mirror.worst <= 1.0;
        if (stays == turns) {
            ++t;
            continue;
        }
        tentative.erase(tentative.begin() + static_cast<std::ptrdiff_t>(t));
        if (stays)
            continue;
        TurnOver(r, mark, "\t\t-> Seite nach spaeteren Beobachtungen gewechselt");
        turned = true;
        t = 0;
    }
    return turned;
}

// The nodes next to the given ones and those themselves, in node order.
std::vector<int> Around(const std::vector<int>& seeds)
{
    std::vector<char> mark(P.size(), 0);
    for (int i : seeds) {
        mark[static_cast<std::size_t>(i)] = 1;
        for (const Ele& e : P[static_cast<std::size_t>(i)].ele)
            mark[static_cast<std::size_t>(e.nb)] = 1;
        for (int k : anglesAt[static_cast<std::size_t>(i)])
            for (int j : angles[static_cast<std::size_t>(k)].p)
                mark[static_cast<std::size_t>(j)] = 1;
    }
    std::vector<int> out;
    for (std::size_t i = 0; i < mark.size(); ++i)
        if (mark[i])
            out.push_back(static_cast<int>(i));
    return out;
}

std::vector<int> AllNodes()
{
    std::vector<int> out(P.size());
    for (std::size_t i = 0; i < P.size(); ++i)
        out[i] = static_cast<int>(i);
    return out;
}

// Which kinds of plane observation the network has.
struct PlaneKinds {
    bool forward = false;   // directions to a target
    bool backward = false;  // directions from a target
    bool distance = false;
};

PlaneKinds KindsOfPlaneObservations()
{
    PlaneKinds k;
    for (const Node& n : P)
        for (const Ele& e : n.ele)
            for (const Slot& x : e.m) {
                k.forward = k.forward || x.code == kNachRichtung;
                k.backward = k.backward || x.code == kVonRichtung;
                k.distance = k.distance || IsDistance(x.code);
            }
    return k;
}

// The plane observations are directions without any distance.
bool DirectionsAlone()
{
    const PlaneKinds k = KindsOfPlaneObservations();
    return k.forward && !k.distance;
}

// The plane observations are distances without any direction: the passes
// would chain arc sections whose sides mostly only the next points decide,
// each pass a few, and their result would be built again in a local frame.
bool DistancesAlone()
{
    const PlaneKinds k = KindsOfPlaneObservations();
    return k.distance && !k.forward && !k.backward;
}

// Points at the end of a GNSS baseline from a point known before the passes
// or, in a pass, from a base point, as the passes place theirs; true when
// one was placed.
bool Baselines(const std::vector<int>& candidates)
{
    bool any = false;
    for (int ii : candidates) {
        const std::size_t i = static_cast<std::size_t>(ii);
        if (P[i].known[0])
            continue;
        for (const Ele& e : P[i].ele) {
            if (e.nb == ii || !(pass == 0 ? N(e.nb).known[0] : IsBase(e.nb)))
                continue;
            int recs[3];
            const double sign = BaselineSign(e, recs);
            // A baseline runs from its start's height: from a point whose
            // height is still open it would run from 0, and its other end
            // waits for that height.
            const int h = GetIdxInHOE(N(e.nb).id);
            if (sign != 0.0 && h >= 0 && !HOE[static_cast<std::size_t>(h)].known[0])
                continue;
            if (sign != 0.0) {
                Log(65, ok, Name(P[i].id).c_str(), Name(P[static_cast<std::size_t>(e.nb)].id).c_str());
                if (bXYZKoordDifferenz(e.nb, ii, sign, recs)) {
                    Make_ok(ii);
                    if (pass > 0) {
                        SetPlaced(&P[i], true);
                        P[i].byBaseline = true;
                        Placed(ii, &e.nb, 1);
                    }
                    any = true;
                }
                break;
            }
        }
    }
    return any;
}

// The points the fit opened again, because most of their observations
// contradict where a figure with gross errors put them, are placed once more
// from their neighbours as the fit left them, in a pass of their own with
// every point known so far a base, and fitted again; a few rounds at most.
// Returns the misfit of the last fit.
double Replaced(double misfit)
{
    constexpr int kRounds = 3, kAgain = 2;
    for (int again = 0;; ++again) {
        for (int round = 0; round < kRounds; ++round) {
            std::vector<int> open;
            for (std::size_t i = 0; i < P.size(); ++i)
                if (!P[i].known[0] && P[i].x0nr[0] != -1 && !P[i].ele.empty())
                    open.push_back(static_cast<int>(i));
            if (open.empty())
                break;
            ++pass;
            const std::vector<int> candidates = Around(open);
            for (int i : candidates)
                DO_OrientierungAnschlRichtung(i);
            bool placed = StepTwoPoint(candidates);
            if (!placed)
                placed = StepPolar();
            if (!placed)
                placed = StepWeakest(false);
            if (!placed)
                break;
            misfit = Einpassen();
        }
        // The set-ups of the points placed again, oriented from what is known,
        // and an orientation taken from the points before they were opened,
        // or from the longest sights alone, now that the points stand again:
        // the fit names its misfits anew, and what it opens is placed again.
        // So does a set-up first oriented here by three sights or more: it
        // had no rows in the last fit, and a wrong sight of it went unnamed
        // (one of two sights, as in a traverse, no fit can tell, and a fit
        // of it only spreads the error).
        std::vector<char> was(S.size());
        for (std::size_t s = 0; s < S.size(); ++s)
            was[s] = S[s].oriented ? 1 : 0;
        ++pass;
        for (std::size_t i = 0; i < P.size(); ++i)
            if (P[i].known[0])
                DO_OrientierungAnschlRichtung(static_cast<int>(i));
        bool telling = false;
        for (std::size_t s = 0; s < S.size(); ++s)
            telling = telling || (!was[s] && S[s].oriented && S[s].basis >= 3);
        const long before = changes;
        ReOrient();
        if (again == kAgain || (changes == before && !telling))
            break;
        misfit = Einpassen();
    }
    return misfit;
}

// A pass orients what the base points allow, then places every point that
// two base points determine; polar points, a traverse and an arc section of
// undecided side only come in a pass that found none of those, so that
// chains grow one step per pass and a point placed in a pass is a base only
// in the next.
//
// What a pass can do differs from what the one before could only next to a
// point that has become a base or a set-up that has been oriented since, so
// after the first pass the steps look there alone. After the first sweep of
// the reciprocal transfer over every node, it can only start again where a
// set-up has been oriented since.
void Passes(bool noPoly)
{
    std::vector<int> known;  // became known in the pass before
    // Chains of constructions gather their errors step by step, and along
    // weak intersections they grow by a factor at every step: whenever the
    // placed points have grown fourfold since the last fit, they are fitted
    // to their observations before the next pass builds on them. (Doubling
    // fitted nearly twice the network's size in all; a fourfold growth is
    // as near after its fit.)
    int fitted = 0;
    // The count goes on from an earlier run of the passes (before a local
    // frame): started again at 1, the points placed there in later passes
    // were no base to anything until this run had passed as many.
    const int first = ++pass;
    placedCount = 0;
    for (const Node& n : P)
        placedCount += n.placed ? 1 : 0;
    for (;; ++pass) {
        // counted where the flags are set: a walk of every node in every
        // pass took a sixth of the approximation of 100,000 points, whose
        // passes place a few points each
        const int count = placedCount;
        if (count >= std::max(kFitFrom, kFitGrowth * fitted)) {
            FitBetweenPasses();
            fitted = count;
        }
        const int start = ok;
        Meldung("\nNaeherung: %d. Durchgang, %d Unbekannte offen", pass, ok);
        std::vector<int> from;
        if (pass == first) {
            from = AllNodes();
        } else {
            from.swap(newlyOriented);
            std::sort(from.begin(), from.end());
            from.erase(std::unique(from.begin(), from.end()), from.end());
        }
        newlyOriented.clear();
        for (int i : from)
            DO_Orientierung(i);
        std::vector<int> seeds = newlyOriented;  // oriented by the transfer
        newlyOriented.clear();
        for (int i : pass == first ? AllNodes() : Around(known))
            DO_OrientierungAnschlRichtung(i);
        seeds.insert(seeds.end(), newlyOriented.begin(), newlyOriented.end());
        seeds.insert(seeds.end(), known.begin(), known.end());
        newlyKnown.clear();
        const std::vector<int> candidates = pass == first ? AllNodes() : Around(seeds);
        bool placed = Baselines(candidates);
        placed = StepTwoPoint(candidates) || placed;
        if (!placed && !noPoly)
            placed = Such_Polygonzug();
        if (!placed)
            placed = StepPolar();
        if (!placed)
            StepWeakest(true);
        const bool turned = Review();
        std::vector<int> heights;
        StepHeights(&heights);
        // A point that has just got its height is where baselines can now
        // start from.
        for (int h : heights) {
            const int i = Lookup(idxP, HOE[static_cast<std::size_t>(h)].id);
            if (i >= 0)
                newlyKnown.push_back(i);
        }
        known.swap(newlyKnown);
        newlyKnown.clear();
        if (turned) {
            // The points opened again are candidates anywhere.
            known = AllNodes();
            continue;
        }
        if (ok == 0 || ok >= start)
            break;
    }
}

}  // namespace

bool GnssOnly(int i)
{
    if (!anglesAt.empty() && !anglesAt[static_cast<std::size_t>(i)].empty())
        return false;
    bool any = false;
    for (const Ele& e : N(i).ele)
        for (const Slot& s : e.m) {
            const int c = s.code % 1000;
            if (e.nb == i || s.code < 2000 || (c != kdXg % 1000 && c != kdZg % 1000 && c != kdYg % 1000))
                return false;
            any = true;
        }
    return any;
}

bool FollowsBaselines(int i)
{
    const Node& n = N(i);
    return n.placed && n.known[0] && n.x0nr[0] != -1 && n.x0nr[1] != -1 && GnssOnly(i);
}

void BaselinesAgain()
{
    for (std::size_t ii = 0; ii < P.size(); ++ii) {
        const int i = static_cast<int>(ii);
        Node& n = P[ii];
        if (!FollowsBaselines(i))
            continue;
        std::vector<double> xs, ys;
        int from = -1;
        for (const Ele& e : n.ele) {
            if (e.nb == i || !N(e.nb).known[0])
                continue;
            int recs[3];
            const double sign = BaselineSign(e, recs);
            // From a point whose height is still open a baseline would run
            // from height 0.
            const int h = GetIdxInHOE(N(e.nb).id);
            if (sign == 0.0 || (h >= 0 && !HOE[static_cast<std::size_t>(h)].known[0]))
                continue;
            point q;
            if (!BaselineEnd(e.nb, sign, recs, &q) || !std::isfinite(q.x) || !std::isfinite(q.y))
                continue;
            xs.push_back(q.x);
            ys.push_back(q.y);
            if (from < 0)
                from = e.nb;
        }
        if (xs.empty())
            continue;
        // Two baselines that disagree say nothing of which is wrong: the
        // point stays. Three or more give their median, which one wrong
        // baseline does not move.
        if (xs.size() == 2 && std::hypot(xs[0] - xs[1], ys[0] - ys[1]) > kBaselinesAgree)
            continue;
        double x, y;
        if (xs.size() >= 3) {
            std::nth_element(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(xs.size() / 2), xs.end());
            std::nth_element(ys.begin(), ys.begin() + static_cast<std::ptrdiff_t>(ys.size() / 2), ys.end());
            x = xs[xs.size() / 2];
            y = ys[ys.size() / 2];
        } else {
            x = xs.size() == 2 ? 0.5 * (xs[0] + xs[1]) : xs[0];
            y = ys.size() == 2 ? 0.5 * (ys[0] + ys[1]) : ys[0];
        }
        if (std::fabs(x - n.c[0]) < kShownBaseline && std::fabs(y - n.c[1]) < kShownBaseline)
            continue;
        Log(65, ok, Name(n.id).c_str(), Name(P[static_cast<std::size_t>(from)].id).c_str());
        PrintDIFF(i, x, y);
    }
}

int GetIdxInP(int id)
{
    const int i = Lookup(idxP, id);
    if (i < 0)
        ExitError(20, GetName(id));
    return i;
}

int GetIdxInHOE(int id) { return Lookup(idxHOE, id); }

int GetIdxInPXYZ(int id)
{
    const int i = Lookup(idxPXYZ, id);
    if (i < 0)
        ExitError(20, GetName(id));
    return i;
}

point Pt(int i) { return point{N(i).c[0], N(i).c[1]}; }

void EdgesReordered(int i)
{
    // The index of a node with very many edges holds their places.
    const Node& n = N(i);
    if (n.ele.size() <= kHubDegree)
        return;
    std::vector<std::pair<int, int>>& at = hubEdges[i];
    at.clear();
    at.reserve(n.ele.size());
    for (std::size_t k = 0; k < n.ele.size(); ++k)
        at.emplace_back(n.ele[k].nb, static_cast<int>(k));
    std::sort(at.begin(), at.end());
}

const Ele* EdgeTo(int i, int j)
{
    if (N(i).ele.size() > kHubDegree) {
        const auto hub = hubEdges.find(i);
        if (hub == hubEdges.end())
            return nullptr;
        const auto it = std::lower_bound(hub->second.begin(), hub->second.end(), std::make_pair(j, std::numeric_limits<int>::min()));
        return it == hub->second.end() || it->first != j ? nullptr : &N(i).ele[static_cast<std::size_t>(it->second)];
    }
    for (const Ele& e : N(i).ele)
        if (e.nb == j)
            return &e;
    return nullptr;
}

int FindCode(const Ele& e, int code)
{
    for (const Slot& s : e.m)
        if (s.code == code)
            return s.rec;
    return -1;
}

int GetVonRichtung(const Ele& e) { return FindCode(e, kVonRichtung); }
int GetNachRichtung(const Ele& e) { return FindCode(e, kNachRichtung); }

int GetStrecke(const Ele& e)
{
    for (const Slot& s : e.m)
        if (s.code == kStreckeVon || s.code == kStreckeNach)
            return s.rec;
    return -1;
}

int GetDistanz(const Ele& e)
{
    for (const Slot& s : e.m)
        if (s.code == kDistanzVon || s.code == kDistanzNach)
            return s.rec;
    return -1;
}

mwert Obs(int rec)
{
    FindRec(&MWerte, rec);
    return MW;
}

const Slot* SlotOf(const Ele& e, int rec)
{
    for (const Slot& s : e.m)
        if (s.rec == rec)
            return &s;
    return nullptr;
}

bool IsDistance(int code)
{
    return code == kStreckeVon || code == kStreckeNach || code == kDistanzVon || code == kDistanzNach;
}

std::string Name(int id) { return GetName(id); }

std::string NameOf(int node) { return Name(P[static_cast<std::size_t>(node)].id); }

int Unknowns(const Node& n, int k)
{
    int c = 0;
    for (int j = 0; j < k; ++j)
        c += n.x0nr[j] != -1 ? 1 : 0;
    return c;
}

void Make_ok(int i)
{
    Node& n = P[static_cast<std::size_t>(i)];
    if (n.known[0])
        return;
    n.known[0] = n.known[1] = n.known[2] = true;
    n.since = pass;
    newlyKnown.push_back(i);
    ok -= Unknowns(n, 2);
}

int placedCount = 0;

void SetPlaced(Node* n, bool placed)
{
    if (n->placed != placed)
        placedCount += placed ? 1 : -1;
    n->placed = placed;
    if (!placed)
        n->byBaseline = false;
}

bool IsBase(int i)
{
    const Node& n = P[static_cast<std::size_t>(i)];
    return n.known[0] && n.since < pass;
}

namespace {

// The names of what a run left open, for one message: the count and the
// first few names, so that the line stays within a message's room.
struct Roll {
    int count = 0;
    std::string first;
    void Add(const std::string& name)
    {
        if (++count <= kShownNames)
            first += (count > 1 ? ", " : "") + name.substr(0, kShownNameLength);
    }
    // "3 Punkten (A, B, C)" for points, "A und 2 weitere (B, C)" for
    // stations, as the two messages read; empty when nothing is open.
    std::string Text(bool points) const
    {
        if (count == 0)
            return std::string();
        const std::string more = count > kShownNames ? ", ..." : "";
        if (points)
            return std::to_string(count) + (count == 1 ? " Punkt (" : " Punkten (") + first + more + ")";
        const std::size_t comma = first.find(", ");
        if (comma == std::string::npos)
            return first;
        return first.substr(0, comma) + " und " + std::to_string(count - 1) + " weitere (" + first.substr(comma + 2) +
               more + ")";
    }
    static constexpr int kShownNames = 6;
    static constexpr std::size_t kShownNameLength = 16;
};

// The observations the last fit named as gross errors, each logged, and for
// the warning the count with the largest few: set-up, target, kind, misfit.
std::string GrossText()
{
    static const char* const kKind[] = {"Richtung", "Strecke", "Koordinate", "Winkel"};
    std::string first;
    int shown = 0;
    for (const GrossError& g : grossErrors) {
        const std::string one = g.kind == 2 ? FormatText("%s %s %.3lf m", NameOf(g.a).c_str(), kKind[2], g.misfit)
                                            : FormatText("%s -> %s %s %.4lf %s", NameOf(g.a).c_str(),
                                                         NameOf(g.b).c_str(), kKind[g.kind], g.misfit,
                                                         g.kind == 1 ? "m" : "gon");
        Log(73, FormatText("%4d grober Fehler? %s (Zeile %ld)", ok, one.c_str(), static_cast<long>(Obs(g.rec).line))
                    .c_str());
        if (++shown <= Roll::kShownNames)
            first += (shown > 1 ? ", " : "") + one;
    }
    if (grossErrors.empty())
        return std::string();
    return std::to_string(grossErrors.size()) + " (" + first + (shown > Roll::kShownNames ? ", ..." : "") + ")";
}

// What the last run left open, as its messages name it, and the open points
// that still stand at 0 0, which no adjustment can start from.
std::string openPointsText, openSetupsText, stopText;

}  // namespace

}  // namespace approx

using namespace approx;

void NaeherungAbbruch()
{
    if (stopText.empty())
        return;
    Znum = -1;
    ExitError(39, stopText.c_str());
}

void (*gNaeherungListing)(bool listing) = nullptr;

int Naeherung(bool listing, bool polyMode, bool simulation, int sortMode, bool noPoly)
{
    approx::isPolyMode = polyMode;
    approx::sortmode = sortMode;
    double watch = 0.0;
    TimeStart(&watch);
    if (listing && gNaeherungListing != nullptr)
        gNaeherungListing(true);
    if (simulation) {
        ErzeugeBeob();
        if (gNaeherungListing != nullptr)
            gNaeherungListing(false);
        return 0;
    }
    if (!isParameterListen)
        MakeParameterListen();
    if (PunktListe.count == 0 && HoehenListe.count == 0 && PunktXYZListe.count == 0 && anzKugelListe == 0 &&
        anzKreisListe == 0 && anzEbeneListe == 0)
        return 0;
    ok = anz_ubk;
    pass = 0;
    ++changes;  // nothing fitted in an earlier run stands
    failed.clear();
    ForgetAccuracies();
    tentative.clear();
    contradicted.clear();
    knickRecs.clear();
    placings = 0;
    BuildNodes();
    placedAt.assign(P.size(), 0);
    fallback.clear();
    parents.assign(P.size(), {});
    BuildSetups();
    BuildGraph();
    Phase1();
    Phase2();
    Baselines(AllNodes());
    Phase4();
    HeightsFirst();
    if (polyMode && !noPoly)
        while (Such_Polygonzug()) {
        }
    const Snapshot start = TakeSnapshot();
    // Directions alone: the passes could only chain intersections from
    // set-ups oriented on the points before, each link handing its errors on
    // magnified, while the shape of the whole network is one solve. The
    // local frame comes first; the passes place what it leaves.
    if (DirectionsAlone())
        LokalesNetz(kShapeFirst);
    else if (DistancesAlone())
        LokalesNetz();
    Passes(noPoly);
    // What the passes could not reach from the known points, a local frame
    // may; the passes then go on from what it placed.
    if (ok > 0 && LokalesNetz() > 0 && ok > 0)
        Passes(noPoly);
    LogOpenPoints();
    const double misfit = Replaced(Einpassen(kFitStepsEnd));
    const std::vector<GrossError> gross = grossErrors;
    // Far more misfit than the accuracies allow: a construction took a wrong
    // side or a wrong figure that no fit repairs. The whole network is built
    // once more in a local frame, and the better of the two stays.
    if (misfit > kBadFit) {
        const Snapshot passes = TakeSnapshot();
        const std::vector<Contradicted> before = contradicted;
        RestoreFlags(start);
        Log(73, FormatText("%4d Neuaufbau im lokalen System (mittlerer Widerspruch %.0lf)", ok,
                           std::sqrt(misfit))
                    .c_str());
        LokalesNetz();
        const double again = Einpassen(kFitStepsEnd);
        if (!(again < misfit) || ok > passes.ok) {
            Log(73, FormatText("%4d Neuaufbau verworfen (mittlerer Widerspruch %.0lf, %d Unbekannte offen)",
                               passes.ok, std::sqrt(again), ok)
                        .c_str());
            RestoreAll(passes);
            grossErrors = gross;
            contradicted = before;
        }
    }
    // The fit then names what contradicts them, as it would have done had
    // their figures not been opened.
    const int reinstated = ok > 0 ? Reinstate() : 0;
    if (Repair() + reinstated > 0)
        Einpassen(kFitSteps, false);
    OpenUndetermined(start);
    FitHeights();
    for (int i = 0; i < anzTransListe; ++i)
        DoTransformation(i);
    for (int i = 0; i < anzKugelListe; ++i)
        if (KugelListe[i].system == -1)
            KugelApproximation(i);
    for (int i = 0; i < anzEbeneListe; ++i)
        if (EbeneListe[i].system == -1)
            EbeneApproximation(i);
    Log(38, TimeStop(&watch) / 1000000.0, ok);
    Meldung("\nNaeherung: %d Unbekannte offen", ok);
    Roll openPoints, openSetups, withoutValues;
    if (ok != 0) {
        for (const Node& n : P)
            if (!n.known[0]) {
                Log(39, Name(n.id).c_str());
                openPoints.Add(Name(n.id));
                if (n.c[0] == 0.0 && n.c[1] == 0.0)
                    withoutValues.Add(Name(n.id));
            }
        for (int f = FirstRec(&StdPkte); f; f = NextRec(&StdPkte)) {
            ReadRec(&StdPkte);
            if (!STD.oriented && STD.x0nr[0] != -1) {
                Log(40, GetName(STD.id));
                openSetups.Add(GetName(STD.id));
            }
        }
    }
    const std::string grossText = GrossText();
    openPointsText = openPoints.Text(true);
    openSetupsText = openSetups.Text(false);
    stopText = withoutValues.Text(true);
    const int line = Znum;
    Znum = -1;
    if (!openPointsText.empty())
        Warning(39, openPointsText.c_str());
    if (!openSetupsText.empty())
        Warning(40, openSetupsText.c_str());
    if (!grossText.empty())
        Warning(123, grossText.c_str());
    Znum = line;
    FreeHeights();
    HOE.clear();
    P.clear();
    PXYZ.clear();
    S.clear();
    angles.clear();
    anglesAt.clear();
    newlyOriented.clear();
    failed.clear();
    fallback.clear();
    parents.clear();
    ForgetAccuracies();
    grossErrors.clear();
    contradicted.clear();
    knickRecs.clear();
    hubEdges.clear();
    return ok;
}
