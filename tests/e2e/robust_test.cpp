// Robust runs on a textbook levelling network (Niemeier 2008, point 6 fixed)
// with a planted blunder: a second measurement of the line 2 -> 3 that is
// 5 cm off. The L1 run must reject exactly that measurement, and the final
// L2 adjustment without it must give the published heights, and the same
// residuals, variance factor and cofactors as the adjustment of the
// network as published.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "adjust/engine.h"
#include "adjust/matutil.h"
#include "adjust/robust.h"
#include "model/names.h"
#include "model/network.h"
#include "model/options.h"
#include "tests/adjust/network_fixture.h"
#include "tests/e2e/run_gelvo.h"

namespace {

const char* const kNetz = "adjust_niemeier_hoehe_fest.nvk";
const char* const kLinie23 = "M 3 h 2.481 0.000671156055\n";

std::string Published()
{
    return e2e::read_file(std::string(GELVO_SOURCE_DIR) + "/tests/e2e/data/" + kNetz);
}

// The network with the blunder as the observation right after the line 2 -> 3.
std::string WithBlunder()
{
    std::string t = Published();
    const std::size_t at = t.find(kLinie23);
    if (at == std::string::npos)
        return "";
    return t.insert(at + std::string(kLinie23).size(), "M 3 h 2.531 0.000671156055\n");
}

constexpr int kBlunderRec = 3;  // its position in the observation store

// The a-priori standard deviations of this network are too small by the
// factor s0 = 3.4 of its adjustment, so 1.96 of them lies inside the noise
// of the good observations; ten of them still leave the 5 cm (some 50 of
// them) far outside.
constexpr const char* kBound = "10";

TEST(RobustTextbook, L1RejectsThePlantedBlunderAndTheFinalL2GivesThePublishedHeights)
{
    const std::string text = WithBlunder();
    ASSERT_FALSE(text.empty());
    LoadNetwork("robust_niemeier.nvk", text);
    isFrei = false;
    isIteration = false;
    L1Test = std::stod(kBound);
    MakeL1Norm();
    int eliminated = 0;
    for (int rec = 0; rec < MWerte.count; ++rec) {
        FindRec(&MWerte, rec);
        if (MW.elim != 0) {
            ++eliminated;
            EXPECT_EQ(rec, kBlunderRec);
            EXPECT_EQ(MW.elim, 1);
        }
    }
    EXPECT_EQ(eliminated, 1);
    AusgleichungL2();
    EXPECT_EQ(Freigrad, 4);
    struct Hoehe {
        const char* name;
        double h, sh;
    };
    const Hoehe published[] = {{"1", 68.9235, 0.00312}, {"2", 60.7153, 0.00260},
                               {"3", 63.1938, 0.00197}, {"4", 56.2838, 0.00263},
                               {"5", 44.3226, 0.00230}};
    for (const Hoehe& e : published) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(findRec(&HoehenListe, PointNameIDX(e.name)));
        EXPECT_NEAR(HOEHE.h[0], e.h, 0.00005 + 1e-9);
        const int k = HOEHE.x0nr[0];
        EXPECT_NEAR(std::sqrt(S0 * std::fabs(SymWert(&Qxx, k, k))), e.sh, 0.000005 + 1e-9);
    }
    UnloadNetwork();
    L1Test = 1.96;
}

// The numbers of a MATLAB file of one matrix, row by row.
std::vector<double> Werte(const std::string& text)
{
    std::vector<double> values;
    const std::size_t open = text.find('[');
    if (open == std::string::npos)
        return values;
    std::istringstream in(text.substr(open + 1));
    for (double x; in >> x;)
        values.push_back(x);
    return values;
}

void ExpectSameMatrix(const std::string& a, const std::string& b, const char* name)
{
    SCOPED_TRACE(name);
    const std::vector<double> x = Werte(a), y = Werte(b);
    ASSERT_FALSE(x.empty());
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], y[i], 1e-9 * (std::fabs(y[i]) + 1e-9)) << i;
}

TEST(RobustRun, L1AndTheFinalL2ThroughTheProgramMatchTheNetworkWithoutTheBlunder)
{
    e2e::Sandbox robust, plain;
    robust.write("netz.nvk", WithBlunder());
    plain.write("netz.nvk", Published());
    const auto r = robust.run({"netz.nvk", std::string("-l") + kBound, "-a", "-D"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(e2e::count_of(r.err, " 1. Ausreisser"), 1) << r.err;
    EXPECT_TRUE(e2e::exists(robust.path(kL1TmpFile)));
    ASSERT_EQ(plain.run({"netz.nvk", "-a", "-D"}).code, 0);
    // The final solution's residuals, variance factor and cofactors.
    for (const char* file : {"v.m", "s0.m", "qxx.m"})
        ExpectSameMatrix(robust.read(file), plain.read(file), file);
}

// Each of three lines measured four times, +-0.3 mm against the class's
// a-priori 1 mm: the variance components change the class once.
std::string Wiederholt()
{
    return ".Datumspunkte\n.End\nH A 0 0.0\nH 1 1 1.0\nH 2 1 3.0\ns h 0.001\n.Beobachtungen\n"
           "S A 00 0.0\nM 1 h 1.0003\nM 1 h 0.9998\nM 1 h 1.0002\nM 1 h 0.9997\n"
           "M 2 h 3.0002\nM 2 h 2.9997\nM 2 h 3.0003\nM 2 h 2.9999\n"
           "S 1 00 0.0\nM 2 h 2.0003\nM 2 h 1.9998\nM 2 h 2.0001\nM 2 h 1.9996\n.End\n"
           ".Funktionen\nS 1 00 0.0\nM 2 h 0.0\n.End\n";
}

TEST(RobustRun, TheRobustBlockRunsItsStepsInOrder)
{
    e2e::Sandbox box;
    box.write("netz.nvk", Wiederholt());
    // Without -a the robust result is the result, functions included.
    const auto r = box.run({"netz.nvk", "-i", "-d", "-8", "-l"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::size_t vor = r.err.find("Vor-Ausgleichung"), l1 = r.err.find("prepare L1-Norm"),
                      li = r.err.find("L(inf)-Norm"), snoop = r.err.find("N = A' * P * A", li),
                      f = r.err.find("F-Matrix");
    ASSERT_NE(vor, std::string::npos);
    ASSERT_NE(l1, std::string::npos);
    ASSERT_NE(li, std::string::npos);
    ASSERT_NE(snoop, std::string::npos);
    ASSERT_NE(f, std::string::npos);
    EXPECT_LT(vor, l1);
    EXPECT_LT(l1, li);
    EXPECT_LT(li, snoop);
    EXPECT_LT(snoop, f);
}

TEST(RobustRun, ARepeatedPassRunsTheChosenStepsOnly)
{
    // The L-infinity run marks the run as an L1 run; the second pass that
    // the variance components ask for must still not run the L1 step.
    e2e::Sandbox box;
    box.write("netz.nvk", Wiederholt());
    const auto r = box.run({"netz.nvk", "-8", "-a", "-V"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(e2e::count_of(r.err, "L(inf)-Norm"), 2) << r.err;
    EXPECT_EQ(e2e::count_of(r.err, "prepare L1-Norm"), 0);
}

}  // namespace
