// The approximation in process on small networks whose true coordinates we
// chose: fixed values stay untouched, the count of open unknowns is exact,
// failed constructions leave their point open, the strongest construction
// is taken (a weak one only when nothing else is left, a degenerate one
// never), the traverse search stays polynomial, and the numbered stops of the
// graph.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "approx/graph.h"
#include "approx/naeherung.h"
#include "approx/paramlists.h"
#include "model/names.h"
#include "model/network.h"
#include "support/messages.h"
#include "tests/adjust/network_fixture.h"
#include "tests/approx/text.h"

namespace {

using approx_test::Num;
using approx_test::ReadAll;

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

std::string Fixed(const char* format, double v)
{
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    return b;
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

// The angles of the fits are brought to [-pi, pi] without the library's
// remainder where one subtraction does it: the same bits as std::remainder
// at every boundary of that shortcut (a half-turn, three half-turns, the
// bound of 9), at both zeros, at values beyond any turn, and at random.
TEST(WrapAngle, GivesTheBitsOfTheLibrarysRemainder)
{
    const double pi = 3.14159265358979323846, turn = 2.0 * pi;
    std::vector<double> values = {0.0,  -0.0, pi,     -pi,   3.0 * pi, -3.0 * pi, 9.0,     -9.0,
                                  turn, -turn, 1e-300, 1e300, -1e300,  5e15,      HUGE_VAL, -HUGE_VAL};
    for (double edge : {pi, 3.0 * pi, 9.0, turn})
        for (double v : {edge, -edge})
            for (int k = 0; k < 4; ++k) {
                values.push_back(v);
                values.push_back(std::nextafter(v, 0.0));
                values.push_back(std::nextafter(v, v * 2.0));
                v = std::nextafter(v, 0.0);
            }
    unsigned long long state = 20261217;
    for (int k = 0; k < 200000; ++k) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
        values.push_back((u - 0.5) * (k % 2 == 0 ? 24.0 : 2e4));
    }
    for (double v : values) {
        const double want = std::remainder(v, turn), got = approx::WrapAngle(v);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << v;
            continue;
        }
        EXPECT_EQ(std::signbit(want), std::signbit(got)) << v;
        EXPECT_EQ(want, got) << v;
    }
    EXPECT_TRUE(std::isnan(approx::WrapAngle(std::nan(""))));
}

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
    // v . x = 1 cannot describe a plane through the origin: its values stay,
    // and the log says why instead of printing the differences to infinity.
    LoadNetwork("ursprung.nvk", "s Ebene 0.001\nP A 00 0 0\nP B 00 10 0\nP C 00 0 10\n"
                                "H A 0 0\nH B 0 0\nH C 0 0\np E1 111 1 2 3\n.Beobachtungen\n"
                                "Ebene E1 A 0\nEbene E1 B 0\nEbene E1 C 0\n.End\n");
    EXPECT_EQ(Run(), 3);
    FindRec(&Parameter, FindParamName("E1"));
    EXPECT_EQ(PARAM.val[0], 1.0);
    EXPECT_EQ(PARAM.val[1], 2.0);
    EXPECT_EQ(PARAM.val[2], 3.0);
    EXPECT_NE(log.find("E1=Ebenen-Approximation(3 Punkte)"), std::string::npos) << log;
    EXPECT_NE(log.find("die Ebene geht durch den Ursprung"), std::string::npos) << log;
    EXPECT_EQ(log.find("nan"), std::string::npos) << log;
    EXPECT_EQ(log.find("inf"), std::string::npos) << log;
}

TEST_F(Approx, TransformationFromCoincidingIdenticalPointsKeepsItsValues)
{
    // Three identical points at one place fix neither scale nor rotation.
    LoadNetwork("passpunkte.nvk", "s X' 0.001\ns Y' 0.001\ns Z' 0.001\n"
                                  "K K1 000 10 20 30\nK K2 000 10 20 30\nK K3 000 10 20 30\n"
                                  "T T1 1111111 1 2 3 0 0 0 1\n.Beobachtungen\n"
                                  "X' K1 T1 5\nY' K1 T1 6\nZ' K1 T1 7\nX' K2 T1 5\nY' K2 T1 6\nZ' K2 T1 7\n"
                                  "X' K3 T1 5\nY' K3 T1 6\nZ' K3 T1 7\n.End\n");
    EXPECT_EQ(Run(), 7);
    FindRec(&Transformation, PointNameIDX("T1"));
    const double start[7] = {1, 2, 3, 0, 0, 0, 1};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(TRANS.val[k], start[k]) << k;
    EXPECT_NE(log.find("die Passpunkte bestimmen keine Transformation"), std::string::npos) << log;
    EXPECT_EQ(log.find("nan"), std::string::npos) << log;
}

