// Points that the passes could not reach from the known points, placed in a
// local frame of their own and carried into the network's frame by the
// known points the local frame reaches.
//
// The passes grow from known points and oriented set-ups: a network of
// directions only whose known points lie far apart, none sighting another,
// gives them no orientation to start from, although the observations
// determine it as a whole. Here the frame starts anywhere: a station at the
// origin with its first reading as orientation 0 and its first target at the
// length of their distance (1000 m without one). Where directions tie
// triangles to that first leg, the shape of all that they make rigid is one
// linear solve (see Frame::Shape); the rest grows by the same
// figures as the passes, written on the complex plane z = x + i y with
// bearings from x towards y: polar points z = a + d e^(i t), forward
// intersections of two rays that point forward, arc sections whose side
// another observation decides (or, when nothing else is left, across the
// base from the triangle already on it), resections of a set-up with three sights and
// a fourth to check them; each placed only when its rays or circles cut at
// kStrong or better and an observation beyond those it rests on confirms it,
// the best of a round first, and checked against every observation to the
// frame before it counts (else taken alone, confirmed ones first, when no
// such figure is left); a point where more rays cut
// takes their best meeting point, and the front of the frame is fitted to
// its observations every few rounds, what lies behind held, so that its
// chains do not gather their errors; at the end the whole frame is fitted
// (its first two points held). Then the similarity
// Z = t + m z (or t + m conj(z), for distances alone) that fits the frame's
// known points best carries the new points and orientations over: without
// two known points in the frame nothing is written, as nothing fixes it.
//
// Owns nothing beyond one call. Invariant: only points the passes left open
// and set-ups they left unoriented are written, each logged as old minus
// new value.
#include <algorithm>
#include <cmath>
#include <complex>
#include <set>
#include <vector>

#include "adjust/equations.h"
#include "approx/graph.h"
#include "model/access.h"
#include "model/network.h"
#include "support/messages.h"

namespace approx {

namespace {

using C = std::complex<double>;

constexpr double kStrong = 0.3;   // sine of the cut angle (about 19 gon)
constexpr double kWeak = 0.05;    // taken only when nothing stronger is left
constexpr double kLength = 1000.0;  // m: the first leg without a distance
constexpr double kGuess = 0.2;     // the weight of an arc section's side by guess
constexpr int kFigureRows = 2;     // the observations a polar, cut or arc section rests on
constexpr std::size_t kFrameFitFrom = 64;  // frame nodes placed since the last fit of its front
constexpr int kFrontRounds = 4;            // rounds between two fits of the front
constexpr std::size_t kFrameFitShare = 20;  // a frame fitted whole grows by one node in this many before the next
constexpr std::size_t kShapeFrom = 8;      // points from which a rigid figure is solved at once
// A triangle's misfit after the solve of its shape (radians across its
// side) is a gross error beyond this many times the median misfit, and in
// any case beyond kTriangleFloor (about 6 mgon); at most kShapeRounds + 1
// rounds leave such triangles out, each solving again without them.
constexpr double kTriangleNoise = 10.0, kTriangleFloor = 1e-4;
constexpr int kShapeRounds = 3;
// The scale of a measured frame held by two known points, off 1 by at most
// this, vouches for them.
constexpr double kPassScale = 2e-3;
// The median misfit of the triangles (radians) beyond which a shape is not
// taken at all.
constexpr double kShapeSpoiled = 1e-3;
// A frame whose distances say its scale is off by more than this share is
// scaled to them.
constexpr double kRescale = 1e-3;

// The agreement a check asks: metres across a sight, plus a share of its
// length (the frame's scale is the first leg's until the known points fix
// it).
double Tolerance(double d) { return 0.05 + 2e-4 * d; }

C Ray(double radians) { return std::polar(1.0, radians); }

// The triangles of the directions: two set-ups at A and B that both sight
// each other's point and a third point C give the triangle's angles at A
// and B and so its shape, C - A = k (B - A) with k = sin(b) / sin(c) e^(i a).
struct Triangle {
    int a, b, c;
    C k;
};
struct Triangles {
    std::vector<Triangle> tri;
    std::vector<std::vector<int>> at;  // by node
};

Triangles FindTriangles()
{
    Triangles T;
    struct Sight {
        int node, setup;
        double r;  // radians
    };
    // The directions of each node, by set-up.
    std::vector<std::vector<Sight>> sights(P.size());
    for (std::size_t ii = 0; ii < P.size(); ++ii)
        for (const Ele& e : P[ii].ele)
            if (e.nb != static_cast<int>(ii))
                for (const Slot& x : e.m)
                    if (x.code == kNachRichtung)
                        sights[ii].push_back(Sight{e.nb, x.setup, x.value / kGeoRho});
    constexpr double kPi = 3.14159265358979323846, kMinAngle = 0.15;
    std::vector<Triangle>& tri = T.tri;
    std::vector<std::vector<int>>& at = T.at;
    at.assign(P.size(), {});
    for (std::size_t ii = 0; ii < P.size(); ++ii) {
        const int a = static_cast<int>(ii);
        const std::vector<Sight>& sa = sights[ii];
        for (const Sight& sb : sa)
            for (const Sight& sc : sa) {
                // Each triangle once at A: its sides to B and C in
                // the order of their points.
                if (sb.setup != sc.setup || sb.node >= sc.node)
                    continue;
                const int b = sb.node, c = sc.node;
                const double alpha = WrapAngle(sc.r - sb.r);
                // The angle at B between its sights to C and to A, in
                // one set-up.
                bool found = false;
                double beta = 0.0;
                const std::vector<Sight>& from = sights[static_cast<std::size_t>(b)];
                for (std::size_t u = 0; u < from.size() && !found; ++u)
                    if (from[u].node == a)
                        for (const Sight& y : from)
                            if (y.node == c && y.setup == from[u].setup) {
                                beta = WrapAngle(from[u].r - y.r);
                                found = true;
                                break;
                            }
                if (!found || alpha * beta <= 0.0)
                    continue;
                const double gamma = kPi - std::fabs(alpha) - std::fabs(beta);
                if (std::fabs(alpha) < kMinAngle || std::fabs(beta) < kMinAngle || gamma < kMinAngle)
                    continue;
                const int t = static_cast<int>(tri.size());
                tri.push_back(Triangle{a, b, c, std::sin(std::fabs(beta)) / std::sin(gamma) * Ray(alpha)});
                at[ii].push_back(t);
                at[static_cast<std::size_t>(b)].push_back(t);
                at[static_cast<std::size_t>(c)].push_back(t);
            }
    }
    return T;
}

struct Frame {
    std::vector<char> in;      // by node: placed in the frame
    std::vector<C> z;          // by node
    std::vector<char> turned;  // by set-up: oriented in the frame
    std::vector<double> ori;   // by set-up, radians
    bool directions = false;   // a direction was used: no mirror image
    std::size_t shaped = 0;    // nodes placed by the solve of its shape
    bool measured = false;     // the first leg has a measured distance: so has the frame's scale
    std::vector<int> order;    // nodes in the order they were placed

