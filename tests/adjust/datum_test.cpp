// Free networks whose conditions fix part of the datum, and the datum and
// the cofactors of networks that the observations or the conditions
// determine only in part: both solution paths against the least-squares
// solution that tests/adjust/minnorm.py computes with numpy from the same
// linearisation (least squares under the conditions, of least norm over the
// datum coordinates). A condition that only fixes the scale, the rotation
// or a shift of a free network takes the place of that datum column: the
// degrees of freedom and v'Pv are those of the free network without it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "MAT/matrix.h"
#include "adjust/engine.h"
#include "adjust/matutil.h"
#include "adjust/sparse.h"
#include "model/network.h"
#include "model/options.h"
#include "tests/adjust/network_fixture.h"

namespace {

// Seven points with directions (0.5 mgon noise, approximate coordinates
// 2 cm off): a free network with the defect of a similarity. The stations
// A and E also measure distances (3 mm noise) when they are asked for,
// which fix the scale.
const char* const kStationen[] = {
    "S A 10 0.0\nM B H 237.59620\nM C H 290.44041\nM D H 180.53026\nM E H 129.18494\n"
    "M F H 30.67907\nM G H 71.27185\n",
    "S B 10 0.0\nM A H 359.14262\nM C H 297.99581\nM D H 21.50888\n",
    "S C 10 0.0\nM A H 229.10854\nM B H 315.11678\nM D H 275.13610\nM F H 199.83077\n",
    "S D 10 0.0\nM A H 232.36855\nM B H 151.79894\nM C H 188.30560\nM E H 323.89359\n",
    "S E 10 0.0\nM A H 115.13791\nM D H 58.00995\nM G H 190.24915\n",
    "S F 10 0.0\nM A H 274.76096\nM C H 305.24487\nM G H 162.59916\n",
    "S G 10 0.0\nM A H 315.66219\nM E H 248.68658\nM F H 362.90717\n"};
const char* const kStrecken[] = {"M B S 621.6935\nM D S 541.2001\nM F S 502.8932\n", "", "", "",
                                 "M G S 623.6971\n", "", ""};

const char* const kPunkte[] = {"P A 11 -0.0162 0.0212",     "P B 11 119.9838 609.9993",
                               "P C 11 -309.9823 419.9883", "P D 11 479.9978 250.0022",
                               "P E 11 650.0013 -220.0245", "P F 11 -149.9985 -479.9728",
                               "P G 11 239.9691 -689.9828"};

// The network with the first nDatum points in the datum, the others new;
// the fixed points X1, X2 give the line that a held bearing refers to.
std::string Netz(int nDatum, bool strecken, const std::string& bedingungen)
{
    std::string t = "s H 0.0005\ns S 0.003\np L 0 1238.80\np R 0 229.2870\np px 0 -0.0100\n"
                    "p py 0 0.0300\np Q1 0 964.27\np Q2 0 623.70\n.Datumspunkte\n";
    for (int i = 0; i < 7; ++i) {
        if (i == nDatum)
            t += ".End\n";
        t += std::string(kPunkte[i]) + "\n";
    }
    if (nDatum == 7)
        t += ".End\n";
    t += "P X1 00 1000.0 1000.0\nP X2 00 1000.0 2000.0\n.Beobachtungen\n";
    for (int i = 0; i < 7; ++i) {
        t += kStationen[i];
        if (strecken)
            t += kStrecken[i];
    }
    t += ".End\n";
    if (!bedingungen.empty())
        t += ".Bedingungsgleichungen\n" + bedingungen + ".End\n";
    return t;
}

struct Ergebnis {
    int u = 0, n = 0, freigrad = 0, datum = 0;
    double omega = 0.0;  // v'Pv
    std::vector<double> x, v, qxx;
    bool dicht = true;  // Qxx held with storage (the dense path)
};

// The datum coordinates of the model: the unknowns of datum points.
std::vector<int> DatumsKoordinaten()
{
    std::vector<int> flag(anz_ubk, 0);
    if (FirstRec(&PunktListe)) {
        do {
            ReadRec(&PunktListe);
            for (int k = 0; k < 2 && PKT.datum; ++k)
                if (PKT.x0nr[k] >= 0)
                    flag[PKT.x0nr[k]] = 1;
        } while (NextRec(&PunktListe));
    }
    if (FirstRec(&HoehenListe)) {
        do {
            ReadRec(&HoehenListe);
            if (HOEHE.datum && HOEHE.x0nr[0] >= 0)
                flag[HOEHE.x0nr[0]] = 1;
        } while (NextRec(&HoehenListe));
    }
    return flag;
}

// Writes the linearisation that MakeAMatrix left for minnorm.py.
void SchreibeSystem(const std::string& name, bool frei)
{
    const int u = anz_ubk, n = kl.rows, c = anzbed;
    std::ofstream in(name);
    in.precision(17);
    in << u << ' ' << n << ' ' << c << '\n';
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < u; ++k)
            in << Wert(&A, k, j) << ' ';
    for (int j = 0; j < n; ++j)
        in << Wert(&_P, j, j) << ' ';
    for (int j = 0; j < n; ++j)
        in << Wert(&kl, j, 0) << ' ';
    for (int i = 0; i < c; ++i)
        for (int k = 0; k < u; ++k)
            in << Wert(&A2, i, k) << ' ';
    for (int i = 0; i < c; ++i)
        in << Wert(&w2, i, 0) << ' ';
    const std::vector<int> datum = DatumsKoordinaten();
    for (int k = 0; k < u; ++k)
        in << (frei ? datum[k] : 0) << ' ';
}

