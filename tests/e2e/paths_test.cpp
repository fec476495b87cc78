// Every end-to-end network through both solution paths: the dense inversion
// and the sparse factorisation (forced by GELVOSPARSE) give the same exit
// code, the same messages and the same listing, digit for digit. Two
// differences are rounding and nothing else: the sign of a printed zero, and
// the last digit of a number printed with more than twelve significant digits
// (beyond what either solution resolves), and the norm of the corrections
// of an iteration that has converged to rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_gelvo.h"

namespace {

const char* const kDicht = "GELVOSPARSE=2000000000";
const char* const kDuenn = "GELVOSPARSE=0";

// A line as its pieces: the numbers and the text between them.
std::vector<std::string> Stuecke(const std::string& line)
{
    static const std::regex zahl(R"([-+]?[0-9]+(\.[0-9]*)?(e[-+][0-9]+)?)");
    std::vector<std::string> out;
    std::size_t last = 0;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), zahl);
         it != std::sregex_iterator(); ++it) {
        out.push_back(line.substr(last, it->position() - last));
        out.push_back(it->str());
        last = it->position() + it->length();
    }
    out.push_back(line.substr(last));
    return out;
}

// Printed equal up to rounding: the same text; a zero with either sign; the
// last digit of a number with more than twelve significant digits; and two
// values in exponent form that are both zero within rounding (below 1e-20,
// the iteration norm of corrections below 1e-10).
bool GleichGedruckt(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    if (a.find_first_of("0123456789") == std::string::npos ||
        b.find_first_of("0123456789") == std::string::npos)
        return e2e::Words(a) == e2e::Words(b);  // the padding of a shorter number
    const double x = std::strtod(a.c_str(), nullptr), y = std::strtod(b.c_str(), nullptr);
    if (x == 0.0 && y == 0.0)
        return true;
    const bool ea = a.find('e') != std::string::npos, eb = b.find('e') != std::string::npos;
    if (ea || eb)
        return ea && eb && std::fabs(x) < 1e-20 && std::fabs(y) < 1e-20;
    const std::size_t pa = a.find('.'), pb = b.find('.');
    const std::size_t da = pa == std::string::npos ? 0 : a.size() - pa - 1;
    const std::size_t db = pb == std::string::npos ? 0 : b.size() - pb - 1;
    if (da != db)
        return false;
    int significant = 0;
    for (std::size_t i = a.find_first_of("123456789"); i < a.size(); ++i)
        significant += a[i] >= '0' && a[i] <= '9';
    return significant > 12 && std::fabs(x - y) <= 1.5 * std::pow(10.0, -static_cast<int>(da));
}

// Lines of a file without those that hold the date and time or the run time.
std::vector<std::string> Zeilen(const std::string& text, bool listing)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    int n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        if (listing && n == 0)
            continue;  // the header with the date
        if (!listing && (line.rfind("W0030", 0) == 0 || n == 1))
            continue;  // run time, and the date of the second banner line
        out.push_back(line);
    }
    return out;
}

void VergleicheText(const std::string& dicht, const std::string& duenn, bool listing)
{
    const auto a = Zeilen(dicht, listing), b = Zeilen(duenn, listing);
    ASSERT_EQ(a.size(), b.size()) << (listing ? "listing" : "gelvo.err");
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        const auto wa = Stuecke(a[i]), wb = Stuecke(b[i]);
        bool same = wa.size() == wb.size();
        for (std::size_t k = 0; same && k < wa.size(); ++k)
            same = GleichGedruckt(wa[k], wb[k]);
        EXPECT_TRUE(same) << "line " << i + 1 << "\n dense:  " << a[i] << "\n sparse: " << b[i];
    }
}

std::string Datei(const std::string& name)
{
    return e2e::read_file(std::string(GELVO_SOURCE_DIR) + "/" + name);
}