    explicit Frame(std::size_t nodes)
        : in(nodes, 0), z(nodes, C(0.0, 0.0)), turned(S.size(), 0), ori(S.size(), 0.0)
    {
    }

    void Place(int i, C at)
    {
        in[static_cast<std::size_t>(i)] = 1;
        z[static_cast<std::size_t>(i)] = at;
        order.push_back(i);
    }

    // Orients every set-up at the given frame nodes that has sights to the
    // frame: the circular mean of bearing minus reading over the sights that
    // agree with their median on the circle (weighted by length), so that a
    // wrong sight turns its set-up by nothing; of two that disagree, the
    // longer stands.
    void Orient(const std::vector<int>& nodes, bool again = false)
    {
        struct Vote {
            C d;         // the sight's vector times the conjugate reading
            double arg;  // its argument
            double tol;  // radians
        };
        std::vector<Vote> votes;
        for (int i : nodes)
            for (int s : N(i).setups) {
                if (!in[static_cast<std::size_t>(i)] || (turned[static_cast<std::size_t>(s)] && !again))
                    continue;
                votes.clear();
                for (const Ele& e : N(i).ele) {
                    if (e.nb == i || !in[static_cast<std::size_t>(e.nb)])
                        continue;
                    const C d = z[static_cast<std::size_t>(e.nb)] - z[static_cast<std::size_t>(i)];
                    if (std::abs(d) == 0.0 || OnOneMark(e))
                        continue;
                    for (const Slot& x : e.m)
                        if (x.code == kNachRichtung && x.setup == s) {
                            const C v = d * std::conj(Ray(x.value / kGeoRho));
                            votes.push_back(Vote{v, std::arg(v), Tolerance(std::abs(d)) / std::abs(d)});
                        }
                }
                if (votes.empty())
                    continue;
                std::vector<std::pair<double, double>> weighted;
                weighted.reserve(votes.size());
                for (const Vote& w : votes)
                    weighted.push_back({w.arg, std::abs(w.d)});
                const double centre = CircularMedian(weighted);
                C sum(0.0, 0.0);
                for (const Vote& w : votes)
                    if (std::fabs(WrapAngle(w.arg - centre)) <= w.tol)
                        sum += w.d;
                if (std::abs(sum) > 0.0) {
                    turned[static_cast<std::size_t>(s)] = 1;
                    ori[static_cast<std::size_t>(s)] = std::arg(sum);
                }
            }
    }

    // A point that a weak figure put where the observations to the points
    // placed after it disagree (an arc section on the side nothing decided
    // yet) would hold the whole fit of the frame hundreds of metres off in
    // one place, for many steps: before that fit, such a point is placed
    // again by the best figure the frame now gives it, where that agrees.
    void Repair()
    {
        for (std::size_t k = 2; k < order.size(); ++k) {
            const int j = order[k];
            const std::size_t jj = static_cast<std::size_t>(j);
            if (Agrees(j, z[jj]))
                continue;
            in[jj] = 0;
            const Candidate c = Best(j);
            in[jj] = 1;
            if (c.strength >= kWeak)
                z[jj] = c.at;
        }
    }

    // A frame whose first leg has a measured distance takes its scale from
    // it, and a wrong first leg (a swapped target, a mistyped distance)
    // scales every point by its error, which no fit holding that leg
    // undoes: the frame is scaled by the median ratio of its observed
    // distances to its own where that is far from 1.
    void Rescale()
    {
        if (!measured || order.size() < 3)
            return;
        std::vector<double> ratio;
        for (int i : order)
            for (const Ele& e : N(i).ele) {
                double d;
                if (e.nb <= i || !in[static_cast<std::size_t>(e.nb)] || !EdgeDistance(e, &d))
                    continue;
                const double here = std::abs(z[static_cast<std::size_t>(e.nb)] - z[static_cast<std::size_t>(i)]);
                if (here > 0.0 && d > 0.0)
                    ratio.push_back(d / here);
            }
        if (ratio.size() < 3)
            return;
        std::nth_element(ratio.begin(), ratio.begin() + static_cast<std::ptrdiff_t>(ratio.size() / 2), ratio.end());
        const double m = ratio[ratio.size() / 2];
        if (std::fabs(m - 1.0) <= kRescale)
            return;
        const C a = z[static_cast<std::size_t>(order[0])];
        for (int i : order)
            z[static_cast<std::size_t>(i)] = a + m * (z[static_cast<std::size_t>(i)] - a);
    }