// The numpy solutions of the written systems, in their order.
std::vector<Ergebnis> Unabhaengig(const std::vector<std::string>& namen)
{
    std::string cmd = "/usr/bin/python3 '" GELVO_SOURCE_DIR "/tests/adjust/minnorm.py'";
    for (const std::string& name : namen) {
        std::remove((name + ".out").c_str());
        cmd += " " + name + " " + name + ".out";
    }
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "numpy with /usr/bin/python3 is needed";
    std::vector<Ergebnis> out;
    for (const std::string& name : namen) {
        std::ifstream in(name);
        Ergebnis e;
        in >> e.u >> e.n;
        std::ifstream res(name + ".out");
        int rang = 0;
        res >> e.freigrad >> e.omega >> rang;
        e.datum = e.u - rang;
        e.x.resize(e.u);
        e.v.resize(e.n);
        e.qxx.resize(static_cast<std::size_t>(e.u) * e.u);
        for (double& x : e.x)
            res >> x;
        for (double& x : e.v)
            res >> x;
        for (double& x : e.qxx)
            res >> x;
        EXPECT_TRUE(res.good()) << name << ".out incomplete";
        out.push_back(std::move(e));
    }
    return out;
}

class FreieBedingungen : public ::testing::Test {
protected:
    void TearDown() override
    {
        gSparseAb = INT_MAX;
        isFrei = isIteration = false;
    }
    // One solution on the path that ab chooses, after the final iterations
    // when iteriert; its linearisation goes to the file `system`.
    static Ergebnis Loese(const std::string& text, bool frei, int ab, bool iteriert,
                          const std::string& system)
    {
        gSparseAb = ab;
        isFrei = frei;
        isTeilspur = isNoDatumRotation = isNoDatumMasstab = false;
        LoadNetwork("datum.nvk", text);
        if (iteriert) {
            isIteration = true;
            Iterationen[kIterEndL2] = {10, 1e-12, 0, 0.0};
            MakeL2Norm(kIterEndL2);
            isIteration = false;
        }
        MakeAMatrix(false, true);
        SchreibeSystem(system, frei);
        NvkNet(&A, &_P, &kl, isFrei ? &B : nullptr, anzbed > 0 ? &A2 : nullptr,
               anzbed > 0 ? &w2 : nullptr, &Qxx, &xdach, &v, &S0, &QLL);
        Ergebnis e;
        e.u = anz_ubk;
        e.n = v.rows;
        e.freigrad = Freigrad;
        e.datum = anz_datum;
        e.omega = S0 * Freigrad;
        e.dicht = Qxx.rowtab[0].data != nullptr;
        for (int i = 0; i < e.u; ++i) {
            e.x.push_back(Wert(&xdach, i, 0));
            for (int j = 0; j < e.u; ++j)
                e.qxx.push_back(SymWert(&Qxx, i, j));
        }
        for (int j = 0; j < e.n; ++j)
            e.v.push_back(Wert(&v, j, 0));
        UnloadNetwork();
        return e;
    }
};

