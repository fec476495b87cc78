// The strength of the approximation's constructions: the figures themselves
// against hand computations, and the choice they make in a run: the
// strongest pair of rays, the best-conditioned triple of a station's sights,
// a weak figure only when nothing else is left and never a degenerate one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "approx/naeherung.h"
#include "approx/paramlists.h"
#include "geodesy/geometry.h"
#include "model/names.h"
#include "model/network.h"
#include "support/messages.h"
#include "tests/adjust/network_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRho = 200.0 / kPi;

TEST(Strength, RaysCutAtTheSineOfTheirAngle)
{
    struct Case {
        double t1, t2, want;
    };
    // sin(100 gon) = 1; rays along one line cut nowhere; sin(1.1 gon) =
    // sin(0.0172788 rad) = 0.0172779; sin(50 gon) = sqrt(1/2).
    const Case cases[] = {{10.0, 110.0, 1.0},         {0.0, 200.0, 0.0},       {30.0, 30.0, 0.0},
                          {0.0, 1.1, 0.0172779},      {398.9, 0.0, 0.0172779}, {350.0, 0.0, 0.7071068},
                          {100.0, 250.0, 0.7071068}};
    for (const Case& c : cases)
        EXPECT_NEAR(GEO_Schnittstaerke(c.t1, c.t2), c.want, 1e-6) << c.t1 << " " << c.t2;
}