// Six points with directions and distances (orientation unknowns), the
// datum {A, B, C} with D, E, F new points outside it (free) or A and B fixed,
// and a condition on the distance E-F, which no observation measures (the
// cofactor of an observation that a condition fixes is zero only up to
// rounding, and whether that rounding falls below mach_eps decides whether
// its normalised residual is printed).
std::string Ebene(bool frei)
{
    std::string t = "s H 0.0005\ns S 0.003\np L 0 1555.66\n";
    if (frei)
        t += ".Datumspunkte\nP A 00 0.0 0.0\nP B 00 1000.0 0.0\nP C 11 0.02 999.97\n.End\n";
    else
        t += ".Datumspunkte\n.End\nP A 00 0.0 0.0\nP B 00 1000.0 0.0\nP C 11 0.02 999.97\n";
    t += "P D 11 999.96 1000.03\nP E 11 500.04 1599.98\nP F 11 1599.97 500.02\n"
         ".Beobachtungen\n"
         "S A 10 0.0\nM B H 0.0013\nM B S 999.997\nM C H 100.0002\nM C S 999.994\nM D H 49.9999\n"
         "M D S 1414.218\nS B 10 0.0\nM A H 200.0017\nM A S 999.997\nM D H 99.9995\n"
         "M D S 999.999\nM F H 44.2257\nM F S 781.030\nS C 10 0.0\nM A H 300.0007\n"
         "M A S 1000.002\nM D H 0.0010\nM D S 999.999\nM E H 55.7718\nM E S 781.027\n"
         "S D 10 0.0\nM B H 300.0008\nM B S 999.999\nM C H 199.9987\nM C S 1000.002\n"
         "M E H 144.2288\nM E S 781.072\nM F H 355.7727\nM F S 781.027\nS E 10 0.0\n"
         "M C H 255.7720\nM C S 781.025\nM D H 344.2290\nM D S 781.029\nS F 10 0.0\n"
         "M B H 244.2281\nM B S 781.029\nM D H 155.7718\nM D S 781.026\n.End\n"
         ".Bedingungsgleichungen\nB E L E F\n.End\n";
    return t;
}

// The plane network with A alone in the datum, which gives the datum no
// rotation column: a bearing held against the fixed line X1-X2 and the
// distance E-F complete it.
std::string EinDatumspunkt()
{
    std::string t = Ebene(true);
    t.replace(t.find("p L 0 1555.66\n"), 14, "p L 0 1555.66\np R 0 0.0\n");
    t.replace(t.find("P B 00 1000.0 0.0\nP C 11 0.02 999.97\n.End\n"), 42,
              ".End\nP B 11 1000.0 0.0\nP C 11 0.02 999.97\nP X1 00 0.0 5000.0\nP X2 00 1000.0 5000.0\n");
    t.replace(t.find("B E L E F\n"), 10, "B E L E F\nB W R X1 X2 A B\n");
    return t;
}

// Three points of which the observations fix the east shift (the east
// coordinate of C observed, no datum section: every point is in the datum).
const char* const kOstGemessen =
    "P A 11 5000.0 1000.0\nP B 00 5000.0 1500.0\nP C 11 5400.05 1199.96\nH A 0 100.0\n"
    "H C 1 110.0\nS A 10 0 1.55\nM C H 29.5169\nM C S 447.2133 0.002\nM C V 98.54203\n"
    "S B 00 0 1.55\nM C H 359.03356\nM C S 500.0008\nS C 10 0.0\nM A H 229.51634\n"
    "M B H 159.03321\nRe C 1200.004 0.015\n";

// An angle and a coordinate difference held, and E's x determined by the
// observations only through 1e-4 of a distance.
const char* const kWinkelGehalten =
    "s S 0.001\nP N 00 100.0 0.0\nP E 10 0.0 100.0\nP S 00 -100.0 0.0\nP U 11 0.5 0.5\n"
    "p R0 0 100.0\np dx 0 100.0\nS U 00 0.0\nM N S 100.010\nM E S 99.990\nM S S 100.020\n"
    "B W R0 U N U E\nB X dx N U\n";

struct Netz {
    std::string name, text;
    std::vector<std::string> optionen;
};