void ErwarteGleich(const Ergebnis& e, const Ergebnis& r)
{
    ASSERT_EQ(e.u, r.u);
    ASSERT_EQ(e.n, r.n);
    EXPECT_EQ(e.freigrad, r.freigrad);
    EXPECT_EQ(e.datum, r.datum);
    EXPECT_NEAR(e.omega, r.omega, 1e-8 * r.omega + 1e-14);
    double xmax = 0.0, qmax = 0.0;
    for (double x : r.x)
        xmax = std::max(xmax, std::fabs(x));
    for (int i = 0; i < r.u; ++i)
        qmax = std::max(qmax, r.qxx[static_cast<std::size_t>(i) * r.u + i]);
    for (int i = 0; i < r.u; ++i) {
        EXPECT_NEAR(e.x[i], r.x[i], 1e-8 * xmax + 1e-12) << "x " << i;
        for (int j = 0; j < r.u; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * r.u + j;
            EXPECT_NEAR(e.qxx[k], r.qxx[k], 1e-8 * qmax) << "Qxx " << i << " " << j;
        }
    }
    for (int j = 0; j < r.n; ++j)
        EXPECT_NEAR(e.v[j], r.v[j], 1e-8 * xmax + 1e-12) << "v " << j;
}

struct Fall {
    const char* name;
    int nDatum;
    bool strecken;
    std::string bedingungen;
    int datum;      // datum columns expected
    bool nurDatum;  // the conditions only fix the datum
};

TEST_F(FreieBedingungen, ConditionsTakeThePlaceOfTheDatumColumnsTheyFix)
{
    const Fall faelle[] = {
        {"scale: a distance", 7, false, "B E L C G\n", 3, true},
        {"rotation: a bearing against a fixed line", 7, false, "B W R X1 X2 C G\n", 3, true},
        {"shift and more: one coordinate", 7, false, "B X px A\n", 3, true},
        {"scale, rotation and both shifts", 7, false, "B E L C G\nB W R X1 X2 C G\nB X px A\nB Y py A\n", 0,
         true},
        {"the whole datum and one more", 7, false,
         "B E L C G\nB W R X1 X2 C G\nB X px A\nB Y py A\nB E Q1 D F\n", 0, false},
        {"scale observed: a distance is geometry", 7, true, "B E L C G\n", 3, false},
        {"scale observed: the rotation", 7, true, "B W R X1 X2 C G\n", 2, true},
        {"datum subset, scale between new points", 4, false, "B E Q2 E G\n", 3, true},
    };
    // every solution first, then numpy once for all of them
    std::vector<Ergebnis> ohne, mit;
    std::vector<std::string> namen;
    for (const Fall& f : faelle) {
        namen.push_back("ohne" + std::to_string(ohne.size()));
        ohne.push_back(Loese(Netz(f.nDatum, f.strecken, ""), true, INT_MAX, false, namen.back()));
        for (int ab : {INT_MAX, 0}) {
            namen.push_back("mit" + std::to_string(mit.size()));
            mit.push_back(Loese(Netz(f.nDatum, f.strecken, f.bedingungen), true, ab, false, namen.back()));
        }
    }
    const std::vector<Ergebnis> numpy = Unabhaengig(namen);
    ASSERT_EQ(numpy.size(), 3 * std::size(faelle));
    for (std::size_t k = 0; k < std::size(faelle); ++k) {
        const Fall& f = faelle[k];
        SCOPED_TRACE(f.name);
        ErwarteGleich(ohne[k], numpy[3 * k]);
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(p == 1 ? "sparse" : "dense");
            const Ergebnis& e = mit[2 * k + p];
            ErwarteGleich(e, numpy[3 * k + 1 + p]);
            EXPECT_EQ(e.dicht, p == 0);
            EXPECT_EQ(e.datum, f.datum);
            if (f.nurDatum) {
                EXPECT_EQ(e.freigrad, ohne[k].freigrad);
                EXPECT_NEAR(e.omega, ohne[k].omega, 1e-8 * ohne[k].omega);
            } else {
                EXPECT_GT(e.freigrad, ohne[k].freigrad);
            }
        }
    }
}

// A levelling network in two islands, the datum over the first one: N + B B'
// leaves the second island's height open, and a condition on a height
// difference between the islands fixes it.
const char* const kInseln =
    "s h 0.001\np dh 0 8.0030\n.Datumspunkte\nH I1 1 10.000\nH I2 1 11.000\n.End\nH I3 1 12.000\n"
    "H J1 1 20.000\nH J2 1 21.000\n.Beobachtungen\nS I1 00 0.0\nM I2 h 1.0012\nM I3 h 1.9985\n"
    "S I2 00 0.0\nM I3 h 1.0004\nS J1 00 0.0\nM J2 h 0.9993\n.End\n"
    ".Bedingungsgleichungen\nB Z dh J1 I3\n.End\n";

