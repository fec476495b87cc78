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
