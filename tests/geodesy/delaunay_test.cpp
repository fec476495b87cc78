// Delaunay triangulation: the lower hull of the lifted grid points against a
// brute-force empty-circumcircle search, and the sets without triangulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "geodesy/delaunay.h"

namespace {

using Tri = std::array<int, 3>;

// Index order makes triples comparable as set elements: a face listed as 4, 0, 1 and one listed as
// 1, 4, 0 both become {0, 1, 4}. BruteForce needs no such step, as its loops already run with a <
// b < c.
Tri Sorted(int a, int b, int c)
{
    Tri t{a, b, c};
    std::sort(t.begin(), t.end());
    return t;
}

// Walks the circular face list once and keeps the faces flagged lower, as vertex numbers. A null
// head, which stands for no triangulation, gives an empty set.
std::set<Tri> LowerTriangles(tFace head)
{
    std::set<Tri> out;
    if (head == nullptr)
        return out;
    tFace f = head;
    // The test comes last because the start is also the end of the ring; checked first, it would
    // stop before any face was read.
    do {
        if (f->lower)
            out.insert(Sorted(f->vertex[0]->vnum, f->vertex[1]->vnum, f->vertex[2]->vnum));
        f = f->next;
    } while (f != head);
    return out;
}

struct Grid {
    std::vector<long long> gx, gy;
};

// The grid the triangulation works on: each axis scaled to 0 .. 10000.
Grid ToGrid(const std::vector<double>& x, const std::vector<double>& y)
{
    // Needs at least one point and a non-zero extent on both axes, otherwise the scaling below
    // divides by zero.
    const auto [xlo, xhi] = std::minmax_element(x.begin(), x.end());
    const auto [ylo, yhi] = std::minmax_element(y.begin(), y.end());
    Grid g;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The cast drops the fraction: with coordinates from 0 to 3, the value 1 becomes 3333. The
        // reference search must use these truncated points, since rounding can change which circle
        // is empty.
        g.gx.push_back(static_cast<long long>((x[i] - *xlo) / (*xhi - *xlo) * 10000));
        g.gy.push_back(static_cast<long long>((y[i] - *ylo) / (*yhi - *ylo) * 10000));
    }
    return g;
}

// Twice the signed area of a, b, c: positive when counter-clockwise, 0 when collinear. (0,0),
// (10,0), (0,10) gives 100.
__int128 Orient(const Grid& g, int a, int b, int c)
{
    return static_cast<__int128>(g.gx[b] - g.gx[a]) * (g.gy[c] - g.gy[a]) -
           static_cast<__int128>(g.gy[b] - g.gy[a]) * (g.gx[c] - g.gx[a]);
}

