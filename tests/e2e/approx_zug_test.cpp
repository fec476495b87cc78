// Traverses that the approximation must not take, and observed values beyond
// every coordinate, end to end: a chain with a leg of length 0 or whose fit
// needs a scale far from 1 places no point; the other constructions place
// them or they stay open, and `-n` never writes a form its reader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/approx_listing.h"
#include "tests/e2e/run_gelvo.h"

namespace {

using namespace approx_e2e;

struct Sight {
    const char* target;
    bool distance;
};
struct Aufstellung {
    const char* station;
    double orientation;
    std::vector<Sight> sights;
};

// Directions (bearing minus the set-up's orientation) and distances from
// the true coordinates; a sight between two names of one mark reads 0 and 0.
std::string Observations(const std::map<std::string, XY>& at, const std::vector<Aufstellung>& setups)
{
    std::string t = ".Beobachtungen\n";
    for (const Aufstellung& s : setups) {
        t += std::string("S ") + s.station + " 10 " + Fixed6(s.orientation) + "\n";
        const XY from = at.at(s.station);
        for (const Sight& g : s.sights) {
            const XY to = at.at(g.target);
            const double d = std::hypot(to.x - from.x, to.y - from.y);
            const double r = d == 0.0 ? 0.0 : std::fmod(BearingGon(from, to) - s.orientation + 400.0, 400.0);
            t += std::string("M ") + g.target + " H " + Fixed6(r) + "\n";
            if (g.distance)
                t += std::string("M ") + g.target + " S " + Fixed6(d) + "\n";
        }
    }
    return t + ".End\n";
}

TEST(ApproximationTraverse, AChainWithALegOfZeroIsNotTakenAndTheOtherConstructionsPlaceItsPoints)
{
    // A, E known; T1, T2 and U new, U on T2's mark. A and E see each other,
    // so the chain A T1 T2 U E is not the only way: polar points from the
    // oriented set-ups place all three.
    const std::map<std::string, XY> at{{"A", {1000, 1000}},
                                       {"E", {1290, 2100}},
                                       {"T1", {1180, 1260}},
                                       {"T2", {1150, 1560}},
                                       {"U", {1150, 1560}}};
    const std::vector<Aufstellung> setups{
        {"A", 10.0, {{"E", false}, {"T1", true}}},
        {"T1", 77.0, {{"A", true}, {"T2", true}}},
        {"T2", 140.0, {{"T1", true}, {"U", true}}},
        {"U", 333.0, {{"T2", true}, {"E", true}}},
        {"E", 201.0, {{"A", false}, {"U", true}}},
    };
    const std::string net = "s H 0.0003\ns S 0.001\nP A 00 1000 1000\nP E 00 1290 2100\n"
                            "P T1 11 0 0\nP T2 11 0 0\nP U 11 0 0\n" +
                            Observations(at, setups);
    // The chain A T1 T2 U T3 E as the only construction: taken, it put U
    // 340 m off its mark.
    std::map<std::string, XY> chainAt = at;
    chainAt["T3"] = {1320, 1820};
    const std::vector<Aufstellung> chain{
        {"A", 10.0, {{"T1", true}}},
        {"T1", 77.0, {{"A", true}, {"T2", true}}},
        {"T2", 140.0, {{"T1", true}, {"U", true}}},
        {"U", 0.0, {{"T2", true}, {"T3", true}}},
        {"T3", 50.0, {{"U", true}, {"E", true}}},
        {"E", 201.0, {{"T3", true}}},
    };
    const std::string chainNet = "s H 0.0003\ns S 0.001\nP A 00 1000 1000\nP E 00 1290 2100\n"
                                 "P T1 11 0 0\nP T2 11 0 0\nP U 11 0 0\nP T3 11 0 0\n" +
                                 Observations(chainAt, chain);
    const struct {
        const std::string& net;
        const std::map<std::string, XY>& truth;
        bool others;  // other constructions place some point
    } runs[] = {{net, at, true}, {chainNet, chainAt, false}};
    for (const auto& run : runs)
        for (const char* option : {"-n", "-ny"}) {
            e2e::Sandbox box;
            box.write("netz.nvk", run.net);
            const auto r = box.run({"netz.nvk", option, "-oform.nvk,log.txt"});
            ASSERT_EQ(r.code, 0) << option << box.read("gelvo.err");
            const std::string log = box.read("log.txt");
            EXPECT_NE(log.find("Polygonzug verworfen (Strecke 0.0000)"), std::string::npos) << option << log;
            // The readings between the two names of one mark orient nothing
            // either: a point is placed where it is, or it stays open and named.
            const std::map<std::string, XY> form = FormPoints(box.read("form.nvk"));
            const std::string err = box.read("gelvo.err");
            int placed = 0;
            for (const auto& [name, where] : run.truth) {
                if (name == "A" || name == "E")
                    continue;
                const XY p = form.at(name);
                if (p.x == 0.0 && p.y == 0.0) {
                    EXPECT_NE(err.find("W0039 : Koordinaten von "), std::string::npos) << err;
                    EXPECT_NE(err.find(name), std::string::npos) << option << " " << name << "\n" << err;
                    continue;
                }
                ++placed;
                EXPECT_NEAR(p.x, where.x, 1e-3) << option << " " << name << "\n" << log;
                EXPECT_NEAR(p.y, where.y, 1e-3) << option << " " << name;
            }
            if (run.others) {
                EXPECT_GE(placed, 1) << option << "\n" << log;
            }
        }
}

TEST(ApproximationTraverse, AChainWhoseScaleIsFarFromOneIsNotTaken)
{
    // The chain is the only construction (no set-up has an orientation);
    // one leg measured 200 m too long needs the fit to shrink the chain far
    // beyond what measured distances allow: its points stay open instead of
    // being spread along a wrong figure.
    const std::map<std::string, XY> at{{"A", {1000, 1000}}, {"E", {1290, 2100}}, {"T1", {1180, 1260}},
                                       {"T2", {1150, 1560}}, {"T3", {1320, 1820}}};
    const std::vector<Aufstellung> setups{
        {"A", 10.0, {{"T1", true}}},
        {"T1", 77.0, {{"A", true}, {"T2", true}}},
        {"T2", 140.0, {{"T1", true}, {"T3", true}}},
        {"T3", 333.0, {{"T2", true}, {"E", true}}},
        {"E", 201.0, {{"T3", true}}},
    };
    const std::string head = "s H 0.0003\ns S 0.001\nP A 00 1000 1000\nP E 00 1290 2100\n"
                             "P T1 11 0 0\nP T2 11 0 0\nP T3 11 0 0\n";
    const std::string right = Observations(at, setups);
    // both readings of the leg T1 - T2 (301.49627 m) 200 m too long
    std::string wrong = right;
    const std::string leg = Fixed6(std::hypot(30.0, 300.0));
    for (std::size_t p = wrong.find("S " + leg); p != std::string::npos; p = wrong.find("S " + leg, p + 1))
        wrong.replace(p + 2, leg.size(), Fixed6(std::hypot(30.0, 300.0) + 200.0));
    ASSERT_NE(wrong, right);

    e2e::Sandbox box;
    box.write("netz.nvk", head + right);
    auto r = box.run({"netz.nvk", "-n", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    std::map<std::string, XY> form = FormPoints(box.read("form.nvk"));
    for (const char* name : {"T1", "T2", "T3"}) {
        EXPECT_NEAR(form.at(name).x, at.at(name).x, 1e-3) << name;
        EXPECT_NEAR(form.at(name).y, at.at(name).y, 1e-3) << name;
    }

    box.write("netz.nvk", head + wrong);
    r = box.run({"netz.nvk", "-n", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string log = box.read("log.txt");
    EXPECT_NE(log.find("Polygonzug verworfen (Massstab 0.8"), std::string::npos) << log;
    EXPECT_NE(box.read("gelvo.err").find("W0039 : Koordinaten von 3 Punkten (T1, T2, T3) koennen nicht bestimmt"),
              std::string::npos)
        << box.read("gelvo.err");
    form = FormPoints(box.read("form.nvk"));
    for (const char* name : {"T1", "T2", "T3"}) {
        EXPECT_EQ(form.at(name).x, 0.0) << name;
        EXPECT_EQ(form.at(name).y, 0.0) << name;
    }
}

TEST(ApproximationTraverse, AChainThroughAStationOfManyDetailPointsIsTaken)
{
    // T1 of the chain A T1 T2 T3 E also sights 70 detail points, so many
    // edges that they are indexed; the search orders them to go on along
    // the chain, and the chain is the only construction (no set-up sights a
    // known point it is not chained to). With the index left in the order
    // read, the legs from T1 were looked up on other edges and the chain
    // was refused ("Massstab 1.063958").
    std::map<std::string, XY> at{{"A", {1000, 1000}},
                                 {"E", {1290, 2100}},
                                 {"T1", {1180, 1260}},
                                 {"T2", {1150, 1560}},
                                 {"T3", {1320, 1820}}};
    std::vector<Aufstellung> setups{
        {"A", 10.0, {{"T1", true}}},
        {"T1", 77.0, {{"A", true}, {"T2", true}}},
        {"T2", 140.0, {{"T1", true}, {"T3", true}}},
        {"T3", 333.0, {{"T2", true}, {"E", true}}},
        {"E", 201.0, {{"T3", true}}},
    };
    std::string points = "P A 00 1000 1000\nP E 00 1290 2100\nP T1 11 0 0\nP T2 11 0 0\nP T3 11 0 0\n";
    std::vector<std::string> details;
    for (int k = 0; k < 70; ++k) {
        const double a = 2.0 * M_PI * k / 70.0, r = 40.0 + 9.0 * (k % 7);
        details.push_back("D" + std::to_string(k + 1));
        at[details.back()] = {1180.0 + r * std::cos(a), 1260.0 + r * std::sin(a)};
        points += "P " + details.back() + " 11 0 0\n";
    }
    for (const std::string& d : details)
        setups[1].sights.push_back({d.c_str(), true});
    e2e::Sandbox box;
    box.write("netz.nvk", "s H 0.0003\ns S 0.001\n" + points + Observations(at, setups));
    const auto r = box.run({"netz.nvk", "-n", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string log = box.read("log.txt");
    EXPECT_NE(log.find("Polygonzug("), std::string::npos) << log;
    EXPECT_EQ(log.find("Polygonzug verworfen"), std::string::npos) << log;
    const std::map<std::string, XY> form = FormPoints(box.read("form.nvk"));
    for (const auto& [name, where] : at) {
        EXPECT_NEAR(form.at(name).x, where.x, 1e-4) << name;
        EXPECT_NEAR(form.at(name).y, where.y, 1e-4) << name;
    }
}

TEST(ApproximationTraverse, ValuesBeyondEveryCoordinateAreRefusedWhenReadAndNoFormHoldsThem)
{
    // Each places C at 2e10 m when taken; the reader refuses the line, so
    // `-n` writes no form.
    const struct {
        const char* what;
        std::string net;
        int line;
    } cases[] = {
        {"a coordinate observation", "P A 00 0 0\nP C 11 0 0\n.Beobachtungen\nRe C 2e10\nHo C 100.0\n.End\n", 4},
        {"a distance", "P A 00 0 0\nP B 00 0 100\nP C 11 0 0\n.Beobachtungen\nS A 10 0\nM B H 100\n"
                       "M C H 0\nM C S 2e10\n.End\n", 8},
    };
    for (const auto& c : cases) {
        e2e::Sandbox box;
        box.write("netz.nvk", c.net);
        const auto r = box.run({"netz.nvk", "-n", "-oform.nvk,log.txt"});
        EXPECT_EQ(r.code, 1) << c.what;
        const std::string err = box.read("gelvo.err");
        char head[64];
        std::snprintf(head, sizeof head, "Error in Zeile %-4d: ", c.line);
        EXPECT_NE(err.find(std::string(head) + "Messwert 2e10 ausserhalb jeder geodaetischen Groessenordnung"),
                  std::string::npos)
            << c.what << "\n" << err;
        EXPECT_FALSE(e2e::exists(box.path("form.nvk"))) << c.what;
    }
}

}  // namespace
