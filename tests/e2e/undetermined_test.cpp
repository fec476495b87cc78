// What a network leaves undetermined, end to end: a singular network ends
// with message 2 naming the defect and the unknowns along it, on the dense
// and the sparse path alike; a condition on a parameter that no line
// declares is refused by the reader naming it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/approx_listing.h"
#include "tests/e2e/run_gelvo.h"

namespace {

using approx_e2e::BearingGon;
using approx_e2e::Fixed6;
using approx_e2e::XY;

const char* const kDicht = "GELVOSPARSE=2000000000";
const char* const kDuenn = "GELVOSPARSE=0";

// The record of message 2 in the error file: its line.
std::string Message2(const std::string& err)
{
    const std::size_t p = err.find("E0002 : ");
    return p == std::string::npos ? std::string() : err.substr(p, err.find('\n', p) - p);
}

// A levelling line from the known A, and the island I1 - I2 that no height
// difference ties to it.
std::string LevellingWithIsland(int line)
{
    std::string t = "s h 0.001\nH A 0 100.0\nH I1 1 50.0\nH I2 1 51.0\n";
    for (int k = 1; k <= line; ++k)
        t += "H L" + std::to_string(k) + " 1 " + std::to_string(100 + k) + ".0\n";
    t += ".Beobachtungen\nS A 00 0.0\nM L1 h 1.0\n";
    for (int k = 1; k < line; ++k)
        t += "S L" + std::to_string(k) + " 00 0.0\nM L" + std::to_string(k + 1) + " h 1.0001\nM L" +
             std::to_string(k + 1) + " h 0.9999\n";
    return t + "S I1 00 0.0\nM I2 h 1.0002\nM I2 h 0.9998\n.End\n";
}

// Observations from true coordinates: at each station its directions
// (orientation 0) and distances to the targets listed.
std::string PlaneObservations(const std::map<std::string, XY>& at,
                              const std::vector<std::pair<std::string, std::vector<std::string>>>& setups,
                              bool directions)
{
    std::string t = ".Beobachtungen\n";
    for (const auto& [station, targets] : setups) {
        t += "S " + station + (directions ? " 10 0\n" : " 00 0\n");
        const XY a = at.at(station);
        for (const std::string& target : targets) {
            const XY b = at.at(target);
            if (directions)
                t += "M " + target + " H " + Fixed6(BearingGon(a, b)) + "\n";
            t += "M " + target + " S " + Fixed6(std::hypot(b.x - a.x, b.y - a.y)) + "\n";
        }
    }
    return t + ".End\n";
}

std::string PointLines(const std::map<std::string, XY>& at, const std::vector<std::string>& order,
                       const std::vector<std::string>& known)
{
    std::string t;
    for (const std::string& n : order) {
        const bool fixed = std::find(known.begin(), known.end(), n) != known.end();
        t += "P " + n + (fixed ? " 00 " : " 11 ") + Fixed6(at.at(n).x) + " " + Fixed6(at.at(n).y) + "\n";
    }
    return t;
}

TEST(Undetermined, Message2NamesTheDefectAndTheUnknownsAlongIt)
{
    // Q is seen from A by one distance only and may move on its circle: the
    // defect is 1, along both its coordinates (Q lies diagonally from A).
    const std::map<std::string, XY> circle{
        {"A", {1000, 1000}}, {"B", {1000, 1500}}, {"N", {1400, 1250}}, {"Q", {1300, 1300}}};
    std::string circleNet = "s H 0.0005\ns S 0.002\n" + PointLines(circle, {"A", "B", "N", "Q"}, {"A", "B"}) +
                            PlaneObservations(circle, {{"A", {"B", "N"}}, {"B", {"A", "N"}}}, true);
    circleNet.insert(circleNet.find("S B 10 0\n"), "M Q S " + Fixed6(std::hypot(300.0, 300.0)) + "\n");
    // Distances between all pairs of five new points, no datum: two shifts
    // and a rotation, every coordinate moves.
    const std::map<std::string, XY> five{
        {"P1", {0, 0}}, {"P2", {100, 10}}, {"P3", {40, 120}}, {"P4", {-60, 80}}, {"P5", {30, -70}}};
    const std::string fiveNet =
        "s S 0.002\n" + PointLines(five, {"P1", "P2", "P3", "P4", "P5"}, {}) +
        PlaneObservations(five, {{"P1", {"P2", "P3", "P4", "P5"}}, {"P2", {"P3", "P4", "P5"}}, {"P3", {"P4", "P5"}},
                                 {"P4", {"P5"}}},
                          false);
    const struct {
        const char* what;
        std::string net;
        const char* message;
    } cases[] = {
        {"an island of a levelling network", LevellingWithIsland(3),
         "E0002 : Inverse gescheitert; Defekt 1 in 2 Unbekannten (H I1, H I2)"},
        {"a point on its circle", circleNet, "E0002 : Inverse gescheitert; Defekt 1 in 2 Unbekannten (x Q, y Q)"},
        {"a plane network without datum", fiveNet,
         "E0002 : Inverse gescheitert; Defekt 3 in 10 Unbekannten (x P1, y P1, x P2, y P2, x P3, y P3, ...)"},
    };
    for (const auto& c : cases)
        for (const char* env : {kDicht, kDuenn}) {
            SCOPED_TRACE(std::string(c.what) + " " + env);
            e2e::Sandbox box;
            box.write("netz.nvk", c.net);
            const auto r = box.run({"netz.nvk", "-a"}, env);
            EXPECT_EQ(r.code, 2);
            const std::string err = box.read("gelvo.err");
            EXPECT_EQ(Message2(err), std::string(c.message) + ".  ") << err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
}

TEST(Undetermined, Message2NamesThePointOnItsCircleInALargePlaneNetwork)
{
    // A field of 30 x 30 points with distances to their neighbours, two of
    // them known; Q is seen from G0_0 by one distance and sights it with a
    // direction of a set-up of its own: Q may turn on its circle with that
    // set-up's orientation (1799 unknowns, on the sparse path).
    const int n = 30;
    std::map<std::string, XY> at;
    std::vector<std::string> order;
    std::vector<std::pair<std::string, std::vector<std::string>>> setups;
    auto name = [](int i, int j) { return "G" + std::to_string(i) + "_" + std::to_string(j); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            at[name(i, j)] = {1000.0 + 100 * i + (7 * j) % 13, 2000.0 + 100 * j + (5 * i) % 11};
            order.push_back(name(i, j));
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            std::vector<std::string> targets;
            for (const auto& d : {std::pair<int, int>{1, 0}, {0, 1}, {1, 1}, {1, -1}})
                if (i + d.first < n && j + d.second >= 0 && j + d.second < n)
                    targets.push_back(name(i + d.first, j + d.second));
            setups.emplace_back(name(i, j), targets);
        }
    at["Q"] = {900, 1900};
    order.push_back("Q");
    std::string net = "s S 0.002\ns H 0.0005\n" + PointLines(at, order, {"G15_15", "G15_16"}) +
                      PlaneObservations(at, setups, false);
    net.insert(net.find(".End\n"), "S G0_0 00 0\nM Q S " + Fixed6(std::hypot(100.0, 100.0)) + "\nS Q 10 0\nM G0_0 H " +
                                       Fixed6(BearingGon(at["Q"], at["G0_0"])) + "\n");
    e2e::Sandbox box;
    box.write("netz.nvk", net);
    const auto r = box.run({"netz.nvk", "-a", "-v"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(Message2(box.read("gelvo.err")),
              "E0002 : Inverse gescheitert; Defekt 1 in 3 Unbekannten (x Q, y Q, o Q).  ")
        << box.read("gelvo.err");
}

TEST(Undetermined, Message2NamesTheIslandOfALargeLevellingNetwork)
{
    // 1900 heights on the sparse path; the island is found among them
    e2e::Sandbox box;
    box.write("netz.nvk", LevellingWithIsland(1900));
    const auto r = box.run({"netz.nvk", "-a", "-v"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(Message2(box.read("gelvo.err")), "E0002 : Inverse gescheitert; Defekt 1 in 2 Unbekannten (H I1, H I2).  ")
        << box.read("gelvo.err");
}

// Two conditions and a point whose x alone is unknown; `p R0` missing.
const char* const kOhneR0 =
    "s S 0.001\n"
    "P N 00 100.0 0.0\n"
    "P E 10 0.0 100.0\n"
    "P S 00 -100.0 0.0\n"
    "P U 11 0.5 0.5\n"
    "p dx 0 100.0\n"
    "S U 00 0.0\n"
    "M N S 100.010\n"
    "M E S 99.990\n"
    "M S S 100.020\n"
    "B W R0 U N U E\n"
    "B X dx N U\n";

TEST(Undetermined, AConditionOnAnUndeclaredParameterIsRefusedNamingItAndItsLine)
{
    e2e::Sandbox box;
    box.write("netz.nvk", kOhneR0);
    const auto r = box.run({"netz.nvk", "-a", "-i"});
    EXPECT_EQ(r.code, 9);
    const std::string err = box.read("gelvo.err");
    EXPECT_NE(err.find("E0009 : Parameter R0 unbekannt in Zeile   11"), std::string::npos) << err;
    EXPECT_EQ(err.find("E0017"), std::string::npos) << err;
    EXPECT_NE(r.err.find("E0009 : Parameter R0 unbekannt"), std::string::npos) << r.err;

    // declared, the same network adjusts
    box.write("netz.nvk", std::string("p R0 0 100.0\n") + kOhneR0);
    EXPECT_EQ(box.run({"netz.nvk", "-a", "-i"}).code, 0) << box.read("gelvo.err");
}

}  // namespace