    // The observations of node j to the frame agree with position q: all of
    // them, or (unless `strict`) so many more than those that do not that a
    // gross error among them explains the few (at least twice as many and two
    // more, as the passes ask of a point's consensus).
    bool Agrees(int j, C q, bool strict = false) const
    {
        return SupportOf(j, q).Holds(strict);
    }

    // How many of the observations of node j to the frame agree with
    // position q, and how many do not.
    struct Support {
        int agree = 0, disagree = 0;
        bool Holds(bool strict = false) const { return disagree == 0 || (!strict && agree >= 2 * disagree + 2); }
    };
    Support SupportOf(int j, C q) const
    {
        int agree = 0, disagree = 0;
        for (const Ele& e : N(j).ele) {
            if (e.nb == j || !in[static_cast<std::size_t>(e.nb)])
                continue;
            const C a = z[static_cast<std::size_t>(e.nb)];
            const double dist = std::abs(q - a);
            double d;
            if (EdgeDistance(e, &d))
                ++(std::fabs(d - dist) > Tolerance(dist) ? disagree : agree);
            for (const Slot& x : e.m) {
                // A reading at the neighbour towards j, or at j towards it.
                C from = a, to = q;
                if (x.code == kNachRichtung)
                    std::swap(from, to);
                else if (x.code != kVonRichtung)
                    continue;
                if (!turned[static_cast<std::size_t>(x.setup)] || dist == 0.0 || OnOneMark(e))
                    continue;
                const double t = std::arg(to - from);
                const double miss = WrapAngle(t - ori[static_cast<std::size_t>(x.setup)] - x.value / kGeoRho);
                ++(std::fabs(miss) * dist > Tolerance(dist) ? disagree : agree);
            }
        }
        return Support{agree, disagree};
    }

    // A frame node with observations to both a and b, or -1.
    int Common(int a, int b) const
    {
        for (const Ele& e : N(a).ele)
            if (e.nb != a && e.nb != b && in[static_cast<std::size_t>(e.nb)] && EdgeTo(b, e.nb) != nullptr)
                return e.nb;
        return -1;
    }

    struct Candidate {
        double strength = 0.0;
        C at;
        bool direction = false;
        bool confirmed = false;  // an observation beyond those it rests on agrees
    };

    // A figure that nothing confirms counts as weak, however well its rays
    // or circles cut.
    static bool Strong(const Candidate& c) { return c.confirmed && c.strength >= kStrong; }

    // Confirmed figures first, then the better cut.
    static bool Before(const Candidate& a, const Candidate& b)
    {
        return a.confirmed != b.confirmed ? a.confirmed : a.strength > b.strength;
    }

    // The rays from oriented frame set-ups towards open node j.
    void Rays(int j, std::vector<std::pair<C, C>>* rays) const
    {
        for (const Ele& e : N(j).ele) {
            if (e.nb == j || !in[static_cast<std::size_t>(e.nb)] || OnOneMark(e))
                continue;
            for (const Slot& x : e.m)
                if (x.code == kVonRichtung && turned[static_cast<std::size_t>(x.setup)])
                    rays->push_back({z[static_cast<std::size_t>(e.nb)],
                                     Ray(ori[static_cast<std::size_t>(x.setup)] + x.value / kGeoRho)});
        }
    }

    // Where all the rays towards node j from oriented set-ups of the frame
    // meet best, each weighted by the inverse square of its length near q (a
    // direction's error across the sight grows with it); q itself where
    // fewer than two rays cut or the point would not agree. One figure
    // alone hands its rays' errors on to all that is built on it.
    C Meet(int j, C q) const
    {
        std::vector<std::pair<C, C>> rays;
        Rays(j, &rays);
        if (rays.size() < 3)
            return q;
        double a11 = 0.0, a12 = 0.0, a22 = 0.0, b1 = 0.0, b2 = 0.0;
        for (const auto& r : rays) {
            const double d2 = std::norm(q - r.first);
            if (!(d2 > 0.0))
                continue;
            const double w = 1.0 / d2, nx = -r.second.imag(), ny = r.second.real();
            const double c = nx * r.first.real() + ny * r.first.imag();
            a11 += w * nx * nx;
            a12 += w * nx * ny;
            a22 += w * ny * ny;
            b1 += w * nx * c;
            b2 += w * ny * c;
        }
        const double det = a11 * a22 - a12 * a12;
        if (!(det > 1e-4 * (a11 + a22) * (a11 + a22)))
            return q;
        const C p((a22 * b1 - a12 * b2) / det, (a11 * b2 - a12 * b1) / det);
        return Agrees(j, p) ? p : q;
    }

