// The observation graph of the approximation, shared by its computations.
//
// One node per plane point, height point and 3D point (outside local
// systems), in the key order of their stores; an edge per neighbour carries
// the observations between the two points with internal codes (2000 at the
// station or first point, 3000 at the target or second point, 1000 and 4000 on
// a point's self edge). Invariant: the edges of a node and the observations of
// an edge are in input order, except where the traverse search has sorted a
// node's edges.
#pragma once

#include <string>
#include <vector>

#include "model/records.h"

namespace approx {

constexpr int kMaxMTab = 32;  // an edge holds at most 31 observations

struct Slot {
    int code;  // internal code
    int rec;   // observation record number
};

struct Ele {
    int nb;  // neighbour's node index; the node itself for one-point observations
    std::vector<Slot> m;
};

struct Node {
    int key;
    int id;
    bool known[3];
    int x0nr[3];
    std::vector<Ele> ele;
};

// Internal codes.
constexpr int kVonRichtung = 3001, kNachRichtung = 2001, kStreckeVon = 3002, kStreckeNach = 2002,
              kDistanzVon = 3003, kDistanzNach = 2003, kZenitVon = 3004, kZenitNach = 2004, kRechts = 1001,
              kHoch = 1002, kXg = 1004, kZg = 1005, kYg = 1006, kdXg = 2005, kdZg = 2006, kdYg = 2007,
              kX = 4001, kXt = 4004;

extern std::vector<Node> P, HOE, PXYZ;
extern int ok;  // count of open unknowns
extern bool isPolyMode;
extern int sortmode;

int GetIdxInP(int id);    // message 20 when the point has no plane node
int GetIdxInHOE(int id);  // -1 when it has no height node
int GetIdxInPXYZ(int id);

// Record number of the first observation of a code on an edge, or -1.
int FindCode(const Ele& e, int code);
int GetVonRichtung(const Ele& e);
int GetNachRichtung(const Ele& e);
int GetStrecke(const Ele& e);
int GetDistanz(const Ele& e);

// The observation record `rec` (into MW, and returned).
mwert Obs(int rec);
// The station set-up of an observation record (into STD, and returned).
stdpkt SetupOf(int rec);
std::string Name(int id);

// A bearing brought into range by one step, as the plane geometry keeps it.
double OneStep(double t);

// Known plane node: marks it and lowers the count by its unknown coordinates.
void Make_ok(int i);
int Unknowns(const Node& n, int k);  // unknown values among the first k

// Writers of computed values (only values with an unknown index are written).
void PrintDIFF(int i, double x, double y);
void PrintDIFFHoehe(int h, double value);

// Point computations and orientation phases.
bool bKoordinaten(int i, int recHo, int recRe);
bool bXYZKoordinaten(int i, const int* recs);
bool bXYZKoordDifferenz(int known, int i, double sign, const int* recs);
bool Vorwaerts(int i, int k1, int m1, int k2, int m2);
bool Rueckwaerts(int i, int k1, int m1, int k2, int m2, int k3, int m3);
bool Bogen(int i, int k1, int m1, int k2, int m2);
void DO_Orientierung(int i);
void DO_OrientierungAnschlRichtung(int i);
int DO_PolarAnhaengen(int i);

bool Such_Polygonzug();
// Calls of the recursive traverse search since the start of the run (read by
// the benchmark and the tests to bound its work).
extern long sucheCalls;

bool DoTransformation(int entry);
bool KugelApproximation(int entry);
bool EbeneApproximation(int entry);

}  // namespace approx