struct Offen {
    const char* name;
    std::string text;
    int datum;    // datum columns left
    bool sparse;  // the sparse path keeps it (no datum column that a condition fixes)
};

// The datum leaves a direction of the network's defect open (one datum
// point: neither rotation nor scale; a datum over one island of a levelling
// network), so that N + B B' is singular; the conditions fix the rest, and
// the network adjusts as least squares under them, of least norm over the
// datum coordinates.
TEST_F(FreieBedingungen, ConditionsCompleteADatumThatLeavesADirectionOpen)
{
    const Offen faelle[] = {
        {"one datum point: scale and rotation by conditions", Netz(1, false, "B E L C G\nB W R X1 X2 C G\n"), 2, true},
        {"one datum point, distances observed: the rotation", Netz(1, true, "B W R X1 X2 C G\n"), 2, true},
        {"one datum point: scale, rotation and a shift", Netz(1, false, "B E L C G\nB W R X1 X2 C G\nB X px A\n"),
         1, false},
        {"one datum point: a true condition besides", Netz(1, true, "B W R X1 X2 C G\nB E Q1 D F\n"), 2, true},
        {"levelling islands, datum over one", kInseln, 1, true},
    };
    std::vector<Ergebnis> mit;
    std::vector<std::string> namen;
    for (const Offen& f : faelle)
        for (int ab : {INT_MAX, 0}) {
            namen.push_back("offen" + std::to_string(mit.size()));
            mit.push_back(Loese(f.text, true, ab, false, namen.back()));
        }
    const std::vector<Ergebnis> numpy = Unabhaengig(namen);
    ASSERT_EQ(numpy.size(), 2 * std::size(faelle));
    for (std::size_t k = 0; k < std::size(faelle); ++k) {
        SCOPED_TRACE(faelle[k].name);
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(p == 1 ? "sparse" : "dense");
            const Ergebnis& e = mit[2 * k + p];
            ErwarteGleich(e, numpy[2 * k + p]);
            EXPECT_EQ(e.datum, faelle[k].datum);
            EXPECT_EQ(e.dicht, p == 0 || !faelle[k].sparse);
        }
    }
}

// Three points, of which the observations fix the east shift (the east
// coordinate of C observed): the datum has the north shift and the height
// only, and no degree of freedom is left.
const char* const kOstGemessen =
    "P A 11 5000.0 1000.0\nP B 00 5000.0 1500.0\nP C 11 5400.05 1199.96\nH A 0 100.0\n"
    "H C 1 110.0\nS A 10 0 1.55\nM C H 29.5169\nM C S 447.2133 0.002\nM C V 98.54203\n"
    "S B 00 0 1.55\nM C H 359.03356\nM C S 500.0008\nS C 10 0.0\nM A H 229.51634\n"
    "M B H 159.03321\nRe C 1200.004 0.015\n";

// Two conditions and a point whose x alone is unknown: the observations
// determine E's x only through 1e-4 of a distance, the angle condition
// fixes it.
const char* const kWinkelBedingung =
    "s S 0.001\nP N 00 100.0 0.0\nP E 10 0.0 100.0\nP S 00 -100.0 0.0\nP U 11 0.5 0.5\n"
    "p R0 0 100.0\np dx 0 100.0\nS U 00 0.0\nM N S 100.010\nM E S 99.990\nM S S 100.020\n"
    "B W R0 U N U E\nB X dx N U\n";

TEST_F(FreieBedingungen, BothPathsGiveTheDatumAndCofactorsOfTheDesign)
{
    std::vector<Ergebnis> ost, winkel;
    for (int ab : {INT_MAX, 0}) {
        ost.push_back(Loese(kOstGemessen, true, ab, false, "ost" + std::to_string(ab == 0)));
        winkel.push_back(Loese(kWinkelBedingung, false, ab, true, "winkel" + std::to_string(ab == 0)));
    }
    const std::vector<Ergebnis> numpy = Unabhaengig({"ost0", "winkel0", "ost1", "winkel1"});
    ASSERT_EQ(numpy.size(), 4u);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p == 1 ? "sparse" : "dense");
        ErwarteGleich(ost[p], numpy[2 * p]);
        EXPECT_TRUE(ost[p].dicht);  // a datum column that an observation fixes
        EXPECT_EQ(ost[p].datum, 2);
        EXPECT_EQ(ost[p].freigrad, 0);
        const Ergebnis& w = winkel[p];
        ErwarteGleich(w, numpy[2 * p + 1]);
        EXPECT_EQ(w.dicht, p == 0);
        EXPECT_EQ(w.freigrad, 2);
        // s of E's x: 15.8 mm
        EXPECT_NEAR(std::sqrt(w.omega / w.freigrad * w.qxx[0]), 0.0158, 0.0001);
    }
}

}  // namespace

