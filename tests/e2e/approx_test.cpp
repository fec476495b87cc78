// Approximate coordinates and network simulation end to end, on networks whose
// true coordinates we chose (tests/e2e/data/approx/make_nets.py computes their
// observations independently, the GNSS coordinates through PROJ).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/approx_listing.h"
#include "tests/e2e/run_gelvo.h"

namespace {

using namespace approx_e2e;

const std::string kData = GELVO_SOURCE_DIR "/tests/e2e/data/approx/";

// "; wahr NAME x y" lines of a generated network.
std::map<std::string, XY> Truth(const std::string& text)
{
    std::map<std::string, XY> t;
    for (const std::string& l : Lines(text)) {
        const std::vector<std::string> w = Words(l);
        if (w.size() == 5 && w[0] == ";" && w[1] == "wahr")
            t[w[2]] = {std::atof(w[3].c_str()), std::atof(w[4].c_str())};
    }
    return t;
}

// "; wahrP NAME values..." lines of a generated network and the p lines of an
// input form ("p NAME flags values...").
std::map<std::string, std::vector<double>> ParameterSets(const std::string& text, bool truth)
{
    std::map<std::string, std::vector<double>> t;
    for (const std::string& l : Lines(text)) {
        const std::vector<std::string> w = Words(l);
        if (w.size() > 3 && (truth ? w[0] == ";" && w[1] == "wahrP" : w[0] == "p"))
            for (std::size_t i = 3; i < w.size(); ++i)
                t[w[truth ? 2 : 1]].push_back(std::atof(w[i].c_str()));
    }
    return t;
}

// Parameter values to the listing's 0.1 mm: a plane's values N of N.P = 1 are
// compared relatively (at Gauss-Krueger size they are 1e-7 /m), its normal to
// 1e-6 and its distance and any radius to 0.1 mm.
void ExpectSameParameters(const Listing& got, const Listing& want)
{
    ASSERT_EQ(got.parameters.size(), want.parameters.size());
    for (const auto& [label, values] : want.parameters) {
        ASSERT_EQ(got.parameters.count(label), 1u) << label;
        const std::vector<double>& g = got.parameters.at(label);
        ASSERT_EQ(g.size(), values.size()) << label;
        const bool normal = label.find("  [m]") != std::string::npos;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double tol = normal ? (i < 3 ? 1e-6 : 1e-4)
                                      : (std::fabs(values[i]) < 1e-3 ? 1e-6 * std::fabs(values[i]) : 1e-4);
            EXPECT_NEAR(g[i], values[i], tol) << label << " " << i;
        }
    }
}

struct Case {
    const char* net;
    const char* option;  // -n, -ny or -nY
    double tolApprox;    // start values against the truth [m]
    int openAtEnd;       // the closing count
};

class Approximation : public ::testing::TestWithParam<Case> {};

