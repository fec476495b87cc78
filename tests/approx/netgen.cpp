// The generator works on one small model of a network (points with their true
// positions, set-ups with their true orientations and the observations each
// makes) and writes it twice. All geometry is computed in local coordinates
// near the origin; the Gauss-Krueger offsets are added only when the
// coordinates are written, so that the observations are the same to the last
// digit at every coordinate size.
#include "tests/approx/netgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <utility>


namespace netgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRho = 200.0 / kPi;  // gon per radian
// Offsets of Gauss-Krueger sized coordinates (x northing, y easting) and of
// local ones.
constexpr double kGkNorth = 5500000.0, kGkEast = 4500000.0, kLocal = 1000.0;
// Accuracies of the noisy networks: directions and zenith angles [gon],
// distances [m] plus [m per km], levelling [m per root km].
constexpr double kSigmaAngle = 0.0005, kSigmaDist = 0.002, kSigmaPpm = 0.002, kSigmaLevel = 0.001;
// Trigonometric height differences [m per root km]: a total station's, from
// its zenith angle and distance, of their own class "h(trig)".
constexpr double kSigmaTrig = 0.006;
constexpr double kSigmaGnss = 0.005;  // [m] each component of a GNSS baseline
// The Bessel ellipsoid's half axes [m].
constexpr double kBesselA = 6377397.155, kBesselB = 6356078.962818;

// Uniform and normal deviates from a fixed 64-bit Mersenne twister, the same
// on every platform (the library's distributions are not).
struct Rng {
    std::mt19937_64 g;
    explicit Rng(std::uint64_t seed) : g(seed) {}
    double Uniform() { return (static_cast<double>(g() >> 11) + 0.5) / 9007199254740992.0; }
    double Normal()
    {
        const double u = Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * kPi * Uniform());
    }
};

struct XY {
    double x, y;
};

struct Pt {
    std::string name;
    double x, y, h;
    bool known;        // plane position (and height, in 3D) fixed
    bool heightKnown;  // the height fixed also where the plane position is not
};

struct Obs {
    int target;
    // 'H' direction, 'S' distance, 'D' slope distance, 'V' zenith angle, 'h'
    // levelling, 't' trigonometric height difference (class "h(trig)",
    // instrument and target height included)
    char type;
};

struct Station {
    int point;
    double orientation;  // true orientation [gon]
    double ih;           // instrument height [m]
    std::vector<Obs> obs;
    // A set-up of a levelling line: written after the others, with the
    // target height 0, as levelling measures from mark to mark.
    bool levelling = false;
};

struct Net {
    std::vector<Pt> pts;
    std::vector<Station> st;
    std::vector<int> open;
    bool heights = false;       // heights are part of the network
    double targetHeight = 0.0;  // the "t" setting of the run
    std::vector<std::pair<int, int>> baselines;  // GNSS baselines, first point to second
};

// n points uniformly in the square [x0, x0 + side] x [y0, y0 + side], none
// closer than `gap` to another or to one of `avoid`; darts are thrown into a
// hash of cells of size `gap`, so the cost stays linear.
std::vector<XY> Scatter(Rng& rng, int n, double side, double gap, double x0, double y0,
                        const std::vector<XY>& avoid = {})
{
    std::map<std::pair<long, long>, std::vector<XY>> cells;
    auto cell = [&](double v) { return static_cast<long>(std::floor(v / gap)); };
    auto free = [&](const XY& p) {
        const long cx = cell(p.x), cy = cell(p.y);
        for (long i = cx - 1; i <= cx + 1; ++i)
            for (long j = cy - 1; j <= cy + 1; ++j) {
                auto it = cells.find({i, j});
                if (it == cells.end())
                    continue;
                for (const XY& q : it->second)
                    if (std::hypot(q.x - p.x, q.y - p.y) < gap)
                        return false;
            }
        return true;
    };
    for (const XY& a : avoid)
        cells[{cell(a.x), cell(a.y)}].push_back(a);
    std::vector<XY> out;
    for (long tries = 0; static_cast<int>(out.size()) < n; ++tries) {
        // A square too small for the points: widen the gap rather than loop.
        if (tries > 1000L * n + 100000L) {
            std::fprintf(stderr, "netgen: %d points do not fit a square of %.0f m\n", n, side);
            std::exit(2);
        }
        const XY p{x0 + side * rng.Uniform(), y0 + side * rng.Uniform()};
        if (!free(p))
            continue;
        cells[{cell(p.x), cell(p.y)}].push_back(p);
        out.push_back(p);
    }
    return out;
}

