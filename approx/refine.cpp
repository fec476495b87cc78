// Fitting the points that the constructions placed to all their plane
// observations at once.
//
// Every construction rests on a few observations, and a chain of them
// gathers their errors along its length: on a grid of 100 x 100 points the
// first traverse alone, 99 legs between two corners, is off by half a metre
// and more, and every point built on it inherits that; along a chain of weak
// intersections the error grows by a factor at every step. The fit solves
// the plane part of the adjustment itself, with the points known before the
// approximation held: unknowns are the coordinates of the placed points and
// the orientations of the oriented set-ups; observations are the directions
// (r = t - o), the horizontal distances, the slope distances reduced with a
// zenith angle of their edge (s = D sin z) and the observed coordinates of
// the placed points, each weighted by its class. With dx, dy from a to b,
// s = |(dx, dy)| and t the bearing,
//     dt/d(xb, yb) = (-dy, dx) / s^2,   ds/d(xb, yb) = (dx, dy) / s,
// and the negatives at a. The steps are those of Levenberg and Marquardt on
// the equations scaled to a unit diagonal of the normal matrix: CHOLMOD
// factors J J' + lambda I of the transposed design matrix J, whose pattern
// stays, so it is analysed once. A step is taken only when it lowers the sum
// of the squared weighted misfits; lambda falls after a step taken and rises
// after one refused, so the fit is Gauss-Newton near the solution and a
// short gradient step far from it, and a part of the network that the held
// points do not fix (a rotation about one held point without any fixed
// orientation) stays where the constructions put it. It ends when no point
// moves by more than kMove. After the fit of the placed points, a weakly
// held point with a row beyond noise is fitted alone once for each of its
// other rows left out, and moves where another of its rows, rather than the
// one it misses, takes the gross error, when its rows fit better there.
//
// The steps start from a linear fit of the points whose observations to
// known points all come in pairs of a direction and a distance: such a pair
// r, d from a set-up with orientation o at a to b says
// b - a = d (cos(o + r), sin(o + r)). Weighted with 1/d, the positions that
// fit all pairs best with the orientations held solve the weighted Laplacian
// system of the graph of pairs, with the other points held; the
// orientations that fit best with the positions held are, set-up by set-up,
// the argument of sum (b - a) e^(-i r) over its sights to known points. The
// two alternate until no point moves by more than kPairMove; the Laplacian
// stays, so it is factored once. Linear in the positions, this fit takes a
// point back from wherever a weak construction put it, which the steps alone
// could not.
//
// A point with observations the fit does not model (GNSS baselines and
// coordinates, transformed coordinates) or with one coordinate fixed keeps
// what the constructions gave it and is held; so is the orientation of a
// set-up on a fixed point that sights fixed points.
//
// Owns nothing beyond one call. Invariant: a held point, and every value with
// an unknown index of -1, keeps its value; the count of open unknowns does
// not change.
#include <cholmod.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "adjust/equations.h"
#include "adjust/sparse.h"
#include "adjust/stdabw.h"
#include "approx/graph.h"
#include "geodesy/geometry.h"
#include "model/access.h"
#include "model/network.h"
#include "support/alloc.h"
#include "support/messages.h"

namespace approx {

namespace {

constexpr double kMove = 0.0005;  // m: the points stand still; the steps converge quadratically
// The median misfit of a point's observations, in units of their accuracy,
// beyond which no noise explains it.
constexpr double kContradicted = 1000.0;
// The damping of the first step, on the equations scaled to a unit
// diagonal. A local frame held by two of its points alone bends in modes
// whose eigenvalues lie near 1e-9: any larger damping holds them back step
// after step, and its start (one linear solve of its shape) is near enough.
constexpr double kLambda = 1e-6, kLambdaFrame = 1e-10;
// Damping below kNearlyUndamped no longer holds back what a long traverse or
// a large frame bends by (eigenvalues down to 1e-13 on the scaled
// equations); kUndamped only keeps the factor of a mode that nothing fixes
// finite. A start whose sum of squared misfits is at most kNear per row
// takes undamped steps at once.
constexpr double kNearlyUndamped = 1e-12, kUndamped = 1e-15, kNear = 4.0;
constexpr int kDissectFrom = 5000;  // unknowns
// The share of zeros a supernode of the fits' factors may hold: of 5 to 16
// columns, up to 48, and beyond (CHOLMOD's own for the larger ones).
constexpr double kZeroShare[3] = {0.2, 0.1, 0.05};
// A robust step that lowers the sum of losses by less than this per row
// (in units of the rows' variances) leaves the figure as it stands.
constexpr double kStill = 1e-2;
// Nested dissection where at least every kOrientedShare-th unknown is the
// orientation of a set-up, as in a field of directions (every third).
constexpr std::size_t kOrientedShare = 5;
// Weighted misfits up to kHuber count with their square, larger ones
// linearly: noise keeps its least-squares weight, a gross error a bounded
// pull.
constexpr double kHuber = 3.0;
// A weighted misfit beyond which no noise explains an observation.
constexpr double kGross = 20.0;
// At most one row in this many (and one in any fit) is taken for a gross
// error and left out.
constexpr std::size_t kMostGross = 20;
// Rounds of leaving out what the fit without the rows left out so far still
// shows beyond any noise.
constexpr int kDropRounds = 3;
// Least squares leaving this many times the start's rows beyond noise (and
// more than a fit may take for gross errors) spread gross errors.
constexpr std::size_t kSpreadFactor = 4;
constexpr double kPairMove = 0.0005;  // m: the pair fit's rounds end
// A point fitted alone (Fit::Exchange): at most this many Gauss-Newton
// steps, which end when its orientations turn by less than kAloneTurn
// (radians: a tenth of a millimetre at a kilometre) and its coordinates move
// by less than a tenth of kMove.
constexpr int kAloneSteps = 10;
constexpr double kAloneTurn = 1e-7;
// A point whose rows within noise outnumber its unknowns by more than this is
// held by them.
constexpr std::size_t kHeldBeyond = 4;
constexpr int kMaxRounds = 50;
// Half the last digit the log shows of a coordinate.
constexpr double kShown = 0.0005;
// Accuracies for a class that gives none: a direction of 1 mgon, 1 cm.
constexpr double kDefaultDirection = 0.001, kDefaultLength = 0.01;

using C = std::complex<double>;

struct Pair {
    int a, b;  // station and target node
    int setup;
    std::complex<double> reading;  // e^(i r)
    double dist;
    int fa = -1, fb = -1;  // of a and b in the pair fit's system, -1 held
};

C Pos(int i) { return C(N(i).c[0], N(i).c[1]); }

C Unit(double gon) { return std::polar(1.0, gon / kGeoRho); }

using Entry = SymEntry;

bool HasDirection(const Ele& e)
{
    for (const Slot& s : e.m)
        if (s.code == kNachRichtung || s.code == kVonRichtung)
            return true;
    return false;
}

// A placed point takes part when every observation it has to a known point
// is a direction with a distance or a distance with a direction, and it has
// no observation of its own coordinates.
bool PairTakesPart(int i)
{
    const Node& n = N(i);
    if (!n.placed || n.x0nr[0] == -1 || n.x0nr[1] == -1)
        return false;
    bool any = false;
    for (const Ele& e : n.ele) {
        if (e.nb == i) {
            if (!e.m.empty())
                return false;
            continue;
        }
        if (!N(e.nb).known[0] || e.m.empty())
            continue;
        double d;
        const bool direction = HasDirection(e), distance = EdgeDistance(e, &d);
        for (const Slot& s : e.m)
            if (s.code >= 2000 && s.code % 1000 >= kdXg % 1000 && s.code % 1000 <= kdYg % 1000)
                return false;  // a GNSS baseline, from either end
        if (direction != distance)
            return false;
        any = any || direction;
    }
    return any;
}

// Two points closer than the shortest leg an instrument measures, by the
// distance observed between them or by where they were placed (`placed`,
// their distance now): two names of one mark, whose directions towards each
// other say nothing of where either lies and would weigh without bound.
bool Coincident(double placed, bool oneMark) { return !(placed >= kKuerzesterSchenkel) || oneMark; }
bool Coincident(const Ele& e, double placed) { return Coincident(placed, OnOneMark(e)); }

// Calls f(station node, edge, slot) for every direction between two known
// points.
template <class F>
void ForKnownSights(F f)
{
    for (std::size_t ii = 0; ii < P.size(); ++ii) {
        const int i = static_cast<int>(ii);
        if (!N(i).known[0])
            continue;
        for (const Ele& e : N(i).ele) {
            if (e.nb == i || !N(e.nb).known[0])
                continue;
            for (const Slot& s : e.m)
                if (s.code == kNachRichtung)
                    f(i, e, s);
        }
    }
}

// The factor of the Laplacian over the free points, kept for the rounds.
struct Factor {
    cholmod_common cm{};
    cholmod_factor* L = nullptr;
    bool ok = false;
    Factor()
    {
        cholmod_start(&cm);
        cm.print = 0;
        // In this thread alone: the supernodal factorisation of this CHOLMOD
        // build starts OpenMP threads of its own, which spin after it.
        cm.supernodal = CHOLMOD_SIMPLICIAL;
    }
    ~Factor()
    {
        if (L != nullptr)
            cholmod_free_factor(&L, &cm);
        cholmod_finish(&cm);
    }
    Factor(const Factor&) = delete;
    Factor& operator=(const Factor&) = delete;

    // diag and the off-diagonal entries (row < column) of the upper triangle.
    void Build(int n, const std::vector<double>& diag, const std::vector<Entry>& off, double ridge = 1e-8)
    {
        const std::size_t nz = diag.size() + off.size();
        cholmod_triplet* T = cholmod_allocate_triplet(n, n, nz, 1, CHOLMOD_REAL, &cm);
        if (T == nullptr)
            TestPointer(nullptr, 0);
        int* ti = static_cast<int*>(T->i);
        int* tj = static_cast<int*>(T->j);
        double* tx = static_cast<double*>(T->x);
        std::size_t k = 0;
        // A component of free points with no held point is singular; the
        // ridge keeps it where it stands, far below what any pair says.
        for (int r = 0; r < n; ++r, ++k) {
            ti[k] = tj[k] = r;
            tx[k] = diag[static_cast<std::size_t>(r)] * (1.0 + ridge);
        }
        for (const Entry& x : off) {
            ti[k] = x.row;
            tj[k] = x.col;
            tx[k] = x.value;
            ++k;
        }
        T->nnz = k;
        cholmod_sparse* A = cholmod_triplet_to_sparse(T, nz, &cm);
        cholmod_free_triplet(&T, &cm);
        if (A == nullptr)
            return;
        L = cholmod_analyze(A, &cm);
        if (L != nullptr)
            cholmod_factorize(A, L, &cm);
        cholmod_free_sparse(&A, &cm);
        ok = L != nullptr && cm.status == CHOLMOD_OK;
    }

    // Solves for the two columns (x, y) of r in place.
    bool Solve(int n, std::vector<double>* rx, std::vector<double>* ry)
    {
        cholmod_dense* B = cholmod_allocate_dense(n, 2, n, CHOLMOD_REAL, &cm);
        if (B == nullptr)
            return false;
        double* bx = static_cast<double*>(B->x);
        for (int r = 0; r < n; ++r) {
            bx[r] = (*rx)[static_cast<std::size_t>(r)];
            bx[n + r] = (*ry)[static_cast<std::size_t>(r)];
        }
        cholmod_dense* X = cholmod_solve(CHOLMOD_A, L, B, &cm);
        cholmod_free_dense(&B, &cm);
        if (X == nullptr)
            return false;
        const double* xx = static_cast<const double*>(X->x);
        for (int r = 0; r < n; ++r) {
            (*rx)[static_cast<std::size_t>(r)] = xx[r];
            (*ry)[static_cast<std::size_t>(r)] = xx[n + r];
        }
        cholmod_free_dense(&X, &cm);
        return true;
    }
};

// The state of the pair fit: the free points (index into the system per node, -1
// held), the pairs, the sights the orientations are fitted to, and the
// current positions and orientations.
struct PairFit {
    std::vector<int> free, nodes;
    std::vector<Pair> pairs, sights;
    std::vector<char> fits;  // by set-up: its orientation is fitted
    std::vector<C> pos, turn;
    std::vector<double> ori;
    // By set-up, the sum the last round's orientations came from.
    std::vector<C> sum;
    std::vector<double> rx, ry;

