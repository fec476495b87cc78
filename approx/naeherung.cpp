// The approximation driver: builds the observation graph, runs the phases in
// their order and repeats the passes while they lower the count of open
// unknowns.
#include "approx/naeherung.h"

#include <algorithm>
#include <cstdint>
#include <set>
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
std::vector<Setup> S;
std::vector<int> newlyOriented;
std::vector<int> newlyKnown;
int ok = 0;
int pass = 0;
bool isPolyMode = false;
int sortmode = 1;

namespace {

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

// Stores an observation on the edge of node i towards node j.
void Store(std::vector<Node>* nodes, int i, int j, int code, int rec, double value, int setup)
{
    Node& n = (*nodes)[static_cast<std::size_t>(i)];
    Ele* e = nullptr;
    for (Ele& x : n.ele)
        if (x.nb == j) {
            e = &x;
            break;
        }
    if (e == nullptr) {
        n.ele.push_back(Ele{j, {}});
        e = &n.ele.back();
    }
    if (static_cast<int>(e->m.size()) + 1 >= kMaxMTab)
        ExitError(22, kMaxMTab + 1);
    e->m.push_back(Slot{code, rec, value, setup});
}

void BuildNodes()
{
    P.clear();
    HOE.clear();
    PXYZ.clear();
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
    for (int f = FirstRec(&MWerte); f; f = NextRec(&MWerte)) {
        const int rec = ReadRec(&MWerte);
        const mwert obs = MW;
        if (obs.isFunction)
            continue;
        FindRec(&Klasse, obs.klasse);
        const std::uint32_t code = Typ[KLASSE.typ].code;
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
            Store(&P, a, b, InternalCode(code, true), rec, obs.value, setup);
            Store(&P, b, a, InternalCode(code, false), rec, obs.value, setup);
            break;
        }
        case kCodeRechts:
        case kCodeHoch:
        case 0x100000:
        case 0x110000:
        case 0x120000: {
            const int a = GetIdxInP(obs.pt[0]);
            Store(&P, a, a, InternalCode(code, true), rec, obs.value, -1);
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
            Store(&PXYZ, a, a, InternalCode(code, true), rec, obs.value, -1);
            break;
        }
        default:
            break;
        }
    }
    Znum = -1;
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

