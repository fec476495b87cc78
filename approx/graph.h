// The observation graph of the approximation, shared by its computations.
//
// One node per plane point, height point and 3D point (outside local
// systems), in the key order of their stores; an edge per neighbour carries
// the observations between the two points with internal codes (2000 at the
// station or first point, 3000 at the target or second point, 1000 and 4000 on
// a point's self edge), and one entry per station set-up mirrors its
// orientation. Invariants: the edges of a node and the observations of an
// edge are in input order, except where the traverse search has sorted a
// node's edges; a node's coordinates and a set-up's orientation are those of
// their records at every moment; a point placed in a pass serves as a base of
// other constructions only from the next pass on, so that no construction
// extends another one of its own pass.
#pragma once

#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "geodesy/geometry.h"
#include "model/records.h"

namespace approx {

constexpr int kMaxMTab = 32;  // an edge holds at most 31 observations

struct Slot {
    int code;      // internal code
    int rec;       // observation record number
    double value;  // observed value
    int setup;     // station set-up of a station observation, -1 for others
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
    double c[2];  // plane coordinates (plane nodes), as in the record
    int since;    // pass in which the point became known; 0 before the passes
    bool placed;  // by a construction of the passes or a traverse
    // Placed by a construction that no other observation could check: a
    // gross error in it would not show, so it does not speak against the
    // points placed after it (the fit takes it back to its observations).
    bool unchecked;
    // Placed by a GNSS baseline from a base point, as the fit, which does not
    // model baselines, holds it.
    bool byBaseline;
    std::vector<Ele> ele;
    std::vector<int> setups;  // keys of the set-ups on this point
};

// Sets whether node n was placed by the approximation, keeping the count of
// placed nodes that the passes ask for in every pass.
void SetPlaced(Node* n, bool placed);
extern int placedCount;

// A station set-up's orientation and where it comes from.
struct Setup {
    int id;         // station point id
    bool oriented;  // fixed, or oriented by the approximation
    bool fixed;     // the orientation is not an unknown
    double ori;     // gon
    int basis;      // sights to known points it rests on; 0 transferred, -1 not oriented here
    int checked;    // pass of its last renewal check
};

// Internal codes.
constexpr int kVonRichtung = 3001, kNachRichtung = 2001, kStreckeVon = 3002, kStreckeNach = 2002,
              kDistanzVon = 3003, kDistanzNach = 2003, kZenitVon = 3004, kZenitNach = 2004, kRechts = 1001,
              kHoch = 1002, kXg = 1004, kZg = 1005, kYg = 1006, kdXg = 2005, kdZg = 2006, kdYg = 2007,
              kX = 4001, kXt = 4004;

// An observed angle: the bearing p[2] -> p[3] minus the bearing p[0] -> p[1]
// (gon), between plane nodes. Angles are kept beside the edges: they join
// four points, not two.
struct Angle {
    int rec;
    int p[4];
    double value;
};

extern std::vector<Node> P, HOE, PXYZ;
extern std::vector<Angle> angles;
extern std::vector<std::vector<int>> anglesAt;  // by plane node: the angles it is a point of
extern std::vector<Setup> S;  // by set-up key
// Nodes with a set-up oriented since the reciprocal transfer last ran: the
// only ones from which it can reach further.
extern std::vector<int> newlyOriented;
// Nodes that became known in the current pass.
extern std::vector<int> newlyKnown;
extern int ok;                // count of open unknowns
// Coordinates and orientations written, and states restored, since the
// program started: what the fit has seen is current while it stands.
extern long changes;
extern int pass;              // current pass, 0 before the passes
extern bool isPolyMode;
extern int sortmode;

// Half the last digit the log shows of an orientation (gon): a change below
// it is not logged.
constexpr double kShownGon = 0.00005;

// An angle in radians brought to [-pi, pi] as std::remainder(v, 2 pi) brings
// it. Nearly every misfit the fits take lies within 9 of zero, where one
// subtraction of the turn is exact and gives the same value at a fraction of
// the cost; the library takes the rest. The bound stays short of three
// half-turns: there remainder's tie goes to the even multiple, -pi, where one
// subtraction gives +pi.
inline double WrapAngle(double v)
{
    constexpr double kHalf = 3.14159265358979323846, kTurn = 2.0 * kHalf;
    if (v >= -kHalf && v <= kHalf)
        return v;
    if (v > kHalf && v < 9.0)
        return v - kTurn;
    if (v < -kHalf && v > -9.0) {
        const double r = v + kTurn;
        return r != 0.0 ? r : -0.0;  // a zero keeps the sign of v, as remainder's does
    }
    return std::remainder(v, kTurn);
}

// A leg shorter than this has no direction an instrument could measure:
// two names of one mark, whose readings towards each other say nothing.
constexpr double kKuerzesterSchenkel = 1e-3;
// A figure carried onto known points by a similarity spreads their
// misclosure as one scale; measured distances and angles put it within
// parts per thousand of 1. A scale this far off means a wrong leg or angle
// in the figure, which the similarity would spread over every point of it.
constexpr double kMasstabToleranz = 0.05;

inline Node& N(int i) { return P[static_cast<std::size_t>(i)]; }  // plane node i
point Pt(int i);                     // plane coordinates of node i
const Ele* EdgeTo(int i, int j);     // edge of node i to node j, or nullptr
// After the edges of plane node i were put in another order: EdgeTo finds
// them where they now stand.
void EdgesReordered(int i);
// Set-up s takes orientation o (logged with its change), resting on `basis`
// sights (see Setup).
void SetOrientation(int s, double o, int basis);
// The weighted median of angles (radians) on the circle, (angle, weight)
// each: the circle is cut where the angles leave their widest gap, so that
// a cluster across the cut is one; the lower weighted median of the line,
// in [0, 2 pi) plus whole turns. Of two that disagree, the heavier.
double CircularMedian(std::vector<std::pair<double, double>> votes);
// Every oriented set-up on a placed or known point whose orientation the
// robust centre of its sights to placed and known points now contradicts
// takes that centre.
void ReOrient();

int GetIdxInP(int id);    // message 20 when the point has no plane node
int GetIdxInHOE(int id);  // -1 when it has no height node
int GetIdxInPXYZ(int id);

// Record number of the first observation of a code on an edge, or -1.
int FindCode(const Ele& e, int code);
int GetVonRichtung(const Ele& e);
int GetNachRichtung(const Ele& e);
int GetStrecke(const Ele& e);
int GetDistanz(const Ele& e);
const Slot* SlotOf(const Ele& e, int rec);  // the slot of a record on an edge
bool IsDistance(int code);

// The observation record `rec` (into MW, and returned).
mwert Obs(int rec);
std::string Name(int id);
std::string NameOf(int node);  // name of a plane node's point

// A bearing brought into range by one step, as the plane geometry keeps it.
double OneStep(double t);

// Known plane node: marks it, notes the pass and lowers the count by its
// unknown coordinates.
void Make_ok(int i);
int Unknowns(const Node& n, int k);  // unknown values among the first k
// Known before the current pass: a base for the constructions of this pass.
bool IsBase(int i);
// Both plane coordinates of node i are fixed.
bool AllFixed(int i);
// Set-up s stands on a fixed point and sights fixed points: every other
// point could only spoil the orientation they give.
bool OnFixedPoints(int i, int s);

// Writers of computed values (only values with an unknown index are written).
// A value that is not finite is not written: message 24 and false.
bool PrintDIFF(int i, double x, double y);
bool PrintDIFFHoehe(int h, double value);

// Point computations and orientation phases.
bool bKoordinaten(int i, int recHo, int recRe);
bool bXYZKoordinaten(int i, const int* recs);
bool bXYZKoordDifferenz(int known, int i, double sign, const int* recs);
// The plane position at the end of the baseline `recs` (dXg, dYg, dZg, by
// `sign` towards it) from plane node `known`; false when it is not finite.
bool BaselineEnd(int known, double sign, const int* recs, point* out);
// Every observation of plane node i is a GNSS baseline.
bool GnssOnly(int i);
// A point observed by GNSS baselines alone takes part in no fit of the plane
// observations: after a fit it is placed again from the points its
// baselines start from (of two baselines their mean, where they agree; of
// more their median), logged as placed when that moves it.
void BaselinesAgain();
// Node i is such a point, placed by the approximation with both coordinates
// open: the one BaselinesAgain moves.
bool FollowsBaselines(int i);
// A construction of an open point from base points: a forward intersection
// (35), a resection (36), an arc section (37) or a polar point from the ray
// of an angle and a distance (49), named by its log line. Rays come from
// oriented directions and from angles at a base point with the other arm
// between base points; resections also from the angles observed at the
// point between base points. Its
// strength is the sine of the angle at which its rays or circles cut, or the
// resection's distance from its danger circle over its longest sight: 0 where
// the figure fixes nothing, 1 at its best. An arc section has two solutions,
// the first right of the line k[0] -> k[1]; none when the figure has no point.
struct Construction {
    int kind;
    int k[3];  // base nodes, -1 unused
    int m[3];  // their observation records
    point q[2];
    int nq;
    double strength;
    bool allSights = false;  // a resection by least squares over every sight of its set-up
};
// Every construction of open node i from base points, strongest first.
void Constructions(int i, std::vector<Construction>* out);
// How node i placed at Q agrees with its observations to points known now
// (distances, directions of its own set-ups and of set-ups sighting it):
// the worst misfit over its tolerance, at most 1 when all agree. Points that
// `ignore` marks (by node) do not speak.
struct Check {
    double worst;
    int count;  // observations compared
    int over;   // of them beyond their tolerance
};
Check Disagreement(int i, point Q, const std::vector<char>* ignore = nullptr);
// An observation's accuracy constants (its own standard deviation, else its
// class's constant and distance-dependent parts), by record number, read once
// a run and without the engine's side effects.
struct Accuracy {
    double a, b;
    bool set;
};
const Accuracy& AccuracyOf(int rec);
// Caches the accuracy of observation `rec` read as `o`: a walk of the
// observations in their order, instead of a look-up of each when first
// asked for, which on a table kept on disk reads its blocks at random.
void NoteAccuracy(int rec, const mwert& o);
void ForgetAccuracies();  // the cached accuracies of a run's observations
bool PolarAnhaengen(int i, int j, int dist, int dir, int zen);
void DO_Orientierung(int i);
// Orients every open set-up of base node i from its sights to base points.
void DO_OrientierungAnschlRichtung(int i);
// Brings the orientation of a set-up at a base point up to the base points
// it sights, before a construction uses it; true when it is oriented.
bool Renew(int setup);

// The horizontal distance of an edge: a horizontal one, else a slope one
// reduced with a zenith angle between the two points; false when there is
// none.
bool EdgeDistance(const Ele& e, double* d);
// The distance observed on edge e is shorter than kKuerzesterSchenkel: its
// two points are names of one mark, and directions between them orient and
// place nothing.
bool OnOneMark(const Ele& e);
// The horizontal length of distance slot d on edge e: a slope distance is
// reduced with the zenith angle of its own set-up, else with any zenith
// angle between the two points; false without one.
bool Horizontal(const Ele& e, const Slot& d, double* r);

// Places the points the passes could not reach in a local frame of their
// own, carried over by the known points it reaches; the count placed. Only
// frames whose shape one solve gives for at least `shapeFrom` points count.
int LokalesNetz(std::size_t shapeFrom = 0);
// Points of a rigid figure of directions from which it is worth placing
// before the passes.
constexpr std::size_t kShapeFirst = 100;

// Steps of the fit: enough for any start the passes give; a fit between
// passes only takes back what their chains gathered. The fit of the whole
// network at the end may take more: where gross errors are left out one
// after another, its last phase starts from what the first ones spread
// (a field of 500 points measured by distances, five of them 10 m off,
// ended 16 steps short, one point 15 cm off, two of the errors unnamed);
// a fit that converges stops where it does.
constexpr int kFitSteps = 16, kFitStepsBetween = 3, kFitStepsEnd = 48;

// Fits the points that constructions placed to all their plane
// observations at once, with the orientations of their set-ups; the mean
// square of the observations' misfits in units of their accuracy after the
// fit (0 when nothing was fitted). At most `maxSteps` steps, taken or
// refused.
// With `reopen` false a point that its observations contradict stays where
// the fit leaves it.
double Einpassen(int maxSteps = kFitSteps, bool reopen = true);
// The fit between passes, Einpassen(kFitStepsBetween), whose steps are
// left out where its linear start (the fit of pairs of a direction and a
// distance) already brings every observation among the placed points
// within its accuracy (the mean square of the misfits at most 1, none
// beyond any noise): the steps would then move them only within the noise,
// which is nothing the next constructions would notice.
void FitBetweenPasses();
// A point that a fit opened again because most of its observations
// contradict it, where it then stood, with the orientations of the set-ups
// opened with it (key, gon); the latest opening of each point.
struct Contradicted {
    int node;
    double c[2];
    std::vector<std::pair<int, double>> setups;
};
extern std::vector<Contradicted> contradicted;

// An observation that the last fit left far beyond its accuracy while the
// other observations of its points agree: its record, its points (plane
// nodes; a coordinate has a == b; an angle its vertex and the end of its
// second arm), its kind (0 direction, 1 distance, 2 coordinate, 3 angle),
// its misfit (gon, m) and that over its standard deviation.
struct GrossError {
    int rec;
    int a, b;
    int kind;
    double misfit, ratio;
};
// Of the last fit, the largest first.
extern std::vector<GrossError> grossErrors;
// The records of the forward directions at the stations where a traverse
// found its one wrong direction (its knick), in ascending order: the fits
// try first without them where they miss.
extern std::vector<int> knickRecs;

// Fits a local frame to its plane observations: the positions z of the
// nodes marked in `in` (x + i y), the orientations (radians) of the set-ups
// marked in `turned`; nodes a and b, which fix the frame, are held. With
// `loose` only the nodes it lists move, and the orientations that their
// observations reach.
void FitFrame(const std::vector<char>& in, std::vector<std::complex<double>>* z, const std::vector<char>& turned,
              std::vector<double>* ori, int a, int b, int maxSteps, const std::vector<int>* loose = nullptr);

// Solves the sparse symmetric positive definite system given by its
// diagonal and its off-diagonal entries above it (row < column; repeated
// entries add up) for the right-hand side b, in place; false when it fails.
struct SymEntry {
    int row, col;
    double value;
};
bool SolveSymmetric(int n, const std::vector<double>& diag, const std::vector<SymEntry>& off, std::vector<double>* b);

// The state of the approximation at one moment: the count, the nodes'
// flags and coordinates, the set-ups.
struct Snapshot {
    // What a restore gives a node back.
    struct NodeState {
        bool known[3];
        bool placed, byBaseline;
        int since;
        double c[2];
    };
    int ok;
    std::vector<NodeState> nodes;
    std::vector<Setup> setups;
};
Snapshot TakeSnapshot();
// Back to the flags and the count of the snapshot; the records keep what
// was written since.
void RestoreFlags(const Snapshot& s);
// Back to the snapshot with the values too: coordinates and orientations are
// written back into their records, without a log line.
void RestoreAll(const Snapshot& s);

bool Such_Polygonzug();
// Calls of the recursive traverse search since the start of the run (read by
// the benchmark and the tests to bound its work).
extern long sucheCalls;

bool DoTransformation(int entry);
bool KugelApproximation(int entry);
bool EbeneApproximation(int entry);

}  // namespace approx