    bool Collect()
    {
        free.assign(P.size(), -1);
        for (std::size_t i = 0; i < P.size(); ++i)
            if (PairTakesPart(static_cast<int>(i))) {
                free[i] = static_cast<int>(nodes.size());
                nodes.push_back(static_cast<int>(i));
            }
        if (nodes.empty())
            return false;
        // One walk of the sights between known points gives the pairs and
        // every sight the orientations may be fitted to, with whether its
        // two points are one mark; those of set-ups that are not fitted go
        // once the pairs have said which are.
        std::vector<char> oneMark;
        ForKnownSights([&](int i, const Ele& e, const Slot& s) {
            double d = 0.0;
            const bool measured = EdgeDistance(e, &d);
            const C reading = Unit(s.value);
            // A pair of length 0 would weigh infinitely.
            if ((free[static_cast<std::size_t>(i)] >= 0 || free[static_cast<std::size_t>(e.nb)] >= 0) &&
                S[static_cast<std::size_t>(s.setup)].oriented && measured && d >= kKuerzesterSchenkel)
                pairs.push_back(Pair{i, e.nb, s.setup, reading, d});
            sights.push_back(Pair{i, e.nb, s.setup, reading, 0.0});
            oneMark.push_back(measured && !(std::fabs(d) >= kKuerzesterSchenkel) ? 1 : 0);
        });
        // Fitted: every set-up with a pair that is not fixed and does not
        // stand on a fixed point sighting fixed points (those keep theirs),
        // to all its sights to known points.
        fits.assign(S.size(), 0);
        for (const Pair& p : pairs)
            if (!S[static_cast<std::size_t>(p.setup)].fixed && !OnFixedPoints(p.a, p.setup))
                fits[static_cast<std::size_t>(p.setup)] = 1;
        std::size_t kept = 0;
        for (std::size_t k = 0; k < sights.size(); ++k) {
            const Pair& t = sights[k];
            if (fits[static_cast<std::size_t>(t.setup)] && !Coincident(std::abs(Pos(t.b) - Pos(t.a)), oneMark[k] != 0))
                sights[kept++] = t;
        }
        sights.resize(kept);
        for (Pair& p : pairs) {
            p.fa = free[static_cast<std::size_t>(p.a)];
            p.fb = free[static_cast<std::size_t>(p.b)];
        }
        for (std::size_t i = 0; i < P.size(); ++i)
            pos.push_back(Pos(static_cast<int>(i)));
        for (const Setup& st : S) {
            ori.push_back(st.ori);
            turn.push_back(Unit(st.ori));
        }
        return true;
    }

    void Factorise(Factor* F) const
    {
        std::vector<double> diag(nodes.size(), 0.0);
        std::vector<Entry> off;
        for (const Pair& p : pairs) {
            const int fa = p.fa, fb = p.fb;
            const double w = 1.0 / p.dist;
            if (fa >= 0)
                diag[static_cast<std::size_t>(fa)] += w;
            if (fb >= 0)
                diag[static_cast<std::size_t>(fb)] += w;
            if (fa >= 0 && fb >= 0)
                off.push_back({std::min(fa, fb), std::max(fa, fb), -w});
        }
        F->Build(static_cast<int>(nodes.size()), diag, off);
    }

    // The rounds need the turns alone; the angles in gon come from the
    // last round's sums once the rounds end (Angles), an arc tangent per
    // set-up and round saved.
    void Orientations()
    {
        sum.assign(S.size(), C(0.0, 0.0));
        for (const Pair& p : sights)
            sum[static_cast<std::size_t>(p.setup)] +=
                (pos[static_cast<std::size_t>(p.b)] - pos[static_cast<std::size_t>(p.a)]) * std::conj(p.reading);
        for (std::size_t s = 0; s < S.size(); ++s)
            if (fits[s] && std::abs(sum[s]) > 0.0)
                turn[s] = sum[s] / std::abs(sum[s]);
    }

    void Angles()
    {
        for (std::size_t s = 0; s < sum.size(); ++s)
            if (fits[s] && std::abs(sum[s]) > 0.0)
                ori[s] = NormalWinkel(std::arg(sum[s]) * kGeoRho);
    }

    // One solve of the positions with the orientations held; the largest
    // move, or -1 when the solve fails.
    double Positions(Factor* F)
    {
        rx.assign(nodes.size(), 0.0);
        ry.assign(nodes.size(), 0.0);
        for (const Pair& p : pairs) {
            const C v = turn[static_cast<std::size_t>(p.setup)] * p.reading -
                        (pos[static_cast<std::size_t>(p.b)] - pos[static_cast<std::size_t>(p.a)]) / p.dist;
            const int fa = p.fa, fb = p.fb;
            if (fb >= 0) {
                rx[static_cast<std::size_t>(fb)] += v.real();
                ry[static_cast<std::size_t>(fb)] += v.imag();
            }
            if (fa >= 0) {
                rx[static_cast<std::size_t>(fa)] -= v.real();
                ry[static_cast<std::size_t>(fa)] -= v.imag();
            }
        }
        if (!F->Solve(static_cast<int>(nodes.size()), &rx, &ry))
            return -1.0;
        double moved = 0.0;
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            if (!std::isfinite(rx[k]) || !std::isfinite(ry[k]))
                return -1.0;
            moved = std::max(moved, std::hypot(rx[k], ry[k]));
        }
        for (std::size_t k = 0; k < nodes.size(); ++k)
            pos[static_cast<std::size_t>(nodes[k])] += C(rx[k], ry[k]);
        return moved;
    }