// > 0 when d lies inside the circle through a, b, c (counter-clockwise).
__int128 InCircle(const Grid& g, int a, int b, int c, int d)
{
    // Rows are the corners relative to d, with the squared distance as third column. For (0,0),
    // (2,0), (0,2) and d = (1,1) the determinant is 8, so d is inside. Integer arithmetic keeps
    // the sign exact, and 0 means d is on the circle.
    __int128 m[3][3];
    const int p[3] = {a, b, c};
    for (int r = 0; r < 3; ++r) {
        const __int128 dx = g.gx[p[r]] - g.gx[d], dy = g.gy[p[r]] - g.gy[d];
        m[r][0] = dx;
        m[r][1] = dy;
        m[r][2] = dx * dx + dy * dy;
    }
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Every triangle of the points whose circumcircle holds no other point.
std::set<Tri> BruteForce(const Grid& g)
{
    const int n = static_cast<int>(g.gx.size());
    std::set<Tri> out;
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            for (int c = b + 1; c < n; ++c) {
                const __int128 o = Orient(g, a, b, c);
                // Collinear points have no circumcircle.
                if (o == 0)
                    continue;
                bool empty = true;
                // A clockwise triple has b and c swapped, because InCircle's sign holds for
                // counter-clockwise corners only. A point on the circle still counts as outside,
                // so four cocircular points with an empty circle yield all four of their
                // triangles.
                for (int d = 0; d < n && empty; ++d)
                    if (d != a && d != b && d != c)
                        empty = (o > 0 ? InCircle(g, a, b, c, d) : InCircle(g, a, c, b, d)) <= 0;
                if (empty)
                    out.insert(Tri{a, b, c});
            }
    return out;
}

// Corners of the convex hull (gift wrapping, collinear points excluded).
int HullCorners(const Grid& g)
{
    const int n = static_cast<int>(g.gx.size());
    int corners = 0;
    for (int a = 0; a < n; ++a) {
        // a is a corner when some line through it has all others strictly on one side.
        bool corner = false;
        for (int b = 0; b < n && !corner; ++b) {
            if (b == a)
                continue;
            // Points on the line a-b pass only if they lie on b's side of a. For (0,0), (5,0),
            // (10,0), the middle point fails: seen from it towards (10,0), (0,0) has the dot
            // product -25.
            bool allLeft = true;
            for (int c = 0; c < n && allLeft; ++c)
                if (c != a && c != b)
                    allLeft = Orient(g, a, b, c) > 0 ||
                              (Orient(g, a, b, c) == 0 && (g.gx[c] - g.gx[a]) * (g.gx[b] - g.gx[a]) +
                                                                   (g.gy[c] - g.gy[a]) * (g.gy[b] - g.gy[a]) >
                                                               0);
            corner = allLeft;
        }
        corners += corner ? 1 : 0;
    }
    return corners;
}

// The vertex and edge heads are dropped; tests that check those lists use the globals vertices and
// edges.
int Triangulate(const std::vector<double>& x, const std::vector<double>& y, tFace* f)
{
    tVertex v;
    tEdge e;
    return DelaunayTriangulation(static_cast<int>(x.size()), x.data(), y.data(), &v, &e, f);
}

TEST(Delaunay, SquareWithCentreGivesFourTrianglesThroughTheCentre)
{
    // The centre has index 4, so each expected triangle contains 4.
    const std::vector<double> x = {0, 10, 10, 0, 5}, y = {0, 0, 10, 10, 5};
    tFace f;
    EXPECT_EQ(Triangulate(x, y, &f), 4);
    const std::set<Tri> tris = LowerTriangles(f);
    const std::set<Tri> want = {Sorted(0, 1, 4), Sorted(1, 2, 4), Sorted(2, 3, 4), Sorted(0, 3, 4)};
    EXPECT_EQ(tris, want);
    FreeDelaunayTriangulation();
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(edges, nullptr);
    EXPECT_EQ(faces, nullptr);
}

TEST(Delaunay, RandomSetsMatchTheEmptyCircumcircleTriangles)
{
    std::mt19937 gen(19);
    std::uniform_real_distribution<double> u(-250.0, 750.0);
    std::uniform_int_distribution<int> count(10, 40);
    for (int round = 0; round < 30; ++round) {
        const int n = count(gen);
        std::vector<double> x(n), y(n);
        for (int i = 0; i < n; ++i) {
            x[i] = u(gen);
            y[i] = 0.3 * u(gen);  // a flat box: each axis has its own grid scale
        }
        const Grid g = ToGrid(x, y);
        tFace f;
        // Nothing is released between rounds, so from the second round on each call meets the
        // lists of the previous one.
        const int got = Triangulate(x, y, &f);
        const std::set<Tri> want = BruteForce(g);
        EXPECT_EQ(LowerTriangles(f), want) << "round " << round << ", n = " << n;
        // Euler's formula for n points with h on the hull: the square with its centre gives 2 * 5
        // - 2 - 4 = 4. It requires every point to be used and none to lie inside a hull edge.
        EXPECT_EQ(got, 2 * n - 2 - HullCorners(g)) << "round " << round;
        EXPECT_EQ(static_cast<int>(want.size()), got);
    }
    FreeDelaunayTriangulation();
}

TEST(Delaunay, SetsWithoutTriangulationReturnZeroAndLeaveNoLists)
{
    struct Case {
        const char* what;
        std::vector<double> x, y;
        const char* out;  // the line on standard output
    };
    // Cocircular points have lifts in one plane: the rectangle scales to a square with heights 0,
    // 1e8, 2e8, 1e8, all on z = 10000 (x + y), so there is no lower hull to take.
    const Case cases[] = {
        {"fewer than three points", {0, 1}, {0, 1}, ""},
        {"three points (their lifts are one plane)", {0, 4, 1}, {0, 1, 3}, "DoubleTriangle:  All points are coplanar!\n"},
        {"corners of a rectangle (cocircular)", {0, 8, 8, 0}, {0, 0, 3, 3}, "DoubleTriangle:  All points are coplanar!\n"},
        {"points on a slanted line", {0, 1, 2, 3, 5}, {0, 2, 4, 6, 10}, "DoubleTriangle:  All points are coplanar!\n"},
        {"all x equal", {2, 2, 2, 2}, {0, 1, 5, 7}, "DoubleTriangle:  All points are Collinear!\n"},
        {"all y equal", {0, 1, 5, 7}, {3, 3, 3, 3}, "DoubleTriangle:  All points are Collinear!\n"},
        {"one point four times", {1, 1, 1, 1}, {1, 1, 1, 1}, "DoubleTriangle:  All points are Collinear!\n"},
    };
    for (const Case& c : cases) {
        // A triangulation left from before must be released, too.
        const std::vector<double> x = {0, 10, 10, 0, 5}, y = {0, 0, 10, 10, 5};
        tFace f0;
        ASSERT_EQ(Triangulate(x, y, &f0), 4);
        // Capturing starts after the set-up call, so the text compared comes from the tested call
        // alone.
        testing::internal::CaptureStdout();
        tFace f = f0;  // must come back null
        EXPECT_EQ(Triangulate(c.x, c.y, &f), 0) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.what;
        EXPECT_EQ(f, nullptr) << c.what;
        EXPECT_EQ(vertices, nullptr) << c.what;
        EXPECT_EQ(edges, nullptr) << c.what;
        EXPECT_EQ(faces, nullptr) << c.what;
    }
}

TEST(Delaunay, DuplicatePointsAreLeftOutOfTheTriangles)
{
    // The centre twice: one copy stays inside the hull of the other's fan.
    const std::vector<double> x = {0, 10, 10, 0, 5, 5}, y = {0, 0, 10, 10, 5, 5};
    tFace f;
    EXPECT_EQ(Triangulate(x, y, &f), 4);
    // Triples are sorted, so the last index is the largest; 4 or 5 there means that a copy of the
    // centre is a corner. Either copy may be the one used.
    for (const Tri& t : LowerTriangles(f))
        EXPECT_TRUE(t[2] == 4 || t[2] == 5);
    FreeDelaunayTriangulation();
}

}  // namespace