TEST_P(Approximation, StartValuesLeadToTheListingOfTheTrueCoordinates)
{
    const Case& c = GetParam();
    e2e::Sandbox box;
    const std::string input = e2e::read_file(kData + c.net + ".nvk");
    const std::string truth = e2e::read_file(kData + c.net + "_true.nvk");
    box.write("netz.nvk", input);
    box.write("wahr.nvk", truth);

    auto r = box.run({"netz.nvk", c.option, "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::map<std::string, XY> expected = Truth(truth);
    const std::map<std::string, XY> form = FormPoints(box.read("form.nvk"));
    ASSERT_EQ(form.size(), expected.size());
    for (const auto& [name, xy] : expected) {
        EXPECT_NEAR(form.at(name).x, xy.x, c.tolApprox) << name;
        EXPECT_NEAR(form.at(name).y, xy.y, c.tolApprox) << name;
    }
    // Radii to the tolerance of the points, plane values N (1e-7 /m) relatively.
    const auto sets = ParameterSets(box.read("form.nvk"), false);
    for (const auto& [name, values] : ParameterSets(truth, true)) {
        ASSERT_EQ(sets.count(name), 1u) << name;
        ASSERT_EQ(sets.at(name).size(), values.size()) << name;
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(sets.at(name)[i], values[i],
                        std::fabs(values[i]) < 1e-3 ? 1e-3 * std::fabs(values[i]) : c.tolApprox)
                << name << " " << i;
    }
    const LogCounts log = ParseLog(box.read("log.txt"));
    EXPECT_FALSE(log.counts.empty());
    for (int n : log.counts)
        EXPECT_GE(n, 0);
    EXPECT_EQ(log.final, c.openAtEnd);
    EXPECT_TRUE(log.open.empty());
    EXPECT_EQ(log.geoErrors, 0);

    // From the start values the adjustment ends where it ends from the truth.
    r = box.run({"netz.nvk", c.option, "-a", "-i", "-v", "-oliste.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    r = box.run({"wahr.nvk", "-a", "-i", "-v", "-owahr.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    // Values left to the approximation (a plane's 0 0 0) show no undefined
    // difference to their start.
    EXPECT_FALSE(std::regex_search(box.read("liste.txt"), std::regex(R"((^|\s)-?(nan|inf)(\s|$))")));
    const Listing got = ParseListing(box.read("liste.txt")), want = ParseListing(box.read("wahr.txt"));
    ASSERT_EQ(got.points.size(), want.points.size());
    for (const auto& [name, xy] : want.points) {
        EXPECT_NEAR(got.points.at(name).x, xy.x, 1e-4) << name;
        EXPECT_NEAR(got.points.at(name).y, xy.y, 1e-4) << name;
    }
    ASSERT_EQ(got.heights.size(), want.heights.size());
    for (const auto& [name, h] : want.heights)
        EXPECT_NEAR(got.heights.at(name), h, 1e-4) << name;
    ExpectSameParameters(got, want);
    ASSERT_EQ(got.residuals.size(), want.residuals.size());
    ASSERT_FALSE(got.residuals.empty());
    for (std::size_t i = 0; i < want.residuals.size(); ++i)
        EXPECT_NEAR(got.residuals[i], want.residuals[i], 0.1) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Networks, Approximation,
    ::testing::Values(Case{"polar", "-n", 1e-5, 0}, Case{"schnitte", "-n", 1e-5, 0}, Case{"zug", "-n", 1e-5, 0},
                      Case{"zug", "-ny", 1e-5, 0}, Case{"zug_rauschen", "-n", 0.02, 0},
                      Case{"zug_ohne_rueckblick", "-n", 1e-5, 0}, Case{"zug_ohne_rueckblick", "-ny", 1e-5, 0},
                      Case{"zug_zwei_aufstellungen", "-n", 1e-5, 0},
                      // Known point at height 0 for the baseline: start values to decimetres.
                      Case{"gnss", "-n", 0.2, 0}, Case{"trans3d", "-n", 1e-5, 0},
                      // Surface points 2 mm off the shape: its fit is off by as much.
                      Case{"kugel", "-n", 0.005, 0}, Case{"ebene", "-n", 0.005, 0}),
    [](const auto& info) {
        std::string n = std::string(info.param.net) + (info.param.option[2] ? "_y" : "");
        return n;
    });

TEST(Approximation, ProgressShowsOnTheConsoleUnlessSilenced)
{
    e2e::Sandbox box;
    box.write("netz.nvk", e2e::read_file(kData + "zug.nvk"));
    auto r = box.run({"netz.nvk", "-n", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("Naeherung: 1. Durchgang, 11 Unbekannte offen"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Naeherung: 0 Unbekannte offen"), std::string::npos);
    r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.err.find("Naeherung"), std::string::npos) << r.err;
}

TEST(Approximation, GnssPointMatchesProj)
{
    // The coordinates observed were made by cs2cs from the true Gauss-Krueger
    // point through the Bessel datum; going back must hit that point.
    e2e::Sandbox box;
    box.write("netz.nvk", e2e::read_file(kData + "gnss.nvk"));
    auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0);
    const std::map<std::string, XY> form = FormPoints(box.read("form.nvk"));
    EXPECT_NEAR(form.at("G2").x, 5433120.0, 0.002);
    EXPECT_NEAR(form.at("G2").y, 3482250.0, 0.002);
}

TEST(Approximation, TransformationWithScaleZeroOrAValueNotFiniteIsRefused)
{
    // Either would turn the GNSS point into nan; the run names the line of
    // the transformation (line 21) instead of writing such a point: the
    // reader refuses "nan" as a value, the transformation a scale of 0.
    for (const std::string& bad : {std::string("1.0000067000"), std::string("598.1")}) {
        std::string input = e2e::read_file(kData + "gnss.nvk");
        const std::size_t t = input.find("T DHDN ");
        ASSERT_NE(t, std::string::npos);
        const std::size_t at = input.find(bad, t);
        input.replace(at, bad.size(), bad[0] == '1' ? "0" : "nan");
        e2e::Sandbox box;
        box.write("netz.nvk", input);
        auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
        EXPECT_EQ(r.code, 1) << bad;
        const std::string err = box.read("gelvo.err");
        EXPECT_NE(err.find("Error in Zeile 21"), std::string::npos) << err;
        EXPECT_NE(err.find(bad[0] == '1' ? "Transformation 'DHDN'" : "'nan' ist keine Zahl"), std::string::npos)
            << err;
        EXPECT_FALSE(e2e::exists(box.path("form.nvk")));
    }
}

TEST(Approximation, PolarPointGetsItsHeightFromSlopeDistanceAndZenithAngle)
{
    e2e::Sandbox box;
    box.write("netz.nvk", e2e::read_file(kData + "polar.nvk"));
    auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0);
    EXPECT_NEAR(FormHeights(box.read("form.nvk")).at("E"), 113.25, 1e-4);
}

double LogValue(const std::string& log, const std::string& prefix)
{
    for (const std::string& l : Lines(log))
        if (l.rfind(prefix, 0) == 0)
            return std::atof(l.c_str() + l.find('=') + 1);
    ADD_FAILURE() << "no " << prefix;
    return 0.0;
}

TEST(Approximation, TransformationWithCombinedRotationsStartsAtItsTrueAngles)
{
    // True: T = (100, -50, 20), angles (12, -7, 135) gon, m = 1.00002; every
    // value started at 0 (scale 1), so each logged difference is minus the new value.
    e2e::Sandbox box;
    box.write("netz.nvk", e2e::read_file(kData + "trans3d.nvk"));
    auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0);
    const std::string log = box.read("log.txt");
    EXPECT_NEAR(LogValue(log, ";0097: \t\tdX0"), -100.0, 1e-3);
    EXPECT_NEAR(LogValue(log, ";0098: \t\tdY0"), 50.0, 1e-3);
    EXPECT_NEAR(LogValue(log, ";0099: \t\tdZ0"), -20.0, 1e-3);
    EXPECT_NEAR(LogValue(log, ";0100: \t\tde_x"), -12.0, 1e-4);
    EXPECT_NEAR(LogValue(log, ";0101: \t\tde_y"), 7.0, 1e-4);
    EXPECT_NEAR(LogValue(log, ";0102: \t\tde_z"), -135.0, 1e-4);
    EXPECT_NEAR(LogValue(log, ";0103: \t\tdm"), 1.0 - 1.00002, 1e-6);
}

TEST(Approximation, SphereStartValues)
{
    e2e::Sandbox box;
    const std::string input = e2e::read_file(kData + "formen.nvk");
    box.write("netz.nvk", input);
    auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string form = box.read("form.nvk"), log = box.read("log.txt");
    // Centre (north 5600400, east 3500300, height 50), radius 7.5; radius 1 at the start.
    EXPECT_NEAR(FormPoints(form).at("Z").x, 5600400.0, 1e-3);
    EXPECT_NEAR(FormPoints(form).at("Z").y, 3500300.0, 1e-3);
    EXPECT_NEAR(FormHeights(form).at("Z"), 50.0, 1e-3);
    EXPECT_NEAR(LogValue(log, ";0072: \t\t-> dr"), 1.0 - 7.5, 1e-3);
    const LogCounts counts = ParseLog(log);
    // Centre: 2 + 1 height, radius 1, plane 2 open values: nothing stays open.
    EXPECT_EQ(counts.final, 0);
    EXPECT_FALSE(counts.counts.empty());
}

// The 3D transformation network with some of its lines changed.
std::string Trans3d(bool keep(const std::string&), const std::string& from = "", const std::string& to = "")
{
    std::string out;
    for (std::string l : Lines(e2e::read_file(kData + "trans3d.nvk"))) {
        if (!keep(l))
            continue;
        if (!from.empty() && l.rfind(from, 0) == 0)
            l = to + l.substr(from.size());
        out += l + "\n";
    }
    return out;
}

TEST(Approximation, TransformationNeedsThreeIdenticalPoints)
{
    // Two identical points: the run ends with exit code 1 and says why in the
    // error file, also when the console is silenced.
    e2e::Sandbox box;
    box.write("netz.nvk", Trans3d([](const std::string& l) {
        return !(l.size() > 3 && l[1] == '\'' && (l.find(" K3 ") != std::string::npos ||
                                                  l.find(" K4 ") != std::string::npos ||
                                                  l.find(" K5 ") != std::string::npos));
    }));
    auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(box.read("gelvo.err").find("Es sind mind. 3 identische Punkte erforderlich."), std::string::npos);
}

// The error file fills up just inside the text that ends the run for want
// of identical points (a file size limit lets the text begin and stops its
// rest): the run ends with message 28 giving the system's own reason, as
// for every other message, not a reason lost on the way.
TEST(Approximation, AFailedWriteOfTheLastWordKeepsItsReason)
{
    const std::string input = Trans3d([](const std::string& l) {
        return !(l.size() > 3 && l[1] == '\'' &&
                 (l.find(" K3 ") != std::string::npos || l.find(" K4 ") != std::string::npos ||
                  l.find(" K5 ") != std::string::npos));
    });
    const std::string text = "Es sind mind. 3 identische Punkte erforderlich.\n";
    // The name of the form is in the error file's second line: its length
    // places the text across the first kilobyte.
    auto name = [](std::size_t pad) {
        std::string n;
        for (std::size_t k = 0; k < pad / 2; ++k)
            n += "./";
        return n + (pad % 2 ? "fx.nvk" : "f.nvk");
    };
    e2e::Sandbox box;
    box.write("netz.nvk", input);
    ASSERT_EQ(box.run({"netz.nvk", "-n", "-v", "-o" + name(0) + ",/dev/null"}).code, 1);
    const std::size_t at = box.read("gelvo.err").find(text);
    ASSERT_NE(at, std::string::npos);
    const std::size_t pad = (1024 + 1000 - at % 1024) % 1024;
    ASSERT_EQ(box.run({"netz.nvk", "-n", "-v", "-o" + name(pad) + ",/dev/null"}).code, 1);
    ASSERT_EQ(box.read("gelvo.err").find(text) % 1024, 1000u);
    const std::string cmd = "cd '" + box.dir + "' && bash -c 'ulimit -f " + std::to_string((at + pad) / 1024 + 1) +
                            "; trap \"\" XFSZ; exec \"$0\" \"$@\"' '" GELVO_BIN "' netz.nvk -n -v '-o" + name(pad) +
                            ",/dev/null' > /dev/null 2> stderr.txt < /dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 28);
    EXPECT_NE(box.read("stderr.txt").find("E0028 : 'gelvo.err' File too large.  \n"), std::string::npos)
        << box.read("stderr.txt");
}

TEST(Approximation, TiePointFeedsEachTransformationItsOwnCoordinates)
{
    // K1 is also observed, earlier in the file, in a second (fixed) system.
    std::string input = Trans3d([](const std::string&) { return true; }, "T T1 ",
                                "T T2 0000000 0 0 0 0 0 0 1\nT T1 ");
    const std::size_t obs = input.find(".Beobachtungen\n") + 15;
    input.insert(obs, "X' K1 T2 999\nY' K1 T2 -999\nZ' K1 T2 555\n");
    e2e::Sandbox box;
    box.write("netz.nvk", input);
    auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string log = box.read("log.txt");
    EXPECT_NEAR(LogValue(log, ";0097: \t\tdX0"), -100.0, 1e-3);
    EXPECT_NEAR(LogValue(log, ";0102: \t\tde_z"), -135.0, 1e-4);
    EXPECT_NE(log.find("T1=3D-Transformation(5 Passpkte.)"), std::string::npos);
}

TEST(Approximation, TransformationWithoutOpenParametersIsSkipped)
{
    e2e::Sandbox box;
    box.write("netz.nvk", Trans3d([](const std::string&) { return true; }, "T T1 1111111", "T T1 0000000"));
    auto r = box.run({"netz.nvk", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string log = box.read("log.txt");
    EXPECT_EQ(log.find(";0087:"), std::string::npos);
    EXPECT_EQ(ParseLog(log).final, 0);
}

}  // namespace