    // Runs the rounds; false when the factor or a solve fails.
    bool Run()
    {
        if (!Collect())
            return false;
        Factor F;
        Factorise(&F);
        if (!F.ok)
            return false;
        for (int rounds = 0; rounds < kMaxRounds; ++rounds) {
            Orientations();
            const double moved = Positions(&F);
            if (moved < 0.0)
                return false;
            if (moved < kPairMove)
                break;
        }
        Angles();
        return true;
    }
};

enum class Kind { kDirection, kDistance, kNorthing, kEasting, kAngle };

struct Row {
    Kind kind;
    int a, b;      // station and target node (a alone for a coordinate)
    int setup;     // of a direction
    double value;  // radians for a direction, metres else
    double sigma;  // same unit
    int rec;       // observation record
    int c = -1, d = -1;  // of an angle: a -> b is its first arm, c -> d its second
};

// The most entries a row has: an angle's four points.
constexpr int kMaxEntries = 8;

// An observation's standard deviation over length d, in the fit's units
// (radians, metres).
double ClassSigma(int rec, Kind kind, double d)
{
    const Accuracy& acc = AccuracyOf(rec);
    double s = std::fabs(acc.a);
    if (kind == Kind::kDirection)
        s = StdabwRichtung(acc.a, acc.b, d) / kGeoRho;
    else if (kind == Kind::kDistance)
        s = std::fabs(StdabwPPMWert(acc.a, acc.b, d));
    if (!(s > 0.0) || !std::isfinite(s))
        s = kind == Kind::kDirection ? kDefaultDirection / kGeoRho : kDefaultLength;
    return s;
}

bool Modelled(int code)
{
    const int c = code % 1000;
    return c == 1 || c == 2 || c == 3 || c == 4;
}

// A placed point takes part unless an observation of it is one the fit does
// not model; a GNSS baseline to a point that has nothing else holds nothing:
// that point follows (BaselinesAgain).
bool TakesPart(int i)
{
    const Node& n = N(i);
    // A point with one coordinate fixed keeps the other from its
    // construction: the fixed one may be off, and a fit would spread that.
    if (!n.placed || !n.known[0] || n.x0nr[0] == -1 || n.x0nr[1] == -1)
        return false;
    for (const Ele& e : n.ele)
        for (const Slot& s : e.m) {
            if (e.nb == i) {
                if (s.code != kRechts && s.code != kHoch)
                    return false;
            } else if (!Modelled(s.code) && !FollowsBaselines(e.nb)) {
                return false;
            }
        }
    return true;
}

// A point placed by GNSS baselines that the plane fit does not model, so
// held by every fit: from a known point, as good a base to judge a sight
// between two such points by as a given one. A point that another
// construction placed and that only has a baseline is held too, but where
// that construction put it, which nothing judged.
bool HeldByBaselines(int i)
{
    const Node& n = N(i);
    if (!n.byBaseline || !n.placed || !n.known[0] || n.x0nr[0] == -1 || n.x0nr[1] == -1 || TakesPart(i))
        return false;
    for (const Ele& e : n.ele)
        for (const Slot& s : e.m) {
            const int c = s.code % 1000;
            if (e.nb != i && (c == kdXg % 1000 || c == kdYg % 1000 || c == kdZg % 1000))
                return true;
        }
    return false;
}

// Solves the small symmetric system A x = b (n x n, row by row) in place of
// b by Cholesky's factors; false where a pivot falls to rounding against
// its diagonal, as where a point's rows do not fix it.
bool SolveSmall(std::size_t n, std::vector<double>* A, std::vector<double>* b)
{
    std::vector<double>& a = *A;
    std::vector<double>& x = *b;
    for (std::size_t j = 0; j < n; ++j) {
        const double diag = a[j * n + j];
        double d = diag;
        for (std::size_t k = 0; k < j; ++k)
            d -= a[j * n + k] * a[j * n + k];
        if (!(d > 1e-12 * diag))
            return false;
        a[j * n + j] = std::sqrt(d);
        for (std::size_t i = j + 1; i < n; ++i) {
            double v = a[i * n + j];
            for (std::size_t k = 0; k < j; ++k)
                v -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = v / a[j * n + j];
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < i; ++k)
            x[i] -= a[i * n + k] * x[k];
        x[i] /= a[i * n + i];
    }
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t k = i + 1; k < n; ++k)
            x[i] -= a[k * n + i] * x[k];
        x[i] /= a[i * n + i];
    }
    for (double v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The loss of a weighted misfit f and its weight in the reweighted steps,
// by phase: least squares, which converge fastest from a far start; Huber's,
// whose bounded pull takes back what a gross error spread; and kCut, the
// loss of a row left out (Fit::Drop), so that a gross error no longer pulls
// at all.
enum Phase { kSquares, kHuberLoss, kCut };
double Loss(double f, int phase)
{
    const double a = std::fabs(f);
    if (phase == kSquares)
        return a * a;
    if (phase == kCut)
        return 0.0;
    return a <= kHuber ? a * a : 2.0 * kHuber * a - kHuber * kHuber;
}

double Weight(double f, int phase)
{
    const double a = std::fabs(f);
    if (phase == kSquares)
        return 1.0;
    if (phase == kCut)
        return 0.0;
    return a <= kHuber ? 1.0 : kHuber / a;
}

// The n entries of one observation's column of J' moved to the places that
// `at` gives their current rows, in order: CHOLMOD wants the rows of a
// column sorted.
void InOrder(const std::vector<int>& at, int n, int* col, double* val)
{
    for (int j = 0; j < n; ++j)
        col[j] = at[static_cast<std::size_t>(col[j])];
    for (int a = 1; a < n; ++a)
        for (int b = a; b > 0 && col[b - 1] > col[b]; --b) {
            std::swap(col[b - 1], col[b]);
            std::swap(val[b - 1], val[b]);
        }
}

// CHOLMOD for one fit: the transposed design matrix and the factor of its
// normal matrix, whose pattern stays.
struct Cholmod {
    cholmod_common cm{};
    cholmod_sparse* Jt = nullptr;
    cholmod_factor* L = nullptr;
    // Where each unknown stands in J' and in the factor (at) and which
    // unknown stands at each place (of), once J' is written in the order of
    // its factor; empty while it is in the order of the unknowns.
    std::vector<int> at, of;
    Cholmod()
    {
        cholmod_start(&cm);
        SparseCommon(&cm);
    }
    ~Cholmod()
    {
        if (L != nullptr)
            cholmod_free_factor(&L, &cm);
        if (Jt != nullptr)
            cholmod_free_sparse(&Jt, &cm);
        cholmod_finish(&cm);
    }
    Cholmod(const Cholmod&) = delete;
    Cholmod& operator=(const Cholmod&) = delete;
};

// The state of one fit.
struct Fit {
    std::vector<int> colX, colY, colO;  // unknown column by node / set-up, -1 held
    std::vector<int> nodes, setups;     // the free ones
    std::vector<Row> rows;
    std::vector<double> x, y, o;  // current values: by node (m), by set-up (rad)
    int unknowns = 0;
    bool converged = false;  // the last steps moved no point by kMove
    int phase = kSquares;    // the loss of the steps
    std::vector<char> dropped;  // by row: left out in the last phase
    std::unique_ptr<Cholmod> chol;  // J' and its analysis, for all the steps of the fit

    // The fit of a local frame: every frame node but a and b free (with
    // `loose`, only the frame nodes it marks), every oriented set-up of the
    // frame that sights a free node or stands on one free, the frame's
    // directions and distances between frame nodes that touch something
    // free.
    void CollectFrame(const std::vector<char>& in, const std::vector<std::complex<double>>& z,
                      const std::vector<char>& turned, const std::vector<double>& ori, int a, int b,
                      const std::vector<int>* loose)
    {
        colX.assign(P.size(), -1);
        colY.assign(P.size(), -1);
        colO.assign(S.size(), -1);
        x.resize(P.size());
        y.resize(P.size());
        for (std::size_t i = 0; i < P.size(); ++i) {
            x[i] = z[i].real();
            y[i] = z[i].imag();
        }
        const auto take = [&](int i) {
            const std::size_t k = static_cast<std::size_t>(i);
            if (!in[k] || i == a || i == b || colX[k] >= 0)
                return;
            nodes.push_back(i);
            colX[k] = unknowns++;
            colY[k] = unknowns++;
        };
        if (loose != nullptr) {
            std::vector<int> sorted = *loose;
            std::sort(sorted.begin(), sorted.end());
            for (int i : sorted)
                take(i);
        } else {
            for (std::size_t i = 0; i < P.size(); ++i)
                take(static_cast<int>(i));
        }
        o = ori;
        auto freeNode = [&](int i) { return colX[static_cast<std::size_t>(i)] >= 0; };
        // Every row of the fit has a free node or a set-up that turns at one
        // end, and a set-up turns when it stands on or sights a free node:
        // a fit of the front looks at its free nodes and their neighbours
        // alone, not at the whole frame.
        std::vector<int> scan;
        if (loose != nullptr) {
            for (int i : nodes) {
                scan.push_back(i);
                for (const Ele& e : N(i).ele)
                    if (in[static_cast<std::size_t>(e.nb)])
                        scan.push_back(e.nb);
            }
            std::sort(scan.begin(), scan.end());
            scan.erase(std::unique(scan.begin(), scan.end()), scan.end());
        } else {
            for (std::size_t i = 0; i < P.size(); ++i)
                if (in[i])
                    scan.push_back(static_cast<int>(i));
        }
        // The set-ups that turn: those at or sighting a free node.
        std::vector<char> turns(S.size(), 0);
        for (int i : scan) {
            for (const Ele& e : N(i).ele)
                if (e.nb != i && in[static_cast<std::size_t>(e.nb)] && (freeNode(i) || freeNode(e.nb)))
                    for (const Slot& s : e.m)
                        if (s.code == kNachRichtung && turned[static_cast<std::size_t>(s.setup)] &&
                            !turns[static_cast<std::size_t>(s.setup)]) {
                            turns[static_cast<std::size_t>(s.setup)] = 1;
                            setups.push_back(s.setup);
                        }
        }
        std::sort(setups.begin(), setups.end());
        for (int st : setups)
            colO[static_cast<std::size_t>(st)] = unknowns++;
        // Each observation gives a row at most: room for all of them at once,
        // where growing by doubling would hold twice that at its peak.
        std::size_t most = 0;
        for (int i : scan)
            for (const Ele& e : N(i).ele)
                most += e.m.size();
        rows.reserve(most);
        for (int i : scan) {
            const std::size_t ii = static_cast<std::size_t>(i);
            for (const Ele& e : N(i).ele) {
                if (e.nb == i || !in[static_cast<std::size_t>(e.nb)])
                    continue;
                const double d0 = std::abs(z[static_cast<std::size_t>(e.nb)] - z[ii]);
                if (!(d0 > 0.0))
                    continue;
                const bool touches = freeNode(i) || freeNode(e.nb);
                for (const Slot& s : e.m) {
                    double h;
                    if (s.code == kNachRichtung && turned[static_cast<std::size_t>(s.setup)] &&
                        (touches || turns[static_cast<std::size_t>(s.setup)]) && !Coincident(e, d0))
                        rows.push_back(Row{Kind::kDirection, i, e.nb, s.setup, s.value / kGeoRho,
                                           ClassSigma(s.rec, Kind::kDirection, d0), s.rec});
                    else if (!touches)
                        continue;
                    else if (s.code == kStreckeNach)
                        rows.push_back(
                            Row{Kind::kDistance, i, e.nb, -1, s.value, ClassSigma(s.rec, Kind::kDistance, s.value), s.rec});
                    else if (s.code == kDistanzNach && Horizontal(e, s, &h))
                        rows.push_back(Row{Kind::kDistance, i, e.nb, -1, h, ClassSigma(s.rec, Kind::kDistance, h), s.rec});
                }
            }
        }
    }

    void Collect()
    {
        // At most a row an observation: grown by doubling, the rows of a
        // network's fit stood once and a half at the peak of the run.
        rows.reserve(static_cast<std::size_t>(MWerte.count) + angles.size());
        colX.assign(P.size(), -1);
        colY.assign(P.size(), -1);
        colO.assign(S.size(), -1);
        for (std::size_t ii = 0; ii < P.size(); ++ii) {
            const int i = static_cast<int>(ii);
            if (!TakesPart(i))
                continue;
            nodes.push_back(i);
            if (N(i).x0nr[0] != -1)
                colX[ii] = unknowns++;
            if (N(i).x0nr[1] != -1)
                colY[ii] = unknowns++;
        }
        if (nodes.empty())
            return;
        auto freeNode = [&](int i) {
            return colX[static_cast<std::size_t>(i)] >= 0 || colY[static_cast<std::size_t>(i)] >= 0;
        };
        std::vector<char> used(S.size(), 0);
        for (std::size_t ii = 0; ii < P.size(); ++ii) {
            const int i = static_cast<int>(ii);
            if (!N(i).known[0])
                continue;
            for (const Ele& e : N(i).ele) {
                if (e.nb == i) {
                    if (!freeNode(i))
                        continue;
                    for (const Slot& s : e.m)
                        if (s.code == kRechts || s.code == kHoch) {
                            const Kind k = s.code == kHoch ? Kind::kNorthing : Kind::kEasting;
                            rows.push_back(Row{k, i, i, -1, s.value, ClassSigma(s.rec, k, 0.0), s.rec});
                        }
                    continue;
                }
                if (!N(e.nb).known[0] || (!freeNode(i) && !freeNode(e.nb)))
                    continue;
                const double d0 = std::hypot(N(e.nb).c[0] - N(i).c[0], N(e.nb).c[1] - N(i).c[1]);
                if (!(d0 > 0.0))
                    continue;  // two points on one spot say nothing of a bearing
                for (const Slot& s : e.m) {
                    if (s.code == kNachRichtung) {
                        const Setup& st = S[static_cast<std::size_t>(s.setup)];
                        if (!st.oriented || Coincident(e, d0))
                            continue;
                        rows.push_back(Row{Kind::kDirection, i, e.nb, s.setup, s.value / kGeoRho,
                                           ClassSigma(s.rec, Kind::kDirection, d0), s.rec});
                        used[static_cast<std::size_t>(s.setup)] = 1;
                    } else if (s.code == kStreckeNach) {
                        rows.push_back(
                            Row{Kind::kDistance, i, e.nb, -1, s.value, ClassSigma(s.rec, Kind::kDistance, s.value), s.rec});
                    } else if (s.code == kDistanzNach) {
                        double h;
                        if (!Horizontal(e, s, &h))
                            continue;
                        rows.push_back(Row{Kind::kDistance, i, e.nb, -1, h, ClassSigma(s.rec, Kind::kDistance, h), s.rec});
                    }
                }
            }
        }
        for (const Angle& an : angles) {
            bool free = false, known = true;
            for (int k : an.p) {
                free = free || freeNode(k);
                known = known && N(k).known[0];
            }
            if (!free || !known)
                continue;
            const double d1 = std::hypot(N(an.p[1]).c[0] - N(an.p[0]).c[0], N(an.p[1]).c[1] - N(an.p[0]).c[1]);
            const double d2 = std::hypot(N(an.p[3]).c[0] - N(an.p[2]).c[0], N(an.p[3]).c[1] - N(an.p[2]).c[1]);
            const Ele* e1 = EdgeTo(an.p[0], an.p[1]);
            const Ele* e2 = EdgeTo(an.p[2], an.p[3]);
            if (!(d1 >= kKuerzesterSchenkel) || !(d2 >= kKuerzesterSchenkel) || (e1 != nullptr && Coincident(*e1, d1)) ||
                (e2 != nullptr && Coincident(*e2, d2)))
                continue;
            Row r{Kind::kAngle, an.p[0], an.p[1], -1, an.value / kGeoRho,
                  ClassSigma(an.rec, Kind::kDirection, std::min(d1, d2)), an.rec};
            r.c = an.p[2];
            r.d = an.p[3];
            rows.push_back(r);
        }
        // A set-up on a fixed point sighting fixed points keeps the
        // orientation they give.
        for (std::size_t s = 0; s < S.size(); ++s)
            if (used[s] && !S[s].fixed && !OnFixedPoints(GetIdxInP(S[s].id), static_cast<int>(s))) {
                colO[s] = unknowns++;
                setups.push_back(static_cast<int>(s));
            }
        for (std::size_t i = 0; i < P.size(); ++i) {
            x.push_back(N(static_cast<int>(i)).c[0]);
            y.push_back(N(static_cast<int>(i)).c[1]);
        }
        for (const Setup& st : S)
            o.push_back(st.ori / kGeoRho);
    }

    // Starts the fit from the pair fit where that fits better than the
    // constructions.
    void Start()
    {
        // The pair fit first: linear in the positions, it brings points that
        // a weak construction put far off back into the range of the steps.
        // Linear, it also spreads a gross error over every pair it reaches,
        // and where the constructions already fit all but a few
        // observations that is far worse: it stands only when it leaves
        // fewer observations beyond any noise, or as few with a lower sum
        // of Huber's losses. (That sum alone would not do: a wrong
        // direction near the end of a long traverse costs more in one row
        // than spread as small turns over the long legs before it.)
        PairFit pairFit;
        if (pairFit.Run()) {
            phase = kHuberLoss;
            const std::vector<double> oAsIs = o;
            const Quality asIs = Measure();
            MedianOrientations();
            Quality before = Measure();
            if (!(before < asIs)) {
                o = oAsIs;
                before = asIs;
            }
            const std::vector<double> x0 = x, y0 = y, o0 = o;
            for (int i : pairFit.nodes) {
                x[static_cast<std::size_t>(i)] = pairFit.pos[static_cast<std::size_t>(i)].real();
                y[static_cast<std::size_t>(i)] = pairFit.pos[static_cast<std::size_t>(i)].imag();
            }
            for (std::size_t st = 0; st < S.size(); ++st)
                if (pairFit.fits[st] && colO[st] >= 0)
                    o[st] = pairFit.ori[st] / kGeoRho;
            if (!(Measure() < before)) {
                x = x0;
                y = y0;
                o = o0;
            }
            phase = kSquares;
        }
    }

    // How well the current values fit: the rows beyond kGross, then the sum
    // of the losses; fewer such rows are better at any sum.
    struct Quality {
        std::size_t far;
        double cost;
        bool operator<(const Quality& q) const { return far < q.far || (far == q.far && cost < q.cost); }
    };
    // Both in one walk of the rows.
    Quality Measure() const
    {
        double f = 0.0;
        Quality q{0, 0.0};
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (!Misfit(rows[k], &f)) {
                ++q.far;
                q.cost = HUGE_VAL;
                continue;
            }
            q.far += std::fabs(f) <= kGross ? 0 : 1;
            q.cost += Loss(f, RowPhase(k));
        }
        if (!std::isfinite(q.cost))
            q.cost = HUGE_VAL;
        return q;
    }

    // Every fitted set-up takes the orientation of one of its sights at the
    // current positions: the median of bearing minus reading over its
    // directions, which minimises the sum of their absolute misfits. A
    // set-up of two sights that disagree takes one of them, so that one
    // wrong reading misses alone instead of both by half.
    void MedianOrientations()
    {
        std::vector<std::vector<double>> votes(S.size());
        for (const Row& r : rows) {
            if (r.kind != Kind::kDirection || colO[static_cast<std::size_t>(r.setup)] < 0)
                continue;
            const std::size_t a = static_cast<std::size_t>(r.a), b = static_cast<std::size_t>(r.b);
            const double t = std::atan2(y[b] - y[a], x[b] - x[a]);
            votes[static_cast<std::size_t>(r.setup)].push_back(t - r.value);
        }
        for (int st : setups) {
            const std::vector<double>& v = votes[static_cast<std::size_t>(st)];
            if (v.empty())
                continue;
            // On the circle: a wrong first sight must not cut the others'
            // cluster in two.
            std::vector<std::pair<double, double>> weighted;
            weighted.reserve(v.size());
            for (double w : v)
                weighted.push_back({w, 1.0});
            o[static_cast<std::size_t>(st)] = WrapAngle(CircularMedian(weighted));
        }
    }

    // The weighted misfit of row r; false where the row has collapsed. The
    // sums over all rows after every step need no derivatives.
    bool Misfit(const Row& r, double* misfit) const
    {
        const std::size_t a = static_cast<std::size_t>(r.a), b = static_cast<std::size_t>(r.b);
        switch (r.kind) {
        case Kind::kNorthing:
            *misfit = (r.value - x[a]) / r.sigma;
            return true;
        case Kind::kEasting:
            *misfit = (r.value - y[a]) / r.sigma;
            return true;
        case Kind::kDirection: {
            const double dx = x[b] - x[a], dy = y[b] - y[a];
            if (!(dx * dx + dy * dy > 0.0))
                return false;
            *misfit = WrapAngle(r.value - (std::atan2(dy, dx) - o[static_cast<std::size_t>(r.setup)])) / r.sigma;
            return true;
        }
        case Kind::kDistance: {
            const double s = std::hypot(x[b] - x[a], y[b] - y[a]);
            if (!(s > 0.0))
                return false;
            *misfit = (r.value - s) / r.sigma;
            return true;
        }
        case Kind::kAngle: {
            const std::size_t c = static_cast<std::size_t>(r.c), d = static_cast<std::size_t>(r.d);
            const double dx1 = x[b] - x[a], dy1 = y[b] - y[a], dx2 = x[d] - x[c], dy2 = y[d] - y[c];
            if (!(dx1 * dx1 + dy1 * dy1 > 0.0) || !(dx2 * dx2 + dy2 * dy2 > 0.0))
                return false;
            *misfit = WrapAngle(r.value - (std::atan2(dy2, dx2) - std::atan2(dy1, dx1))) / r.sigma;
            return true;
        }
        }
        return false;
    }

    // The entries of one row (sorted by column, at most five) and its
    // weighted misfit, at the current values; -1 where it has collapsed.
    int Entries(const Row& r, int* col, double* val, double* misfit) const
    {
        if (!Misfit(r, misfit))
            return -1;
        int n = 0;
        auto put = [&](int c, double v) {
            if (c >= 0) {
                col[n] = c;
                val[n] = v / r.sigma;
                ++n;
            }
        };
        const std::size_t a = static_cast<std::size_t>(r.a), b = static_cast<std::size_t>(r.b);
        switch (r.kind) {
        case Kind::kNorthing:
            put(colX[a], 1.0);
            break;
        case Kind::kEasting:
            put(colY[a], 1.0);
            break;
        case Kind::kDirection: {
            const double dx = x[b] - x[a], dy = y[b] - y[a];
            const double q = dx * dx + dy * dy;
            put(colX[a], dy / q);
            put(colY[a], -dx / q);
            put(colX[b], -dy / q);
            put(colY[b], dx / q);
            put(colO[static_cast<std::size_t>(r.setup)], -1.0);
            break;
        }
        case Kind::kDistance: {
            const double dx = x[b] - x[a], dy = y[b] - y[a];
            const double s = std::hypot(dx, dy);
            put(colX[a], -dx / s);
            put(colY[a], -dy / s);
            put(colX[b], dx / s);
            put(colY[b], dy / s);
            break;
        }
        case Kind::kAngle: {
            const std::size_t c = static_cast<std::size_t>(r.c), d = static_cast<std::size_t>(r.d);
            const double dx1 = x[b] - x[a], dy1 = y[b] - y[a], dx2 = x[d] - x[c], dy2 = y[d] - y[c];
            const double q1 = dx1 * dx1 + dy1 * dy1, q2 = dx2 * dx2 + dy2 * dy2;
            put(colX[a], -dy1 / q1);
            put(colY[a], dx1 / q1);
            put(colX[b], dy1 / q1);
            put(colY[b], -dx1 / q1);
            put(colX[c], dy2 / q2);
            put(colY[c], -dx2 / q2);
            put(colX[d], -dy2 / q2);
            put(colY[d], dx2 / q2);
            break;
        }
        }
        // Insertion sort: CHOLMOD wants the rows of a column in order; a
        // point an angle names twice (its vertex) has one entry.
        for (int k = 1; k < n; ++k)
            for (int m = k; m > 0 && col[m - 1] > col[m]; --m) {
                std::swap(col[m - 1], col[m]);
                std::swap(val[m - 1], val[m]);
            }
        int kept = 0;
        for (int k = 0; k < n; ++k) {
            if (kept > 0 && col[kept - 1] == col[k]) {
                val[kept - 1] += val[k];
                continue;
            }
            col[kept] = col[k];
            val[kept++] = val[k];
        }
        return kept;
    }

    // The sum of the rows' losses: the square of the weighted misfit up to
    // kHuber, linear beyond (Huber's), so that one gross error pulls on its
    // points with a bounded force and their other observations keep them.
    double Cost() const
    {
        double sum = 0.0, f = 0.0;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (!Misfit(rows[k], &f))
                return HUGE_VAL;
            sum += Loss(f, RowPhase(k));
        }
        return std::isfinite(sum) ? sum : HUGE_VAL;
    }

    // Fills J' (unknowns x rows, column-compressed; its rows in the order of
    // the factor once renumbered) and the right-hand side J' f (by unknown)
    // with the columns scaled to unit length; false when a row has
    // collapsed.
    bool Linearise(Cholmod* c, std::vector<double>* rhs, std::vector<double>* scale)
    {
        const std::size_t m = rows.size();
        if (c->Jt == nullptr) {
            std::size_t nz = 0;
            int col[kMaxEntries];
            double val[kMaxEntries], f;
            for (const Row& r : rows) {
                const int n = Entries(r, col, val, &f);
                if (n < 0)
                    return false;
                nz += static_cast<std::size_t>(n);
            }
            c->Jt = cholmod_allocate_sparse(static_cast<std::size_t>(unknowns), m, nz, 1, 1, 0, CHOLMOD_REAL, &c->cm);
            if (c->Jt == nullptr)
                TestPointer(nullptr, 0);
        }
        int* cp = static_cast<int*>(c->Jt->p);
        int* ci = static_cast<int*>(c->Jt->i);
        double* cx = static_cast<double*>(c->Jt->x);
        std::vector<double> f(m, 0.0);
        scale->assign(static_cast<std::size_t>(unknowns), 0.0);
        const bool renumbered = !c->at.empty();
        int k = 0;
        for (std::size_t r = 0; r < m; ++r) {
            cp[r] = k;
            double val[kMaxEntries];
            int col[kMaxEntries];
            const int n = Entries(rows[r], col, val, &f[r]);
            if (n < 0)
                return false;
            // Reweighted: the row counts with the weight of its loss at the
            // current misfit, 1 within kHuber.
            const double w = std::sqrt(Weight(f[r], RowPhase(r)));
            f[r] *= w;
            for (int j = 0; j < n; ++j)
                (*scale)[static_cast<std::size_t>(col[j])] += val[j] * val[j];
            if (renumbered)
                InOrder(c->at, n, col, val);
            for (int j = 0; j < n; ++j, ++k) {
                ci[k] = col[j];
                cx[k] = val[j] * w;
            }
        }
        cp[m] = k;
        for (double& s : *scale)
            s = s > 0.0 ? 1.0 / std::sqrt(s) : 1.0;
        rhs->assign(static_cast<std::size_t>(unknowns), 0.0);
        for (std::size_t r = 0; r < m; ++r)
            for (int q = cp[r]; q < cp[r + 1]; ++q) {
                const std::size_t u = static_cast<std::size_t>(renumbered ? c->of[static_cast<std::size_t>(ci[q])] : ci[q]);
                cx[q] *= (*scale)[u];
                (*rhs)[u] += cx[q] * f[r];
            }
        return true;
    }

    // A nested-dissection order of the unknowns that keeps a point's
    // coordinates and its set-ups' orientations together: METIS on the
    // graph of the points the rows join; false where that fails.
    bool ByPoints(const cholmod_sparse* Jt, cholmod_common* cm, std::vector<int>* perm) const
    {
        const std::size_t n = static_cast<std::size_t>(unknowns);
        std::vector<int> groupOf(n, -1), nodeGroup(P.size(), -1);
        int groups = 0;
        for (int i : nodes) {
            const std::size_t ii = static_cast<std::size_t>(i);
            if (colX[ii] < 0 && colY[ii] < 0)
                continue;
            nodeGroup[ii] = groups++;
            for (int c : {colX[ii], colY[ii]})
                if (c >= 0)
                    groupOf[static_cast<std::size_t>(c)] = nodeGroup[ii];
        }
        // An orientation goes with its station, or stands alone where the
        // station is held.
        for (const Row& r : rows)
            if (r.kind == Kind::kDirection) {
                const int c = colO[static_cast<std::size_t>(r.setup)];
                if (c >= 0 && groupOf[static_cast<std::size_t>(c)] < 0) {
                    const int g = nodeGroup[static_cast<std::size_t>(r.a)];
                    groupOf[static_cast<std::size_t>(c)] = g >= 0 ? g : groups++;
                }
            }
        for (int& g : groupOf)
            if (g < 0)
                g = groups++;
        // The groups each row joins: G' of groups by rows, whose G G' METIS
        // orders.
        const int* cp = static_cast<const int*>(Jt->p);
        const int* ci = static_cast<const int*>(Jt->i);
        const std::size_t m = Jt->ncol;
        cholmod_sparse* G = cholmod_allocate_sparse(static_cast<std::size_t>(groups), m,
                                                    static_cast<std::size_t>(cp[m]), 1, 1, 0, CHOLMOD_PATTERN, cm);
        if (G == nullptr)
            return false;
        int* gp = static_cast<int*>(G->p);
        int* gi = static_cast<int*>(G->i);
        int k = 0;
        for (std::size_t r = 0; r < m; ++r) {
            gp[r] = k;
            const int from = k;
            for (int q = cp[r]; q < cp[r + 1]; ++q)
                gi[k++] = groupOf[static_cast<std::size_t>(ci[q])];
            std::sort(gi + from, gi + k);
            k = static_cast<int>(std::unique(gi + from, gi + k) - gi);
        }
        gp[m] = k;
        std::vector<int> order(static_cast<std::size_t>(groups));
        const bool ordered = cholmod_metis(G, nullptr, 0, 0, order.data(), cm) != 0 && cm->status == CHOLMOD_OK;
        cholmod_free_sparse(&G, cm);
        if (!ordered)
            return false;
        // The unknowns of each group, the groups in METIS's order.
        std::vector<int> start(static_cast<std::size_t>(groups) + 1, 0);
        for (int g : groupOf)
            ++start[static_cast<std::size_t>(g) + 1];
        for (std::size_t g = 0; g < static_cast<std::size_t>(groups); ++g)
            start[g + 1] += start[g];
        std::vector<int> members(n), fill(start.begin(), start.end() - 1);
        for (std::size_t u = 0; u < n; ++u)
            members[static_cast<std::size_t>(fill[static_cast<std::size_t>(groupOf[u])]++)] = static_cast<int>(u);
        perm->clear();
        perm->reserve(n);
        for (int g : order)
            for (int q = start[static_cast<std::size_t>(g)]; q < start[static_cast<std::size_t>(g) + 1]; ++q)
                perm->push_back(members[static_cast<std::size_t>(q)]);
        return perm->size() == n;
    }

    // Writes J' in the order of its factor, which then holds it in the
    // natural order. CHOLMOD factors J J' from J' in another order by way
    // of two copies, J' permuted and transposed and that transposed again,
    // made at every factorisation; in the factor's own order it takes J'
    // itself for the second (the field of 100,000 points: 836-868 MB at the
    // peak of `-n` with both copies, 762-767 MB with one). The analysis of
    // J' so renumbered in its natural order, without postordering, would
    // find what the factor holds (the order is postordered already: the
    // same tree, counts and supernodes), so the factor's permutation
    // becomes the identity instead, which spared the fits of 262,000 and
    // 300,000 unknowns of the field of 100,000 points 0.19 and 0.23 s of a
    // second analysis each.
    void Renumber(Cholmod* c)
    {
        const std::size_t n = static_cast<std::size_t>(unknowns);
        const int* perm = static_cast<const int*>(c->L->Perm);
        std::vector<int> place(n);  // of the current rows of J'
        for (std::size_t k = 0; k < n; ++k)
            place[static_cast<std::size_t>(perm[k])] = static_cast<int>(k);
        if (c->at.empty()) {
            c->at = place;
        } else {
            for (int& a : c->at)
                a = place[static_cast<std::size_t>(a)];
        }
        c->of.assign(n, 0);
        for (std::size_t u = 0; u < n; ++u)
            c->of[static_cast<std::size_t>(c->at[u])] = static_cast<int>(u);
        const int* cp = static_cast<const int*>(c->Jt->p);
        int* ci = static_cast<int*>(c->Jt->i);
        double* cx = static_cast<double*>(c->Jt->x);
        for (std::size_t r = 0; r < c->Jt->ncol; ++r)
            InOrder(place, cp[r + 1] - cp[r], ci + cp[r], cx + cp[r]);
        int* lp = static_cast<int*>(c->L->Perm);
        for (std::size_t k = 0; k < n; ++k)
            lp[k] = static_cast<int>(k);
        if (c->L->IPerm != nullptr) {
            int* li = static_cast<int*>(c->L->IPerm);
            for (std::size_t k = 0; k < n; ++k)
                li[k] = static_cast<int>(k);
        }
        c->L->ordering = CHOLMOD_NATURAL;
    }

    // Solves (J J' + lambda I) d = rhs; false when the factor fails.
    bool Step(Cholmod* c, double lambda, const std::vector<double>& rhs, std::vector<double>* d)
    {
        // CHOLMOD factors J J' + lambda I from J' itself: the normal matrix
        // is never formed, which saves the time of forming it and the
        // memory of its two triangles.
        if (c->L == nullptr) {
            c->cm.supernodal = unknowns >= kSupernodalAb ? CHOLMOD_AUTO : CHOLMOD_SIMPLICIAL;
            // Supernodes of 5 to 16 columns may hold 80 % zeros by
            // CHOLMOD's default (those of up to 4 merge whatever their
            // zeros), which padded the factor of the fit of distances alone
            // of 10,000 points to 1.30 million entries for 0.90 million
            // nonzeros, and its peak above the adjustment's; a fifth leaves
            // 1.11 million, factored as fast.
            c->cm.zrelax[0] = kZeroShare[0];
            c->cm.zrelax[1] = kZeroShare[1];
            c->cm.zrelax[2] = kZeroShare[2];
            // The fits of a frame's front have a hundred unknowns or two,
            // a thousand times over: nested dissection costs them more than
            // the fill it saves. A large one whose set-ups' orientations
            // join all the targets of each takes nested dissection alone,
            // which fills it far less than AMD (a field of 10,000 points:
            // 2.0 against 3.4 million entries, a quarter of the flops; the
            // field of 100,000 points 29 s against 38 s); ordering it by
            // AMD as well only to compare cost a seventh of distances alone
            // at 100,000 points. Pairs of points alone, as distances join
            // them, fill nearly alike under AMD (1.9 against 2.0 million at
            // 20,000 points), which orders them in a fifth of the time
            // (distances alone at 100,000 points 7.2 s to 5.9 s).
            c->cm.nmethods = 1;
            if (unknowns >= kDissectFrom && kOrientedShare * setups.size() >= static_cast<std::size_t>(unknowns)) {
                // Dissected by points rather than by unknowns: a point's
                // two coordinates and the orientations of its set-ups are
                // one vertex, which makes a third of the graph and a tenth
                // of its edges (a station's orientation joins all its
                // targets); the analysis of a field of 10,000 points took
                // four times its factorisation.
                std::vector<int> perm;
                if (ByPoints(c->Jt, &c->cm, &perm)) {
                    c->cm.method[0].ordering = CHOLMOD_GIVEN;
                    c->L = cholmod_analyze_p(c->Jt, perm.data(), nullptr, 0, &c->cm);
                }
                if (c->L == nullptr)
                    c->cm.method[0].ordering = CHOLMOD_METIS;
            }
            if (c->L == nullptr)
                c->L = cholmod_analyze(c->Jt, &c->cm);
            if (c->L == nullptr && c->cm.status == CHOLMOD_NOT_INSTALLED) {
                c->cm.method[0].ordering = CHOLMOD_AMD;  // a CHOLMOD built without METIS
                c->L = cholmod_analyze(c->Jt, &c->cm);
            }
            if (c->L == nullptr)
                return false;
            // A large fit whose factor stays simplicial (the resected
            // stations of 10,000 points, 30,000 unknowns) makes the same two
            // copies: renumbered, its peak was 62 instead of 65 MB. The small
            // fits of a frame's front are not worth the walk.
            if (c->L->is_super || unknowns >= kSupernodalAb)
                Renumber(c);
        }
        double beta[2] = {lambda, 0.0};
        const bool factored = cholmod_factorize_p(c->Jt, beta, nullptr, 0, c->L, &c->cm) && c->cm.status == CHOLMOD_OK;
        if (!factored)
            return false;
        const std::size_t n = static_cast<std::size_t>(unknowns);
        cholmod_dense* B = cholmod_allocate_dense(n, 1, n, CHOLMOD_REAL, &c->cm);
        if (B == nullptr)
            return false;
        double* bx = static_cast<double*>(B->x);
        for (std::size_t u = 0; u < n; ++u)
            bx[c->at.empty() ? u : static_cast<std::size_t>(c->at[u])] = rhs[u];
        cholmod_dense* X = cholmod_solve(CHOLMOD_A, c->L, B, &c->cm);
        cholmod_free_dense(&B, &c->cm);
        if (X == nullptr)
            return false;
        const double* xx = static_cast<const double*>(X->x);
        d->resize(n);
        for (std::size_t u = 0; u < n; ++u)
            (*d)[u] = xx[c->at.empty() ? u : static_cast<std::size_t>(c->at[u])];
        cholmod_free_dense(&X, &c->cm);
        for (double v : *d)
            if (!std::isfinite(v))
                return false;
        return true;
    }

    // Adds the step d (unscaled) to the values; the largest move of a point.
    double Apply(const std::vector<double>& d, double sign)
    {
        double moved = 0.0;
        for (int i : nodes) {
            const std::size_t ii = static_cast<std::size_t>(i);
            const double ddx = colX[ii] >= 0 ? d[static_cast<std::size_t>(colX[ii])] : 0.0;
            const double ddy = colY[ii] >= 0 ? d[static_cast<std::size_t>(colY[ii])] : 0.0;
            x[ii] += sign * ddx;
            y[ii] += sign * ddy;
            moved = std::max(moved, std::hypot(ddx, ddy));
        }
        for (int s : setups) {
            const std::size_t ss = static_cast<std::size_t>(s);
            o[ss] += sign * d[static_cast<std::size_t>(colO[ss])];
        }
        return moved;
    }

    // Levenberg-Marquardt steps; the number of steps taken, -1 when none
    // could be taken at all.
    int Solve(int maxSteps, double lambda0)
    {
        // One pattern of J' for every phase of the fit (a row left out keeps
        // its entries at weight 0): analysed once, factored anew.
        if (chol == nullptr)
            chol = std::make_unique<Cholmod>();
        Cholmod& c = *chol;
        double cost = Cost();
        if (!std::isfinite(cost))
            return -1;
        // A start whose misfits are already those of noise lies near the
        // solution in all but the modes that bend the network, and those
        // only an undamped step reaches.
        double lambda = cost <= kNear * static_cast<double>(rows.size()) ? std::min(lambda0, kUndamped) : lambda0;
        converged = false;
        int taken = 0;
        std::vector<double> rhs, scale, d;
        bool fresh = false;
        for (int step = 0; step < maxSteps; ++step) {
            if (!fresh) {
                if (!Linearise(&c, &rhs, &scale))
                    return taken;
                fresh = true;
            }
            if (!Step(&c, lambda, rhs, &d)) {
                lambda *= 10.0;
                if (lambda > 1e12)
                    break;
                continue;
            }
            // The gain the linear model promises: |f|^2 - |f - J'd|^2 with
            // (J J' + lambda I) d = J f.
            double promised = 0.0;
            for (std::size_t k = 0; k < d.size(); ++k)
                promised += d[k] * (rhs[k] + lambda * d[k]);
            for (std::size_t k = 0; k < d.size(); ++k)
                d[k] *= scale[k];
            const double moved = Apply(d, 1.0);
            const double next = Cost();
            if (next <= cost) {
                ++taken;
                // A Gauss-Newton step that lowers the sum of squares by
                // less than a thousandth of it: the next would move the
                // points by a fraction of what the noise leaves them off,
                // which the adjustment takes in its first iteration anyway.
                // (Under Huber's loss a gross error's share of the sum
                // barely changes while the points still move: there a step
                // is the last when it gains less than kStill a row. With a
                // gross error in a hundred observations the robust steps
                // converge linearly, and ran to their limit gaining a few
                // thousandths of a variance a row while a weakly held
                // point still slid by more than kMove.)
                const bool undamped = lambda <= kNearlyUndamped;
                const double gain = cost - next;
                const bool settled = undamped && (phase == kSquares ? gain < 1e-3 * cost
                                                                    : gain < kStill * static_cast<double>(rows.size()));
                // The gain the linear model promised: the damping holds back
                // more than it needs to.
                const bool linear = cost - next > 0.75 * promised;
                cost = next;
                fresh = false;
                lambda = std::max(lambda / (linear ? 1000.0 : 10.0), kUndamped);
                // A damped step moves the points less than what remains.
                if ((moved < kMove && undamped) || settled) {
                    converged = true;
                    break;
                }
            } else {
                Apply(d, -1.0);
                // A step this short that no longer lowers the sum is the
                // rounding of a fit that has converged.
                if (moved < kMove && taken > 0) {
                    converged = true;
                    break;
                }
                lambda *= 10.0;
                if (lambda > 1e12)
                    break;
            }
        }
        return taken;
    }

    // Least-squares steps; when they leave rows far beyond any noise,
    // Huber's steps, and when those leave only a few such rows, least
    // squares without those rows: their gross errors then move
    // nothing. With many such rows the network itself is not yet where its
    // observations put it, and none is left out.
    int SolveRobust(int maxSteps, double lambda0)
    {
        const std::size_t far0 = Far();
        const Values start = Save();
        // Where the constructions already fit every observation but a few
        // that miss by far more than any noise, those few may be gross
        // errors that least squares would spread over the figure (along a
        // traverse of low redundancy, so far that no later step brings it
        // back): the fit is made from the start with them left out, and, in
        // turn, the rows that the solution without them shows beyond any
        // noise too, as long as that adds any. Where what it left out misses
        // by more than anything noise gathers, or beyond noise at points
        // that many more rows within noise hold, that stands; else it is
        // compared with the fit below, and the better of the two stands
        // (fewer rows beyond any noise, then the smaller sum of Huber's
        // losses). So is a fit with a direction that a traverse found wrong
        // (its knick) among its far rows, however many there are: spread
        // along a long traverse, the rest of its closing leaves hundreds of
        // rows beyond noise, least squares spreads the wrong direction over
        // the traverse, and Huber's steps put its turn on the stations of
        // longer lever instead (150 km of traverse ended 8.45 km off).
        const Quality q0 = HuberQuality(true);
        const bool gross0 = far0 > 0 && OnlyGrossFar();
        const bool early = far0 > 0 && far0 <= MostGross();
        int cut = -1;
        Values a;
        Quality qA{};
        if ((early && Drop()) || DropKnicks()) {
            phase = kCut;
            cut = Solve(maxSteps, lambda0);
            for (int round = 0; cut >= 0 && round < kDropRounds; ++round) {
                const std::vector<char> before = dropped;
                const std::size_t far = Far();
                if (far > MostGross() || !Drop() || dropped == before)
                    break;
                const int more = Solve(maxSteps, lambda0);
                if (more < 0)
                    break;
                cut += more;
            }
            if (cut >= 0 && converged && OnlyGrossLeftOut())
                return std::max(cut, 1);
            a = Save();
            qA = HuberQuality(cut >= 0);
            Restore(start);
        }
        phase = kSquares;
        dropped.assign(rows.size(), 0);
        int taken = Solve(maxSteps, lambda0);
        // Least squares that fit every row: noise, also where the
        // constructions had gathered it at one row (the closing direction
        // of a long traverse).
        const std::size_t farSquares = Far();
        if (taken >= 0 && farSquares == 0)
            return taken;
        // Least squares that leave many times the rows beyond noise that the
        // start had spread gross errors over the network (swapped targets
        // pull by hundreds of metres): Huber's steps start from the start
        // instead, where all but those rows were already near.
        if (taken >= 0 && farSquares > kSpreadFactor * far0 + MostGross()) {
            Restore(start);
            dropped.assign(rows.size(), 0);
            taken = 0;
        }
        if (taken >= 0) {
            phase = kHuberLoss;
            const int huber = Solve(maxSteps, lambda0);
            taken += std::max(0, huber);
            const std::size_t far = Far();
            if (far > 0 && far <= MostGross() && Drop()) {
                phase = kCut;
                const int more = Solve(maxSteps, lambda0);
                taken += std::max(0, more);
            }
        }
        if (cut >= 0 && qA < HuberQuality(taken >= 0)) {
            Restore(a);
            taken = std::max(cut, 1);
        }
        // Where the start missed only by rows that look like gross errors
        // of their own, steps that end with more rows beyond any noise went
        // to another minimum (two swapped targets of a station's six sights
        // pull least squares kilometres away, and Huber's steps stay there):
        // the start stands. (Where two parts of a figure met with a gap, the
        // steps that spread it are nearer.)
        if (gross0 && q0.far < HuberQuality(taken >= 0).far) {
            Restore(start);
            return 0;
        }
        if (taken > 0)
            StartStandsLocally(start);
        return taken;
    }

    // The values and the state of the steps at one moment.
    struct Values {
        std::vector<double> x, y, o;
        std::vector<char> dropped;
        int phase = kSquares;
        bool converged = false;
    };
    Values Save() const { return Values{x, y, o, dropped, phase, converged}; }
    void Restore(const Values& v)
    {
        x = v.x;
        y = v.y;
        o = v.o;
        dropped = v.dropped;
        phase = v.phase;
        converged = v.converged;
    }

    // The rows of each free point, by its place in `nodes`: a frame's front
    // fits a few of a network's points, a thousand times over.
    // With `only`, of the nodes it marks alone (the others' lists stay
    // empty).
    std::vector<std::vector<int>> RowsOfNodes(const std::vector<char>* only = nullptr) const
    {
        std::vector<int> at(P.size(), -1);
        for (std::size_t k = 0; k < nodes.size(); ++k)
            if (only == nullptr || (*only)[static_cast<std::size_t>(nodes[k])])
                at[static_cast<std::size_t>(nodes[k])] = static_cast<int>(k);
        std::vector<std::vector<int>> rowsOf(nodes.size());
        for (std::size_t k = 0; k < rows.size(); ++k)
            for (int n : {rows[k].a, rows[k].b, rows[k].c, rows[k].d}) {
                const int j = n >= 0 ? at[static_cast<std::size_t>(n)] : -1;
                if (j >= 0 && (rowsOf[static_cast<std::size_t>(j)].empty() ||
                               rowsOf[static_cast<std::size_t>(j)].back() != static_cast<int>(k)))
                    rowsOf[static_cast<std::size_t>(j)].push_back(static_cast<int>(k));
            }
        return rowsOf;
    }

    // How many of the rows ks miss beyond noise.
    int FarOf(const std::vector<int>& ks) const
    {
        int n = 0;
        for (int k : ks)
            n += IsFar(rows[static_cast<std::size_t>(k)]) ? 1 : 0;
        return n;
    }

    // The start, point by point: a free point that, with its set-ups'
    // orientations, had fewer rows beyond any noise where it started than
    // where the steps left it, the rest as they stand, goes back there. A
    // station resected by six sights, one of them 50 gon off, was placed
    // where the five meet; least squares took it 2 km away, where the
    // minimum of its six lies, and the robust steps stayed there, while
    // elsewhere in the network gross errors that spread kept the start from
    // standing as a whole.
    void StartStandsLocally(const Values& start)
    {
        const std::vector<std::vector<int>> rowsOf = RowsOfNodes();
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            const int i = nodes[j];
            const std::size_t ii = static_cast<std::size_t>(i);
            const std::vector<int>& ks = rowsOf[j];
            const int now = ks.empty() ? 0 : FarOf(ks);
            if (now == 0 || (start.x[ii] == x[ii] && start.y[ii] == y[ii]))
                continue;
            const double xi = x[ii], yi = y[ii];
            std::vector<std::pair<int, double>> oris;
            for (int st : N(i).setups)
                if (static_cast<std::size_t>(st) < o.size() && colO[static_cast<std::size_t>(st)] >= 0)
                    oris.push_back({st, o[static_cast<std::size_t>(st)]});
            x[ii] = start.x[ii];
            y[ii] = start.y[ii];
            for (const auto& [st, v] : oris)
                o[static_cast<std::size_t>(st)] = start.o[static_cast<std::size_t>(st)];
            if (FarOf(ks) < now)
                continue;
            x[ii] = xi;
            y[ii] = yi;
            for (const auto& [st, v] : oris)
                o[static_cast<std::size_t>(st)] = v;
        }
    }

    // A point one of whose rows misses beyond noise may sit in the wrong one
    // of two minima: a point of four distances, two of them to points on
    // nearly one line through it, slides along that line, and a gross error
    // in one of the other two puts it where that one fits and the last
    // misses instead, with the two on the line still within kGross (a field
    // of 2,000 points named a right distance for the wrong one). Each row it
    // does not miss by is left out in turn and the point, with its own
    // set-ups' orientations, fitted alone to the rest by least squares, every
    // other value held; it moves where the row left out then misses beyond
    // noise, no more of its rows do than before, and its rows' squared
    // misfits, each bounded by that of a gross error, sum lowest. The count
    // of points moved.
    int Exchange()
    {
        // only the points of rows beyond noise: the rows of every point,
        // gathered at every fit, took a fiftieth of the run of a field of
        // 100,000 points that had none
        std::vector<char> touched(P.size(), 0);
        bool any = false;
        for (const Row& r : rows)
            if (IsFar(r)) {
                any = true;
                for (int n : {r.a, r.b, r.c, r.d})
                    if (n >= 0)
                        touched[static_cast<std::size_t>(n)] = 1;
            }
        if (!any)
            return 0;
        const std::vector<std::vector<int>> rowsOf = RowsOfNodes(&touched);
        int moved = 0;
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            const std::vector<int>& ks = rowsOf[j];
            const int farNow = FarOf(ks);
            if (farNow == 0)
                continue;
            const int i = nodes[j];
            const std::size_t ii = static_cast<std::size_t>(i);
            // the point's unknowns: its coordinates and its set-ups'
            // orientations, by their columns
            std::vector<int> cols;
            std::vector<double*> values;
            for (int c : {colX[ii], colY[ii]})
                if (c >= 0) {
                    cols.push_back(c);
                    values.push_back(c == colX[ii] ? &x[ii] : &y[ii]);
                }
            const std::size_t coordinates = cols.size();
            for (int st : N(i).setups)
                if (static_cast<std::size_t>(st) < o.size() && colO[static_cast<std::size_t>(st)] >= 0) {
                    cols.push_back(colO[static_cast<std::size_t>(st)]);
                    values.push_back(&o[static_cast<std::size_t>(st)]);
                }
            // Each left-out row leaves at least one row beyond the unknowns;
            // where the rows within noise are many more than the unknowns,
            // they hold the point, and one gross error cannot take it into
            // another minimum (a 3D field of 10,000 points: 3,500 points of
            // some 24 rows with a row beyond noise, 80,000 fits alone that
            // moved none, a sixth of the approximation).
            if (cols.empty() || ks.size() < cols.size() + 2 ||
                ks.size() - static_cast<std::size_t>(farNow) > cols.size() + kHeldBeyond)
                continue;
            std::vector<double> now(values.size()), best;
            for (std::size_t u = 0; u < values.size(); ++u)
                now[u] = *values[u];
            double bestLoss = TruncatedOf(ks);
            for (int out : ks) {
                for (std::size_t u = 0; u < values.size(); ++u)
                    *values[u] = now[u];
                if (IsFar(rows[static_cast<std::size_t>(out)]) || !FitAlone(ks, out, cols, values, coordinates) ||
                    !IsFar(rows[static_cast<std::size_t>(out)]) || FarOf(ks) > farNow)
                    continue;
                const double loss = TruncatedOf(ks);
                if (loss < bestLoss) {
                    bestLoss = loss;
                    best.assign(values.size(), 0.0);
                    for (std::size_t u = 0; u < values.size(); ++u)
                        best[u] = *values[u];
                }
            }
            const std::vector<double>& take = best.empty() ? now : best;
            for (std::size_t u = 0; u < values.size(); ++u)
                *values[u] = take[u];
            moved += best.empty() ? 0 : 1;
        }
        return moved;
    }

    // The sum over the rows ks of their squared weighted misfits, each at
    // most kGross squared: a row beyond any noise counts alike however far
    // it misses, so that spreading one gross error over the rows about it
    // (which lowers the sum of Huber's losses) never pays.
    double TruncatedOf(const std::vector<int>& ks) const
    {
        double sum = 0.0, f = 0.0;
        for (int k : ks) {
            if (!Misfit(rows[static_cast<std::size_t>(k)], &f))
                return HUGE_VAL;
            sum += std::min(f * f, kGross * kGross);
        }
        return sum;
    }

    // Gauss-Newton steps on the unknowns `cols` (whose values `values`
    // point to; the first `coordinates` of them coordinates, the rest
    // orientations) alone, by the rows ks but `out`, the rest held; false
    // when their normal matrix is singular or the steps do not settle.
    bool FitAlone(const std::vector<int>& ks, int out, const std::vector<int>& cols, const std::vector<double*>& values,
                  std::size_t coordinates)
    {
        const std::size_t n = cols.size();
        for (int step = 0; step < kAloneSteps; ++step) {
            std::vector<double> A(n * n, 0.0), b(n, 0.0);
            for (int k : ks) {
                if (k == out)
                    continue;
                int col[kMaxEntries];
                double val[kMaxEntries], f = 0.0;
                const int m = Entries(rows[static_cast<std::size_t>(k)], col, val, &f);
                if (m < 0)
                    return false;
                double g[kMaxEntries];
                std::size_t at[kMaxEntries];
                int used = 0;
                for (int e = 0; e < m; ++e) {
                    const auto u = std::find(cols.begin(), cols.end(), col[e]);
                    if (u == cols.end())
                        continue;
                    at[used] = static_cast<std::size_t>(u - cols.begin());
                    g[used++] = val[e];
                }
                for (int p = 0; p < used; ++p) {
                    b[at[p]] += g[p] * f;
                    for (int q = 0; q < used; ++q)
                        A[at[p] * n + at[q]] += g[p] * g[q];
                }
            }
            if (!SolveSmall(n, &A, &b))
                return false;
            // the coordinates come first, then the orientations
            bool still = true;
            for (std::size_t u = 0; u < n; ++u) {
                *values[u] += b[u];
                still = still && std::fabs(b[u]) < (u < coordinates ? kMove / 10.0 : kAloneTurn);
            }
            if (still)
                return true;
        }
        return false;
    }

    // Every row left out misses by more than anything noise gathers in a
    // figure, or beyond noise where its points are held by their other
    // rows, and no other row misses beyond noise.
    bool OnlyGrossLeftOut() const
    {
        double f = 0.0;
        std::vector<char> doubtful;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const Row& r = rows[k];
            const bool collapsed = !Misfit(r, &f);
            if (!(k < dropped.size() && dropped[k])) {
                if (collapsed || std::fabs(f) > kGross)
                    return false;
                continue;
            }
            if (collapsed || std::fabs(f) >= kContradicted)
                continue;
            // Left out when it was not, it now fits: the comparison decides.
            if (!(std::fabs(f) > kGross))
                return false;
            // The fit without it sets the row's points by their other
            // rows: where those are many more than the points' unknowns
            // and fit within noise, noise cannot gather so far there, and
            // one gross error cannot have taken the fit into another
            // minimum. (A set-up turning on a held station is not such a
            // point.)
            if (r.kind == Kind::kDirection && !Free(r.a) && colO[static_cast<std::size_t>(r.setup)] >= 0)
                return false;
            doubtful.resize(P.size(), 0);
            bool free = false;
            for (int n : {r.a, r.b, r.c, r.d})
                if (n >= 0 && Free(n)) {
                    doubtful[static_cast<std::size_t>(n)] = 1;
                    free = true;
                }
            if (!free)
                return false;
        }
        if (doubtful.empty())
            return true;
        const std::vector<std::vector<int>> rowsOf = RowsOfNodes(&doubtful);
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            const std::vector<int>& ks = rowsOf[j];
            if (!doubtful[static_cast<std::size_t>(nodes[j])])
                continue;
            if (ks.size() - static_cast<std::size_t>(FarOf(ks)) <= UnknownsOf(nodes[j]) + kHeldBeyond)
                return false;
        }
        return true;
    }

    // The unknowns of node i: its coordinates and its set-ups' orientations.
    std::size_t UnknownsOf(int i) const
    {
        const std::size_t ii = static_cast<std::size_t>(i);
        std::size_t n = (colX[ii] >= 0 ? 1 : 0) + (colY[ii] >= 0 ? 1 : 0);
        for (int st : N(i).setups)
            if (static_cast<std::size_t>(st) < o.size() && colO[static_cast<std::size_t>(st)] >= 0)
                ++n;
        return n;
    }

    // Node i has a coordinate the fit moves.
    bool Free(int i) const
    {
        const std::size_t k = static_cast<std::size_t>(i);
        return (k < colX.size() && colX[k] >= 0) || (k < colY.size() && colY[k] >= 0);
    }

    // The most rows that may be taken for gross errors: one in kMostGross,
    // and one in a fit of fewer rows (a point of four distances).
    std::size_t MostGross() const { return std::max<std::size_t>(1, rows.size() / kMostGross); }

    // The quality of the current values over every row, left out or not,
    // under Huber's losses; the worst of all where `valid` is false.
    Quality HuberQuality(bool valid)
    {
        if (!valid)
            return Quality{rows.size() + 1, HUGE_VAL};
        const int keep = phase;
        phase = kHuberLoss;
        const Quality q = Measure();
        phase = keep;
        return q;
    }

    // The loss of row k in the current phase: in the last one, a row that
    // is not dropped keeps Huber's.
    int RowPhase(std::size_t k) const { return phase == kCut && !dropped[k] ? kHuberLoss : phase; }

    // Marks the rows the last phase leaves out: those beyond kGross whose
    // points' other rows agree (a point most of whose rows miss is not yet
    // where they put it), and never so many of a point's rows that fewer
    // than three stay with it. False when none is left out.
    bool Drop()
    {
        std::vector<double> f, median;
        Misfits(&f, &median);
        std::vector<int> left = RowsByNode();
        const std::vector<int> all = left;
        dropped.assign(rows.size(), 0);
        bool any = false;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const Row& r = rows[k];
            const int ends[4] = {r.a, r.b, r.c, r.d};
            bool fits = std::fabs(f[k]) > kGross;
            for (int e : ends)
                fits = fits && (e < 0 || SaysNothing(r, e, all) ||
                                (median[static_cast<std::size_t>(e)] <= kGross &&
                                 (!Free(e) || left[static_cast<std::size_t>(e)] > 3)));
            if (!fits)
                continue;
            dropped[k] = 1;
            any = true;
            for (int e : ends)
                if (e >= 0)
                    --left[static_cast<std::size_t>(e)];
        }
        return any;
    }

    // Marks the directions that a traverse took for wrong where they miss
    // beyond kGross. False when none is.
    bool DropKnicks()
    {
        if (knickRecs.empty())
            return false;
        dropped.assign(rows.size(), 0);
        bool any = false;
        for (std::size_t k = 0; k < rows.size(); ++k)
            if (rows[k].kind == Kind::kDirection &&
                std::binary_search(knickRecs.begin(), knickRecs.end(), rows[k].rec) && IsFar(rows[k])) {
                dropped[k] = 1;
                any = true;
            }
        return any;
    }

    // A held point of one or two rows: their misfits say nothing of it, it
    // stays where it is whatever they say; nor do a given point's, whose
    // coordinates no row moves (a known station with two targets swapped has
    // four of its six rows wrong). (A direction's set-up turns with its own
    // rows, held or not; a held target of a direction does not.)
    bool SaysNothing(const Row& r, int e, const std::vector<int>& rowsOf) const
    {
        const bool angular = r.kind == Kind::kDirection || r.kind == Kind::kAngle;
        return !(angular && e == r.a) && !Free(e) && (rowsOf[static_cast<std::size_t>(e)] < 3 || AllFixed(e));
    }

    // The rows of every node.
    std::vector<int> RowsByNode() const
    {
        std::vector<int> n(P.size(), 0);
        for (const Row& r : rows)
            for (int k : {r.a, r.b, r.c, r.d})
                if (k >= 0)
                    ++n[static_cast<std::size_t>(k)];
        return n;
    }

    // The rows of every node that fit within noise, `f` their misfits;
    // after them, from P.size() on, the directions of every set-up that do.
    std::vector<int> WithinByNode(const std::vector<double>& f) const
    {
        std::vector<int> n(P.size() + S.size(), 0);
        for (std::size_t q = 0; q < rows.size(); ++q) {
            if (!(std::fabs(f[q]) <= kGross))
                continue;
            // each point once, the vertex of an angle too
            const Row& r = rows[q];
            if (r.kind == Kind::kDirection)
                ++n[P.size() + static_cast<std::size_t>(r.setup)];
            const int ends[] = {r.a, r.b, r.c, r.d};
            for (int j = 0; j < 4; ++j)
                if (ends[j] >= 0 && std::find(ends, ends + j, ends[j]) == ends + j)
                    ++n[static_cast<std::size_t>(ends[j])];
        }
        return n;
    }

    // The rows beyond kGross at the current values.
    std::size_t Far() const
    {
        std::size_t far = 0;
        for (const Row& r : rows)
            far += IsFar(r) ? 1 : 0;
        return far;
    }

    // Row r collapses or misses beyond kGross at the current values.
    bool IsFar(const Row& r) const
    {
        double m = 0.0;
        return !Misfit(r, &m) || !(std::fabs(m) <= kGross);
    }

    // The weighted misfit of every row at the current values (HUGE_VAL for
    // a row that has collapsed), and of every node the median of its rows'.
    void Misfits(std::vector<double>* f, std::vector<double>* median) const
    {
        // The misfits of each node's rows lie side by side in one array, in
        // the order of the rows: a vector of its own per node took a
        // hundred thousand allocations at every call in the field of
        // 100,000 points.
        const auto ends = [](const Row& r, int* e) {
            int n = 0;
            e[n++] = r.a;
            if (r.b != r.a)
                e[n++] = r.b;
            for (int k : {r.c, r.d})
                if (k >= 0 && k != r.a && k != r.b)
                    e[n++] = k;
            return n;
        };
        std::vector<std::size_t> start(P.size() + 1, 0);
        int e[4];
        for (const Row& r : rows)
            for (int j = 0, n = ends(r, e); j < n; ++j)
                ++start[static_cast<std::size_t>(e[j]) + 1];
        for (std::size_t i = 0; i < P.size(); ++i)
            start[i + 1] += start[i];
        std::vector<double> byNode(start.back());
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        double m = 0.0;
        f->clear();
        f->reserve(rows.size());
        for (const Row& r : rows) {
            if (!Misfit(r, &m))
                m = HUGE_VAL;
            f->push_back(m);
            for (int j = 0, n = ends(r, e); j < n; ++j)
                byNode[fill[static_cast<std::size_t>(e[j])]++] = std::fabs(m);
        }
        median->assign(P.size(), 0.0);
        for (std::size_t i = 0; i < P.size(); ++i) {
            if (start[i] == start[i + 1])
                continue;
            const auto first = byNode.begin() + static_cast<std::ptrdiff_t>(start[i]);
            const auto last = byNode.begin() + static_cast<std::ptrdiff_t>(start[i + 1]);
            const auto mid = first + (last - first) / 2;
            std::nth_element(first, mid, last);
            (*median)[i] = *mid;
        }
    }

    // The directions of row r's set-up that fit within noise: its rows, and
    // where its point is given, its sights to given points, which are no
    // rows of the fit.
    int SightsWithin(const Row& r, const std::vector<int>& within) const
    {
        int n = within[P.size() + static_cast<std::size_t>(r.setup)];
        const std::size_t ii = static_cast<std::size_t>(r.a);
        for (const Ele& e : N(r.a).ele) {
            if (e.nb == r.a || !AllFixed(e.nb))
                continue;
            const double dx = x[static_cast<std::size_t>(e.nb)] - x[ii], dy = y[static_cast<std::size_t>(e.nb)] - y[ii];
            const double d0 = std::hypot(dx, dy);
            if (!(d0 > 0.0) || Coincident(e, d0))
                continue;
            for (const Slot& sl : e.m)
                if (sl.code == kNachRichtung && sl.setup == r.setup) {
                    const double ori = o[static_cast<std::size_t>(sl.setup)];
                    const double v = WrapAngle(sl.value / kGeoRho - (std::atan2(dy, dx) - ori)) /
                                     ClassSigma(sl.rec, Kind::kDirection, d0);
                    n += std::fabs(v) <= kGross ? 1 : 0;
                }
        }
        return n;
    }

    // Row r misses by misfit f beyond any noise while the other rows of
    // both its points agree. A point agrees with its rows where most of
    // them fit it within noise, or where those that do (`within`, by
    // point) outnumber its unknowns by more than kHeldBeyond: a point with
    // half its rows beyond noise (three gross errors at a station of four
    // sights, one of them a swap of two targets) is still held where the
    // other half fits it, and the median alone took it for a point gone
    // wrong and named none of them. A given point's set-up has only its
    // orientation to find: two of its directions that fit within noise
    // hold it (a known station of four sights with two targets swapped has
    // half its rows beyond noise, and its fitted orientation is that of the
    // other two).
    bool LooksGross(const Row& r, double f, const std::vector<double>& median, const std::vector<int>& rowsOf,
                    const std::vector<int>& within) const
    {
        const auto agrees = [&](int e) {
            const std::size_t k = static_cast<std::size_t>(e);
            if (r.kind == Kind::kDirection && e == r.a && AllFixed(e) && SightsWithin(r, within) >= 2)
                return true;
            return SaysNothing(r, e, rowsOf) || median[k] <= kGross ||
                   static_cast<std::size_t>(within[k]) > UnknownsOf(e) + kHeldBeyond;
        };
        const double a = std::fabs(f);
        return a > kGross && std::isfinite(a) && agrees(r.a) && agrees(r.kind == Kind::kAngle ? r.d : r.b);
    }

    // Every row beyond any noise looks like a gross error of its own.
    bool OnlyGrossFar() const
    {
        std::vector<double> f, median;
        Misfits(&f, &median);
        const std::vector<int> rowsOf = RowsByNode();
        const std::vector<int> within = WithinByNode(f);
        for (std::size_t k = 0; k < rows.size(); ++k)
            if (std::fabs(f[k]) > kGross && !LooksGross(rows[k], f[k], median, rowsOf, within))
                return false;
        return true;
    }

    // Observations that miss by far more than their accuracy while the
    // other observations of both their points agree: gross errors of those
    // observations, not of a point. The mean square of the other rows'
    // misfits is returned: a gross error is named, not taken for a figure
    // gone wrong.
    double GrossErrors(std::vector<GrossError>* out) const
    {
        std::vector<double> f, median;
        Misfits(&f, &median);
        const std::vector<int> rowsOf = RowsByNode();
        const std::vector<int> within = WithinByNode(f);
        out->clear();
        double sum = 0.0;
        std::size_t counted = 0;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const Row& r = rows[k];
            const double a = std::fabs(f[k]);
            const bool angular = r.kind == Kind::kDirection || r.kind == Kind::kAngle;
            const int end = r.kind == Kind::kAngle ? r.d : r.b;
            if (LooksGross(r, f[k], median, rowsOf, within)) {
                const double misfit = f[k] * r.sigma * (angular ? kGeoRho : 1.0);
                const int kind = r.kind == Kind::kDirection ? 0
                                 : r.kind == Kind::kDistance ? 1
                                 : r.kind == Kind::kAngle    ? 3
                                                             : 2;
                out->push_back(GrossError{r.rec, r.a, end, kind, misfit, a});
                continue;
            }
            sum += f[k] * f[k];
            ++counted;
        }
        FixedSightErrors(f, out);
        std::stable_sort(out->begin(), out->end(),
                         [](const GrossError& x, const GrossError& y) { return x.ratio > y.ratio; });
        return counted > 0 ? sum / static_cast<double>(counted) : 0.0;
    }

    // Directions and distances between two fixed points (or points placed
    // by GNSS baselines, which every fit holds) are no rows of the fit
    // (they move nothing), but a wrong one shows all the same: a distance
    // against the points, a direction against the other sights of its
    // set-up, which orient it, where those agree. (Held on it, the set-up
    // turned every other sight by its error.) `f` are the rows' misfits.
    void FixedSightErrors(const std::vector<double>& f, std::vector<GrossError>* out) const
    {
        std::vector<std::vector<double>> bySetup(S.size());
        for (std::size_t k = 0; k < rows.size(); ++k)
            if (rows[k].kind == Kind::kDirection)
                bySetup[static_cast<std::size_t>(rows[k].setup)].push_back(std::fabs(f[k]));
        // given fixed or placed by baselines, not only held by this fit: a
        // point that keeps rough coordinates from the input is no base to
        // judge a sight by
        std::vector<char> base(P.size(), 0);
        for (std::size_t ii = 0; ii < P.size(); ++ii) {
            const int i = static_cast<int>(ii);
            base[ii] = N(i).known[0] && !Free(i) && (AllFixed(i) || HeldByBaselines(i));
        }
        const auto fixed = [&](int i) { return base[static_cast<std::size_t>(i)] != 0; };
        for (std::size_t ii = 0; ii < P.size(); ++ii) {
            const int i = static_cast<int>(ii);
            if (!fixed(i))
                continue;
            for (const Ele& e : N(i).ele) {
                if (e.nb == i || !fixed(e.nb))
                    continue;
                const double dx = x[static_cast<std::size_t>(e.nb)] - x[ii], dy = y[static_cast<std::size_t>(e.nb)] - y[ii];
                const double d0 = std::hypot(dx, dy);
                if (!(d0 > 0.0) || Coincident(e, d0))
                    continue;
                for (const Slot& sl : e.m) {
                    double h = sl.value;
                    if (sl.code == kStreckeNach || (sl.code == kDistanzNach && Horizontal(e, sl, &h))) {
                        const double sigma = ClassSigma(sl.rec, Kind::kDistance, h);
                        const double v = (h - d0) / sigma;
                        if (std::fabs(v) > kGross && std::isfinite(v))
                            out->push_back(GrossError{sl.rec, i, e.nb, 1, v * sigma, std::fabs(v)});
                        continue;
                    }
                    if (sl.code != kNachRichtung || !S[static_cast<std::size_t>(sl.setup)].oriented)
                        continue;
                    std::vector<double>& others = bySetup[static_cast<std::size_t>(sl.setup)];
                    if (others.size() < 2)
                        continue;
                    std::nth_element(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(others.size() / 2),
                                     others.end());
                    if (!(others[others.size() / 2] <= kGross))
                        continue;
                    const double sigma = ClassSigma(sl.rec, Kind::kDirection, d0);
                    const double v =
                        WrapAngle(sl.value / kGeoRho - (std::atan2(dy, dx) - o[static_cast<std::size_t>(sl.setup)])) / sigma;
                    if (std::fabs(v) > kGross)
                        out->push_back(GrossError{sl.rec, i, e.nb, 0, v * sigma * kGeoRho, std::fabs(v)});
                }
            }
        }
    }

    // A fitted point that most of its observations still contradict by far
    // more than any accuracy, after the fit, was placed from a figure gone
    // wrong that no step could repair: it is opened again (and its set-ups),
    // so that it is named as open instead of passed on as a value.
    void OpenContradicted() const
    {
        std::vector<double> f, median;
        Misfits(&f, &median);
        for (int i : nodes) {
            if (!(median[static_cast<std::size_t>(i)] > kContradicted))
                continue;
            Node& n = N(i);
            Log(43, NameOf(i).c_str());
            Log(42, "\t\t-> widerspricht den Beobachtungen, bleibt offen");
            Contradicted was{i, {n.c[0], n.c[1]}, {}};
            FindRec(&PunktListe, n.key);
            if (n.x0nr[0] != -1)
                PKT.c[0] = 0.0;
            if (n.x0nr[1] != -1)
                PKT.c[1] = 0.0;
            n.c[0] = PKT.c[0];
            n.c[1] = PKT.c[1];
            RewriteRec(&PunktListe);
            n.known[0] = n.known[1] = n.known[2] = false;
            SetPlaced(&n, false);
            n.unchecked = false;
            ok += Unknowns(n, 2);
            for (int st : n.setups) {
                Setup& x = S[static_cast<std::size_t>(st)];
                if (!x.oriented || x.fixed)
                    continue;
                was.setups.emplace_back(st, x.ori);
                FindRec(&StdPkte, st);
                STD.oriented = false;
                RewriteRec(&StdPkte);
                x.oriented = false;
                ++ok;
            }
            const auto same = std::find_if(contradicted.begin(), contradicted.end(),
                                           [i](const Contradicted& c) { return c.node == i; });
            if (same != contradicted.end())
                *same = std::move(was);
            else
                contradicted.push_back(std::move(was));
        }
    }

    // The orientations of the set-ups as they now stand.
    void TakeOrientations()
    {
        // every set-up, also one held on fixed points that was oriented
        // again by its sights
        for (std::size_t s = 0; s < S.size() && s < o.size(); ++s)
            o[s] = S[s].ori / kGeoRho;
    }

    // Writes and logs what changed by at least what the log shows: a network
    // whose constructions already fit keeps its values and its log.
    void Write(int steps) const
    {
        std::vector<int> moved, turned;
        for (int i : nodes) {
            const std::size_t ii = static_cast<std::size_t>(i);
            if (!std::isfinite(x[ii]) || !std::isfinite(y[ii]))
                return;
            if (std::fabs(x[ii] - N(i).c[0]) >= kShown || std::fabs(y[ii] - N(i).c[1]) >= kShown)
                moved.push_back(i);
        }
        for (int s : setups) {
            const double og = NormalWinkel(o[static_cast<std::size_t>(s)] * kGeoRho);
            if (std::fabs(Reduziere200(og - S[static_cast<std::size_t>(s)].ori)) >= kShownGon)
                turned.push_back(s);
        }
        if (moved.empty() && turned.empty())
            return;
        Log(73, FormatText("%4d Einpassen(%d Punkte, %d Runden)", ok, static_cast<int>(nodes.size()), steps).c_str());
        for (int i : moved) {
            Log(43, NameOf(i).c_str());
            PrintDIFF(i, x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)]);
        }
        for (int s : turned) {
            FindRec(&StdPkte, s);
            Log(73, FormatText("%4d %s(%d)=Einpassen()", ok, GetName(STD.id), s).c_str());
            SetOrientation(s, NormalWinkel(o[static_cast<std::size_t>(s)] * kGeoRho),
                           S[static_cast<std::size_t>(s)].basis);
        }
    }
};

}  // namespace