    // The strongest figure that places open node j, checked.
    Candidate Best(int j) const
    {
        Candidate best;
        auto offer = [&](double strength, C at, bool direction) {
            if (!(strength > 0.0) || !std::isfinite(at.real()) || !std::isfinite(at.imag()))
                return;
            // A figure that cannot pass the best so far needs no count.
            if (best.confirmed && !(strength > best.strength))
                return;
            // Each figure fits the observations it rests on by its making;
            // one that no further observation confirms waits until no
            // strong figure is left, and then after every confirmed one,
            // taken alone. A polar point from a direction 50 gon off, taken
            // at once, oriented its own set-up by its one sight back and
            // placed its targets by it: a 3D field of 10,000 points with
            // 1 % gross errors grew clusters of points kilometres off,
            // consistent among themselves, which the fits of the frame
            // took hundreds of steps to pull back.
            const Support v = SupportOf(j, at);
            if (!v.Holds())
                return;
            const Candidate c{strength, at, direction, v.agree > kFigureRows};
            if (Before(c, best))
                best = c;
        };
        std::vector<std::pair<C, C>> rays;
        Rays(j, &rays);
        std::vector<std::pair<C, double>> circles;
        std::vector<int> centres;
        for (const Ele& e : N(j).ele) {
            double d;
            if (e.nb != j && in[static_cast<std::size_t>(e.nb)] && EdgeDistance(e, &d) && d > 0.0) {
                circles.push_back({z[static_cast<std::size_t>(e.nb)], d});
                centres.push_back(e.nb);
            }
        }
        // Polar: a ray with a distance from its own station.
        for (const auto& r : rays)
            for (const auto& c : circles)
                if (c.first == r.first)
                    offer(1.0, r.first + c.second * r.second, true);
        // Forward intersection: a + u ra = b + v rb with u, v > 0.
        for (std::size_t p = 0; p < rays.size(); ++p)
            for (std::size_t q = p + 1; q < rays.size(); ++q) {
                const C a = rays[p].first, ra = rays[p].second, b = rays[q].first, rb = rays[q].second;
                const double cross = ra.real() * rb.imag() - ra.imag() * rb.real();
                if (std::fabs(cross) < kWeak || a == b)
                    continue;
                const C w = b - a;
                const double u = (w.real() * rb.imag() - w.imag() * rb.real()) / cross;
                const double v = (w.real() * ra.imag() - w.imag() * ra.real()) / cross;
                if (u > 0.0 && v > 0.0)
                    offer(std::fabs(cross), a + u * ra, true);
            }
        // Arc section: both sides, each checked; a side only where the
        // check tells the two apart, or for the frame's first figure.
        for (std::size_t p = 0; p < circles.size(); ++p)
            for (std::size_t q = p + 1; q < circles.size(); ++q) {
                const C a = circles[p].first, b = circles[q].first;
                const double r1 = circles[p].second, r2 = circles[q].second, base = std::abs(b - a);
                if (!(base > 0.0))
                    continue;
                const double along = (r1 * r1 - r2 * r2 + base * base) / (2.0 * base);
                const double h2 = r1 * r1 - along * along;
                if (!(h2 > 0.0))
                    continue;
                const double h = std::sqrt(h2);
                const C u = (b - a) / base;
                // The circles cut at the angle at the point between its radii.
                const double strength = h * base / (r1 * r2);
                const C left = a + along * u - h * u * C(0.0, 1.0), right = a + along * u + h * u * C(0.0, 1.0);
                // The side by what every other observation says where that
                // tells it, else by their consensus: the two circles agree
                // with both sides by their making, and with two more that
                // the base does not tell apart they would outvote the one
                // that does.
                bool l = Agrees(j, left, true), r = Agrees(j, right, true);
                if (!l && !r) {
                    l = Agrees(j, left);
                    r = Agrees(j, right);
                }
                if (l != r) {
                    offer(std::min(strength, 0.99), r ? right : left, false);
                } else if (l) {
                    // Nothing observed tells the sides apart: the point lies
                    // across the base from a point of the frame tied to both
                    // ends, as the triangles of a network do not overlap; a
                    // guess, taken only when nothing better is left.
                    const int c = Common(centres[p], centres[q]);
                    if (c >= 0 || order.size() == 2) {
                        const C w = c >= 0 ? z[static_cast<std::size_t>(c)] - a : C(0.0, -1.0) * u;
                        const bool cRight = (std::conj(u) * w).imag() > 0.0;
                        offer(kGuess * std::min(strength, 0.99), cRight ? left : right, false);
                    }
                }
            }
        return best;
    }

    // Resection of station j from three sights of one set-up to the frame,
    // the best-conditioned triple that the other sights confirm.
    Candidate Resect(int j) const
    {
        Candidate best;
        for (int s : N(j).setups) {
            std::vector<std::pair<C, double>> sights;
            for (const Ele& e : N(j).ele)
                if (e.nb != j && in[static_cast<std::size_t>(e.nb)] && !OnOneMark(e))
                    for (const Slot& x : e.m)
                        if (x.code == kNachRichtung && x.setup == s)
                            sights.push_back({z[static_cast<std::size_t>(e.nb)], x.value / kGeoRho});
            if (sights.size() < 4)
                continue;
            for (std::size_t a = 0; a < sights.size(); ++a)
                for (std::size_t b = a + 1; b < sights.size(); ++b)
                    for (std::size_t c = b + 1; c < sights.size(); ++c) {
                        point Q;
                        const point P1{sights[a].first.real(), sights[a].first.imag()};
                        const point P2{sights[b].first.real(), sights[b].first.imag()};
                        const point P3{sights[c].first.real(), sights[c].first.imag()};
                        if (GEO_Rueckwaerts(P1, sights[a].second * kGeoRho, P2, sights[b].second * kGeoRho, P3,
                                            sights[c].second * kGeoRho, &Q) != 1)
                            continue;
                        const C at(Q.x, Q.y);
                        const double strength = GEO_Gefahrkreisabstand(P1, P2, P3, Q);
                        if (strength <= best.strength)
                            continue;
                        // Every sight of the set-up must fit one orientation.
                        C sum(0.0, 0.0);
                        for (const auto& x : sights)
                            sum += (x.first - at) / std::abs(x.first - at) * std::conj(Ray(x.second));
                        const double o = std::arg(sum);
                        bool fits = true;
                        for (const auto& x : sights) {
                            const double dist = std::abs(x.first - at);
                            const double miss =
                                WrapAngle(std::arg(x.first - at) - o - x.second);
                            fits = fits && std::fabs(miss) * dist <= Tolerance(dist);
                        }
                        // Its fourth sight confirms it.
                        if (fits && Agrees(j, at))
                            best = Candidate{strength, at, true, true};
                    }
        }
        return best;
    }

