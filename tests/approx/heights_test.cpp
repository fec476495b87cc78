// Approximate heights in process: each determination reduces its
// observation as the observation equations model it (EDM scale, addition
// constant and refraction, instrument and target heights), works from either
// end of the observation, grows one step per pass, and several of them meet
// in a robust mean that a blunder cannot move. The observed values are
// made here from chosen true heights by the model's own formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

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
constexpr double kR = 6383000.0;                            // the default earth radius
constexpr double kM = 1.00002, kC = 0.003, kK = 0.13;  // the EDM set E1

// Zenith angle, slope and horizontal distance as the equations compute them
// for a horizontal distance s and dh = (h_T + t) - (h_S + i).
double Zenith(double s, double dh) { return std::atan2(s, dh) * kRho - kK * std::hypot(s, dh) / (2.0 * kR) * kRho; }
double Slope(double s, double dh)
{
    const double D0 = std::hypot(s, dh);
    return (D0 - kC) / kM + kK * kK * D0 * D0 * D0 / (24.0 * kR * kR);
}
double Horizontal(double s) { return (s - kC) / kM; }

class Heights : public ::testing::Test {
protected:
    void TearDown() override
    {
        CloseLogFile();
        FreeParameterListen();
        UnloadNetwork();
    }
    int Run()
    {
        OpenLogFile("heights.log");
        const int n = Naeherung(false, false, false, 1, false);
        CloseLogFile();
        log = ReadAll("heights.log");
        return n;
    }
    static double Height(const char* name)
    {
        FindRec(&HoehenListe, PointNameIDX(name));
        return HOEHE.h[0];
    }
    std::string log;
};