void Phase3()
{
    for (std::size_t i = 0; i < P.size(); ++i) {
        if (P[i].known[0])
            continue;
        for (const Ele& e : P[i].ele) {
            if (e.nb == static_cast<int>(i) || !P[static_cast<std::size_t>(e.nb)].known[0])
                continue;
            int recs[3];
            double sign = 0.0;
            if (Triple(e, kdXg, kdZg, kdYg, 2, recs))
                sign = -1.0;
            else if (Triple(e, kdXg + 1000, kdZg + 1000, kdYg + 1000, 2, recs))
                sign = 1.0;
            if (sign != 0.0) {
                Log(65, ok, Name(P[i].id).c_str(), Name(P[static_cast<std::size_t>(e.nb)].id).c_str());
                if (bXYZKoordDifferenz(e.nb, static_cast<int>(i), sign, recs))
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

// Failed constructions are remembered by the node and the records they used,
// so that the passes move past them instead of choosing them again.
std::set<std::vector<int>> failed;

// Runs a construction unless the same one failed before; a failure is
// remembered.
template <class Construct>
bool Attempt(const std::vector<int>& combination, Construct construct)
{
    if (failed.count(combination) > 0)
        return false;
    if (construct())
        return true;
    failed.insert(combination);
    return false;
}

// The first two observations on the edges of open node i, accepted by `take`,
// that come from two different base points; false when there are not two.
// `take` sees one edge's slots and returns the accepted record or -1.
template <class Take>
bool FirstTwo(std::size_t i, Take take, int* k1, int* m1, int* k2, int* m2)
{
    *k1 = *m1 = *k2 = *m2 = -1;
    for (const Ele& e : P[i].ele) {
        if (e.nb == static_cast<int>(i) || !IsBase(e.nb))
            continue;
        const int rec = take(e);
        if (rec < 0)
            continue;
        if (*m1 < 0) {
            *k1 = e.nb;
            *m1 = rec;
        } else {
            *k2 = e.nb;
            *m2 = rec;
            return true;
        }
    }
    return false;
}

// A direction measured at the neighbour towards the node, from a set-up
// that is oriented by now.
int OrientedRay(const Ele& e)
{
    for (const Slot& s : e.m)
        if (s.code == kVonRichtung && Renew(s.setup))
            return s.rec;
    return -1;
}

// The distance of an edge an arc takes: a horizontal one, else a slope one.
int ArcDistance(const Ele& e)
{
    const int h = GetStrecke(e);
    return h >= 0 ? h : GetDistanz(e);
}

bool Forward(int n)
{
    int k1, m1, k2, m2;
    if (!FirstTwo(static_cast<std::size_t>(n), OrientedRay, &k1, &m1, &k2, &m2))
        return false;
    return Attempt({35, n, m1, m2}, [&] {
        Log(35, ok, NameOf(n).c_str(), NameOf(k1).c_str(), NameOf(k2).c_str());
        return Vorwaerts(n, k1, m1, k2, m2);
    });
}

// The first three directions of the node's own set-ups to three different
// base points; none when they belong to different set-ups.
bool Resection(int node)
{
    int k[3], m[3], setup[3], n = 0;
    for (const Ele& e : P[static_cast<std::size_t>(node)].ele) {
        if (e.nb == node || !IsBase(e.nb))
            continue;
        for (const Slot& s : e.m) {
            if (s.code != kNachRichtung || n == 3)
                continue;
            bool seen = false;
            for (int j = 0; j < n; ++j)
                seen = seen || k[j] == e.nb;
            if (!seen) {
                k[n] = e.nb;
                m[n] = s.rec;
                setup[n] = s.setup;
                ++n;
            }
        }
    }
    if (n < 3 || setup[1] != setup[0] || setup[2] != setup[0])
        return false;
    return Attempt({36, node, m[0], m[1], m[2]}, [&] {
        Log(36, ok, NameOf(node).c_str(), NameOf(k[0]).c_str(), NameOf(k[1]).c_str(), NameOf(k[2]).c_str());
        return Rueckwaerts(node, k[0], m[0], k[1], m[1], k[2], m[2]);
    });
}

// An arc section; without `rightHand` only one whose mirror ambiguity
// another observation resolves.
bool ArcSection(int n, bool rightHand)
{
    int k1, m1, k2, m2;
    if (!FirstTwo(static_cast<std::size_t>(n), ArcDistance, &k1, &m1, &k2, &m2))
        return false;
    const std::vector<int> combination{37, n, m1, m2};
    if (failed.count(combination) > 0)
        return false;
    const Arc r = Bogen(n, k1, m1, k2, m2, rightHand);
    if (r == Arc::kFailed)
        failed.insert(combination);
    return r == Arc::kDone;
}

// Every open point that two base points determine: by forward intersection,
// resection, or an arc section whose side another observation decides.
bool StepTwoPoint(const std::vector<int>& candidates)
{
    bool any = false;
    for (int n : candidates) {
        const std::size_t i = static_cast<std::size_t>(n);
        if (P[i].known[0])
            continue;
        if (ArcSection(n, false) || Forward(n) || Resection(n)) {
            Make_ok(n);
            P[i].placed = true;
            any = true;
        }
    }
    return any;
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
            const Ele e = P[ii].ele[a];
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
            target.placed = true;
            newlyKnown.push_back(e.nb);
            any = true;
        }
    }
    return any;
}

// The last resort: the first open point with distances to two base points,
// right of the line from the first to the second when nothing decides.
bool StepBogenRechts()
{
    for (std::size_t i = 0; i < P.size(); ++i)
        if (!P[i].known[0] && ArcSection(static_cast<int>(i), true)) {
            Make_ok(static_cast<int>(i));
            P[i].placed = true;
            return true;
        }
    return false;
}

// The nodes next to the given ones and those themselves, in node order.
std::vector<int> Around(const std::vector<int>& seeds)
{
    std::vector<char> mark(P.size(), 0);
    for (int i : seeds) {
        mark[static_cast<std::size_t>(i)] = 1;
        for (const Ele& e : P[static_cast<std::size_t>(i)].ele)
            mark[static_cast<std::size_t>(e.nb)] = 1;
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
    for (pass = 1;; ++pass) {
        const int start = ok;
        Meldung("\nNaeherung: %d. Durchgang, %d Unbekannte offen", pass, ok);
        std::vector<int> from;
        if (pass == 1) {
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
        for (int i : pass == 1 ? AllNodes() : Around(known))
            DO_OrientierungAnschlRichtung(i);
        seeds.insert(seeds.end(), newlyOriented.begin(), newlyOriented.end());
        seeds.insert(seeds.end(), known.begin(), known.end());
        newlyKnown.clear();
        bool placed = StepTwoPoint(pass == 1 ? AllNodes() : Around(seeds));
        if (!placed && !noPoly)
            placed = Such_Polygonzug();
        if (!placed)
            placed = StepPolar();
        if (!placed)
            StepBogenRechts();
        StepHeights();
        known.swap(newlyKnown);
        newlyKnown.clear();
        if (ok == 0 || ok >= start)
            break;
    }
}

}  // namespace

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

const Ele* EdgeTo(int i, int j)
{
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

bool IsBase(int i)
{
    const Node& n = P[static_cast<std::size_t>(i)];
    return n.known[0] && n.since < pass;
}

}  // namespace approx

using namespace approx;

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
    failed.clear();
    BuildNodes();
    BuildSetups();
    BuildGraph();
    Phase1();
    Phase2();
    Phase3();
    Phase4();
    HeightsFirst();
    if (polyMode && !noPoly)
        while (Such_Polygonzug()) {
        }
    Passes(noPoly);
    Einpassen();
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
    if (ok != 0) {
        for (const Node& n : P)
            if (!n.known[0])
                Log(39, Name(n.id).c_str());
        for (int f = FirstRec(&StdPkte); f; f = NextRec(&StdPkte)) {
            ReadRec(&StdPkte);
            if (!STD.oriented && STD.x0nr[0] != -1)
                Log(40, GetName(STD.id));
        }
    }
    FreeHeights();
    HOE.clear();
    P.clear();
    PXYZ.clear();
    S.clear();
    newlyOriented.clear();
    failed.clear();
    return ok;
}