    // Grows the frame round by round: in each round every open node whose
    // best figure is strong, or else the one best weak figure. A figure only
    // changes next to what the last round placed or oriented, so only the
    // nodes within two edges of it are looked at again.
    void Grow()
    {
        std::vector<Candidate> best(P.size());
        // The nodes whose figures may have changed, and the open nodes that
        // have a figure to be placed by, ascending: a round looks at those
        // alone, not at every node of the network, as a field of distances
        // alone grows by one or two points a round.
        std::vector<char> dirty(P.size(), 0);
        std::vector<int> dirtyList;
        std::set<int> candidates;
        auto touch = [&](int i) {
            if (!dirty[static_cast<std::size_t>(i)]) {
                dirty[static_cast<std::size_t>(i)] = 1;
                dirtyList.push_back(i);
            }
        };
        for (std::size_t i = 0; i < P.size(); ++i)
            touch(static_cast<int>(i));
        std::vector<int> fresh = order;
        std::size_t fitted = 0;
        std::vector<int> roundOf(P.size(), 0);
        int round = 1, lastFit = 0;
        std::size_t whole = shaped;  // frame nodes at the last fit of the whole frame
        for (;;) {
            // Set-ups at the new nodes and at their neighbours may now orient.
            std::vector<int> near = fresh;
            for (int i : fresh)
                for (const Ele& e : N(i).ele)
                    near.push_back(e.nb);
            // Set-ups already oriented take their new sights in too.
            Orient(near, true);
            for (int i : near)
                for (const Ele& e : N(i).ele)
                    touch(e.nb);
            for (int j : dirtyList) {
                const std::size_t jj = static_cast<std::size_t>(j);
                dirty[jj] = 0;
                if (in[jj]) {
                    candidates.erase(j);
                    continue;
                }
                best[jj] = Best(j);
                const Candidate r = Resect(j);
                if (Before(r, best[jj]))
                    best[jj] = r;
                if (best[jj].strength >= kWeak)
                    candidates.insert(j);
                else
                    candidates.erase(j);
            }
            dirtyList.clear();
            std::vector<std::pair<int, Candidate>> found;
            for (auto it = candidates.begin(); it != candidates.end();) {
                if (in[static_cast<std::size_t>(*it)]) {
                    it = candidates.erase(it);
                    continue;
                }
                found.push_back({*it, best[static_cast<std::size_t>(*it)]});
                ++it;
            }
            if (found.empty()) {
                // The whole frame fitted before it is carried over; the
                // fit may let a figure through that its errors held back.
                // A solved shape is that fit's start already, and so is
                // the last fit of the whole: only what grew on it by
                // figures in numbers, and by a share of what it holds,
                // asks for it again (a 3D field of 10,000 points with gross
                // errors grew by 68 and by 4 points after its fit at 9,886,
                // and each fit of the whole took seconds).
                const std::size_t grown = std::max(kFrameFitFrom, whole / kFrameFitShare);
                if (whole == order.size() || ((shaped > 0 || whole > 0) && order.size() < whole + grown))
                    return;
                Rescale();
                Repair();
                FitFrame(in, &z, turned, &ori, order[0], order[1], kFitSteps);
                whole = order.size();
                for (std::size_t i = 0; i < P.size(); ++i)
                    touch(static_cast<int>(i));
                fresh = order;
                continue;
            }
            // A weak figure alone, and the frame's second figure alone: on
            // the first leg every arc section could take either side. Only
            // the strong figures are put in order: a field of distances alone
            // has hundreds of weak ones waiting, round after round.
            auto stronger = [](const auto& a, const auto& b) { return Before(a.second, b.second); };
            const auto strong =
                std::partition(found.begin(), found.end(), [](const auto& f) { return Strong(f.second); });
            if (strong == found.begin() || order.size() == 2) {
                const auto top = *std::min_element(found.begin(), found.end(), stronger);
                found.assign(1, top);
            } else {
                found.erase(strong, found.end());
                std::sort(found.begin(), found.end(), stronger);
            }
            fresh.clear();
            for (const auto& f : found) {
                if (!Strong(f.second) && found.size() > 1)
                    break;
                Place(f.first, f.second.at);
                fresh.push_back(f.first);
            }
            for (int i : fresh)
                z[static_cast<std::size_t>(i)] = Meet(i, z[static_cast<std::size_t>(i)]);
            for (const auto& f : found) {
                if (!Strong(f.second) && found.size() > 1)
                    break;
                directions = directions || f.second.direction;
            }
            for (int i : fresh)
                roundOf[static_cast<std::size_t>(i)] = round;
            ++round;
            // Every few rounds the front is fitted, the points of the last
            // rounds free and what lies behind them held, so that the errors
            // of one ring are not handed on to the next one magnified.
            if (order.size() - fitted >= kFrameFitFrom && round - lastFit >= kFrontRounds) {
                // The rounds since are the end of `order`: placed in turn.
                std::vector<int> moved;
                for (std::size_t k = order.size(); k > 0; --k) {
                    const int i = order[k - 1];
                    if (roundOf[static_cast<std::size_t>(i)] < lastFit - kFrontRounds)
                        break;
                    moved.push_back(i);
                }
                FitFrame(in, &z, turned, &ori, order[0], order[1], kFitStepsBetween, &moved);
                for (int i : moved)
                    for (const Ele& e : N(i).ele)
                        touch(e.nb);
                fitted = order.size();
                lastFit = round;
            }
        }
    }

