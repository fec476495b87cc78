// Textbook adjustments (F. Krumm, Geodetic Network Adjustment Examples, and
// the textbooks it cites) against their published adjusted coordinates and
// standard deviations: fixed and free levelling, directions and distances,
// distances only, a free network over a datum subset and a 3D distance
// network. The networks are adjusted in-process, the way the driver runs -a.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "MAT/matrix.h"
#include "adjust/engine.h"
#include "adjust/matutil.h"
#include "model/names.h"
#include "model/network.h"
#include "model/options.h"
#include "tests/adjust/network_fixture.h"
#include "tests/e2e/run_gelvo.h"

namespace {

// Published adjusted values and standard deviations, in metres.
struct Hoehe {
    const char* name;
    double h, sh;
};
struct Lage {
    const char* name;
    double x, sx, y, sy;
};

class Krumm : public ::testing::Test {
protected:
    void Adjust(const char* file, bool frei, bool iterate = true)
    {
        isFrei = frei;
        isTeilspur = isNoDatumRotation = isNoDatumMasstab = false;
        isIteration = iterate;
        Iterationen[kIterEndL2] = {10, 1e-12, 0, 0.0};
        const std::string text =
            e2e::read_file(std::string(GELVO_SOURCE_DIR) + "/tests/e2e/data/" + file);
        ASSERT_FALSE(text.empty()) << file;
        LoadNetwork(file, text);
        loaded = true;
        AusgleichungL2();
    }
    void TearDown() override
    {
        if (loaded)
            UnloadNetwork();
        isFrei = isIteration = false;
    }
    static double Sigma(int unknown)
    {
        return unknown < 0 ? 0.0 : std::sqrt(S0 * std::fabs(SymWert(&Qxx, unknown, unknown)));
    }
    // Published values are rounded to 0.1 mm (coordinates) and to their last
    // digit (standard deviations): allow half a unit of that digit.
    static void CheckHeights(const std::vector<Hoehe>& pts, double sdUnit)
    {
        for (const Hoehe& e : pts) {
            SCOPED_TRACE(e.name);
            ASSERT_TRUE(findRec(&HoehenListe, PointNameIDX(e.name)));
            EXPECT_NEAR(HOEHE.h[0], e.h, 0.00005 + 1e-9);
            EXPECT_NEAR(Sigma(HOEHE.x0nr[0]), e.sh, sdUnit / 2 + 1e-9);
        }
    }
    static void CheckPlane(const std::vector<Lage>& pts, double sdUnit)
    {
        for (const Lage& e : pts) {
            SCOPED_TRACE(e.name);
            ASSERT_TRUE(findRec(&PunktListe, PointNameIDX(e.name)));
            const punkt p = PKT;
            EXPECT_NEAR(p.c[0], e.x, 0.00005 + 1e-9);
            EXPECT_NEAR(p.c[1], e.y, 0.00005 + 1e-9);
            EXPECT_NEAR(Sigma(p.x0nr[0]), e.sx, sdUnit / 2 + 1e-9);
            EXPECT_NEAR(Sigma(p.x0nr[1]), e.sy, sdUnit / 2 + 1e-9);
        }
    }
    // On every adjusted network: the redundancy numbers sum to the degrees of
    // freedom and v'Pv = S0 * Freigrad.
    static void CheckStatistics()
    {
        double r = 0.0, vpv = 0.0;
        int j = 0;
        if (FirstRec(&MWerte)) {
            do {
                ReadRec(&MWerte);
                if (MW.elim != 0 || MW.isFunction)
                    continue;
                r += MW.r;
                vpv += MW.v * MW.v / Wert(&Qll, j, j);
                ++j;
            } while (NextRec(&MWerte));
        }
        EXPECT_NEAR(r, Freigrad, 1e-6);
        EXPECT_NEAR(vpv, S0 * Freigrad, 1e-9 * (1.0 + vpv));
    }
    bool loaded = false;
};

TEST_F(Krumm, NiemeierFixedLevelling)
{
    Adjust("adjust_niemeier_hoehe_fest.nvk", false);
    EXPECT_EQ(Freigrad, 4);
    CheckHeights({{"1", 68.9235, 0.00312}, {"2", 60.7153, 0.00260}, {"3", 63.1938, 0.00197},
                  {"4", 56.2838, 0.00263}, {"5", 44.3226, 0.00230}},
                 0.00001);
    CheckStatistics();
}

TEST_F(Krumm, NiemeierFreeLevellingOverTheDatumPoints135)
{
    Adjust("adjust_niemeier_hoehe_frei.nvk", true);
    EXPECT_EQ(anz_datum, 1);
    EXPECT_EQ(Freigrad, 4);
    CheckHeights({{"1", 68.9249, 0.00175}, {"2", 60.7167, 0.00165}, {"3", 63.1952, 0.00113},
                  {"4", 56.2852, 0.00194}, {"5", 44.3240, 0.00160}, {"6", 67.2294, 0.00200}},
                 0.00001);
    CheckStatistics();
}

TEST_F(Krumm, BaumannFixedLevellingWithRepeatedLines)
{
    Adjust("adjust_baumann_hoehe_fest.nvk", false);
    EXPECT_EQ(Freigrad, 20 - 9);
    CheckHeights({{"1", 199.2892, 0.00074}, {"2", 199.9129, 0.00050}, {"3", 207.6426, 0.00053},
                  {"5", 218.3765, 0.00033}, {"7", 212.9010, 0.00027}, {"10", 210.8826, 0.00035},
                  {"11", 211.3773, 0.00031}, {"12", 204.4084, 0.00040}, {"13", 199.8867, 0.00029}},
                 0.00001);
    CheckStatistics();
}

TEST_F(Krumm, GhilaniFixedLevelling)
{
    Adjust("adjust_ghilani_hoehe_fest.nvk", false);
    EXPECT_EQ(Freigrad, 3);
    CheckHeights({{"B", 448.1087, 0.00230}, {"C", 453.4685, 0.00264}, {"D", 444.9436, 0.00176}},
                 0.00001);
    CheckStatistics();
}

TEST_F(Krumm, NiemeierDirectionsAndDistances)
{
    Adjust("adjust_niemeier_richtung_strecke.nvk", false);
    EXPECT_EQ(Freigrad, 14 - 6);
    // The book lists easting before northing.
    CheckPlane({{"Z108", 27816.1166, 0.00301, 40759.3769, 0.00313},
                {"Z110", 27904.0042, 0.00289, 41373.0193, 0.00312}},
               0.00001);
    CheckStatistics();
}

TEST_F(Krumm, GrossmannDirectionsOnly)
{
    Adjust("adjust_grossmann_richtungen.nvk", false);
    EXPECT_EQ(Freigrad, 14 - 6);
    // The book lists easting before northing.
    CheckPlane({{"P", 76607.8593, 0.08345, 8401.8637, 0.06422}}, 0.00001);
    CheckStatistics();
}

TEST_F(Krumm, BenningDistancesOnly)
{
    Adjust("adjust_benning_strecken.nvk", false);
    EXPECT_EQ(Freigrad, 1);
    CheckPlane({{"3", -0.0096, 0.00901, -0.0226, 0.00637}, {"4", 999.9930, 0.00901, 0.0174, 0.00637}},
               0.00001);
    CheckStatistics();
}

TEST_F(Krumm, WolfSpatialDistances)
{
    Adjust("adjust_wolf_raumstrecken.nvk", false);
    EXPECT_EQ(Freigrad, 1);
    CheckPlane({{"P", 900.0167, 0.01179, 899.9833, 0.01179}}, 0.00001);
    CheckHeights({{"P", 1300.0062, 0.00625}}, 0.00001);
    CheckStatistics();
}

TEST_F(Krumm, StrangBorreFreeDistanceNetwork)
{
    // The book solves once at the approximate coordinates.
    Adjust("adjust_strangborre_frei.nvk", true, false);
    EXPECT_EQ(anz_datum, 3);  // no scale column: the distances fix it
    EXPECT_EQ(Freigrad, 1);
    CheckPlane({{"P", 170.7123, 0.01079, 170.7185, 0.00682},
                {"1", 170.7032, 0.00810, 270.7213, 0.00551},
                {"2", 99.9912, 0.00641, 99.9971, 0.00705},
                {"3", 241.4333, 0.00640, 99.9830, 0.00705}},
               // The mirror-image points 2 and 3 are printed 0.641 and 0.640 cm:
               // the book's last digit is good to one unit only.
               0.00002);
    // The corrections of a total-trace datum sum to zero.
    double sx = 0.0, sy = 0.0;
    if (FirstRec(&PunktListe)) {
        do {
            ReadRec(&PunktListe);
            sx += PKT.c[0] - PKT.c0[0];
            sy += PKT.c[1] - PKT.c0[1];
        } while (NextRec(&PunktListe));
    }
    EXPECT_NEAR(sx, 0.0, 1e-9);
    EXPECT_NEAR(sy, 0.0, 1e-9);
    CheckStatistics();
}

TEST_F(Krumm, HoepkeFreeDistanceNetwork)
{
    Adjust("adjust_hoepke_frei.nvk", true);
    EXPECT_EQ(anz_datum, 3);
    EXPECT_EQ(Freigrad, 27 - 16 + 3);
    CheckPlane({{"20", 3579041.4042, 0.00209, 5707194.4039, 0.00265},
                {"75", 3575403.2853, 0.00232, 5707682.6565, 0.00265},
                {"86", 3575322.0203, 0.00211, 5708700.9554, 0.00240},
                {"87", 3576581.7857, 0.00279, 5709938.0995, 0.00226},
                {"1006", 3578284.2920, 0.00203, 5708758.6275, 0.00268},
                {"1011", 3577052.3287, 0.00240, 5708103.2070, 0.00273},
                {"1059", 3576852.9606, 0.00247, 5706633.5764, 0.00212},
                {"1087", 3576213.6691, 0.00241, 5709199.9319, 0.00227}},
               0.00001);
    CheckStatistics();
}

// Through the program: -a with iterations and the closing check -S, which
// writes the reduced observations plus residuals at the adjusted values.
TEST(AdjustRun, ClosingCheckIsZeroAndDebugWritesTheMatrices)
{
    e2e::Sandbox box;
    box.write("netz.nvk", e2e::read_file(std::string(GELVO_SOURCE_DIR) +
                                         "/tests/e2e/data/adjust_benning_strecken.nvk"));
    const auto r = box.run({"netz.nvk", "-a", "-i", "-S", "-D"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string kl = box.read("kl.m");
    ASSERT_FALSE(kl.empty());
    std::istringstream in(kl.substr(kl.find('[') + 1));
    int n = 0;
    for (double x; in >> x; ++n)
        EXPECT_LT(std::fabs(x), 1e-6);
    EXPECT_EQ(n, 5);
    for (const char* f : {"a.m", "kn.m", "n.m", "qxx.m", "xdach.m", "v.m", "s0.m", "qlldach.m"})
        EXPECT_TRUE(e2e::exists(box.path(f))) << f;
}

// Each side of a levelling triangle measured eight times (+-0.5 mm against
// an a-priori 1 mm); with `blunder` one measurement of h1 -> h3 is 2 cm off.
std::string RepeatedLevelling(bool blunder)
{
    const double e[8] = {0.0005, -0.0004, 0.0003, -0.0005, 0.0002, 0.0004, -0.0003, -0.0002};
    std::string net = ".Datumspunkte\n.End\nH h1 0 0.0\nH h2 1 1.0\nH h3 1 3.0\ns h 0.001\n"
                      ".Beobachtungen\nS h1 00 0.0\n";
    char line[64];
    for (int k = 0; k < 8; ++k) {
        std::snprintf(line, sizeof line, "M h2 h %.4f\nM h3 h %.4f\n", 1.0 + e[k],
                      3.0 + e[(k + 3) % 8] + (blunder && k == 5 ? 0.02 : 0.0));
        net += line;
    }
    net += "S h2 00 0.0\n";
    for (int k = 0; k < 8; ++k) {
        std::snprintf(line, sizeof line, "M h3 h %.4f\n", 2.0 + e[(k + 5) % 8]);
        net += line;
    }
    return net + ".End\n";
}

TEST(AdjustRun, DataSnoopingThroughTheProgramRemovesOneBlunder)
{
    e2e::Sandbox box;
    box.write("netz.nvk", RepeatedLevelling(true));
    const auto r = box.run({"netz.nvk", "-a", "-d"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(e2e::count_of(r.err, "Ausreisser"), 1) << r.err;
    EXPECT_EQ(e2e::count_of(r.err, "1. Ausreisser"), 1);
}

TEST(AdjustRun, VarianceComponentsRepeatTheAdjustmentUntilTheClassPasses)
{
    e2e::Sandbox box;
    box.write("netz.nvk", RepeatedLevelling(false));
    const auto r = box.run({"netz.nvk", "-a", "-V"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Round 1: 0.4 mm against 1.0 mm fails ("<>"); round 2 passes ("=").
    EXPECT_EQ(e2e::count_of(r.err, ";h       24"), 2) << r.err;
    EXPECT_EQ(e2e::count_of(r.err, "<>"), 2);  // the class and the s0 line of round 1
}

// The numbers of a MATLAB file of one matrix, row by row.
std::vector<double> MatlabValues(const std::string& text)
{
    std::vector<double> values;
    std::istringstream in(text.substr(text.find('[') + 1));
    for (double x; in >> x;)
        values.push_back(x);
    return values;
}

TEST(AdjustRun, BenningStandardDeviationsFromTheDebugMatrices)
{
    e2e::Sandbox box;
    box.write("netz.nvk", e2e::read_file(std::string(GELVO_SOURCE_DIR) +
                                         "/tests/e2e/data/adjust_benning_strecken.nvk"));
    const auto r = box.run({"netz.nvk", "-a", "-i", "-D"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<double> q = MatlabValues(box.read("qxx.m"));
    const std::vector<double> s0 = MatlabValues(box.read("s0.m"));
    ASSERT_EQ(q.size(), 16u);
    ASSERT_EQ(s0.size(), 1u);
    // Unknowns in input order: x3, y3, x4, y4; published sx, sy 0.901, 0.637 cm.
    const double published[4] = {0.00901, 0.00637, 0.00901, 0.00637};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(std::sqrt(s0[0] * q[i * 4 + i]), published[i], 0.000005) << i;
}

}  // namespace