TEST_F(Heights, TrigonometricHeightsReduceAsTheEquationsAndWorkBothWays)
{
    // Plane points fixed, so that only heights are open. A (h 100, i 1.55)
    // sights C with a zenith angle at t = 1.6 and a slope distance at t = 1.3,
    // both through the EDM set; C (i 1.50) sights B back with a zenith angle
    // and a horizontal distance; B sights D with a zenith angle alone, whose
    // distance the fixed coordinates give.
    const double hA = 100.0, hB = 96.5, hC = 123.4, hD = 87.25;
    const double sAC = 500.0, sCB = std::hypot(400.0 - 0.0, 300.0 - 800.0), sBD = std::hypot(300.0, 400.0);
    std::string net = "s V 0.0003\ns D 0.002 0.002\ns S 0.002 0.002\na E1 000 " + Num(kM) + " " + Num(kC) + " " +
                      Num(kK) +
                      "\nP A 00 1000 1000\nP C 00 1400 1300\nP B 00 1400 800\nP D 00 1700 1200\n"
                      "H A 0 100\nH B 0 96.5\nH C 1 0\nH D 1 0\n.Ausgleichung\nt = 1.6\n.End\n.Beobachtungen\n"
                      "S A 00 0 1.55\nM C V.E1 " +
                      Num(Zenith(sAC, hC + 1.6 - hA - 1.55)) +
                      "\n.End\n.Ausgleichung\nt = 1.3\n.End\n.Beobachtungen\nM C D.E1 " +
                      Num(Slope(sAC, hC + 1.3 - hA - 1.55)) +
                      "\nS C 00 0 1.50\nM B V.E1 " + Num(Zenith(sCB, hB + 1.3 - hC - 1.5)) + "\nM B S.E1 " +
                      Num(Horizontal(sCB)) + "\nS B 00 0 1.40\nM D V.E1 " + Num(Zenith(sBD, hD + 1.3 - hB - 1.4)) +
                      "\n.End\n";
    LoadNetwork("trig.nvk", net);
    ASSERT_EQ(anz_ubk, 2);
    EXPECT_EQ(Run(), 0);
    EXPECT_NEAR(Height("C"), hC, 1e-6);
    EXPECT_NEAR(Height("D"), hD, 1e-6);
    EXPECT_EQ(Height("A"), hA);
    EXPECT_NE(log.find(";0073:    2 C=Hoehenmittel(2 Bestimmungen) .\n;0045: \t\t-> dz=-123.400.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(";0073:    1 D=TrigHoehe(B) .\n;0045: \t\t-> dz=-87.250.\n"), std::string::npos) << log;
}

TEST_F(Heights, LevellingGrowsOneStepPerPassAndABlunderIsOutvoted)
{
    // No plane points at all. E hangs on A; F is the station of a height
    // difference back to E, so F follows in the next pass. M has four
    // determinations of equal weight, 110.000, 110.001, 110.004 and, from K,
    // 111: the mean of the three that agree. G has a height observed.
    LoadNetwork("niv.nvk", "s h 0.001\ns hoe 0.001\nH A 0 100\nH B 0 102\nH K 0 98\nH L 0 105\nH E 1 0\n"
                           "H F 1 0\nH M 1 0\nH G 1 5\n.Beobachtungen\nS A 00 0\nM E h 4.5\nM M h 10\n"
                           "S F 00 0\nM E h 7.25\nS B 00 0\nM M h 8.001\nS K 00 0\nM M h 13\nS L 00 0\n"
                           "M M h 5.004\n.End\n.Beobachtungen\nhoe G 77.7\n.End\n");
    ASSERT_EQ(anz_ubk, 4);
    EXPECT_EQ(Run(), 0);
    EXPECT_NEAR(Height("E"), 104.5, 1e-9);
    EXPECT_NEAR(Height("F"), 97.25, 1e-9);
    EXPECT_NEAR(Height("M"), (110.0 + 110.001 + 110.004) / 3.0, 1e-9);
    EXPECT_NEAR(Height("G"), 77.7, 1e-9);
    // G before the passes, E and M in the first, F in the second.
    const std::size_t g = log.find(";0073:    4 G=Hoehe() .\n;0045: \t\t-> dz=-72.700.");
    const std::size_t e = log.find(";0073:    3 E=Nivellement(A) .");
    const std::size_t m = log.find(";0073:    2 M=Hoehenmittel(4 Bestimmungen) .\n;0045: \t\t-> dz=-110.002.");
    const std::size_t f = log.find(";0073:    1 F=Nivellement(E) .\n;0045: \t\t-> dz=-97.250.");
    ASSERT_NE(g, std::string::npos) << log;
    ASSERT_NE(e, std::string::npos) << log;
    ASSERT_NE(m, std::string::npos) << log;
    ASSERT_NE(f, std::string::npos) << log;
    EXPECT_LT(g, e);
    EXPECT_LT(m, f);
}

TEST_F(Heights, TheFitSpreadsAMisclosureOverTheDifferences)
{
    // A levelling triangle of equal weights that misses by 6 mm: the passes
    // take B and C straight from A, the fit gives each difference 2 mm.
    LoadNetwork("schleife.nvk", "s h 0.001\nH A 0 100\nH B 1 0\nH C 1 0\n.Beobachtungen\nS A 00 0\nM B h 1\n"
                                "M C h 2.006\nS B 00 0\nM C h 1\n.End\n");
    EXPECT_EQ(Run(), 0);
    EXPECT_NEAR(Height("B"), 101.002, 1e-5);
    EXPECT_NEAR(Height("C"), 102.004, 1e-5);
    EXPECT_NE(log.find(";0073:    0 Hoehenausgleich(2 Hoehen, 3 Hoehenunterschiede, "), std::string::npos) << log;
    EXPECT_NE(log.find(";0043:              B  .\n;0045: \t\t-> dz=-0.002.\n;0043:              C  .\n;0045: \t\t-> dz= "
                       "0.002."),
              std::string::npos)
        << log;
}

TEST_F(Heights, ALongLevellingLineTakesItsMisclosureInEqualShares)
{
    // 3,000 new heights between A and B, every leg levelled as 1 m of equal
    // weight, B 12 mm above where the legs put it: least squares gives every
    // leg 4 um of it. The passes grow the heights from
    // both ends, the misclosure in the middle leg; the fit writes the
    // heights it moves by half a millimetre or more.
    constexpr int kNew = 3000;
    constexpr double kMisclosure = 0.012;
    std::string text = "s h 0.001\nH A 0 0\nH B 0 " + Num(kNew + 1 + kMisclosure) + "\n";
    for (int k = 1; k <= kNew; ++k)
        text += "H P" + std::to_string(k) + " 1 0\n";
    text += ".Beobachtungen\n";
    for (int k = 0; k <= kNew; ++k) {
        const std::string from = k == 0 ? "A" : "P" + std::to_string(k);
        const std::string to = k == kNew ? "B" : "P" + std::to_string(k + 1);
        text += "S " + from + " 00 0\nM " + to + " h 1\n";
    }
    text += ".End\n";
    LoadNetwork("linie.nvk", text);
    EXPECT_EQ(Run(), 0);
    const double share = kMisclosure / (kNew + 1);
    for (int k : {750, 1500, 1501, 2250})
        EXPECT_NEAR(Height(("P" + std::to_string(k)).c_str()), k * (1.0 + share), 1e-6) << k;
    for (int k = 1; k <= kNew; ++k)
        ASSERT_NEAR(Height(("P" + std::to_string(k)).c_str()), k * (1.0 + share), 5e-4) << k;
}

TEST_F(Heights, AHeightNoObservationReachesStaysOpen)
{
    // Z is levelled only from W, whose own height nothing determines.
    LoadNetwork("offen.nvk", "s h 0.001\nH A 0 100\nH W 1 0\nH Z 1 0\n.Beobachtungen\nS W 00 0\nM Z h 1\n.End\n");
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(Height("W"), 0.0);
    EXPECT_EQ(Height("Z"), 0.0);
    EXPECT_EQ(log.find("Nivellement"), std::string::npos) << log;
    EXPECT_NE(log.find(";0073: Hoehe von W kann nicht bestimmt werden.\n;0073: Hoehe von Z kann nicht bestimmt werden."),
              std::string::npos)
        << log;
}

}  // namespace
