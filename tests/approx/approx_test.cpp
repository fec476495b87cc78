// The approximation in process on small networks whose true coordinates we
// chose: fixed values stay untouched, the count of open unknowns is exact,
// failed constructions leave their point open, the traverse search stays
// polynomial, and the numbered stops of the graph.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "approx/graph.h"
#include "approx/naeherung.h"
#include "approx/paramlists.h"
#include "model/names.h"
#include "model/network.h"
#include "support/messages.h"
#include "tests/adjust/network_fixture.h"

namespace {

constexpr double kRho = 200.0 / 3.14159265358979323846;

struct Pt {
    double x, y;  // north, east
};

double Bearing(Pt a, Pt b)
{
    const double t = std::atan2(b.y - a.y, b.x - a.x) * kRho;
    return t < 0 ? t + 400.0 : t;
}

double Dist(Pt a, Pt b) { return std::hypot(b.x - a.x, b.y - a.y); }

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

int CountOf(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (std::size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1))
        ++n;
    return n;
}

class Approx : public ::testing::Test {
protected:
    void TearDown() override
    {
        CloseLogFile();
        FreeParameterListen();
        UnloadNetwork();
    }
    // Runs the approximation with its log into "approx.log"; returns the count.
    int Run(bool polyMode = false, bool noPoly = false)
    {
        OpenLogFile("approx.log");
        const int n = Naeherung(false, polyMode, false, 1, noPoly);
        CloseLogFile();
        log = ReadAll("approx.log");
        return n;
    }
    static punkt Point(const char* name)
    {
        FindRec(&PunktListe, PointNameIDX(name));
        return PKT;
    }
    static hoehe Height(const char* name)
    {
        FindRec(&HoehenListe, PointNameIDX(name));
        return HOEHE;
    }
    std::string log;
};

TEST_F(Approx, FixedValuesStayAndTheCountFallsByTheValuesWritten)
{
    // C has a fixed easting and an open northing; E is a polar point by slope
    // distance and zenith angle whose height is fixed.
    const Pt A{1000, 1000}, B{1000, 2000}, C{1600, 1500}, E{400, 1300};
    const double hA = 100.0, hE = 120.0, ih = 1.5;
    const double oA = 23.0;
    const double dh = hE - (hA + ih), s = Dist(A, E);
    LoadNetwork("fest.nvk", "s H 0.001\ns S 0.001\ns V 0.001\ns D 0.001\n"
                            "P A 00 1000 1000\nP B 00 1000 2000\nP C 10 0 1500.25\nP E 11 0 0\n"
                            "H A 0 100\nH E 0 120\n.Beobachtungen\nS A 10 0 1.5\n"
                            "M B H " + Num(Bearing(A, B) - oA) + "\nM C H " + Num(Bearing(A, C) - oA) +
                                "\nM C S " + Num(Dist(A, C)) + "\nM E H " + Num(Bearing(A, E) + 400 - oA) +
                                "\nM E V " + Num(std::atan2(s, dh) * kRho) + "\nM E D " + Num(std::hypot(s, dh)) +
                                "\n.End\n");
    // Unknowns: the northing of C, E's two coordinates, A's orientation.
    ASSERT_EQ(anz_ubk, 4);
    EXPECT_EQ(Run(), 0);
    const punkt c = Point("C");
    EXPECT_EQ(c.c[1], 1500.25);  // fixed: not even the 0.25 m it is off
    // The fixed easting bends the polar point a little; the northing is computed.
    EXPECT_NEAR(c.c[0], 1600.0, 1e-3);
    EXPECT_NEAR(Point("E").c[0], E.x, 1e-5);
    EXPECT_NEAR(Point("E").c[1], E.y, 1e-5);
    EXPECT_EQ(Height("E").h[0], 120.0);
    FindRec(&StdPkte, 0);
    EXPECT_NEAR(STD.ori, oA, 1e-6);
}

TEST_F(Approx, SphereAndPlaneWriteOnlyTheirOpenValues)
{
    LoadNetwork("formen.nvk", ReadAll(GELVO_SOURCE_DIR "/tests/e2e/data/approx/formen.nvk"));
    EXPECT_EQ(Run(), 0);
    FindRec(&Parameter, FindParamName("R1"));
    EXPECT_NEAR(PARAM.val[0], 7.5, 1e-4);
    EXPECT_TRUE(PARAM.ok);
    // 0.1 e - 0.2 n + sqrt(0.95) h = d through (3500000, 5600000, 300).
    const double nz = std::sqrt(0.95), d = 0.1 * 3500000 - 0.2 * 5600000 + nz * 300;
    FindRec(&Parameter, FindParamName("E1"));
    EXPECT_NEAR(PARAM.val[0] * d / 0.1, 1.0, 1e-5);
    EXPECT_EQ(PARAM.val[1], 0.123);
    EXPECT_NEAR(PARAM.val[2] * d / nz, 1.0, 1e-5);
    EXPECT_NE(log.find(";0071:    6 R1,Z=Kugel-Approximation(6 Punkte) ."), std::string::npos) << log;
}

TEST_F(Approx, CoordinateObservationsSetOpen3DCoordinatesOnce)
{
    // A's X observed twice: the first counts. B lives in a local system: its
    // observation is no business of the network's own graph.
    LoadNetwork("raum.nvk", "s X 0.001\ns Z 0.001\nK A 101 0 7 0\n.Beobachtungen\nX A 5\nX A 6\nZ A 9\n.End\n"
                            "y L1\nK B 111 1 2 3\n.Beobachtungen\nX B 7\n.End\n");
    EXPECT_EQ(Run(), 3);  // B's three coordinates
    FindRec(&PunktXYZListe, PointNameIDX("A"));
    EXPECT_EQ(PKTXYZ.xyz[0], 5.0);
    EXPECT_EQ(PKTXYZ.xyz[1], 7.0);
    EXPECT_EQ(PKTXYZ.xyz[2], 9.0);
}