// The neighbours of every point in the Delaunay triangulation, ascending.
// Bowyer-Watson: each point, taken in rows of cells so that the walk to it
// stays short, replaces the triangles whose circumcircle holds it by a fan
// around it. The three corners of a far enclosing triangle are dropped at
// the end, with the few hull edges that only they made Delaunay.
std::vector<std::vector<int>> Triangulate(const std::vector<XY>& pts)
{
    struct Tri {
        int v[3];  // counter-clockwise
        int n[3];  // the neighbour across the edge opposite v[i], -1 none
        bool dead;
    };
    const int n = static_cast<int>(pts.size());
    std::vector<XY> p = pts;
    double lo = 0.0, hi = 0.0;
    for (int i = 0; i < n; ++i)
        for (double c : {pts[static_cast<std::size_t>(i)].x, pts[static_cast<std::size_t>(i)].y}) {
            lo = i == 0 ? c : std::min(lo, c);
            hi = i == 0 ? c : std::max(hi, c);
        }
    const double mid = 0.5 * (lo + hi), far = 100.0 * (hi - lo + 1.0);
    p.push_back({mid - far, mid - far});
    p.push_back({mid + far, mid});
    p.push_back({mid, mid + far});
    auto orient = [&](int a, int b, int c) {
        const XY &A = p[static_cast<std::size_t>(a)], &B = p[static_cast<std::size_t>(b)], &C = p[static_cast<std::size_t>(c)];
        return (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
    };
    auto inCircle = [&](const Tri& t, int q) {
        const XY& Q = p[static_cast<std::size_t>(q)];
        double m[3][3];
        for (int k = 0; k < 3; ++k) {
            const XY& V = p[static_cast<std::size_t>(t.v[k])];
            const double dx = V.x - Q.x, dy = V.y - Q.y;
            m[k][0] = dx;
            m[k][1] = dy;
            m[k][2] = dx * dx + dy * dy;
        }
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]) >
               0.0;
    };
    std::vector<Tri> tri{{{n, n + 1, n + 2}, {-1, -1, -1}, false}};
    if (orient(n, n + 1, n + 2) < 0.0)
        std::swap(tri[0].v[1], tri[0].v[2]);
    // Insertion order: rows of cells of about one point each, alternating
    // in direction.
    const double cell = std::max(1e-9, (hi - lo) / std::max(1.0, std::sqrt(static_cast<double>(n))));
    std::vector<std::pair<std::pair<long, long>, int>> order;
    for (int i = 0; i < n; ++i) {
        const long r = static_cast<long>((pts[static_cast<std::size_t>(i)].x - lo) / cell);
        const long c = static_cast<long>((pts[static_cast<std::size_t>(i)].y - lo) / cell);
        order.push_back({{r, r % 2 ? -c : c}, i});
    }
    std::sort(order.begin(), order.end());
    int last = 0;
    std::vector<int> bad, stack;
    std::vector<char> isBad;
    for (const auto& o : order) {
        const int q = o.second;
        // Walk towards q.
        int t = last;
        for (int guard = 0; guard < 4 * (n + 10); ++guard) {
            const Tri& T = tri[static_cast<std::size_t>(t)];
            int next = -1;
            for (int k = 0; k < 3 && next < 0; ++k)
                if (orient(T.v[(k + 1) % 3], T.v[(k + 2) % 3], q) < 0.0)
                    next = T.n[k];
            if (next < 0)
                break;
            t = next;
        }
        // The cavity: the connected triangles whose circumcircle holds q.
        isBad.resize(tri.size(), 0);
        bad.clear();
        stack.assign(1, t);
        isBad[static_cast<std::size_t>(t)] = 1;
        while (!stack.empty()) {
            const int b = stack.back();
            stack.pop_back();
            bad.push_back(b);
            for (int nb : tri[static_cast<std::size_t>(b)].n)
                if (nb >= 0 && !isBad[static_cast<std::size_t>(nb)] && inCircle(tri[static_cast<std::size_t>(nb)], q)) {
                    isBad[static_cast<std::size_t>(nb)] = 1;
                    stack.push_back(nb);
                }
        }
        // A fan from q to every edge of the cavity's boundary.
        std::map<int, int> byStart;
        std::vector<int> made;
        for (int b : bad)
            for (int k = 0; k < 3; ++k) {
                const Tri T = tri[static_cast<std::size_t>(b)];
                const int out = T.n[k];
                if (out >= 0 && isBad[static_cast<std::size_t>(out)])
                    continue;
                const int a = T.v[(k + 1) % 3], c = T.v[(k + 2) % 3];
                const int id = static_cast<int>(tri.size());
                tri.push_back({{a, c, q}, {-1, -1, out}, false});
                isBad.push_back(0);
                if (out >= 0)
                    for (int& back : tri[static_cast<std::size_t>(out)].n)
                        if (back == b)
                            back = id;
                byStart[a] = id;
                made.push_back(id);
            }
        for (int id : made) {
            Tri& T = tri[static_cast<std::size_t>(id)];
            T.n[0] = byStart.at(T.v[1]);
            tri[static_cast<std::size_t>(T.n[0])].n[1] = id;
        }
        for (int b : bad) {
            tri[static_cast<std::size_t>(b)].dead = true;
            isBad[static_cast<std::size_t>(b)] = 0;
        }
        last = made.front();
    }
    std::vector<std::set<int>> nb(pts.size());
    for (const Tri& T : tri)
        if (!T.dead)
            for (int k = 0; k < 3; ++k) {
                const int a = T.v[k], b = T.v[(k + 1) % 3];
                if (a < n && b < n) {
                    nb[static_cast<std::size_t>(a)].insert(b);
                    nb[static_cast<std::size_t>(b)].insert(a);
                }
            }
    std::vector<std::vector<int>> out;
    for (const auto& s : nb)
        out.emplace_back(s.begin(), s.end());
    return out;
}

// Indices of the k nearest points of `pts` to (x, y), nearest first.
std::vector<int> Nearest(const std::vector<Pt>& pts, const std::vector<int>& among, double x, double y, int k)
{
    std::vector<std::pair<double, int>> d;
    for (int i : among)
        d.push_back({std::hypot(pts[static_cast<std::size_t>(i)].x - x, pts[static_cast<std::size_t>(i)].y - y), i});
    std::sort(d.begin(), d.end());
    std::vector<int> out;
    for (int i = 0; i < k && i < static_cast<int>(d.size()); ++i)
        out.push_back(d[static_cast<std::size_t>(i)].second);
    return out;
}

// Terrain heights of a few hundred metres, smooth with some roughness.
double Terrain(Rng& rng, double x, double y, double phase)
{
    return 250.0 + 150.0 * std::sin(x / 1700.0 + phase) * std::cos(y / 2300.0 - phase) + 20.0 * rng.Uniform();
}

int AddPoint(Net& net, const std::string& name, double x, double y, double h, bool known)
{
    net.pts.push_back({name, x, y, h, known, false});
    return static_cast<int>(net.pts.size()) - 1;
}

