// The null space of singular normal matrices whose defect is known by
// construction: islands of a levelling network, an unknown without any
// observation, the three rigid motions of a plane network of distances, and
// parts too large for the dense decomposition.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "adjust/defekt.h"

namespace {

// A symmetric matrix assembled entry by entry, handed over as its upper
// triangle column by column.
struct Symm {
    int n;
    std::map<std::pair<int, int>, double> a;  // (row, column), row <= column
    explicit Symm(int order) : n(order) {}
    void Add(int r, int c, double v)
    {
        if (r > c)
            std::swap(r, c);
        a[{r, c}] += v;
    }
    // A height difference between unknowns r and s (s < 0: a fixed point).
    void Levelling(int r, int s, double weight = 1.0)
    {
        Add(r, r, weight);
        if (s >= 0) {
            Add(s, s, weight);
            Add(r, s, -weight);
        }
    }
    Defekt Null() const
    {
        std::vector<int> p, i;
        std::vector<double> x;
        Triangle(&p, &i, &x);
        return NullRaum(n, p, i, x);
    }
    Defekt NotPositive() const
    {
        std::vector<int> p, i;
        std::vector<double> x;
        Triangle(&p, &i, &x);
        return NichtPositiv(n, p, i, x);
    }
    void Triangle(std::vector<int>* p, std::vector<int>* i, std::vector<double>* x) const
    {
        std::vector<std::vector<std::pair<int, double>>> cols(static_cast<std::size_t>(n));
        for (const auto& [rc, v] : a)
            cols[static_cast<std::size_t>(rc.second)].emplace_back(rc.first, v);
        p->assign(1, 0);
        for (const auto& col : cols) {
            for (const auto& e : col) {
                i->push_back(e.first);
                x->push_back(e.second);
            }
            p->push_back(static_cast<int>(i->size()));
        }
    }
};

std::vector<char> Marks(int n, const std::vector<int>& along)
{
    std::vector<char> m(static_cast<std::size_t>(n), 0);
    for (int k : along)
        m[static_cast<std::size_t>(k)] = 1;
    return m;
}

TEST(NullRaum, LevellingIslandsAndUnobservedUnknownsAreTheDefect)
{
    // 0 - 1 tied to a fixed point; 2 - 3 an island; 4 without observation;
    // 5 - 6 - 7 a second island with unequal weights.
    Symm s(8);
    s.Levelling(0, -1);
    s.Levelling(0, 1, 4.0);
    s.Levelling(2, 3, 2.5);
    s.Levelling(5, 6, 1.0);
    s.Levelling(6, 7, 100.0);
    const Defekt d = s.Null();
    EXPECT_EQ(d.anzahl, 3);
    EXPECT_EQ(d.entlang, Marks(8, {2, 3, 4, 5, 6, 7}));

    // tied, the first island leaves the defect
    s.Levelling(3, -1);
    const Defekt e = s.Null();
    EXPECT_EQ(e.anzahl, 2);
    EXPECT_EQ(e.entlang, Marks(8, {4, 5, 6, 7}));
}

TEST(NullRaum, APlaneNetworkOfDistancesMovesAsARigidBody)
{
    // Distances between all pairs of five points: two shifts and a rotation
    // are undetermined (x, y of point k are unknowns 2k, 2k + 1). A sixth
    // point seen by one distance only moves also on its circle.
    const double xy[6][2] = {{0, 0}, {100, 10}, {40, 120}, {-60, 80}, {30, -70}, {100, 100}};
    const int nodes = 5;
    auto build = [&](bool withCircle) {
        Symm s(withCircle ? 12 : 10);
        auto distance = [&](int a, int b) {
            const double dx = xy[b][0] - xy[a][0], dy = xy[b][1] - xy[a][1], l = std::hypot(dx, dy);
            const double g[4] = {-dx / l, -dy / l, dx / l, dy / l};
            const int u[4] = {2 * a, 2 * a + 1, 2 * b, 2 * b + 1};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    if (u[r] <= u[c])
                        s.Add(u[r], u[c], g[r] * g[c]);
        };
        for (int a = 0; a < nodes; ++a)
            for (int b = a + 1; b < nodes; ++b)
                distance(a, b);
        if (withCircle)
            distance(0, 5);
        return s.Null();
    };
    Defekt d = build(false);
    EXPECT_EQ(d.anzahl, 3);
    EXPECT_EQ(d.entlang, std::vector<char>(10, 1));
    d = build(true);
    EXPECT_EQ(d.anzahl, 4);
    EXPECT_EQ(d.entlang, std::vector<char>(12, 1));
}

TEST(NullRaum, PartsTooLargeForTheDenseDecompositionAreTakenApartSparse)
{
    // A levelling line of 2000 points tied at its start, a floating line of
    // 1800 points and a floating ring of 1700: defect 2, along the floating
    // parts only. The tied line is regular, though weakly (its smallest
    // eigenvalue is about 6e-7 of its diagonal).
    const int tied = 2000, line = 1800, ring = 1700;
    Symm s(tied + line + ring);
    s.Levelling(0, -1);
    for (int k = 1; k < tied; ++k)
        s.Levelling(k, k - 1);
    for (int k = 1; k < line; ++k)
        s.Levelling(tied + k, tied + k - 1, 1.0 + 0.5 * (k % 3));
    for (int k = 0; k < ring; ++k)
        s.Levelling(tied + line + k, tied + line + (k + 1) % ring);
    const Defekt d = s.Null();
    EXPECT_EQ(d.anzahl, 2);
    std::vector<int> along;
    for (int k = tied; k < tied + line + ring; ++k)
        along.push_back(k);
    EXPECT_EQ(d.entlang, Marks(tied + line + ring, along));

    // tied at one end each, nothing is left undetermined
    s.Levelling(tied, -1);
    s.Levelling(tied + line, -1);
    EXPECT_EQ(s.Null().anzahl, 0);
}

}  // namespace