namespace {

// Message 2 names the cause of a singular system that the unknowns do not
// explain: conditions that depend on one another, or cofactors of the
// observations that are not positive definite.
class SingulaerDeathTest : public FreieBedingungen {};

TEST_F(SingulaerDeathTest, DependentConditionsAreNamedWithTheirLines)
{
    struct Fall {
        const char* name;
        std::string netz;
        bool frei;
        const char* text;
    };
    // In the free network the conditions stand from line 56 on.
    const Fall faelle[] = {
        {"one distance twice", Netz(7, false, "B E L C G\nB E L G C\n"), true,
         "Defekt 1 in 2 abhaengigen Bedingungen \\(Zeile 56: E L C G, Zeile 57: E L G C\\)"},
        {"a difference of two held coordinates", Netz(7, false, "B E L C G\nB X px A\nB X py B\nB X Q1 A B\n"),
         true, "Defekt 1 in 3 abhaengigen Bedingungen \\(Zeile 57: X px A, Zeile 58: X py B, Zeile 59: X Q1 A B\\)"},
        {"fixed network, one coordinate difference twice", std::string(kWinkelBedingung) + "B X dx N U\n", false,
         "Defekt 1 in 2 abhaengigen Bedingungen \\(Zeile 13: X dx N U, Zeile 14: X dx N U\\)"},
    };
    for (const Fall& f : faelle)
        for (int ab : {INT_MAX, 0}) {
            SCOPED_TRACE(std::string(f.name) + (ab == 0 ? " sparse" : " dense"));
            EXPECT_EXIT(Loese(f.netz, f.frei, ab, false, "abhaengig"), ::testing::ExitedWithCode(2),
                        std::string("E0002 : Inverse gescheitert; ") + f.text);
        }
}

// A levelling triangle with the cofactors of its three height differences
// (lines 9, 10 and 12) read from q lines.
std::string MitKofaktoren(const std::string& q)
{
    return ".Datumspunkte\n.End\nH h1 0 0.0\nH h2 1 1.0\nH h3 1 3.0\ns h 1.0\n.Beobachtungen\nS h1 00 0.0\n"
           "M h2 h 1.0\nM h3 h 3.003\nS h2 00 0.0\nM h3 h 2.0\n.End\n" +
           q;
}

TEST_F(SingulaerDeathTest, CofactorsThatAreNotPositiveDefiniteNameTheirObservations)
{
    struct Fall {
        const char* name;
        const char* q;
        const char* text;
    };
    const Fall faelle[] = {
        // [1 2; 2 4] has the null vector (2, -1): both of its observations,
        // not the third one, which is uncorrelated
        {"a singular group", "q 1.0 2.0\nq 4.0\nq 3.0\n",
         "in 2 Beobachtungen \\(Zeile 9: h h1 h2, Zeile 10: h h1 h3\\)"},
        {"no cofactor for the last one", "q 1.0 0.5\nq 2.0\n", "in 1 Beobachtung \\(Zeile 12: h h2 h3\\)"},
        // invertible, but a negative variance of the second one
        {"a negative variance", "q 1.0 0.0 0.0\nq -2.0 0.0\nq 3.0\n", "in 1 Beobachtung \\(Zeile 10: h h1 h3\\)"},
        // [1 0.9; 0.9 0.5]: determinant -0.31
        {"correlated beyond 1", "q 1.0 0.9\nq 0.5\nq 3.0\n",
         "in 2 Beobachtungen \\(Zeile 9: h h1 h2, Zeile 10: h h1 h3\\)"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EXIT(Loese(MitKofaktoren(f.q), false, INT_MAX, false, "kofaktoren"), ::testing::ExitedWithCode(2),
                    std::string("E0002 : Inverse gescheitert; Kofaktoren nicht positiv definit ") + f.text);
    }
    // positive definite: the adjustment goes on
    const Ergebnis e = Loese(MitKofaktoren("q 1.0 0.5 0.25\nq 2.0 0.125\nq 3.0\n"), false, INT_MAX, false, "pd");
    EXPECT_EQ(e.freigrad, 1);
}

}  // namespace