// The distance of an edge: a horizontal one, else a slope one reduced with a
// zenith angle between the two points; false when there is none.
bool EdgeDistance(const Ele& e, double* d)
{
    const Slot* slope = nullptr;
    for (const Slot& s : e.m) {
        if (s.code == kStreckeNach || s.code == kStreckeVon) {
            *d = s.value;
            return true;
        }
        if ((s.code == kDistanzNach || s.code == kDistanzVon) && slope == nullptr)
            slope = &s;
    }
    return slope != nullptr && Horizontal(e, *slope, d);
}

bool OnOneMark(const Ele& e)
{
    double d;
    return EdgeDistance(e, &d) && !(std::fabs(d) >= kKuerzesterSchenkel);
}

void FitFrame(const std::vector<char>& in, std::vector<std::complex<double>>* z, const std::vector<char>& turned,
              std::vector<double>* ori, int a, int b, int maxSteps, const std::vector<int>* loose)
{
    Fit fit;
    fit.CollectFrame(in, *z, turned, *ori, a, b, loose);
    if (fit.nodes.empty() || fit.rows.empty() || fit.SolveRobust(maxSteps, kLambdaFrame) <= 0)
        return;
    for (int i : fit.nodes)
        (*z)[static_cast<std::size_t>(i)] =
            std::complex<double>(fit.x[static_cast<std::size_t>(i)], fit.y[static_cast<std::size_t>(i)]);
    for (int st : fit.setups)
        (*ori)[static_cast<std::size_t>(st)] = fit.o[static_cast<std::size_t>(st)];
}