int AddStation(Net& net, Rng& rng, int point, double ih = 0.0)
{
    net.st.push_back({point, 400.0 * rng.Uniform(), ih, {}});
    return static_cast<int>(net.st.size()) - 1;
}

std::vector<int> ChooseKnown(const Net& net, const std::vector<int>& among, int k, Layout layout, double side,
                             double x0, double y0, Rng& rng)
{
    std::vector<int> known;
    if (layout == Layout::Spread) {
        const XY corner[4] = {{x0, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0 + side, y0}};
        for (int c = 0; c < k && c < 4; ++c) {
            std::vector<int> rest;
            for (int i : among)
                if (std::find(known.begin(), known.end(), i) == known.end())
                    rest.push_back(i);
            known.push_back(Nearest(net.pts, rest, corner[c].x, corner[c].y, 1)[0]);
        }
    } else {
        const double cx = x0 + side * (0.3 + 0.4 * rng.Uniform()), cy = y0 + side * (0.3 + 0.4 * rng.Uniform());
        const int first = Nearest(net.pts, among, cx, cy, 1)[0];
        const Pt& p = net.pts[static_cast<std::size_t>(first)];
        known = Nearest(net.pts, among, p.x, p.y, k);
    }
    return known;
}

// A field of n points in a square from (x0, y0), named prefix1..prefixn,
// every point a set-up observing what `kind` says along the triangulation;
// returns the indices of its points.
std::vector<int> Field(Net& net, Rng& rng, Kind kind, int n, double spacing, double x0, double y0,
                       const std::string& prefix, std::vector<std::vector<int>>* neighbours)
{
    const double side = spacing * std::sqrt(static_cast<double>(n));
    const std::vector<XY> xy = Scatter(rng, n, side, 0.6 * spacing, x0, y0);
    const std::vector<std::vector<int>> nb = Triangulate(xy);
    const double phase = 2.0 * kPi * rng.Uniform();
    const bool three = kind == Kind::Slope3D || kind == Kind::Levelling || kind == Kind::TrigHeights;
    std::vector<int> idx;
    for (int i = 0; i < n; ++i) {
        const XY& p = xy[static_cast<std::size_t>(i)];
        idx.push_back(AddPoint(net, prefix + std::to_string(i + 1), p.x, p.y, three ? Terrain(rng, p.x, p.y, phase) : 0.0,
                               false));
    }
    for (int i = 0; i < n; ++i) {
        const double ih = kind == Kind::Slope3D || kind == Kind::TrigHeights ? 1.4 + 0.3 * rng.Uniform() : 0.0;
        const int s = AddStation(net, rng, idx[static_cast<std::size_t>(i)], ih);
        for (int j : nb[static_cast<std::size_t>(i)]) {
            const int t = idx[static_cast<std::size_t>(j)];
            std::vector<Obs>& o = net.st[static_cast<std::size_t>(s)].obs;
            switch (kind) {
            case Kind::FieldDistances:
                if (j > i)
                    o.push_back({t, 'S'});
                break;
            case Kind::FieldDirections:
                o.push_back({t, 'H'});
                break;
            case Kind::Slope3D:
                o.push_back({t, 'H'});
                o.push_back({t, 'D'});
                o.push_back({t, 'V'});
                break;
            case Kind::TrigHeights: {
                o.push_back({t, 'H'});
                const double u = rng.Uniform();
                o.push_back({t, u < 1.0 / 3.0 ? 'D' : 'S'});
                o.push_back({t, u < 2.0 / 3.0 ? 'V' : 't'});
                break;
            }
            case Kind::Levelling:
                o.push_back({t, 'H'});
                o.push_back({t, 'S'});
                if (j > i)
                    o.push_back({t, 'h'});
                break;
            default:
                o.push_back({t, 'H'});
                o.push_back({t, 'S'});
                break;
            }
        }
    }
    if (neighbours)
        *neighbours = nb;
    return idx;
}

// Levelling lines across a field, one for every five rows of points at
// least: each runs from a random point to another along the
// triangulation, always to the neighbour nearest its end (which a Delaunay
// triangulation always has), and both its ends are bench marks of known
// height. Every leg is a set-up of its own without instrument height.
void LevellingLines(Net& net, Rng& rng, const std::vector<int>& idx, const std::vector<std::vector<int>>& nb)
{
    const int n = static_cast<int>(idx.size());
    const int lines = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n)) / 5.0));
    auto at = [&](int i) -> Pt& { return net.pts[static_cast<std::size_t>(idx[static_cast<std::size_t>(i)])]; };
    for (int l = 0; l < lines; ++l) {
        const int from = static_cast<int>(rng.Uniform() * n) % n;
        int to = static_cast<int>(rng.Uniform() * n) % n;
        if (to == from)
            to = (from + n / 2) % n;
        at(from).heightKnown = true;
        at(to).heightKnown = true;
        for (int i = from; i != to;) {
            int next = -1;
            double best = std::hypot(at(i).x - at(to).x, at(i).y - at(to).y);
            for (int j : nb[static_cast<std::size_t>(i)]) {
                const double d = std::hypot(at(j).x - at(to).x, at(j).y - at(to).y);
                if (d < best) {
                    best = d;
                    next = j;
                }
            }
            if (next < 0)
                break;
            Station s{idx[static_cast<std::size_t>(i)], 0.0, 0.0, {{idx[static_cast<std::size_t>(next)], 'h'}}, true};
            net.st.push_back(s);
            i = next;
        }
    }
}