    // The shape of the part of the network that the triangles of its
    // directions tie to the first leg, all at once: each triangle's
    // equation is linear in the positions. The triangles
    // that share two points with what they reach make one rigid figure; its
    // positions that fit all of them best, with the first leg held, are one
    // sparse solve. No chain of figures hands its errors on to the next one,
    // as growing figure by figure does.
    // The shape of the rigid figure of the first leg from the triangles in
    // `use`: its members (the first leg first), their columns and the
    // positions x, y by column in rhs; false when it is too small or the
    // solve fails.
    bool SolveShape(const std::vector<Triangle>& tri, const std::vector<std::vector<int>>& at,
                    const std::vector<char>& use, std::vector<int>& members, std::vector<int>& col,
                    std::vector<double>* rhs) const
    {
        // The rigid figure of the first leg: a triangle with two of its
        // points in it brings the third.
        std::vector<char> rigid(P.size(), 0);
        members = order;
        std::vector<int> queue = order;
        for (int i : order)
            rigid[static_cast<std::size_t>(i)] = 1;
        while (!queue.empty()) {
            const int i = queue.back();
            queue.pop_back();
            for (int t : at[static_cast<std::size_t>(i)]) {
                if (!use[static_cast<std::size_t>(t)])
                    continue;
                const int v[3] = {tri[static_cast<std::size_t>(t)].a, tri[static_cast<std::size_t>(t)].b,
                                  tri[static_cast<std::size_t>(t)].c};
                int inside = 0, out = -1;
                for (int x : v) {
                    if (rigid[static_cast<std::size_t>(x)])
                        ++inside;
                    else
                        out = x;
                }
                if (inside == 2) {
                    rigid[static_cast<std::size_t>(out)] = 1;
                    members.push_back(out);
                    queue.push_back(out);
                }
            }
        }
        if (members.size() < kShapeFrom)
            return false;
        // Unknowns: x and y of every member but the first leg.
        col.assign(P.size(), -1);
        int n = 0;
        for (std::size_t k = 2; k < members.size(); ++k) {
            col[static_cast<std::size_t>(members[k])] = n;
            n += 2;
        }
        std::vector<double> diag(static_cast<std::size_t>(n), 0.0);
        rhs->assign(static_cast<std::size_t>(n), 0.0);
        std::vector<SymEntry> off;
        off.reserve(12 * tri.size());
        for (std::size_t u = 0; u < tri.size(); ++u) {
            const Triangle& t = tri[u];
            if (!use[u] || !rigid[static_cast<std::size_t>(t.a)] || !rigid[static_cast<std::size_t>(t.b)] ||
                !rigid[static_cast<std::size_t>(t.c)])
                continue;
            // c - (1 - k) a - k b = 0
            const int v[3] = {t.c, t.a, t.b};
            const C coef[3] = {C(1.0, 0.0), t.k - 1.0, -t.k};
            C g(0.0, 0.0);  // minus the held points' part
            for (int m = 0; m < 3; ++m)
                if (col[static_cast<std::size_t>(v[m])] < 0)
                    g -= coef[m] * z[static_cast<std::size_t>(v[m])];
            for (int j = 0; j < 3; ++j) {
                const int cj = col[static_cast<std::size_t>(v[j])];
                if (cj < 0)
                    continue;
                const C right = std::conj(coef[j]) * g;
                (*rhs)[static_cast<std::size_t>(cj)] += right.real();
                (*rhs)[static_cast<std::size_t>(cj) + 1] += right.imag();
                for (int l = 0; l < 3; ++l) {
                    const int cl = col[static_cast<std::size_t>(v[l])];
                    if (cl < 0)
                        continue;
                    const C m = std::conj(coef[j]) * coef[l];
                    if (cj == cl) {
                        diag[static_cast<std::size_t>(cj)] += m.real();
                        diag[static_cast<std::size_t>(cj) + 1] += m.real();
                    } else if (cj < cl) {
                        off.push_back({cj, cl, m.real()});
                        off.push_back({cj, cl + 1, -m.imag()});
                        off.push_back({cj + 1, cl, m.imag()});
                        off.push_back({cj + 1, cl + 1, m.real()});
                    }
                }
            }
        }
        return SolveSymmetric(n, diag, off, rhs);
    }

    void Shape(const Triangles& T)
    {
        if (order.size() != 2)
            return;
        const std::vector<Triangle>& tri = T.tri;
        // A triangle whose equation the solve leaves far beyond what its
        // angles' noise explains holds a gross error: it is left out and
        // the shape solved again.
        std::vector<char> use(tri.size(), 1);
        std::vector<int> members, col;
        std::vector<double> rhs;
        for (int round = 0;; ++round) {
            if (!SolveShape(tri, T.at, use, members, col, &rhs))
                return;
            auto pos = [&](int i) {
                const int c = col[static_cast<std::size_t>(i)];
                return c < 0 ? z[static_cast<std::size_t>(i)]
                             : C(rhs[static_cast<std::size_t>(c)], rhs[static_cast<std::size_t>(c) + 1]);
            };
            std::vector<char> member(P.size(), 0);
            for (int i : members)
                member[static_cast<std::size_t>(i)] = 1;
            std::vector<std::pair<double, std::size_t>> misfit;
            for (std::size_t u = 0; u < tri.size(); ++u) {
                const Triangle& t = tri[u];
                if (!use[u] || !member[static_cast<std::size_t>(t.a)] || !member[static_cast<std::size_t>(t.b)] ||
                    !member[static_cast<std::size_t>(t.c)])
                    continue;
                const C side = pos(t.b) - pos(t.a);
                if (std::abs(side) > 0.0)
                    misfit.push_back({std::abs(pos(t.c) - pos(t.a) - t.k * side) / std::abs(side), u});
            }
            if (misfit.empty())
                return;
            std::vector<std::pair<double, std::size_t>> sorted = misfit;
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                             sorted.end());
            const double limit = std::max(kTriangleNoise * sorted[sorted.size() / 2].first, kTriangleFloor);
            // The solve after the last round's drop is the shape: the one
            // before it still holds what that round found spoiled (a field
            // of directions alone with nine gross errors, noise-free, had
            // its triangles' median misfit at 7e-5 there and at 7e-11 after
            // it, and its known points 2.6 m off the shape instead of 0).
            bool dropped = false;
            for (const auto& m : misfit)
                if (round <= kShapeRounds && m.first > limit) {
                    use[m.second] = 0;
                    dropped = true;
                }
            // Triangles spoiled beyond what dropping the worst repairs: the
            // least-squares shape of many gross errors is wrong nearly
            // everywhere, and the frame grows figure by figure instead,
            // each checked as it is placed.
            if (!dropped) {
                if (sorted[sorted.size() / 2].first > kShapeSpoiled)
                    return;
                break;
            }
        }
        for (std::size_t k = 2; k < members.size(); ++k) {
            const std::size_t c = static_cast<std::size_t>(col[static_cast<std::size_t>(members[k])]);
            Place(members[k], C(rhs[c], rhs[c + 1]));
        }
        shaped = order.size();
        Orient(members, true);
    }