std::vector<Netz> Netze()
{
    const std::vector<std::string> alle = {"-a", "-a -i -d", "-a -f", "-a -f -i", "-a -V -i"};
    std::vector<Netz> netze;
    for (const char* f :
         {"adjust_baumann_hoehe_fest.nvk", "adjust_benning_strecken.nvk",
          "adjust_ghilani_hoehe_fest.nvk", "adjust_grossmann_richtungen.nvk",
          "adjust_hoepke_frei.nvk", "adjust_niemeier_hoehe_fest.nvk",
          "adjust_niemeier_hoehe_frei.nvk", "adjust_niemeier_richtung_strecke.nvk",
          "adjust_strangborre_frei.nvk", "adjust_wolf_raumstrecken.nvk", "niemeier_hoehe.nvk",
          "strangborre_frei.nvk", "wolf_raum.nvk"})
        netze.push_back({f, Datei(std::string("tests/e2e/data/") + f), alle});
    // From its rough approximate values the free network of directions
    // iterates away from any solution; the other runs converge or stop.
    netze.push_back({"niemeier_richtung.nvk", Datei("tests/e2e/data/niemeier_richtung.nvk"),
                     {"-a", "-a -i -d", "-a -f", "-a -V -i"}});
    netze.push_back({"netz.nvk", Datei("examples/netz.nvk"), alle});
    netze.push_back({"plane, condition", Ebene(false), {"-a", "-a -i", "-a -i -d -V"}});
    netze.push_back({"plane, datum subset, condition", Ebene(true),
                     {"-a -f", "-a -f -i", "-a -f -i -d", "-a -fM -i"}});
    netze.push_back({"east observed", kOstGemessen, {"-a -f", "-a -f -i"}});
    netze.push_back({"plane, one datum point, bearing and distance held", EinDatumspunkt(), {"-a -f", "-a -f -i"}});
    // (its iterations end with a norm whose seventh digit is rounding; what
    // they end with is checked below)
    netze.push_back({"angle held", kWinkelGehalten, {"-a"}});
    return netze;
}

class Paths : public ::testing::TestWithParam<int> {};

TEST_P(Paths, DenseAndSparseListTheSame)
{
    const Netz netz = Netze()[GetParam()];
    for (const std::string& opt : netz.optionen) {
        SCOPED_TRACE(netz.name + " " + opt);
        e2e::Sandbox dicht, duenn;
        dicht.write("netz.nvk", netz.text);
        duenn.write("netz.nvk", netz.text);
        std::vector<std::string> args = {"netz.nvk", "-oout.lst"};
        for (const std::string& w : e2e::Words(opt))
            args.push_back(w);
        const auto rd = dicht.run(args, kDicht);
        const auto rs = duenn.run(args, kDuenn);
        EXPECT_EQ(rs.code, rd.code);
        if (netz.name.find("condition") != std::string::npos) {
            EXPECT_NE(rd.err.find("   1 Bedingungen"), std::string::npos);
        }
        // the runs that reach a solution take the path they were given
        const bool geloest = rd.err.find("N = A' * P * A") != std::string::npos;
        EXPECT_EQ(rd.err.find("L*D*L'"), std::string::npos);
        if (geloest) {
            EXPECT_NE(rs.err.find("L*D*L'"), std::string::npos);
        }
        VergleicheText(dicht.read("gelvo.err"), duenn.read("gelvo.err"), false);
        if (rd.code == 0)
            VergleicheText(dicht.read("out.lst"), duenn.read("out.lst"), true);
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, Paths, ::testing::Range(0, static_cast<int>(Netze().size())));

// What the design and the conditions determine, from numpy on the same
// linearisation (rank, datum, degrees of freedom, cofactors): the east
// shift observed leaves two datum columns and no degree of freedom; the
// angle condition gives E's x a standard deviation of 15.8 mm.
TEST(PathsDatum, BothListWhatTheDesignDetermines)
{
    for (const char* env : {kDicht, kDuenn}) {
        SCOPED_TRACE(env);
        e2e::Sandbox ost, winkel;
        ost.write("netz.nvk", kOstGemessen);
        ASSERT_EQ(ost.run({"netz.nvk", "-oout.lst", "-a", "-f"}, env).code, 0);
        const std::string o = ost.read("out.lst");
        EXPECT_NE(o.find("; +   2 Datumsverf\xfc" "gungen\n; =   0 Freiheitsgrade"), std::string::npos) << o;
        winkel.write("netz.nvk", kWinkelGehalten);
        ASSERT_EQ(winkel.run({"netz.nvk", "-oout.lst", "-a", "-i"}, env).code, 0);
        const std::string w = winkel.read("out.lst");
        EXPECT_NE(w.find("\n           E *       0.0100     100.0000  15.8 "), std::string::npos) << w;
        EXPECT_NE(w.find("; =   2 Freiheitsgrade"), std::string::npos);
    }
}

// A point held by one distance leaves the normal matrix singular: message 2
// on both paths.
TEST(PathsSingular, ASingularNetworkEndsWithMessage2OnBoth)
{
    std::string t = Ebene(false);
    t.replace(t.find("P F 11"), 0, "P G 11 1700.0 1600.0\n");
    t.replace(t.find("S E 10"), 0, "M G S 860.23\n");
    for (const char* env : {kDicht, kDuenn}) {
        SCOPED_TRACE(env);
        e2e::Sandbox box;
        box.write("netz.nvk", t);
        const auto r = box.run({"netz.nvk", "-a"}, env);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(box.read("gelvo.err").find("E0002 : Inverse gescheitert"), std::string::npos);
    }
}

}  // namespace