bool SolveSymmetric(int n, const std::vector<double>& diag, const std::vector<SymEntry>& off, std::vector<double>* b)
{
    // No ridge: the modes of a large figure that bend it least lie far
    // below one.
    Factor F;
    F.Build(n, diag, off, 0.0);
    if (!F.ok)
        return false;
    std::vector<double> second(static_cast<std::size_t>(n), 0.0);
    if (!F.Solve(n, b, &second))
        return false;
    for (double v : *b)
        if (!std::isfinite(v))
            return false;
    return true;
}

std::vector<GrossError> grossErrors;
std::vector<Contradicted> contradicted;

namespace {

// Einpassen; with `onlyWhenOff` without its steps where the pair fit
// already brings every observation among the placed points within its
// accuracy.
double FitPlaced(int maxSteps, bool reopen, bool onlyWhenOff)
{
    // A fit that converged, with nothing written or opened since, would
    // find what it found: the passes fit what they placed, and the end fits
    // it once more.
    static long seen = -1;
    static int seenOk = -1;
    static double seenMisfit = 0.0;
    ReOrient();
    if (seen == changes && seenOk == ok)
        return seenMisfit;
    seen = -1;
    Fit fit;
    fit.Collect();
    if (fit.nodes.empty() || fit.rows.empty())
        return 0.0;
    fit.Start();
    // Where the pair fit already brought every observation within its
    // accuracy, the steps would only move the points within the noise.
    bool settled = false;
    if (onlyWhenOff) {
        const Fit::Quality q = fit.Measure();
        settled = q.far == 0 && q.cost <= static_cast<double>(fit.rows.size());
    }
    const int steps = settled ? 0 : fit.SolveRobust(maxSteps, kLambda);
    const int exchanged = steps >= 0 ? fit.Exchange() : 0;
    if (steps > 0 || settled || exchanged > 0) {
        fit.Write(steps);
        BaselinesAgain();
    }
    // A set-up whose sights the robust steps left out, after gross errors
    // had pulled it in the least-squares ones, has nothing that holds its
    // orientation, and the steps may leave it anywhere; its sights, now
    // fitted, give it back before misfits are named.
    ReOrient();
    fit.TakeOrientations();
    if (!std::isfinite(fit.Cost())) {
        grossErrors.clear();
        fit.OpenContradicted();
        return HUGE_VAL;
    }
    const double misfit = fit.GrossErrors(&grossErrors);
    const int before = ok;
    if (reopen)
        fit.OpenContradicted();
    if (fit.converged && ok == before) {
        seen = changes;
        seenOk = ok;
        seenMisfit = misfit;
    }
    return misfit;
}

}  // namespace

double Einpassen(int maxSteps, bool reopen) { return FitPlaced(maxSteps, reopen, false); }

void FitBetweenPasses() { FitPlaced(kFitStepsBetween, true, true); }

}  // namespace approx