void BuildField(Net& net, Rng& rng, const Options& o)
{
    const bool extra = o.kind == Kind::Line || o.kind == Kind::Ray;
    const int island = o.kind == Kind::Island ? std::max(4, o.size / 10) : 0;
    const int gnss = o.kind == Kind::Gnss ? std::max(5, o.size / 30) : 0;
    const int n = std::max(o.known + 1, o.size - (extra ? 1 : 0) - island - gnss);
    const Kind obs = (extra || island || gnss) ? Kind::Field : o.kind;
    const double side = o.spacing * std::sqrt(static_cast<double>(n));
    std::vector<std::vector<int>> nb;
    const std::vector<int> idx = Field(net, rng, obs, n, o.spacing, 0.0, 0.0, "P", &nb);
    net.heights = o.kind == Kind::Slope3D || o.kind == Kind::Levelling || o.kind == Kind::TrigHeights;
    if (o.kind == Kind::Slope3D || o.kind == Kind::TrigHeights)
        net.targetHeight = 1.3 + 0.5 * rng.Uniform();
    const std::vector<int> known = ChooseKnown(net, idx, std::max(2, std::min(4, o.known)), o.layout, side, 0.0, 0.0, rng);
    for (int k : known)
        net.pts[static_cast<std::size_t>(k)].known = true;
    if (o.kind == Kind::TrigHeights)
        LevellingLines(net, rng, idx, nb);
    if (o.kind == Kind::Line) {
        // On the line between two known points, seen from both: the two rays
        // are one line, nothing fixes the point along it.
        const Pt a = net.pts[static_cast<std::size_t>(known[0])], b = net.pts[static_cast<std::size_t>(known[1])];
        const double t = 0.3 + 0.4 * rng.Uniform();
        const int x = AddPoint(net, "X1", a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.0, false);
        for (Station& s : net.st)
            if (s.point == known[0] || s.point == known[1])
                s.obs.push_back({x, 'H'});
        net.open.push_back(x);
    } else if (o.kind == Kind::Ray) {
        std::vector<XY> avoid;
        for (const Pt& p : net.pts)
            avoid.push_back({p.x, p.y});
        const XY p = Scatter(rng, 1, side, 0.3 * o.spacing, 0.0, 0.0, avoid)[0];
        const int x = AddPoint(net, "X1", p.x, p.y, 0.0, false);
        const int from = Nearest(net.pts, idx, p.x, p.y, 1)[0];
        for (Station& s : net.st)
            if (s.point == from)
                s.obs.push_back({x, 'H'});
        net.open.push_back(x);
    } else if (gnss > 0) {
        // Heights of the field fixed; the GNSS points beside and inside it,
        // each with baselines from its two nearest field points.
        net.heights = true;
        const double phase = 2.0 * kPi * rng.Uniform();
        for (int i : idx) {
            Pt& p = net.pts[static_cast<std::size_t>(i)];
            p.h = Terrain(rng, p.x, p.y, phase);
            p.heightKnown = true;
        }
        std::vector<XY> avoid;
        for (int i : idx)
            avoid.push_back({net.pts[static_cast<std::size_t>(i)].x, net.pts[static_cast<std::size_t>(i)].y});
        const std::vector<XY> xy = Scatter(rng, gnss, side, 0.3 * o.spacing, 0.0, 0.0, avoid);
        for (int g = 0; g < gnss; ++g) {
            const XY& p = xy[static_cast<std::size_t>(g)];
            const int at = AddPoint(net, "G" + std::to_string(g + 1), p.x, p.y, Terrain(rng, p.x, p.y, phase), false);
            for (int from : Nearest(net.pts, idx, p.x, p.y, 2))
                net.baselines.push_back({from, at});
        }
    } else if (island > 0) {
        // Beside the field, observed only within itself.
        const std::vector<int> part =
            Field(net, rng, Kind::Field, island, o.spacing, 0.0, side + 3.0 * o.spacing, "I", nullptr);
        net.open = part;
    }
}