namespace {

// A levelling grid of k x k points with every height unknown and no fixed
// point: the observations leave the height of the whole grid open.
std::string Nivellement(int k)
{
    std::string t = "s h 0.001\n";
    char buf[96];
    auto hoehe = [](int i, int j) { return 50.0 + 3.0 * i - 2.0 * j + 0.1 * ((7 * i + 3 * j) % 5); };
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            std::snprintf(buf, sizeof buf, "H P%d_%d 1 %.4f\n", i, j, hoehe(i, j) + 0.001 * ((i + 2 * j) % 3));
            t += buf;
        }
    t += ".Beobachtungen\n";
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            std::snprintf(buf, sizeof buf, "S P%d_%d 00 0.0\n", i, j);
            t += buf;
            for (const auto& n : {std::make_pair(i + 1, j), std::make_pair(i, j + 1)}) {
                if (n.first >= k || n.second >= k)
                    continue;
                const double dh = hoehe(n.first, n.second) - hoehe(i, j) + 0.0005 * ((i * j) % 3 - 1);
                std::snprintf(buf, sizeof buf, "M P%d_%d h %.4f\n", n.first, n.second, dh);
                t += buf;
            }
        }
    return t + ".End\n";
}

// A square grid of directions and distances between neighbours, with the
// observations computed from the true coordinates (500 m apart) and the
// approximate values of the new points some centimetres off; the four
// corners fixed, or none (a free grid: its position and rotation are open).
std::string Gitter(int side, bool ecken)
{
    std::string t = "s H 0.0005\ns S 0.003\n.Datumspunkte\n.End\n";
    char buf[128];
    auto wahr = [](int i, int j) { return std::make_pair(10000.0 + 500.0 * i, 20000.0 + 500.0 * j); };
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const bool ecke = (i == 0 || i == side - 1) && (j == 0 || j == side - 1);
            const auto p = wahr(i, j);
            const double dx = ecke ? 0.0 : 0.01 * ((3 * i + j) % 7 - 3);
            const double dy = ecke ? 0.0 : 0.01 * ((i + 5 * j) % 7 - 3);
            std::snprintf(buf, sizeof buf, "P G%d_%d %s %.4f %.4f\n", i, j, ecke && ecken ? "00" : "11",
                          p.first + dx, p.second + dy);
            t += buf;
        }
    t += ".Beobachtungen\n";
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            std::snprintf(buf, sizeof buf, "S G%d_%d 10 0.0\n", i, j);
            t += buf;
            const auto p = wahr(i, j);
            for (const auto& s : {std::make_pair(1, 0), std::make_pair(0, 1), std::make_pair(-1, 0),
                                  std::make_pair(0, -1)}) {
                const int a = i + s.first, b = j + s.second;
                if (a < 0 || b < 0 || a >= side || b >= side)
                    continue;
                const auto q = wahr(a, b);
                double r = std::atan2(q.second - p.second, q.first - p.first) * 200.0 / M_PI;
                if (r < 0.0)
                    r += 400.0;
                std::snprintf(buf, sizeof buf, "M G%d_%d H %.5f\nM G%d_%d S %.4f\n", a, b, r, a, b,
                              std::hypot(q.first - p.first, q.second - p.second));
                t += buf;
            }
        }
    return t + ".End\n";
}

