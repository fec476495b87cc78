// Fitting the points that the constructions placed to all their pairs of a
// direction and a distance at once.
//
// Every construction rests on a few observations, and a chain of them
// gathers their errors along its length: on a grid of 100 x 100 points the
// first traverse alone, 99 legs between two corners, is off by half a metre
// and more, and every point built on it inherits that. A pair of a direction
// r from a set-up with orientation o at point a and a distance d to point b
// says b - a = d (cos(o + r), sin(o + r)). Weighted with 1/d, as the errors
// of a longer pair are larger, the positions that fit all pairs best with the
// orientations held solve the weighted Laplacian system of the graph of
// pairs, with the points not placed here held; the orientations that fit
// best with the positions held are, set-up by set-up, the argument of
// sum (b - a) e^(-i r) over its sights to known points: the mean of bearing
// minus reading weighted by length, as the passes orient. The two steps
// alternate until no point moves by more than kMove; L stays the same, so it
// is factored once (CHOLMOD). Only points all of whose observations to known
// points come in such pairs take part: a point that a resection or an
// intersection placed keeps what its directions alone say.
//
// Owns nothing beyond one call. Invariant: a held point, and every value with
// an unknown index of -1, keeps its value; the count of open unknowns does
// not change.
#include <cholmod.h>

#include <cmath>
#include <complex>
#include <vector>

#include "adjust/equations.h"
#include "approx/graph.h"
#include "geodesy/geometry.h"
#include "model/access.h"
#include "model/network.h"
#include "support/alloc.h"
#include "support/messages.h"

namespace approx {

namespace {

constexpr double kMove = 0.0005;  // m: the points stand still
constexpr int kMaxRounds = 50;
// Half the last digit the log shows of a coordinate.
constexpr double kShown = 0.0005;

using C = std::complex<double>;

struct Pair {
    int a, b;  // station and target node
    int setup;
    std::complex<double> reading;  // e^(i r)
    double dist;
};

C Pos(int i) { return C(N(i).c[0], N(i).c[1]); }

C Unit(double gon) { return std::polar(1.0, gon / kGeoRho); }

struct Entry {
    int row, col;
    double value;
};

// The distance of an edge: a horizontal one, else a slope one reduced with a
// zenith angle between the two points; false when there is none.
bool EdgeDistance(const Ele& e, double* d)
{
    const Slot* slope = nullptr;
    const Slot* zenith = nullptr;
    for (const Slot& s : e.m) {
        if (s.code == kStreckeNach || s.code == kStreckeVon) {
            *d = s.value;
            return true;
        }
        if ((s.code == kDistanzNach || s.code == kDistanzVon) && slope == nullptr)
            slope = &s;
        if ((s.code == kZenitNach || s.code == kZenitVon) && zenith == nullptr)
            zenith = &s;
    }
    if (slope == nullptr || zenith == nullptr)
        return false;
    *d = slope->value * std::sin(zenith->value / kGeoRho);
    return true;
}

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
bool TakesPart(int i)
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
    void Build(int n, const std::vector<double>& diag, const std::vector<Entry>& off)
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
            tx[k] = diag[static_cast<std::size_t>(r)] * (1.0 + 1e-8);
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

}  // namespace

namespace {

// The state of one fit: the free points (index into the system per node, -1
// held), the pairs, the sights the orientations are fitted to, and the
// current positions and orientations.
struct Fit {
    std::vector<int> free, nodes;
    std::vector<Pair> pairs, sights;
    std::vector<char> fits;  // by set-up: its orientation is fitted
    std::vector<C> pos, turn;
    std::vector<double> ori;

