// Points the observations do not determine, end to end: they stay open, `-n`
// names them on standard error and in the error file, an adjustment that
// would start from them is refused with that message, and an arc section
// whose side nothing decides keeps its right-hand solution and says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "tests/e2e/approx_listing.h"
#include "tests/e2e/run_gelvo.h"

namespace {

using namespace approx_e2e;

// Known A, B, C in a triangle observed all round with directions and
// distances, so that the adjustment alone would have nothing to refuse; L is
// seen from A and B only, along the line between them; E is seen from C
// alone.
std::string OpenNetwork()
{
    const XY A{1000, 1000}, B{1000, 3000}, C{2500, 2000}, L{1000, 2000}, E{3000, 2600};
    const std::map<std::string, XY> at{{"A", A}, {"B", B}, {"C", C}, {"L", L}, {"E", E}};
    std::string t = "s H 0.0005\ns S 0.002\nP A 00 1000 1000\nP B 00 1000 3000\nP C 00 2500 2000\n"
                    "P L 11 0 0\nP E 11 0 0\n.Beobachtungen\n";
    const char* const sights[3][4] = {{"A", "B", "C", "L"}, {"B", "C", "A", "L"}, {"C", "A", "B", "E"}};
    for (const auto& s : sights) {
        t += std::string("S ") + s[0] + " 10 0\n";
        for (int k = 1; k < 4; ++k) {
            const XY from = at.at(s[0]), to = at.at(s[k]);
            t += std::string("M ") + s[k] + " H " + Fixed6(BearingGon(from, to)) + "\n";
            if (k < 3)
                t += std::string("M ") + s[k] + " S " + Fixed6(std::hypot(to.x - from.x, to.y - from.y)) + "\n";
        }
    }
    return t + ".End\n";
}

TEST(ApproximationOpen, PointsTheObservationsDoNotDetermineAreNamedAndNotPlaced)
{
    e2e::Sandbox box;
    box.write("netz.nvk", OpenNetwork());
    auto r = box.run({"netz.nvk", "-n", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string warning = "W0039 : Koordinaten von 2 Punkten (L, E) koennen nicht bestimmt werden.";
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    EXPECT_NE(box.read("gelvo.err").find(warning + "\n"), std::string::npos) << box.read("gelvo.err");
    const std::string log = box.read("log.txt");
    // L's rays are antiparallel: the construction is named and refused.
    EXPECT_NE(log.find("L=Vorwaertsschnitt(A, B) .\n;0024: GEO Error."), std::string::npos) << log;
    EXPECT_EQ(log.find("E="), std::string::npos) << log;
    const std::map<std::string, XY> form = FormPoints(box.read("form.nvk"));
    for (const char* name : {"L", "E"}) {
        EXPECT_EQ(form.at(name).x, 0.0) << name;
        EXPECT_EQ(form.at(name).y, 0.0) << name;
    }

    // An adjustment from them stops before it starts, with the same names.
    r = box.run({"netz.nvk", "-n", "-a", "-i", "-oliste.txt,log2.txt"});
    EXPECT_EQ(r.code, 39);
    const std::string err = box.read("gelvo.err");
    EXPECT_NE(err.find("E0039 : Koordinaten von 2 Punkten (L, E) koennen nicht bestimmt werden.  "), std::string::npos)
        << err;
    EXPECT_EQ(err.find("E0002"), std::string::npos) << err;
    EXPECT_EQ(err.find("NaN"), std::string::npos) << err;
}

TEST(ApproximationOpen, ManyOpenPointsAreCountedAndTheFirstNamed)
{
    // Eight points seen from one known station, without distances, and a
    // station nobody can orient: the count and the first six names.
    std::string t = "s H 0.0005\nP A 00 0 0\nP B 00 0 100\n";
    for (int k = 1; k <= 8; ++k)
        t += "P Q" + std::to_string(k) + " 11 0 0\n";
    t += ".Beobachtungen\nS A 10 0\nM B H 100\n";
    for (int k = 1; k <= 8; ++k)
        t += "M Q" + std::to_string(k) + " H " + std::to_string(10 * k) + "\n";
    t += "S Q1 10 0\nM Q2 H 0\n.End\n";
    e2e::Sandbox box;
    box.write("netz.nvk", t);
    auto r = box.run({"netz.nvk", "-n", "-v"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string err = box.read("gelvo.err");
    EXPECT_NE(err.find("W0039 : Koordinaten von 8 Punkten (Q1, Q2, Q3, Q4, Q5, Q6, ...) koennen nicht bestimmt werden."),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("W0040 : Standpunkt Q1 kann nicht orientiert werden."), std::string::npos) << err;
    // With -v the console stays silent.
    EXPECT_EQ(r.err.find("W0039"), std::string::npos) << r.err;
}

TEST(ApproximationOpen, AnArcSectionWhoseSideNothingDecidesKeepsTheRightHandSolution)
{
    // Two known points 600 m apart and distances only: the whole network may
    // mirror in their line. P lies left of A -> B; the right-hand solution is
    // its mirror image, 1300 - 2 * 300 = 700 m north.
    const XY A{1000, 1000}, B{1000, 1600}, P{1300, 1250};
    std::string t = "s S 0.002\nP A 00 1000 1000\nP B 00 1000 1600\nP P 11 0 0\n.Beobachtungen\nS A 10 0\nM P S " +
                    Fixed6(std::hypot(P.x - A.x, P.y - A.y)) + "\nS B 10 0\nM P S " +
                    Fixed6(std::hypot(P.x - B.x, P.y - B.y)) + "\n.End\n";
    e2e::Sandbox box;
    box.write("netz.nvk", t);
    auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string log = box.read("log.txt");
    EXPECT_NE(log.find("P=Bogenschnitt(A, B) .\n;0042: \t\t-> Seite nicht entschieden: Loesung rechts von A -> B ."),
              std::string::npos)
        << log;
    const std::map<std::string, XY> form = FormPoints(box.read("form.nvk"));
    EXPECT_NEAR(form.at("P").x, 700.0, 1e-3);
    EXPECT_NEAR(form.at("P").y, 1250.0, 1e-3);
}

}  // namespace