TEST_F(Approx, PlaneThroughTheOriginIsNotWritten)
{
    // v . x = 1 cannot describe a plane through the origin: its values stay.
    LoadNetwork("ursprung.nvk", "s Ebene 0.001\nP A 00 0 0\nP B 00 10 0\nP C 00 0 10\n"
                                "H A 0 0\nH B 0 0\nH C 0 0\np E1 111 1 2 3\n.Beobachtungen\n"
                                "Ebene E1 A 0\nEbene E1 B 0\nEbene E1 C 0\n.End\n");
    EXPECT_EQ(Run(), 3);
    FindRec(&Parameter, FindParamName("E1"));
    EXPECT_EQ(PARAM.val[0], 1.0);
    EXPECT_EQ(PARAM.val[1], 2.0);
    EXPECT_EQ(PARAM.val[2], 3.0);
}

TEST_F(Approx, FailedConstructionsLeaveTheirPointsOpen)
{
    // F: two rays due north from A and B, parallel; G: two circles of 10 m
    // around points 100 m apart.
    LoadNetwork("fehl.nvk", "s H 0.001\ns S 0.001\nP A 00 0 0\nP B 00 0 100\nP F 11 0 0\nP G 11 0 0\n"
                            ".Beobachtungen\nS A 00 0\nM F H 0\nM G S 10\nS B 00 0\nM F H 0\nM G S 10\n.End\n");
    EXPECT_EQ(Run(), 4);
    EXPECT_EQ(CountOf(log, ";0024: GEO Error."), 2) << log;
    EXPECT_NE(log.find(";0039: Koordinaten von F koennen nicht bestimmt werden."), std::string::npos);
    EXPECT_NE(log.find(";0039: Koordinaten von G koennen nicht bestimmt werden."), std::string::npos);
    EXPECT_EQ(Point("F").c[0], 0.0);
    EXPECT_EQ(Point("G").c[1], 0.0);
}

// A 7 x 7 grid of open points with one known corner: every neighbour pair
// with directions and distances both ways, so the traverse search sees a dense
// graph in which no traverse can close.
std::string Grid(int n)
{
    std::string t = "s H 0.001\ns S 0.001\n";
    auto name = [](int r, int c) { return "G" + std::to_string(r) + "_" + std::to_string(c); };
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            t += "P " + name(r, c) + (r + c == 0 ? " 00 " : " 11 ") + std::to_string(100 * r) + " " +
                 std::to_string(100 * c) + "\n";
    t += ".Beobachtungen\n";
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            t += "S " + name(r, c) + " 10 0\n";
            const int nb[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
            for (const auto& q : nb) {
                if (q[0] < 0 || q[1] < 0 || q[0] >= n || q[1] >= n)
                    continue;
                const Pt a{100.0 * r, 100.0 * c}, b{100.0 * q[0], 100.0 * q[1]};
                t += "M " + name(q[0], q[1]) + " H " + Num(Bearing(a, b)) + "\nM " + name(q[0], q[1]) + " S 100\n";
            }
        }
    return t + ".End\n";
}

TEST_F(Approx, TraverseSearchOnAGridStaysPolynomial)
{
    LoadNetwork("gitter.nvk", Grid(7));
    approx::sucheCalls = 0;
    // 48 open points and 49 orientations: nothing can be computed.
    EXPECT_EQ(Run(), 48 * 2 + 49);
    EXPECT_EQ(CountOf(log, ";0039:"), 48);
    // One pass, one search, two start candidates (the known corner's
    // neighbours); per candidate each of the 2 x 84 directed grid edges is
    // entered at most once, plus the candidate itself. Exhaustive
    // backtracking would make tens of millions of calls.
    EXPECT_LE(approx::sucheCalls, 2 * (2 * 2 * 7 * 6 + 1)) << approx::sucheCalls;
}

TEST_F(Approx, ThirtyOneObservationsOnAnEdgeAreAccepted)
{
    std::string t = "s S 0.001\nP A 00 0 0\nP B 11 0 0\n.Beobachtungen\nS A 10 0\n";
    for (int i = 0; i < 31; ++i)
        t += "M B S 10\n";
    LoadNetwork("kante.nvk", t + ".End\n");
    EXPECT_EQ(Run(), 3);
}

TEST(ApproxDeath, StopsOfTheGraph)
{
    // A 32nd observation between two points: message 22; a target without a
    // plane point: message 20.
    std::string t = "s S 0.001\nP A 00 0 0\nP B 11 0 0\n.Beobachtungen\nS A 10 0\n";
    for (int i = 0; i < 32; ++i)
        t += "M B S 10\n";
    EXPECT_EXIT(
        {
            LoadNetwork("voll.nvk", t + ".End\n");
            Naeherung(false, false, false, 1, false);
        },
        ::testing::ExitedWithCode(22), "MAX_MTAB=33 erreicht");
    EXPECT_EXIT(
        {
            LoadNetwork("fehlt.nvk", "s S 0.001\nP A 00 0 0\n.Beobachtungen\nS A 10 0\nM X S 10\n.End\n");
            Naeherung(false, false, false, 1, false);
        },
        ::testing::ExitedWithCode(20), "Punkt X unbekannt");
}

}  // namespace