TEST(Strength, ResectionIsItsDistanceFromTheDangerCircleOverItsLongestSight)
{
    // Known points on the circle of 1000 m around the origin (for the
    // collinear case on the line y = 0); Q's distance from the circle over its
    // largest distance to the three points, by hand.
    struct Case {
        point P1, P2, P3, Q;
        double want;
    };
    const point A{1000, 0}, B{0, 1000}, C{-1000, 0};
    const Case cases[] = {
        {A, B, C, {0, 0}, 1.0},                        // the centre: 1000 / 1000
        {A, B, C, {0, -500}, 500.0 / 1500.0},          // halfway: 500 / 1500
        {A, B, C, {0, -990}, 10.0 / 1990.0},           // 10 m inside, farthest sight 1990 m
        {A, B, C, {0, -1000}, 0.0},                    // on the circle
        {A, B, C, {0, -3000}, 2000.0 / 4000.0},        // 2000 m outside, farthest sight 4000 m
        {{0, 0}, {100, 0}, {200, 0}, {100, 50}, 50.0 / std::hypot(100.0, 50.0)},  // a line
        // Gauss-Krueger sized: the same halfway figure 5.6e6 m away.
        {{5.6e6 + 1000, 3.5e6}, {5.6e6, 3.5e6 + 1000}, {5.6e6 - 1000, 3.5e6}, {5.6e6, 3.5e6 - 500}, 1.0 / 3.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GEO_Gefahrkreisabstand(c.P1, c.P2, c.P3, c.Q), c.want, 1e-9) << c.Q.x << " " << c.Q.y;
}

struct Pt {
    double x, y;
};

double Bearing(Pt a, Pt b)
{
    const double t = std::atan2(b.y - a.y, b.x - a.x) * kRho;
    return t < 0 ? t + 400.0 : t;
}

std::string Num(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.7f", v);
    return b;
}

std::string ReadAll(const char* path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Choice : public ::testing::Test {
protected:
    void TearDown() override
    {
        CloseLogFile();
        FreeParameterListen();
        UnloadNetwork();
    }
    int Run()
    {
        OpenLogFile("strength.log");
        const int n = Naeherung(false, false, false, 1, false);
        CloseLogFile();
        log = ReadAll("strength.log");
        return n;
    }
    static punkt Point(const char* name)
    {
        FindRec(&PunktListe, PointNameIDX(name));
        return PKT;
    }
    std::string log;
};

// Fixed set-ups at the known points, each with a direction to the new point.
std::string Rays(const std::vector<std::pair<const char*, Pt>>& known, Pt N)
{
    std::string t = "s H 0.001\n";
    for (const auto& k : known)
        t += std::string("P ") + k.first + " 00 " + Num(k.second.x) + " " + Num(k.second.y) + "\n";
    t += "P N 11 0 0\n.Beobachtungen\n";
    for (const auto& k : known)
        t += std::string("S ") + k.first + " 00 0\nM N H " + Num(Bearing(k.second, N)) + "\n";
    return t + ".End\n";
}

TEST_F(Choice, TheStrongestPairOfRaysIsTaken)
{
    // A and B see N from 10 gon apart, A and C at right angles: A and C it
    // is, although A and B come first.
    const Pt A{0, 0}, N{1000, 0}, C{1000, 1000};
    const Pt B{1000 - 1000 * std::cos(10.0 / kRho), 1000 * std::sin(10.0 / kRho)};
    LoadNetwork("strahlen.nvk", Rays({{"A", A}, {"B", B}, {"C", C}}, N));
    EXPECT_EQ(Run(), 0) << log;
    EXPECT_NE(log.find("N=Vorwaertsschnitt(A, C)"), std::string::npos) << log;
    EXPECT_NEAR(Point("N").c[0], N.x, 1e-6);
    EXPECT_NEAR(Point("N").c[1], N.y, 1e-6);
}

TEST_F(Choice, AWeakPairIsTakenAndSaidWhenNothingElseIsLeft)
{
    // The rays from A and B cut at 5 gon: taken, and the log says so.
    const Pt A{0, 0}, N{1000, 0};
    const Pt B{1000 - 1000 * std::cos(5.0 / kRho), 1000 * std::sin(5.0 / kRho)};
    LoadNetwork("schwach.nvk", Rays({{"A", A}, {"B", B}}, N));
    EXPECT_EQ(Run(), 0) << log;
    EXPECT_NE(log.find("N=Vorwaertsschnitt(A, B) .\n;0042: \t\t-> schwache Figur: Schnittwinkel 5.0 gon"),
              std::string::npos)
        << log;
    EXPECT_NEAR(Point("N").c[0], N.x, 1e-4);
    EXPECT_NEAR(Point("N").c[1], N.y, 1e-4);
}

TEST_F(Choice, APointSeenAlongALineOnlyStaysOpen)
{
    // N lies on the line between A and B: their rays are antiparallel.
    const Pt A{0, 0}, B{2000, 0}, N{1000, 0};
    LoadNetwork("linie.nvk", Rays({{"A", A}, {"B", B}}, N));
    EXPECT_EQ(Run(), 2) << log;
    EXPECT_NE(log.find("N=Vorwaertsschnitt(A, B) .\n;0024: GEO Error."), std::string::npos) << log;
    EXPECT_EQ(Point("N").c[0], 0.0);
    EXPECT_EQ(Point("N").c[1], 0.0);
}

TEST_F(Choice, AResectionTakesTheBestConditionedTripleOfItsSights)
{
    // S sights P1, P2, P3 on a circle through S itself (its danger circle)
    // first, then P4 far off that circle: every triple with P4 fixes S, the
    // first three do not.
    const Pt S{0, 0};
    Pt p[4];
    const double deg = kPi / 180.0;
    const double at[3] = {60, 150, 250};  // on the circle of 500 m around (500, 0), which passes S
    for (int k = 0; k < 3; ++k)
        p[k] = {500 + 500 * std::cos(at[k] * deg), 500 * std::sin(at[k] * deg)};
    p[3] = {-700, 300};
    std::string t = "s H 0.001\n";
    for (int k = 0; k < 4; ++k)
        t += "P P" + std::to_string(k + 1) + " 00 " + Num(p[k].x) + " " + Num(p[k].y) + "\n";
    t += "P S 11 0 0\n.Beobachtungen\nS S 10 0\n";
    for (int k = 0; k < 4; ++k)
        t += "M P" + std::to_string(k + 1) + " H " + Num(std::fmod(Bearing(S, p[k]) + 123.0, 400.0)) + "\n";
    LoadNetwork("dreier.nvk", t + ".End\n");
    EXPECT_EQ(Run(), 0) << log;
    EXPECT_EQ(log.find("S=Rueckwaerts(P1 P2 P3 )"), std::string::npos) << log;
    EXPECT_NE(log.find("P4 ) ."), std::string::npos) << log;
    EXPECT_NEAR(Point("S").c[0], S.x, 1e-4) << log;
    EXPECT_NEAR(Point("S").c[1], S.y, 1e-4) << log;
}

}  // namespace