void BuildResection(Net& net, Rng& rng, const Options& o)
{
    const int sights = std::max(3, std::min(8, o.sights));
    const int nk = 2 * sights + 4;
    const int ns = std::max(1, o.size - nk);
    const double side = o.spacing * std::sqrt(static_cast<double>(nk + ns));
    const std::vector<XY> kxy = Scatter(rng, nk, side, 1.5 * o.spacing, 0.0, 0.0);
    std::vector<int> known;
    for (int i = 0; i < nk; ++i)
        known.push_back(AddPoint(net, "K" + std::to_string(i + 1), kxy[static_cast<std::size_t>(i)].x,
                                 kxy[static_cast<std::size_t>(i)].y, 0.0, true));
    std::vector<XY> avoid = kxy;
    for (int i = 0; i < ns;) {
        const XY p = Scatter(rng, 1, side, 0.5 * o.spacing, 0.0, 0.0, avoid)[0];
        const std::vector<int> to = Nearest(net.pts, known, p.x, p.y, sights);
        if (sights == 3) {
            // Three sights fix a station only away from the circle through
            // their targets.
            const Pt &a = net.pts[static_cast<std::size_t>(to[0])], &b = net.pts[static_cast<std::size_t>(to[1])],
                     &c = net.pts[static_cast<std::size_t>(to[2])];
            const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
            if (std::fabs(d) > 1e-9) {
                const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
                const double ux = (a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d;
                const double uy = (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d;
                const double r = std::hypot(a.x - ux, a.y - uy);
                if (std::fabs(std::hypot(p.x - ux, p.y - uy) - r) < 0.15 * r)
                    continue;
            }
        }
        avoid.push_back(p);
        const int s = AddStation(net, rng, AddPoint(net, "N" + std::to_string(++i), p.x, p.y, 0.0, false));
        for (int t : to)
            net.st[static_cast<std::size_t>(s)].obs.push_back({t, 'H'});
    }
}

// Directions and distances from set-up s to point t.
void Polar(Net& net, int s, int t, bool distance = true)
{
    net.st[static_cast<std::size_t>(s)].obs.push_back({t, 'H'});
    if (distance)
        net.st[static_cast<std::size_t>(s)].obs.push_back({t, 'S'});
}

void BuildTraverse(Net& net, Rng& rng, const Options& o)
{
    const int known = std::max(2, std::min(4, o.known));
    const int n = std::max(1, o.size - known);
    double heading = 2.0 * kPi * rng.Uniform(), x = 0.0, y = 0.0;
    std::vector<int> chain;
    int a0 = -1, b0 = -1;
    if (known >= 3)
        a0 = AddPoint(net, "A0", -o.spacing * std::cos(heading), -o.spacing * std::sin(heading), 0.0, true);
    chain.push_back(AddPoint(net, "A", x, y, 0.0, true));
    for (int i = 0; i <= n; ++i) {
        const double leg = o.spacing * (0.7 + 0.6 * rng.Uniform());
        x += leg * std::cos(heading);
        y += leg * std::sin(heading);
        heading += 15.0 / kRho * rng.Normal();
        chain.push_back(i < n ? AddPoint(net, "T" + std::to_string(i + 1), x, y, 0.0, false)
                              : AddPoint(net, "B", x, y, 0.0, true));
    }
    if (known >= 4)
        b0 = AddPoint(net, "B0", x + o.spacing * std::cos(heading), y + o.spacing * std::sin(heading), 0.0, true);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const int s = AddStation(net, rng, chain[i]);
        if (i == 0 && a0 >= 0)
            Polar(net, s, a0, false);
        if (i > 0)
            Polar(net, s, chain[i - 1]);
        if (i + 1 < chain.size())
            Polar(net, s, chain[i + 1]);
        if (i + 1 == chain.size() && b0 >= 0)
            Polar(net, s, b0, false);
    }
}

void BuildPolar(Net& net, Rng& rng, const Options& o)
{
    const int known = std::max(2, std::min(4, o.known));
    const int n = std::max(1, o.size - known);
    const double side = o.spacing * std::sqrt(static_cast<double>(n + known));
    const int a = AddPoint(net, "A", 0.5 * side, 0.5 * side, 0.0, true);
    const int s = AddStation(net, rng, a);
    std::vector<XY> avoid{{0.5 * side, 0.5 * side}};
    const std::vector<XY> ref = Scatter(rng, known - 1, side, 0.5 * o.spacing, 0.0, 0.0, avoid);
    for (int i = 0; i < known - 1; ++i) {
        avoid.push_back(ref[static_cast<std::size_t>(i)]);
        Polar(net, s, AddPoint(net, "R" + std::to_string(i + 1), ref[static_cast<std::size_t>(i)].x,
                               ref[static_cast<std::size_t>(i)].y, 0.0, true), false);
    }
    const std::vector<XY> xy = Scatter(rng, n, side, 0.5 * o.spacing, 0.0, 0.0, avoid);
    for (int i = 0; i < n; ++i)
        Polar(net, s, AddPoint(net, "Q" + std::to_string(i + 1), xy[static_cast<std::size_t>(i)].x,
                               xy[static_cast<std::size_t>(i)].y, 0.0, false));
}

void BuildLoop(Net& net, Rng& rng, const Options& o)
{
    const int n = std::max(2, o.size - 2);
    const double r = (n + 1) * o.spacing / (2.0 * kPi);
    const int a = AddPoint(net, "A", 0.0, 0.0, 0.0, true);
    const double away = 2.0 * kPi * rng.Uniform();
    const int b = AddPoint(net, "B", -o.spacing * std::cos(away), -o.spacing * std::sin(away), 0.0, true);
    std::vector<int> chain{a};
    for (int i = 1; i <= n; ++i) {
        const double phi = away + kPi + 2.0 * kPi * (i + 0.3 * (rng.Uniform() - 0.5)) / (n + 1);
        const double rr = r * (1.0 + 0.1 * (rng.Uniform() - 0.5));
        chain.push_back(AddPoint(net, "L" + std::to_string(i), r * std::cos(away) + rr * std::cos(phi),
                                 r * std::sin(away) + rr * std::sin(phi), 0.0, false));
    }
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const int s = AddStation(net, rng, chain[i]);
        if (i == 0)
            Polar(net, s, b, false);
        Polar(net, s, chain[(i + chain.size() - 1) % chain.size()]);
        Polar(net, s, chain[(i + 1) % chain.size()]);
    }
}

std::string Format(const char* format, double v)
{
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    return b;
}

// Geocentric coordinates on the Bessel ellipsoid of a Gauss-Krueger point
// (3 degree strips, the strip's number the easting's millions, scale 1) at
// ellipsoidal height h: Krueger's series of the inverse transverse Mercator
// projection in the third flattening n, to n^4 (far below 0.1 mm here).
void Geocentric(double north, double east, double h, double* out)
{
    const double a = kBesselA, b = kBesselB;
    const double f = (a - b) / a, n = f / (2.0 - f), n2 = n * n, n3 = n2 * n, n4 = n3 * n;
    const double A = a / (1.0 + n) * (1.0 + n2 / 4.0 + n4 / 64.0);
    const double strip = std::floor(east / 1e6);
    const double lambda0 = 3.0 * strip * kPi / 180.0;
    const double xi = north / A, eta = (east - strip * 1e6 - 500000.0) / A;
    const double beta[4] = {n / 2.0 - 2.0 * n2 / 3.0 + 37.0 * n3 / 96.0 - n4 / 360.0,
                            n2 / 48.0 + n3 / 15.0 - 437.0 * n4 / 1440.0, 17.0 * n3 / 480.0 - 37.0 * n4 / 840.0,
                            4397.0 * n4 / 161280.0};
    const double delta[4] = {2.0 * n - 2.0 * n2 / 3.0 - 2.0 * n3 + 116.0 * n4 / 45.0,
                             7.0 * n2 / 3.0 - 8.0 * n3 / 5.0 - 227.0 * n4 / 45.0, 56.0 * n3 / 15.0 - 136.0 * n4 / 35.0,
                             4279.0 * n4 / 630.0};
    double xi1 = xi, eta1 = eta;
    for (int j = 1; j <= 4; ++j) {
        xi1 -= beta[j - 1] * std::sin(2.0 * j * xi) * std::cosh(2.0 * j * eta);
        eta1 -= beta[j - 1] * std::cos(2.0 * j * xi) * std::sinh(2.0 * j * eta);
    }
    const double chi = std::asin(std::sin(xi1) / std::cosh(eta1));
    double phi = chi;
    for (int j = 1; j <= 4; ++j)
        phi += delta[j - 1] * std::sin(2.0 * j * chi);
    const double lambda = lambda0 + std::atan2(std::sinh(eta1), std::cos(xi1));
    const double e2 = 1.0 - b * b / (a * a);
    const double N = a / std::sqrt(1.0 - e2 * std::sin(phi) * std::sin(phi));
    out[0] = (N + h) * std::cos(phi) * std::cos(lambda);
    out[1] = (N + h) * std::cos(phi) * std::sin(lambda);
    out[2] = (N * (1.0 - e2) + h) * std::sin(phi);
}