// The numbers of the n-th line (from 1) of the listing whose first word is
// the name (a datum point's name carries a '*' as its second word).
std::vector<double> Werte(const std::string& listing, const std::string& name, int n = 1)
{
    for (const std::string& line : e2e::Lines(listing)) {
        const auto w = e2e::Words(line);
        if (w.empty() || w[0] != name || --n > 0)
            continue;
        std::vector<double> out;
        for (std::size_t k = 1; k < w.size(); ++k) {
            char* end = nullptr;
            const double v = std::strtod(w[k].c_str(), &end);
            if (end != w[k].c_str() && *end == '\0')
                out.push_back(v);
        }
        return out;
    }
    return {};
}

// The line of the listing that begins with the text.
std::string ZeileMit(const std::string& listing, const std::string& anfang)
{
    for (const std::string& line : e2e::Lines(listing))
        if (line.rfind(anfang, 0) == 0)
            return line;
    return "";
}

struct Singulaer {
    std::string name, text, optionen;
};

// Networks whose normal matrix is singular, the defect left as rounding
// noise of various sizes: each ends with message 2 and the pivot line on
// both paths, whatever the noise is.
TEST(PathsSingular, EveryDefectEndsWithMessage2AndThePivotOnBoth)
{
    const std::vector<Singulaer> netze = {
        {"levelling 3 x 3, no fixed height", Nivellement(3), "-a -i"},
        {"levelling 6 x 6, no fixed height", Nivellement(6), "-a -i"},
        {"grid 8 x 8, no fixed point", Gitter(8, false), "-a"},
        {"sphere and plane from their own start values",
         Datei("tests/e2e/data/approx/formen.nvk"), "-a -i"},
    };
    for (const Singulaer& netz : netze)
        for (const char* env : {kDicht, kDuenn}) {
            SCOPED_TRACE(netz.name + " " + env);
            e2e::Sandbox box;
            box.write("netz.nvk", netz.text);
            std::vector<std::string> args = {"netz.nvk", "-oout.lst"};
            for (const std::string& w : e2e::Words(netz.optionen))
                args.push_back(w);
            const auto r = box.run(args, env);
            EXPECT_EQ(r.code, 2);
            EXPECT_NE(box.read("gelvo.err").find("E0002 : Inverse gescheitert"), std::string::npos);
            EXPECT_NE(r.err.find("[Pivot="), std::string::npos);
            EXPECT_FALSE(e2e::exists(box.path("out.lst")));
        }
}

// The same grid with its corners fixed is well conditioned: both paths
// adjust it, and with observations free of noise the adjusted coordinates
// are the true ones to the rounding of the observations.
TEST(PathsSingular, AWellConditionedGridAdjustsOnBoth)
{
    const int side = 12;
    const std::string text = Gitter(side, true);
    for (const char* env : {kDicht, kDuenn}) {
        SCOPED_TRACE(env);
        e2e::Sandbox box;
        box.write("netz.nvk", text);
        const auto r = box.run({"netz.nvk", "-oout.lst", "-a", "-i"}, env);
        ASSERT_EQ(r.code, 0);
        const std::string listing = box.read("out.lst");
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                const auto w = Werte(listing, "G" + std::to_string(i) + "_" + std::to_string(j));
                ASSERT_GE(w.size(), 2u);
                EXPECT_NEAR(w[0], 10000.0 + 500.0 * i, 0.0003);
                EXPECT_NEAR(w[1], 20000.0 + 500.0 * j, 0.0003);
            }
    }
}