// Every observation of value `from` gets `to`: the reader refuses lengths
// beyond any coordinate, so such values are put into the records.
void SetObservedValue(double from, double to)
{
    for (int f = FirstRec(&MWerte); f; f = NextRec(&MWerte)) {
        ReadRec(&MWerte);
        if (MW.value == from) {
            MW.value = to;
            RewriteRec(&MWerte);
        }
    }
}

TEST_F(Approx, ConstructionWithoutAFiniteResultLeavesItsPointOpen)
{
    // A polar point 1e308 m beyond a station at x = 1e308 lies beyond the
    // largest double: it stays open, with its log line and the reason. The
    // reader refuses such coordinates, so they are put into the records.
    LoadNetwork("ueberlauf.nvk", "s H 0.001\ns S 0.001\nP A 00 0 0\nP B 00 0 100\nP C 11 0 0\n"
                                 ".Beobachtungen\nS A 10 0\nM B H 100\nM C H 0\nM C S 12.5\n.End\n");
    SetObservedValue(12.5, 1e308);
    for (const char* name : {"A", "B"}) {
        FindRec(&PunktListe, PointNameIDX(name));
        PKT.c[0] = 1e308;
        RewriteRec(&PunktListe);
    }
    EXPECT_EQ(Run(), 2);
    // The count falls before the line, as for every polar point, and comes
    // back with the failure.
    EXPECT_NE(log.find(";0049:    0 C=Polar(A) .\n;0024: GEO Error."), std::string::npos) << log;
    EXPECT_NE(log.find(";0039: Koordinaten von C koennen nicht bestimmt werden."), std::string::npos) << log;
    EXPECT_EQ(Point("C").c[0], 0.0);
    EXPECT_EQ(Point("C").c[1], 0.0);
    // A height 1e308 m above a station at 1.7e308 m: the plane point is
    // written, its height is not.
    TearDown();
    LoadNetwork("hoch.nvk", "s H 0.001\ns D 0.001\ns V 0.001\nP A 00 0 0\nP B 00 0 100\nP C 11 0 0\n"
                            "H A 0 0\nH C 1 0\n.Beobachtungen\nS A 10 0\nM B H 100\nM C H 0\n"
                            "M C V 0\nM C D 12.5\n.End\n");
    SetObservedValue(12.5, 1e308);
    FindRec(&HoehenListe, PointNameIDX("A"));
    HOEHE.h[0] = 1.7e308;
    RewriteRec(&HoehenListe);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(log.find(";0045:"), std::string::npos) << log;
    EXPECT_NE(log.find(";0024: GEO Error."), std::string::npos) << log;
    EXPECT_EQ(Height("C").h[0], 0.0);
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

// Arc sections around K1 (1000, 1000) and K2 (1000, 1600): the line K1 -> K2
// runs east, so the solution right of it lies south. R is such a point, L its
// mirror image north of the line.
struct ArcCase {
    const char* what;
    Pt truth;
    Pt expected;
    const char* obs;  // lines after the points; %D1 %D2 %D3 distances, %B.. readings
};

std::string ArcNetwork(Pt P, const std::string& pattern)
{
    const Pt K1{1000, 1000}, K2{1000, 1600}, K3{1500, 1900};
    const double dh = 25.0, s1 = Dist(K1, P);
    std::string t = pattern;
    auto put = [&](const std::string& key, double v) {
        for (std::size_t at = t.find(key); at != std::string::npos; at = t.find(key))
            t.replace(at, key.size(), Num(v));
    };
    put("%D1", s1);
    put("%D2", Dist(K2, P));
    put("%D3", Dist(K3, P));
    put("%SD1", std::hypot(s1, dh));
    put("%Z1", std::atan2(s1, dh) * kRho);
    put("%B12", Bearing(K1, K2));
    put("%B1P", Bearing(K1, P));
    put("%B3P", std::fmod(Bearing(K3, P) - 33.0 + 400.0, 400.0));  // set-up K3 oriented at 33 gon
    return "s H 0.001\ns S 0.001\ns D 0.001\ns V 0.001\n"
           "P K1 00 1000 1000\nP K2 00 1000 1600\nP K3 00 1500 1900\nP P 11 0 0\n.Beobachtungen\n" +
           t + ".End\n";
}

class ArcSections : public Approx, public ::testing::WithParamInterface<ArcCase> {};

TEST_P(ArcSections, TakeTheSideTheOtherObservationsShow)
{
    const ArcCase& c = GetParam();
    LoadNetwork("bogen.nvk", ArcNetwork(c.truth, c.obs));
    Run();
    EXPECT_NE(log.find("P=Bogenschnitt(K1, K2) ."), std::string::npos) << log;
    EXPECT_NEAR(Point("P").c[0], c.expected.x, 1e-6) << log;
    EXPECT_NEAR(Point("P").c[1], c.expected.y, 1e-6) << log;
}

const Pt kRight{700, 1250}, kLeft{1300, 1250};
const char* const kAngleAtCentre = "S K1 10 0\nM K2 H %B12\nM P H %B1P\nM P S %D1\nS K2 10 0\nM P S %D2\n";
const char* const kThirdDistance = "S K1 10 0\nM P S %D1\nS K2 10 0\nM P S %D2\nS K3 10 0\nM P S %D3\n";
const char* const kOrientedStation = "S K1 10 0\nM P S %D1\nS K2 10 0\nM P S %D2\nS K3 00 33\nM P H %B3P\n";
// K1's radius from a slope distance and its zenith angle, 25 m up.
const char* const kSlopeRadius = "S K1 10 0\nM K2 H %B12\nM P H %B1P\nM P D %SD1\nM P V %Z1\nS K2 10 0\nM P S %D2\n";
const char* const kNothingElse = "S K1 10 0\nM P S %D1\nS K2 10 0\nM P S %D2\n";

INSTANTIATE_TEST_SUITE_P(
    Mirror, ArcSections,
    ::testing::Values(ArcCase{"angle_at_centre_right", kRight, kRight, kAngleAtCentre},
                      ArcCase{"angle_at_centre_left", kLeft, kLeft, kAngleAtCentre},
                      ArcCase{"third_distance_right", kRight, kRight, kThirdDistance},
                      ArcCase{"third_distance_left", kLeft, kLeft, kThirdDistance},
                      ArcCase{"oriented_station_right", kRight, kRight, kOrientedStation},
                      ArcCase{"oriented_station_left", kLeft, kLeft, kOrientedStation},
                      ArcCase{"slope_distance_left", kLeft, kLeft, kSlopeRadius},
                      // Nothing else at hand: the right-hand solution, the
                      // mirror image of a point that lies left.
                      ArcCase{"nothing_else_left", kLeft, kRight, kNothingElse}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Approx, ResectionNearTheDangerCircleLogsItsFailure)
{
    // Three known points on a circle of 1000 m around (1e6, 1e6); a station
    // 1 % of the radius inside the circle fails, one halfway to the centre
    // is computed.
    auto network = [](double f, Pt* S) {
        const double deg = 3.14159265358979323846 / 180.0;
        Pt p[3];
        const double at[3] = {10, 130, 250};
        for (int k = 0; k < 3; ++k)
            p[k] = {1e6 + 1000 * std::cos(at[k] * deg), 1e6 + 1000 * std::sin(at[k] * deg)};
        *S = {1e6 + f * 1000 * std::cos(70 * deg), 1e6 + f * 1000 * std::sin(70 * deg)};
        std::string t = "s H 0.001\n";
        for (int k = 0; k < 3; ++k)
            t += "P P" + std::to_string(k + 1) + " 00 " + Num(p[k].x) + " " + Num(p[k].y) + "\n";
        t += "P S 11 0 0\n.Beobachtungen\nS S 10 0\n";
        for (int k = 0; k < 3; ++k)
            t += "M P" + std::to_string(k + 1) + " H " + Num(std::fmod(Bearing(*S, p[k]) - 50.0 + 400.0, 400.0)) + "\n";
        return t + ".End\n";
    };
    Pt S;
    LoadNetwork("gefahrkreis.nvk", network(0.99, &S));
    EXPECT_EQ(Run(), 3);
    EXPECT_NE(log.find("S=Rueckwaerts(P1 P2 P3 ) .\n;0024: GEO Error."), std::string::npos) << log;
    EXPECT_NE(log.find(";0039: Koordinaten von S koennen nicht bestimmt werden."), std::string::npos) << log;
    TearDown();
    LoadNetwork("innen.nvk", network(0.5, &S));
    EXPECT_EQ(Run(), 0);
    EXPECT_NEAR(Point("S").c[0], S.x, 1e-4);
    EXPECT_NEAR(Point("S").c[1], S.y, 1e-4);
}

TEST_F(Approx, OrientationIsTheLengthWeightedMeanRenewedAsTargetsBecomeKnown)
{
    // A sights B (100 m) and C (141.42 m), its reading to C 0.02 gon off. B
    // is placed in the first pass (from K1, K2 and K3), C in the second (from
    // B and K), so A is oriented from B in the second pass and renewed from
    // both, weighted by their lengths, in the third, before the polar point D
    // uses it.
    const Pt A{0, 0}, B{0, 100}, C{100, 100}, D{-300, 0}, K{200, 0}, K1{0, 300}, K2{-200, 100}, K3{200, 300};
    const double o = 20.0;
    LoadNetwork("mittel.nvk", "s H 0.001\ns S 0.001\nP A 00 0 0\nP K 00 200 0\nP K1 00 0 300\nP K2 00 -200 100\n"
                              "P K3 00 200 300\nP B 11 0 0\nP C 11 0 0\nP D 11 0 0\n.Beobachtungen\nS A 10 0\nM B H " +
                                  Num(Bearing(A, B) - o) + "\nM C H " + Num(Bearing(A, C) - o + 0.02) + "\nM D H " +
                                  Num(Bearing(A, D) - o) + "\nM D S 300\nS K1 00 0\nM B S " + Num(Dist(K1, B)) +
                                  "\nS K2 00 0\nM B S " + Num(Dist(K2, B)) + "\nS K3 00 0\nM B S " +
                                  Num(Dist(K3, B)) + "\nS B 00 0\nM C S " + Num(Dist(B, C)) + "\nS K 00 0\nM C S " +
                                  Num(Dist(K, C)) + "\n.End\n");
    EXPECT_EQ(Run(), 0) << log;
    const double wB = Dist(A, B), wC = Dist(A, C);
    const double renewed = o - 0.02 * wC / (wB + wC);
    EXPECT_EQ(CountOf(log, "A(0)=OrientierungPerAnschlussrichtung(B)"), 2) << log;
    // The renewal, logged as old minus new: from B alone (o) to the mean.
    EXPECT_NE(log.find("A(0)=OrientierungPerAnschlussrichtung(B).\n;0050: \t\t-> do =" +
                       Fixed("%7.4f", o - renewed)),
              std::string::npos)
        << log;
    // The fit then spreads the 0.02 gon over the orientation and C, whose
    // two distances hold it: the orientation stays between what B and what
    // C alone give, and D, which hangs on A alone, follows it.
    FindRec(&StdPkte, 0);
    EXPECT_LT(STD.ori, o) << log;
    EXPECT_GT(STD.ori, o - 0.02) << log;
    const double t = (Bearing(A, D) - o + STD.ori) / kRho;
    EXPECT_NEAR(Point("D").c[0], 300 * std::cos(t), 1e-6);
    EXPECT_NEAR(Point("D").c[1], 300 * std::sin(t), 1e-6);
}

TEST_F(Approx, TwoPointConstructionsComeBeforeAPolarChain)
{
    // C could be placed polar from A and D polar from C; D is determined by
    // its distances from A and B (A's direction decides the side), so it is
    // placed first, and C then from A and D in the next pass.
    const Pt A{0, 0}, B{0, 400}, C{300, 100}, D{250, 300};
    LoadNetwork("reihe.nvk", "s H 0.001\ns S 0.001\nP A 00 0 0\nP B 00 0 400\nP C 11 0 0\nP D 11 0 0\n"
                             ".Beobachtungen\nS A 10 0\nM B H " + Num(Bearing(A, B)) + "\nM C H " +
                                 Num(Bearing(A, C)) + "\nM C S " + Num(Dist(A, C)) + "\nM D H " +
                                 Num(Bearing(A, D)) + "\nM D S " + Num(Dist(A, D)) + "\nS C 10 0\nM A H " +
                                 Num(Bearing(C, A)) + "\nM D H " + Num(Bearing(C, D)) + "\nM D S " +
                                 Num(Dist(C, D)) + "\nS B 10 0\nM D S " + Num(Dist(B, D)) + "\n.End\n");
    EXPECT_EQ(Run(), 1) << log;  // B's set-up has only a distance: no orientation
    const std::size_t d = log.find("D=Bogenschnitt(A, B)"), c = log.find("C=Bogenschnitt(A, D)");
    EXPECT_NE(d, std::string::npos) << log;
    EXPECT_NE(c, std::string::npos) << log;
    EXPECT_LT(d, c) << log;
    EXPECT_EQ(log.find("Polar("), std::string::npos) << log;
    EXPECT_NEAR(Point("C").c[0], C.x, 1e-6);
    EXPECT_NEAR(Point("C").c[1], C.y, 1e-6);
    EXPECT_NEAR(Point("D").c[0], D.x, 1e-6);
    EXPECT_NEAR(Point("D").c[1], D.y, 1e-6);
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

TEST_F(Approx, TheStrongestPairOfRaysIsTaken)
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

TEST_F(Approx, AWeakPairIsTakenAndSaidWhenNothingElseIsLeft)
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

TEST_F(Approx, APointSeenAlongALineOnlyStaysOpen)
{
    // N lies on the line between A and B: their rays are antiparallel.
    const Pt A{0, 0}, B{2000, 0}, N{1000, 0};
    LoadNetwork("linie.nvk", Rays({{"A", A}, {"B", B}}, N));
    EXPECT_EQ(Run(), 2) << log;
    EXPECT_NE(log.find("N=Vorwaertsschnitt(A, B) .\n;0024: GEO Error."), std::string::npos) << log;
    EXPECT_EQ(Point("N").c[0], 0.0);
    EXPECT_EQ(Point("N").c[1], 0.0);
}

TEST_F(Approx, AResectionTakesTheBestConditionedTripleOfItsSights)
{
    // S sights P1, P2, P3 on a circle through S itself (its danger circle)
    // first, then P4 far off that circle: every triple with P4 fixes S, the
    // first three do not.
    const Pt S{0, 0};
    Pt p[4];
    const double deg = 3.14159265358979323846 / 180.0;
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

// The median of sights on the circle: a cluster that straddles the cut at
// +-pi is one cluster, wherever the first or a wrong vote lies (a reading not
// reduced by 200 gon, a swapped target). Expected values by hand: the five
// votes below, taken into [0, 2 pi) and cut at their widest gap (from
// 3.1832 round to 0.5), run 0.5, 3.1, 3.12, 3.1532, 3.1832; the third is the
// median, in the cluster. Cut at +-pi instead, the cluster would be split
// and the median fall to 0.5.
TEST(CircularMedian, AClusterAcrossTheCutIsOneAndAWrongVoteMovesNothing)
{
    const double pi = 3.14159265358979323846;
    struct Case {
        std::vector<std::pair<double, double>> votes;
        double want;  // up to whole turns
    };
    const Case cases[] = {
        {{{3.1, 1.0}, {-3.1, 1.0}, {3.12, 1.0}, {-3.13, 1.0}, {0.5, 1.0}}, 3.12},
        // The wrong vote first.
        {{{0.5, 1.0}, {3.1, 1.0}, {-3.1, 1.0}, {3.12, 1.0}, {-3.13, 1.0}}, 3.12},
        // Two that disagree: the heavier.
        {{{0.2, 1.0}, {1.1, 3.0}}, 1.1},
        {{{0.2, 3.0}, {1.1, 1.0}}, 0.2},
        // All alike, on either side of the cut.
        {{{-0.001, 1.0}, {0.001, 1.0}, {0.0, 1.0}}, 0.0},
    };
    for (const Case& c : cases) {
        const double got = approx::CircularMedian(c.votes);
        EXPECT_NEAR(std::remainder(got - c.want, 2.0 * pi), 0.0, 1e-12) << got;
    }
}