// The observed value of one observation: the true value plus, in a noisy
// network, a normal deviate of the class's accuracy.
double Observe(const Net& net, const Station& s, const Obs& m, bool noise, Rng& rng)
{
    const Pt& a = net.pts[static_cast<std::size_t>(s.point)];
    const Pt& b = net.pts[static_cast<std::size_t>(m.target)];
    const double dx = b.x - a.x, dy = b.y - a.y, d = std::hypot(dx, dy);
    const double dh = (b.h + net.targetHeight) - (a.h + s.ih);
    const double e = noise ? rng.Normal() : 0.0;
    switch (m.type) {
    case 'H':
        return std::fmod(std::atan2(dy, dx) * kRho - s.orientation + kSigmaAngle * e + 800.0, 400.0);
    case 'S':
        return d + (kSigmaDist + kSigmaPpm * d / 1000.0) * e;
    case 'D': {
        const double sd = std::sqrt(d * d + dh * dh);
        return sd + (kSigmaDist + kSigmaPpm * sd / 1000.0) * e;
    }
    case 'V':
        return std::atan2(d, dh) * kRho + kSigmaAngle * e;
    case 't':
        return dh + kSigmaTrig * std::sqrt(d / 1000.0) * e;
    default:  // 'h'
        return (b.h - a.h) + kSigmaLevel * std::sqrt(d / 1000.0) * e;
    }
}

// A gross error: of set-up `station`, observation `obs` off ('H' 50 gon,
// 'S' 10 m), or ('x') every observation of target a named b and back.
struct Blunder {
    std::size_t station, obs;
    char kind;
    int a, b;
};

// The gross errors of the options, drawn with a chance of their own so that
// the network's observations stay those without them; each set-up has one
// at most, so that its other observations can tell it.
std::vector<Blunder> Blunders(const Net& net, const Options& o, std::vector<std::string>* names)
{
    std::vector<std::pair<std::size_t, std::size_t>> all;
    for (std::size_t s = 0; s < net.st.size(); ++s)
        for (std::size_t k = 0; k < net.st[s].obs.size(); ++k)
            all.push_back({s, k});
    std::size_t want = static_cast<std::size_t>(std::max(0, o.blunders));
    if (o.blunderPercent > 0.0)
        want = static_cast<std::size_t>(std::max(1.0, std::round(o.blunderPercent / 100.0 * all.size())));
    Rng rng(o.seed ^ 0x5851f42d4c957f2dULL);
    std::vector<Blunder> out;
    std::set<std::size_t> used;
    // Only the kinds the network has observations of take turns: a kind it
    // has none of held its turn for ten draws an observation, so that a
    // field of directions alone of 10,000 points got 19 gross errors where
    // 1 % asked for 600.
    std::vector<char> kinds;
    bool direction = false, distance = false, swap = false;
    for (const Station& st : net.st) {
        int directions = 0;
        for (const Obs& m : st.obs) {
            directions += m.type == 'H' ? 1 : 0;
            distance = distance || m.type == 'S' || m.type == 'D';
        }
        direction = direction || directions > 0;
        swap = swap || directions > 1;
    }
    for (const auto& [kind, has] : {std::pair<char, bool>{'H', direction}, {'S', distance}, {'x', swap}})
        if (has)
            kinds.push_back(kind);
    for (long tries = 0; !kinds.empty() && out.size() < want && tries < 100L * static_cast<long>(all.size()) + 1000;
         ++tries) {
        const auto pick = all[static_cast<std::size_t>(rng.Uniform() * all.size()) % all.size()];
        const Station& st = net.st[pick.first];
        if (used.count(pick.first) > 0)
            continue;
        // Each kind in turn, or the next one where the draws find none of it
        // (a station with two directions to one target has no swap).
        const std::size_t phase = static_cast<std::size_t>(tries / (10 * static_cast<long>(all.size()) + 100));
        const char kind = kinds[(out.size() + phase) % kinds.size()];
        const Obs& m = st.obs[pick.second];
        const std::string sn = net.pts[static_cast<std::size_t>(st.point)].name;
        const std::string tn = net.pts[static_cast<std::size_t>(m.target)].name;
        if (kind == 'H' || kind == 'S') {
            if (m.type != kind && !(kind == 'S' && m.type == 'D'))
                continue;
            out.push_back({pick.first, pick.second, kind, -1, -1});
            names->push_back(sn + " " + tn + " " + kind);
        } else {
            // Another target of the same set-up, observed by the same kinds.
            int other = -1;
            for (const Obs& x : st.obs)
                if (x.target != m.target && x.type == m.type)
                    other = x.target;
            if (other < 0 || m.type != 'H')
                continue;
            out.push_back({pick.first, pick.second, 'x', m.target, other});
            names->push_back(sn + " " + tn + " " + net.pts[static_cast<std::size_t>(other)].name + " swap");
        }
        used.insert(pick.first);
    }
    return out;
}