// A new point G tied to the network by nothing but a condition, x_G - x_D =
// 700 (its y held): N alone is singular in x_G, the conditions fix it. The
// least-squares solution under the conditions is then that of the network
// without G and its condition, and x_G follows from x_D; both paths give it.
TEST(PathsConditions, AnUnknownFixedOnlyByAConditionTakesItsValueFromIt)
{
    const std::string ohne = Ebene(false);
    std::string mit = ohne;
    mit.replace(mit.find("P F 11"), 0, "P G 10 1700.0 1600.0\n");
    mit.replace(mit.find("B E L E F"), 0, "B X dx G D\n");
    mit.replace(mit.find("p L "), 0, "p dx 0 700.0\n");
    e2e::Sandbox bezug;
    bezug.write("netz.nvk", ohne);
    ASSERT_EQ(bezug.run({"netz.nvk", "-oout.lst", "-a", "-i"}, kDicht).code, 0);
    const std::string soll = bezug.read("out.lst");
    for (const char* env : {kDicht, kDuenn}) {
        SCOPED_TRACE(env);
        e2e::Sandbox box;
        box.write("netz.nvk", mit);
        const auto r = box.run({"netz.nvk", "-oout.lst", "-a", "-i"}, env);
        ASSERT_EQ(r.code, 0);
        const std::string listing = box.read("out.lst");
        for (const char* p : {"C", "D", "E", "F"})
            EXPECT_EQ(Werte(listing, p), Werte(soll, p)) << p;
        EXPECT_EQ(ZeileMit(listing, ";s0 "), ZeileMit(soll, ";s0 "));
        const auto g = Werte(listing, "G"), d = Werte(listing, "D");
        ASSERT_GE(g.size(), 2u);
        EXPECT_NEAR(g[0] - d[0], 700.0, 1e-9);
        EXPECT_EQ(g[1], 1600.0);
    }
}

// The example network with the orientation of station B held: its
// coordinate observations and distances fix the plane completely, so a free
// adjustment (-f) has a defect in the height only, while the datum of the
// datum points A and B has plane columns too. The answer is the least-squares
// solution: the plane and the sum of squares of the minimally constrained
// adjustment (height of A held), the heights shifted so that the datum
// heights keep their sum (the datum condition), one datum column counted.
TEST(PathsFree, DatumColumnsTheObservationsFixAreNoDatum)
{
    std::string frei = e2e::Example();
    frei.replace(frei.find("S B 10"), 6, "S B 00");
    std::string minimal = frei;
    minimal.replace(minimal.find("P A 00"), 6, "P A 11");
    minimal.replace(minimal.find("P B 00"), 6, "P B 11");
    minimal.replace(minimal.find("H B 0 "), 6, "H B 1 ");
    e2e::Sandbox bezug;
    bezug.write("netz.nvk", minimal);
    ASSERT_EQ(bezug.run({"netz.nvk", "-oout.lst", "-a"}, kDicht).code, 0);
    const std::string soll = bezug.read("out.lst");
    const auto s0 = e2e::Words(ZeileMit(soll, ";s0 "));
    ASSERT_GE(s0.size(), 3u);
    for (const char* env : {kDicht, kDuenn}) {
        SCOPED_TRACE(env);
        e2e::Sandbox box;
        box.write("netz.nvk", frei);
        const auto r = box.run({"netz.nvk", "-oout.lst", "-a", "-f"}, env);
        ASSERT_EQ(r.code, 0);
        const std::string listing = box.read("out.lst");
        EXPECT_NE(ZeileMit(listing, "; +   1 Datumsverf"), "");
        const auto w = e2e::Words(ZeileMit(listing, ";s0 "));
        ASSERT_GE(w.size(), 3u);
        EXPECT_EQ(w[2], s0[2]);       // the sum of squares
        EXPECT_EQ(w.back(), s0.back());  // the degrees of freedom
        for (const char* p : {"C", "D"})
            EXPECT_EQ(Werte(listing, p), Werte(soll, p)) << p;
        const auto a = Werte(listing, "A"), b = Werte(listing, "B");
        ASSERT_GE(a.size(), 2u);
        EXPECT_EQ(a[0], Werte(soll, "A")[0]);
        const double shift = Werte(listing, "C", 2)[0] - Werte(soll, "C", 2)[0];
        EXPECT_NEAR(Werte(listing, "D", 2)[0] - Werte(soll, "D", 2)[0], shift, 0.00015);
        EXPECT_NEAR(Werte(listing, "A", 2)[0] + Werte(listing, "B", 2)[0], 202.5, 0.00015);
    }
}

}  // namespace