    // Starts at node a: its first sight (with a distance where the edge has
    // one) gives the first leg.
    bool Seed(int a)
    {
        for (const Ele& e : N(a).ele) {
            if (e.nb == a || OnOneMark(e))
                continue;
            for (const Slot& x : e.m)
                if (x.code == kNachRichtung) {
                    double d;
                    measured = EdgeDistance(e, &d) && d > 0.0;
                    if (!measured)
                        d = kLength;
                    Place(a, C(0.0, 0.0));
                    turned[static_cast<std::size_t>(x.setup)] = 1;
                    ori[static_cast<std::size_t>(x.setup)] = -x.value / kGeoRho;
                    Place(e.nb, d * Ray(0.0));
                    directions = true;
                    return true;
                }
        }
        // Distances alone: the first leg along x.
        for (const Ele& e : N(a).ele) {
            double d;
            if (e.nb != a && EdgeDistance(e, &d) && d > 0.0) {
                measured = true;
                Place(a, C(0.0, 0.0));
                Place(e.nb, C(d, 0.0));
                return true;
            }
        }
        return false;
    }
};

struct Similarity {
    C t, m;
    bool mirror = false;
    double rms = HUGE_VAL;
};

Similarity Fit(const std::vector<C>& from, const std::vector<C>& to, bool mirror)
{
    Similarity s;
    s.mirror = mirror;
    const std::size_t n = from.size();
    C fm(0.0, 0.0), tm(0.0, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        fm += mirror ? std::conj(from[k]) : from[k];
        tm += to[k];
    }
    fm /= static_cast<double>(n);
    tm /= static_cast<double>(n);
    C num(0.0, 0.0);
    double den = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const C f = (mirror ? std::conj(from[k]) : from[k]) - fm;
        num += std::conj(f) * (to[k] - tm);
        den += std::norm(f);
    }
    if (!(den > 0.0))
        return s;
    s.m = num / den;
    s.t = tm - s.m * fm;
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k)
        sum += std::norm(to[k] - (s.t + s.m * (mirror ? std::conj(from[k]) : from[k])));
    s.rms = std::sqrt(sum / static_cast<double>(n));
    return s;
}

// Carries the frame over; the count of points it placed.
int Carry(const Frame& f)
{
    // The fixed points of the frame fix it where there are two; else every
    // point known by now.
    std::vector<C> from, to;
    double extent = 0.0;
    for (int pass2 = 0; pass2 < 2 && from.size() < 2; ++pass2) {
        from.clear();
        to.clear();
        for (int i : f.order)
            if (N(i).known[0] && (pass2 == 1 || !N(i).placed)) {
                from.push_back(f.z[static_cast<std::size_t>(i)]);
                to.push_back(C(N(i).c[0], N(i).c[1]));
            }
    }
    if (from.size() < 2)
        return 0;
    for (const C& q : from)
        extent = std::max(extent, std::abs(q - from.front()));
    const auto best = [&](const std::vector<C>& a, const std::vector<C>& b) {
        Similarity s = Fit(a, b, false);
        if (!f.directions && a.size() >= 3) {
            const Similarity m = Fit(a, b, true);
            if (m.rms < s.rms)
                s = m;
        }
        return s;
    };
    Similarity s = best(from, to);
    // One known point that the frame placed by a gross error: the others
    // fit without it, three or more within the tolerance, two of a measured
    // frame at the scale of its distances; of several such, the one that
    // fits best.
    if (!(s.rms <= Tolerance(extent)) && f.measured && from.size() >= 3) {
        Similarity chosen;
        double score = HUGE_VAL;
        std::size_t odd = 0;
        for (std::size_t k = 0; k < from.size(); ++k) {
            std::vector<C> a = from, b = to;
            a.erase(a.begin() + static_cast<std::ptrdiff_t>(k));
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(k));
            const Similarity t = best(a, b);
            const double scale = std::fabs(std::abs(t.m) - 1.0);
            const C at = t.t + t.m * (t.mirror ? std::conj(from[k]) : from[k]);
            const bool fits = a.size() >= 3 ? t.rms <= Tolerance(extent) : scale <= kPassScale;
            const double value = a.size() >= 3 ? t.rms : scale;
            if (fits && std::abs(at - to[k]) > Tolerance(extent) && value < score) {
                score = value;
                chosen = t;
                odd = k;
            }
        }
        if (score < HUGE_VAL) {
            Log(73, FormatText("%4d LokalesNetz: Passpunkt %d weicht um %.3lf m ab", ok, static_cast<int>(odd) + 1,
                               std::abs(chosen.t + chosen.m * (chosen.mirror ? std::conj(from[odd]) : from[odd]) -
                                        to[odd]))
                        .c_str());
            s = chosen;
            from.erase(from.begin() + static_cast<std::ptrdiff_t>(odd));
            to.erase(to.begin() + static_cast<std::ptrdiff_t>(odd));
        }
    }
    if (!(s.rms <= Tolerance(extent)) || std::abs(s.m) == 0.0) {
        Log(73, FormatText("%4d LokalesNetz verworfen (%d Passpunkte, mittlere Abweichung %.3lf m)", ok,
                           static_cast<int>(from.size()), s.rms)
                    .c_str());
        return 0;
    }
    // Two known points fit any frame once it is scaled: a frame of measured
    // distances that needs a scale far from 1 holds a wrong leg or angle,
    // which the similarity would spread over all its points.
    if (f.measured && !(std::fabs(std::abs(s.m) - 1.0) <= kMasstabToleranz)) {
        Log(73, FormatText("%4d LokalesNetz verworfen (Massstab %.6lf)", ok, std::abs(s.m)).c_str());
        return 0;
    }
    // Distances alone and fewer than three known points: the frame's mirror
    // image fits as well.
    if (!f.directions && from.size() < 3)
        Log(73, FormatText("%4d LokalesNetz(%d Passpunkte): Seite nicht entschieden", ok,
                           static_cast<int>(from.size()))
                    .c_str());
    int placed = 0;
    for (int i : f.order) {
        Node& n = N(i);
        if (n.known[0])
            continue;
        const C q = f.z[static_cast<std::size_t>(i)];
        const C at = s.t + s.m * (s.mirror ? std::conj(q) : q);
        Log(73, FormatText("%4d %s=LokalesNetz(%d Passpunkte)", ok - Unknowns(n, 2), NameOf(i).c_str(),
                           static_cast<int>(from.size()))
                    .c_str());
        if (!PrintDIFF(i, at.real(), at.imag()))
            continue;
        Make_ok(i);
        SetPlaced(&n, true);
        ++placed;
    }
    const double turn = std::arg(s.m);
    for (int i : f.order)
        for (int st : N(i).setups) {
            Setup& x = S[static_cast<std::size_t>(st)];
            if (x.oriented || x.fixed || !f.turned[static_cast<std::size_t>(st)] || s.mirror)
                continue;
            const double o = NormalWinkel((f.ori[static_cast<std::size_t>(st)] + turn) * kGeoRho);
            Log(73, FormatText("%4d %s(%d)=LokalesNetz()", ok - 1, NameOf(i).c_str(), st).c_str());
            SetOrientation(st, o, 0);
            --ok;
        }
    return placed;
}

}  // namespace