void Write(const Net& net, const Options& o, Network* out)
{
    // GNSS baselines need coordinates of the size of a real strip.
    const bool gk = o.gaussKrueger || !net.baselines.empty();
    const double ox = gk ? kGkNorth : kLocal, oy = gk ? kGkEast : kLocal;
    bool hasType[128] = {};
    for (const Station& s : net.st)
        for (const Obs& m : s.obs)
            hasType[static_cast<unsigned char>(m.type)] = true;
    std::string head = "; netgen " + Describe(o) + "\n";
    for (int i : net.open)
        head += "; open " + net.pts[static_cast<std::size_t>(i)].name + "\n";
    head += "s H " + Format("%.4f", kSigmaAngle) + "\n";
    head += "s S " + Format("%.3f", kSigmaDist) + " " + Format("%.3f", kSigmaPpm) + "\n";
    if (hasType['D'])
        head += "s D " + Format("%.3f", kSigmaDist) + " " + Format("%.3f", kSigmaPpm) + "\n";
    if (hasType['V'])
        head += "s V " + Format("%.4f", kSigmaAngle) + "\n";
    if (hasType['h'])
        head += "s h " + Format("%.3f", kSigmaLevel) + "\n";
    if (hasType['t'])
        head += "s h(trig) " + Format("%.3f", kSigmaTrig) + "\n";
    if (!net.baselines.empty()) {
        head += "s dXg " + Format("%.3f", kSigmaGnss) + "\ns dYg " + Format("%.3f", kSigmaGnss) + "\ns dZg " +
                Format("%.3f", kSigmaGnss) + "\n";
        head += "e BESSEL 00 " + Format("%.3f", kBesselA) + " " + Format("%.6f", kBesselB) + " 3.0 500000.0 1.0 0.0\n";
        head += "T ID 0000000 0 0 0 0 0 0 1.0\n";
    }
    if (net.targetHeight != 0.0)
        head += ".Ausgleichung\nt = " + Format("%.4f", net.targetHeight) + "\n.End\n";
    std::string in = head, tr = head;
    for (const Pt& p : net.pts) {
        const std::string xy = Format("%.5f", p.x + ox) + " " + Format("%.5f", p.y + oy);
        tr += "P " + p.name + (p.known ? " 00 " : " 11 ") + xy + "\n";
        in += "P " + p.name + (p.known ? " 00 " + xy : std::string(" 11 0 0")) + "\n";
        out->points[p.name] = {p.x + ox, p.y + oy, p.h};
        if (p.known)
            out->known.push_back(p.name);
    }
    if (net.heights)
        for (const Pt& p : net.pts) {
            const bool fixed = p.known || p.heightKnown;
            tr += "H " + p.name + (fixed ? " 0 " : " 1 ") + Format("%.5f", p.h) + "\n";
            in += "H " + p.name + (fixed ? " 0 " + Format("%.5f", p.h) : std::string(" 1 0")) + "\n";
        }
    in += ".Beobachtungen\n";
    tr += ".Beobachtungen\n";
    Rng noise(o.seed ^ 0x9e3779b97f4a7c15ULL);
    const std::vector<Blunder> gross = Blunders(net, o, &out->blunders);
    for (std::size_t si = 0; si < net.st.size(); ++si) {
        const Station& s = net.st[si];
        if (s.obs.empty())
            continue;
        if (s.levelling && net.targetHeight != 0.0 && (si == 0 || !net.st[si - 1].levelling)) {
            in += ".End\n.Ausgleichung\nt = 0\n.End\n.Beobachtungen\n";
            tr += ".End\n.Ausgleichung\nt = 0\n.End\n.Beobachtungen\n";
        }
        bool directions = false;
        for (const Obs& m : s.obs)
            directions = directions || m.type == 'H';
        // A set-up without directions has no orientation to determine.
        const std::string name = net.pts[static_cast<std::size_t>(s.point)].name;
        const std::string ih = net.heights ? " " + Format("%.4f", s.ih) : std::string();
        in += "S " + name + (directions ? " 10 0" : " 00 0") + ih + "\n";
        tr += "S " + name + (directions ? " 10 " + Format("%.8f", s.orientation) : std::string(" 00 0")) + ih + "\n";
        for (std::size_t oi = 0; oi < s.obs.size(); ++oi) {
            const Obs& m = s.obs[oi];
            double v = Observe(net, s, m, o.noise, noise);
            int target = m.target;
            for (const Blunder& b : gross) {
                if (b.station != si)
                    continue;
                if (b.obs == oi && b.kind == 'H')
                    v = std::fmod(v + 50.0, 400.0);
                else if (b.obs == oi && b.kind == 'S')
                    v += 10.0;
                else if (b.kind == 'x' && m.target == b.a)
                    target = b.b;
                else if (b.kind == 'x' && m.target == b.b)
                    target = b.a;
            }
            const char* f = m.type == 'H' || m.type == 'V' ? "%.8f" : "%.6f";
            const std::string type = m.type == 't' ? std::string("h(trig)") : std::string(1, m.type);
            const std::string line =
                "M " + net.pts[static_cast<std::size_t>(target)].name + " " + type + " " + Format(f, v) + "\n";
            in += line;
            tr += line;
        }
    }
    for (const auto& [a, b] : net.baselines) {
        const Pt &pa = net.pts[static_cast<std::size_t>(a)], &pb = net.pts[static_cast<std::size_t>(b)];
        double xa[3], xb[3];
        Geocentric(pa.x + ox, pa.y + oy, pa.h, xa);
        Geocentric(pb.x + ox, pb.y + oy, pb.h, xb);
        static const char* const kNames[3] = {"dXg", "dYg", "dZg"};
        for (int k = 0; k < 3; ++k) {
            const double v = xb[k] - xa[k] + (o.noise ? kSigmaGnss * noise.Normal() : 0.0);
            const std::string line = std::string(kNames[k]) + " " + pa.name + " " + pb.name + " ID BESSEL " +
                                     Format("%.5f", v) + "\n";
            in += line;
            tr += line;
        }
    }
    in += ".End\n";
    tr += ".End\n";
    out->input = in;
    out->truth = tr;
    for (int i : net.open)
        out->open.push_back(net.pts[static_cast<std::size_t>(i)].name);
    out->heights = net.heights;
}