    bool Collect()
    {
        free.assign(P.size(), -1);
        for (std::size_t i = 0; i < P.size(); ++i)
            if (TakesPart(static_cast<int>(i))) {
                free[i] = static_cast<int>(nodes.size());
                nodes.push_back(static_cast<int>(i));
            }
        if (nodes.empty())
            return false;
        ForKnownSights([&](int i, const Ele& e, const Slot& s) {
            double d;
            // A pair of length 0 would weigh infinitely.
            if ((free[static_cast<std::size_t>(i)] >= 0 || free[static_cast<std::size_t>(e.nb)] >= 0) &&
                S[static_cast<std::size_t>(s.setup)].oriented && EdgeDistance(e, &d) && d > 0.0)
                pairs.push_back(Pair{i, e.nb, s.setup, Unit(s.value), d});
        });
        // Fitted: every set-up with a pair that is not fixed and does not
        // stand on a fixed point sighting fixed points (those keep theirs),
        // to all its sights to known points.
        fits.assign(S.size(), 0);
        for (const Pair& p : pairs)
            if (!S[static_cast<std::size_t>(p.setup)].fixed && !OnFixedPoints(p.a, p.setup))
                fits[static_cast<std::size_t>(p.setup)] = 1;
        ForKnownSights([&](int i, const Ele& e, const Slot& s) {
            if (fits[static_cast<std::size_t>(s.setup)])
                sights.push_back(Pair{i, e.nb, s.setup, Unit(s.value), 0.0});
        });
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
            const int fa = free[static_cast<std::size_t>(p.a)], fb = free[static_cast<std::size_t>(p.b)];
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

    void Orientations()
    {
        std::vector<C> sum(S.size(), C(0.0, 0.0));
        for (const Pair& p : sights)
            sum[static_cast<std::size_t>(p.setup)] +=
                (pos[static_cast<std::size_t>(p.b)] - pos[static_cast<std::size_t>(p.a)]) * std::conj(p.reading);
        for (std::size_t s = 0; s < S.size(); ++s)
            if (fits[s] && std::abs(sum[s]) > 0.0) {
                turn[s] = sum[s] / std::abs(sum[s]);
                ori[s] = NormalWinkel(std::arg(sum[s]) * kGeoRho);
            }
    }

    // One solve of the positions with the orientations held; the largest
    // move, or -1 when the solve fails.
    double Positions(Factor* F)
    {
        std::vector<double> rx(nodes.size(), 0.0), ry(nodes.size(), 0.0);
        for (const Pair& p : pairs) {
            const C v = turn[static_cast<std::size_t>(p.setup)] * p.reading -
                        (pos[static_cast<std::size_t>(p.b)] - pos[static_cast<std::size_t>(p.a)]) / p.dist;
            const int fa = free[static_cast<std::size_t>(p.a)], fb = free[static_cast<std::size_t>(p.b)];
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

    // Writes and logs what changed by at least what the log shows: a network
    // whose constructions already fit keeps its values and its log.
    void Write(int rounds) const
    {
        std::vector<int> moved, turned;
        for (int i : nodes)
            if (std::fabs(pos[static_cast<std::size_t>(i)].real() - N(i).c[0]) >= kShown ||
                std::fabs(pos[static_cast<std::size_t>(i)].imag() - N(i).c[1]) >= kShown)
                moved.push_back(i);
        for (std::size_t s = 0; s < S.size(); ++s)
            if (fits[s] && std::fabs(Reduziere200(ori[s] - S[s].ori)) >= kShownGon)
                turned.push_back(static_cast<int>(s));
        if (moved.empty() && turned.empty())
            return;
        const int n = static_cast<int>(nodes.size());
        Log(73, FormatText("%4d Einpassen(%d Punkte, %d Runden)", ok, n, rounds).c_str());
        for (int i : moved) {
            Log(43, NameOf(i).c_str());
            PrintDIFF(i, pos[static_cast<std::size_t>(i)].real(), pos[static_cast<std::size_t>(i)].imag());
        }
        for (int s : turned) {
            FindRec(&StdPkte, s);
            Log(73, FormatText("%4d %s(%d)=Einpassen()", ok, GetName(STD.id), s).c_str());
            SetOrientation(s, ori[static_cast<std::size_t>(s)], S[static_cast<std::size_t>(s)].basis);
        }
    }
};

}  // namespace

void Einpassen()
{
    Fit fit;
    if (!fit.Collect())
        return;
    Factor F;
    fit.Factorise(&F);
    if (!F.ok)
        return;
    int rounds = 0;
    while (rounds < kMaxRounds) {
        fit.Orientations();
        const double moved = fit.Positions(&F);
        if (moved < 0.0)
            return;
        ++rounds;
        if (moved < kMove)
            break;
    }
    fit.Write(rounds);
}

}  // namespace approx