Snapshot TakeSnapshot()
{
    Snapshot s{ok, {}, S};
    s.nodes.reserve(P.size());
    for (const Node& n : P)
        s.nodes.push_back(Snapshot::NodeState{
            {n.known[0], n.known[1], n.known[2]}, n.placed, n.byBaseline, n.since, {n.c[0], n.c[1]}});
    return s;
}

void RestoreFlags(const Snapshot& s)
{
    ++changes;
    ok = s.ok;
    for (std::size_t i = 0; i < P.size(); ++i) {
        Node& n = P[i];
        const Snapshot::NodeState& o = s.nodes[i];
        std::copy(o.known, o.known + 3, n.known);
        n.since = o.since;
        SetPlaced(&n, o.placed);
        n.byBaseline = o.placed && o.byBaseline;
    }
    for (std::size_t k = 0; k < S.size(); ++k) {
        S[k].oriented = s.setups[k].oriented;
        S[k].basis = s.setups[k].basis;
        S[k].checked = s.setups[k].checked;
    }
    newlyKnown.clear();
    newlyOriented.clear();
}

void RestoreAll(const Snapshot& s)
{
    RestoreFlags(s);
    for (std::size_t i = 0; i < P.size(); ++i) {
        Node& n = P[i];
        const Snapshot::NodeState& o = s.nodes[i];
        if (n.c[0] == o.c[0] && n.c[1] == o.c[1])
            continue;
        FindRec(&PunktListe, n.key);
        PKT.c[0] = n.c[0] = o.c[0];
        PKT.c[1] = n.c[1] = o.c[1];
        RewriteRec(&PunktListe);
    }
    for (std::size_t k = 0; k < S.size(); ++k) {
        if (S[k].id < 0 || (S[k].ori == s.setups[k].ori && S[k].oriented == s.setups[k].oriented))
            continue;
        FindRec(&StdPkte, static_cast<int>(k));
        STD.ori = S[k].ori = s.setups[k].ori;
        STD.oriented = s.setups[k].oriented;
        RewriteRec(&StdPkte);
    }
}

int LokalesNetz(std::size_t shapeFrom)
{
    int placed = 0;
    std::vector<char> tried(P.size(), 0);
    const Triangles triangles = FindTriangles();
    // Once a frame is carried, a point it left open next to the points it
    // placed is the passes' to reach: a frame seeded there grows over the
    // whole network again to place a point or two (a 3D field of 10,000
    // points with gross errors in one observation of a hundred left 37,
    // and grew its frame 37 times, 190 s).
    const auto nextToKnown = [](int i) {
        for (const Ele& e : N(i).ele)
            if (e.nb != i && N(e.nb).known[0])
                return true;
        return false;
    };
    for (std::size_t aa = 0; aa < P.size(); ++aa) {
        if (N(static_cast<int>(aa)).known[0] || tried[aa] || (shapeFrom > 0 && triangles.at[aa].empty()))
            continue;
        if (placed > 0 && nextToKnown(static_cast<int>(aa)))
            continue;
        Frame f(P.size());
        if (!f.Seed(static_cast<int>(aa))) {
            tried[aa] = 1;
            continue;
        }
        f.Shape(triangles);
        if (f.shaped < shapeFrom) {
            tried[aa] = 1;
            for (int i : f.order)
                tried[static_cast<std::size_t>(i)] = 1;
            continue;
        }
        f.Grow();
        for (int i : f.order)
            tried[static_cast<std::size_t>(i)] = 1;
        placed += Carry(f);
    }
    return placed;
}

}  // namespace approx