const struct {
    Kind kind;
    const char* name;
} kKinds[] = {
    {Kind::Field, "field"},         {Kind::FieldDistances, "distances"}, {Kind::FieldDirections, "directions"},
    {Kind::Resection, "resection"}, {Kind::Traverse, "traverse"},        {Kind::Polar, "polar"},
    {Kind::Loop, "loop"},           {Kind::Slope3D, "slope3d"},          {Kind::Levelling, "levelling"},
    {Kind::Line, "line"},           {Kind::Ray, "ray"},                  {Kind::Island, "island"},
    {Kind::Gnss, "gnss"},           {Kind::TrigHeights, "trigheights"},
};

bool Int(const std::string& w, long lo, long hi, long* v)
{
    char* end = nullptr;
    const long x = std::strtol(w.c_str(), &end, 10);
    if (w.empty() || *end != '\0' || x < lo || x > hi)
        return false;
    *v = x;
    return true;
}

}  // namespace

const char* KindName(Kind kind)
{
    for (const auto& k : kKinds)
        if (k.kind == kind)
            return k.name;
    return "?";
}

bool ParseKind(const std::string& name, Kind* kind)
{
    for (const auto& k : kKinds)
        if (name == k.name) {
            *kind = k.kind;
            return true;
        }
    return false;
}

std::vector<Kind> AllKinds()
{
    std::vector<Kind> out;
    for (const auto& k : kKinds)
        out.push_back(k.kind);
    return out;
}

bool ParseOptions(const std::vector<std::string>& words, Options* o, std::vector<std::string>* rest,
                  std::string* error)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        const bool more = i + 1 < words.size();
        const std::string v = more ? words[i + 1] : std::string();
        long n = 0;
        if (w == "--gk")
            o->gaussKrueger = true;
        else if (w == "--local")
            o->gaussKrueger = false;
        else if (w == "--noise")
            o->noise = true;
        else if (w == "--exact")
            o->noise = false;
        else if (w == "--kind" || w == "--size" || w == "--known" || w == "--layout" || w == "--sights" ||
                 w == "--spacing" || w == "--seed" || w == "--blunders") {
            if (!more) {
                *error = w + " needs a value";
                return false;
            }
            ++i;
            if (w == "--kind" && !ParseKind(v, &o->kind))
                *error = "unknown kind " + v;
            else if (w == "--size" && Int(v, 3, 10000000, &n))
                o->size = static_cast<int>(n);
            else if (w == "--known" && Int(v, 2, 4, &n))
                o->known = static_cast<int>(n);
            else if (w == "--sights" && Int(v, 3, 8, &n))
                o->sights = static_cast<int>(n);
            else if (w == "--seed" && Int(v, 0, 0x7fffffffffffffffL, &n))
                o->seed = static_cast<std::uint64_t>(n);
            else if (w == "--layout" && (v == "spread" || v == "adjacent"))
                o->layout = v == "spread" ? Layout::Spread : Layout::Adjacent;
            else if (w == "--blunders" && !v.empty() && v.back() == '%' && std::atof(v.c_str()) > 0.0)
                o->blunderPercent = std::atof(v.c_str());
            else if (w == "--blunders" && Int(v, 0, 1000000, &n))
                o->blunders = static_cast<int>(n);
            else if (w == "--spacing" && std::atof(v.c_str()) > 0.0)
                o->spacing = std::atof(v.c_str());
            else if (w != "--kind")
                *error = "bad value " + v + " of " + w;
            if (!error->empty())
                return false;
        } else
            rest->push_back(w);
    }
    return true;
}

std::string Describe(const Options& o)
{
    char b[200];
    std::snprintf(b, sizeof b, "--kind %s --size %d --known %d --layout %s %s %s --sights %d --spacing %g --seed %llu",
                  KindName(o.kind), o.size, o.known, o.layout == Layout::Spread ? "spread" : "adjacent",
                  o.gaussKrueger ? "--gk" : "--local", o.noise ? "--noise" : "--exact", o.sights, o.spacing,
                  static_cast<unsigned long long>(o.seed));
    std::string d = b;
    if (o.blunderPercent > 0.0)
        d += " --blunders " + Format("%g", o.blunderPercent) + "%";
    else if (o.blunders > 0)
        d += " --blunders " + std::to_string(o.blunders);
    return d;
}

Network Generate(const Options& o)
{
    Rng rng(o.seed);
    Net net;
    switch (o.kind) {
    case Kind::Resection:
        BuildResection(net, rng, o);
        break;
    case Kind::Traverse:
        BuildTraverse(net, rng, o);
        break;
    case Kind::Polar:
        BuildPolar(net, rng, o);
        break;
    case Kind::Loop:
        BuildLoop(net, rng, o);
        break;
    default:
        BuildField(net, rng, o);
        break;
    }
    Network out;
    Write(net, o, &out);
    return out;
}

}  // namespace netgen