namespace {

// Cofactor matrices of observations: positive definite ones pass; a group
// that is singular or has a negative direction is marked, small (pivoted
// decomposition) and large (beyond the dense order, factored sparse).
TEST(NichtPositiv, GroupsOfCofactorsThatAreNotPositiveDefiniteAreMarked)
{
    Symm s(5);
    s.Add(0, 0, 1.0);  // [1 2; 2 4]: singular, null vector (2, -1)
    s.Add(0, 1, 2.0);
    s.Add(1, 1, 4.0);
    s.Add(2, 2, 3.0);  // uncorrelated
    s.Add(3, 3, 1.0);  // [1 0.9; 0.9 0.5]: determinant -0.31
    s.Add(3, 4, 0.9);
    s.Add(4, 4, 0.5);
    const Defekt d = s.NotPositive();
    EXPECT_EQ(d.anzahl, 2);
    EXPECT_EQ(d.entlang, Marks(5, {0, 1, 3, 4}));

    Symm ok(3);
    ok.Add(0, 0, 1.0);
    ok.Add(0, 1, 0.99);
    ok.Add(1, 1, 1.0);
    ok.Add(2, 2, 1e-6);
    EXPECT_EQ(ok.NotPositive().anzahl, 0);

    // a chain of 1600 correlated observations, 1 on the diagonal and 0.45
    // beside it (eigenvalues 1 + 0.9 cos, all above 0.1); with 0.55 beside
    // it the smallest is 1 - 1.1 cos(pi / 1601) < 0
    for (double beside : {0.45, 0.55}) {
        const int n = 1600;
        Symm c(n + 1);
        for (int k = 0; k < n; ++k) {
            c.Add(k, k, 1.0);
            if (k > 0)
                c.Add(k - 1, k, beside);
        }
        c.Add(n, n, 2.0);
        const Defekt e = c.NotPositive();
        std::vector<int> chain;
        for (int k = 0; k < n; ++k)
            chain.push_back(k);
        EXPECT_EQ(e.anzahl, beside < 0.5 ? 0 : 1) << beside;
        EXPECT_EQ(e.entlang, Marks(n + 1, beside < 0.5 ? std::vector<int>() : chain)) << beside;
    }
}

}  // namespace
