// The sparse solution against the dense one (verified against textbook
// networks): corrections, every cofactor of the unknowns on and off the
// pattern of the factor, residuals, cofactors of the adjusted observations
// and S0, for fixed and free networks (total trace, a datum subset with new
// points outside it, orientation unknowns), with and without a condition;
// the dense path for a datum with more columns than the network's defect;
// message 2 for a singular network; one symbolic analysis for all passes;
// both kinds of factor, and the selected inverse in place of a supernodal
// one against solves.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "MAT/matrix.h"
#include "adjust/engine.h"
#include "adjust/matutil.h"
#include "adjust/sparse.h"
#include "model/network.h"
#include "model/options.h"
#include "tests/adjust/network_fixture.h"
#include "tests/common/grid_network.h"

namespace {

// Six plane points with directions and distances (0.5 mgon, 3 mm noise): A
// and B fixed, or (free) all of them datum points, or the datum {A, B, C}
// with D, E, F new points outside it.
const char* const kBeobachtungen =
    ".Beobachtungen\n"
    "S A 10 0.0\nM B H 0.0013\nM B S 999.997\nM C H 100.0002\nM C S 999.994\nM D H 49.9999\n"
    "M D S 1414.218\nS B 10 0.0\nM A H 200.0017\nM A S 999.997\nM D H 99.9995\nM D S 999.999\n"
    "M F H 44.2257\nM F S 781.030\nS C 10 0.0\nM A H 300.0007\nM A S 1000.002\nM D H 0.0010\n"
    "M D S 999.999\nM E H 55.7718\nM E S 781.027\nS D 10 0.0\nM B H 300.0008\nM B S 999.999\n"
    "M C H 199.9987\nM C S 1000.002\nM E H 144.2288\nM E S 781.022\nM F H 355.7727\n"
    "M F S 781.027\nS E 10 0.0\nM C H 255.7720\nM C S 781.025\nM D H 344.2290\nM D S 781.029\n"
    "S F 10 0.0\nM B H 244.2281\nM B S 781.029\nM D H 155.7718\nM D S 781.026\n.End\n";

std::string Ebene(const char* datum, const char* bedingung)
{
    std::string t = "s H 0.0005\ns S 0.003\np L 0 781.03\n";  // |CE| = |DF| = L in the conditions
    t += datum;
    t += kBeobachtungen;
    if (*bedingung)
        t += std::string(".Bedingungsgleichungen\n") + bedingung + "\n.End\n";
    return t;
}

const char* const kFest =
    ".Datumspunkte\n.End\nP A 00 0.0 0.0\nP B 00 1000.0 0.0\nP C 11 0.02 999.97\n"
    "P D 11 999.96 1000.03\nP E 11 500.04 1599.98\nP F 11 1599.97 500.02\n";
const char* const kAlleDatum =
    ".Datumspunkte\nP A 00 0.0 0.0\nP B 00 1000.0 0.0\nP C 11 0.02 999.97\n"
    "P D 11 999.96 1000.03\nP E 11 500.04 1599.98\nP F 11 1599.97 500.02\n.End\n";
const char* const kTeilDatum =
    ".Datumspunkte\nP A 00 0.0 0.0\nP B 00 1000.0 0.0\nP C 11 0.02 999.97\n.End\n"
    "P D 11 999.96 1000.03\nP E 11 500.04 1599.98\nP F 11 1599.97 500.02\n";

// A levelling line h0 (fixed) to h8: its normal matrix is tridiagonal, so
// the cofactors of distant heights lie off the pattern of the factor.
std::string Linie()
{
    std::string t = ".Datumspunkte\n.End\ns h 0.001\nH h0 0 0.0\n";
    for (int i = 1; i <= 8; ++i)
        t += "H h" + std::to_string(i) + " 1 " + std::to_string(i) + ".0\n";
    t += ".Beobachtungen\n";
    const double d[] = {1.002, 0.999, 1.001, 1.000, 0.998, 1.003, 0.999, 1.001};
    for (int i = 0; i < 8; ++i)
        t += "S h" + std::to_string(i) + " 00 0.0\nM h" + std::to_string(i + 1) + " h " +
             std::to_string(d[i]) + "\n";
    t += "S h0 00 0.0\nM h8 h 8.010\n.End\n";
    return t;
}

struct Loesung {
    int u = 0, freigrad = 0;
    double s0 = 0.0;
    std::vector<double> x, v, qll, qxx;  // qxx row by row, u x u
    bool dicht = false;                  // Qxx was held with storage
};

struct Fall {
    const char* name;
    std::string text;
    bool frei, masstab;  // masstab: the scale column forced (-fM)
    bool dichtErwartet;  // the datum is more than the defect: dense path
};

class Sparse : public ::testing::Test {
protected:
    void TearDown() override
    {
        gSparseAb = INT_MAX;
        gSupernodalAb = kSupernodalAb;
        isFrei = isNoDatumMasstab = false;
    }
    static Loesung Loese(const Fall& f, int ab)
    {
        gSparseAb = ab;
        isFrei = f.frei;
        isTeilspur = isNoDatumRotation = false;
        isNoDatumMasstab = f.masstab;
        LoadNetwork("sparse.nvk", f.text);
        MakeAMatrix(false, true);
        NvkNet(&A, &_P, &kl, isFrei ? &B : nullptr, anzbed > 0 ? &A2 : nullptr,
               anzbed > 0 ? &w2 : nullptr, &Qxx, &xdach, &v, &S0, &QLL);
        Loesung l;
        l.u = anz_ubk;
        l.freigrad = Freigrad;
        l.s0 = S0;
        l.dicht = Qxx.rowtab[0].data != nullptr;
        for (int i = 0; i < l.u; ++i) {
            l.x.push_back(Wert(&xdach, i, 0));
            for (int j = 0; j < l.u; ++j)
                l.qxx.push_back(SymWert(&Qxx, i, j));
        }
        for (int j = 0; j < v.rows; ++j) {
            l.v.push_back(Wert(&v, j, 0));
            l.qll.push_back(Wert(&QLL, j, j));
        }
        UnloadNetwork();
        return l;
    }
};

TEST_F(Sparse, SolutionAndEveryCofactorAreThoseOfTheDensePath)
{
    const Fall faelle[] = {
        {"fixed", Ebene(kFest, ""), false, false, false},
        {"fixed, condition", Ebene(kFest, "B E L C E"), false, false, false},
        {"free, total trace", Ebene(kAlleDatum, ""), true, false, false},
        {"free, total trace, condition", Ebene(kAlleDatum, "B E L C E"), true, false, false},
        {"free, datum subset", Ebene(kTeilDatum, ""), true, false, false},
        {"free, datum subset, condition", Ebene(kTeilDatum, "B E L D F"), true, false, false},
        {"free, scale column forced", Ebene(kAlleDatum, ""), true, true, true},
        {"levelling line", Linie(), false, false, false},
        {"free levelling line", Linie(), true, false, false},
        {"grid", GitterNetz(12), false, false, false},
    };
    // the small networks through either kind of factor: the supernodal one
    // holds the selected inverse in its own storage and refactors for the
    // solves of cofactors off its pattern
    for (const int supernodalAb : {kSupernodalAb, 0}) {
        for (const Fall& f : faelle) {
            SCOPED_TRACE(f.name + std::string(supernodalAb == 0 ? ", supernodal" : ", simplicial"));
            gSupernodalAb = supernodalAb;
            const Loesung d = Loese(f, INT_MAX);
            const Loesung s = Loese(f, 0);
            ASSERT_TRUE(d.dicht);
            EXPECT_EQ(s.dicht, f.dichtErwartet);
            ASSERT_EQ(s.u, d.u);
            EXPECT_EQ(s.freigrad, d.freigrad);
            EXPECT_NEAR(s.s0, d.s0, 1e-10 * d.s0);
            double xmax = 0.0;
            for (double x : d.x)
                xmax = std::max(xmax, std::fabs(x));
            for (int i = 0; i < d.u; ++i) {
                EXPECT_NEAR(s.x[i], d.x[i], 1e-10 * xmax) << "x " << i;
                for (int j = 0; j < d.u; ++j) {
                    const double scale = std::sqrt(d.qxx[i * d.u + i] * d.qxx[j * d.u + j]);
                    EXPECT_NEAR(s.qxx[i * d.u + j], d.qxx[i * d.u + j], 1e-10 * scale + 1e-15)
                        << "Qxx " << i << " " << j;
                }
            }
            // an observation fixed by the condition has the cofactor 0 up to
            // the rounding of the largest ones
            ASSERT_EQ(s.v.size(), d.v.size());
            double qmax = 0.0;
            for (double q : d.qll)
                qmax = std::max(qmax, std::fabs(q));
            for (std::size_t j = 0; j < d.v.size(); ++j) {
                EXPECT_NEAR(s.v[j], d.v[j], 1e-10 * xmax + 1e-12) << "v " << j;
                EXPECT_NEAR(s.qll[j], d.qll[j], 1e-10 * qmax) << "QLL " << j;
            }
        }
    }
}

// A free network solved through held unknowns must still have the datum of
// B: no shift, turn or change of scale of the datum points (their rows of B
// are orthogonal to the corrections) and B'Qxx = 0.
TEST_F(Sparse, TheFreeSolutionKeepsTheDatumOfB)
{
    for (const char* datum : {kAlleDatum, kTeilDatum}) {
        gSparseAb = 0;
        isFrei = true;
        LoadNetwork("sparse.nvk", Ebene(datum, ""));
        MakeAMatrix(false, true);
        NvkNet(&A, &_P, &kl, &B, nullptr, nullptr, &Qxx, &xdach, &v, &S0, &QLL);
        ASSERT_EQ(Qxx.rowtab[0].data, nullptr);
        const auto cols = SpaltenVon(&B);
        for (const auto& col : cols) {
            double bx = 0.0;
            for (const auto& e : col)
                bx += e.second * Wert(&xdach, e.first, 0);
            EXPECT_NEAR(bx, 0.0, 1e-12);
            for (int j = 0; j < anz_ubk; ++j) {
                double bq = 0.0;
                for (const auto& e : col)
                    bq += e.second * SymWert(&Qxx, e.first, j);
                EXPECT_NEAR(bq, 0.0, 1e-12) << j;
            }
        }
        UnloadNetwork();
    }
}

TEST_F(Sparse, ASingularNetworkEndsWithMessage2)
{
    // Point G hangs on one distance from D: its position across it is free.
    std::string t = Ebene(kFest, "");
    t.replace(t.find("P F 11"), 0, "P G 11 1700.0 1600.0\n");
    t.replace(t.find("S E 10"), 0, "M G S 860.23\n");
    gSparseAb = 0;
    LoadNetwork("sparse.nvk", t);
    MakeAMatrix(false, true);
    EXPECT_EXIT(NvkNet(&A, &_P, &kl, nullptr, nullptr, nullptr, &Qxx, &xdach, &v, &S0, &QLL),
                ::testing::ExitedWithCode(2), "");
    UnloadNetwork();
}

TEST_F(Sparse, IterationsAndDataSnoopingRefactorOnOneAnalysis)
{
    // A blunder of 5 cm in one distance: data snooping removes it, which
    // leaves the pattern of the normal matrix within the analysed one.
    std::string t = Ebene(kFest, "");
    t.replace(t.find("M E S 781.022"), 13, "M E S 781.072");
    gSparseAb = 0;
    LoadNetwork("sparse.nvk", t);
    const int before = gSparseAnalysen;
    isIteration = true;
    Iterationen[kIterEndL2] = {5, 1e-30, 0, 0.0};
    MakeL2Norm(kIterEndL2);
    EXPECT_EQ(Iterationen[kIterEndL2].done, 5);
    DataSnooping();
    isIteration = false;
    EXPECT_LT(anz_mw, 40);
    EXPECT_EQ(gSparseAnalysen - before, 1);
    UnloadNetwork();
}

// C and D have the same approximate y: in the first pass every observation
// between them lacks the coefficient of one coordinate, so N(xC, yD) is
// exactly zero and not stored; in the second it is not. The grown pattern
// is analysed in the order found, once, and the iterations end where the
// dense path's end, through either kind of factor.
TEST_F(Sparse, APatternThatGrowsIsAnalysedOnceMoreInTheOrderFound)
{
    std::string t = Ebene(kFest, "");
    t.replace(t.find("P D 11 999.96 1000.03"), 21, "P D 11 999.96 999.97");
    for (const int supernodalAb : {kSupernodalAb, 0}) {
        SCOPED_TRACE(supernodalAb);
        gSupernodalAb = supernodalAb;
        double s0[2] = {0.0, 0.0};
        for (const int ab : {INT_MAX, 0}) {
            gSparseAb = ab;
            LoadNetwork("sparse.nvk", t);
            SparseFrei();  // no analysis kept from an earlier network
            const int before = gSparseAnalysen;
            isIteration = true;
            Iterationen[kIterEndL2] = {4, 1e-30, 0, 0.0};
            MakeL2Norm(kIterEndL2);
            isIteration = false;
            s0[ab == 0] = S0;
            EXPECT_EQ(gSparseAnalysen - before, ab == 0 ? 2 : 0);
            UnloadNetwork();
        }
        EXPECT_NEAR(s0[1], s0[0], 1e-9 * s0[0]);
    }
}

// The selected inverse from either kind of factor: on the pattern of the
// factor it holds the inverse, here of a 2D grid Laplacian with a shifted
// diagonal (whose fill closes supernodes of several columns), inverted
// independently by Gauss-Jordan.
TEST(SelectedInverse, BothKindsOfFactorGiveTheInverseOnTheirPattern)
{
    const int side = 9, n = side * side;
    std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const int k = i * side + j;
            a[k][k] = 4.5 + 0.01 * k;
            if (i + 1 < side)
                a[k][k + side] = a[k + side][k] = -1.0;
            if (j + 1 < side)
                a[k][k + 1] = a[k + 1][k] = -1.0 - 0.001 * k;
        }
    std::vector<std::vector<double>> inv(n, std::vector<double>(n, 0.0)), g = a;
    for (int k = 0; k < n; ++k)
        inv[k][k] = 1.0;
    for (int c = 0; c < n; ++c) {
        const double p = g[c][c];
        for (int k = 0; k < n; ++k) {
            g[c][k] /= p;
            inv[c][k] /= p;
        }
        for (int r = 0; r < n; ++r)
            if (r != c && g[r][c] != 0.0) {
                const double f = g[r][c];
                for (int k = 0; k < n; ++k) {
                    g[r][k] -= f * g[c][k];
                    inv[r][k] -= f * inv[c][k];
                }
            }
    }
    for (int kind : {CHOLMOD_SIMPLICIAL, CHOLMOD_SUPERNODAL}) {
        SCOPED_TRACE(kind);
        cholmod_common cm;
        cholmod_start(&cm);
        SparseCommon(&cm);
        cm.supernodal = kind;
        cholmod_triplet* t = cholmod_allocate_triplet(n, n, 3 * n, 1, CHOLMOD_REAL, &cm);
        for (int r = 0; r < n; ++r)
            for (int c = r; c < n; ++c)
                if (a[r][c] != 0.0) {
                    static_cast<int*>(t->i)[t->nnz] = r;
                    static_cast<int*>(t->j)[t->nnz] = c;
                    static_cast<double*>(t->x)[t->nnz] = a[r][c];
                    ++t->nnz;
                }
        cholmod_sparse* m = cholmod_triplet_to_sparse(t, t->nnz, &cm);
        cholmod_factor* f = cholmod_analyze(m, &cm);
        cholmod_factorize(m, f, &cm);
        ASSERT_EQ(cm.status, CHOLMOD_OK);
        EXPECT_EQ(f->is_super != 0, kind == CHOLMOD_SUPERNODAL);
        AuswahlInverse z;
        ASSERT_TRUE(SelektiveInverse(f, &z));
        const int* perm = static_cast<const int*>(f->Perm);
        std::size_t entries = 0;
        for (int j = 0; j < n; ++j)
            for (int q = z.zp[j]; q < z.zp[j + 1]; ++q, ++entries)
                EXPECT_NEAR(z.zx[q], inv[perm[z.zi[q]]][perm[j]], 1e-14) << j << " " << z.zi[q];
        EXPECT_GT(entries, static_cast<std::size_t>(3 * n));  // the fill is in the pattern
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(perm[z.pinv[k]], k);
        cholmod_free_factor(&f, &cm);
        cholmod_free_sparse(&m, &cm);
        cholmod_free_triplet(&t, &cm);
        cholmod_finish(&cm);
    }
}

// The selected inverse in place of a supernodal factor of some thousand
// unknowns (three per node of a grid with eight neighbours, as points with
// orientations): many supernodes, wide ones at the top of the tree, rows
// gathered from many later supernodes. Its entries against columns of the
// inverse solved with a simplicial factor of the same matrix.
TEST(SelectedInverse, InPlaceOfASupernodalFactorAgreesWithSolves)
{
    const int side = 30, per = 3, n = side * side * per;
    cholmod_common cm;
    cholmod_start(&cm);
    SparseCommon(&cm);
    std::vector<int> ri, ci;
    std::vector<double> vx;
    auto node = [&](int i, int j) { return (i * side + j) * per; };
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (int di = 0; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    if ((di == 0 && dj < 0) || i + di >= side || j + dj < 0 || j + dj >= side)
                        continue;
                    const int a = node(i, j), b = node(i + di, j + dj);
                    for (int p = 0; p < per; ++p)
                        for (int q = 0; q < per; ++q) {
                            const int r = a + p, c = b + q;
                            if (r > c)
                                continue;
                            double v = -0.1 - 0.01 * ((r * 7 + c * 3) % 11);
                            if (r == c)
                                v = 12.0 + 0.001 * (r % 17);
                            else if (a == b)
                                v = 0.5;
                            ri.push_back(r);
                            ci.push_back(c);
                            vx.push_back(v);
                        }
                }
    cholmod_triplet* t = cholmod_allocate_triplet(n, n, vx.size(), 1, CHOLMOD_REAL, &cm);
    std::copy(ri.begin(), ri.end(), static_cast<int*>(t->i));
    std::copy(ci.begin(), ci.end(), static_cast<int*>(t->j));
    std::copy(vx.begin(), vx.end(), static_cast<double*>(t->x));
    t->nnz = vx.size();
    cholmod_sparse* m = cholmod_triplet_to_sparse(t, t->nnz, &cm);
    cm.supernodal = CHOLMOD_SIMPLICIAL;
    cholmod_factor* ls = cholmod_analyze(m, &cm);
    cholmod_factorize(m, ls, &cm);
    cm.supernodal = CHOLMOD_SUPERNODAL;
    cholmod_factor* f = cholmod_analyze(m, &cm);
    cholmod_factorize(m, f, &cm);
    ASSERT_EQ(cm.status, CHOLMOD_OK);
    ASSERT_TRUE(f->is_super);
    const int* super = static_cast<const int*>(f->super);
    const int* pi = static_cast<const int*>(f->pi);
    int wide = 0, below = 0;
    for (std::size_t s = 0; s < f->nsuper; ++s) {
        wide = std::max(wide, super[s + 1] - super[s]);
        below = std::max(below, pi[s + 1] - pi[s] - (super[s + 1] - super[s]));
    }
    EXPECT_GT(f->nsuper, 100u);
    EXPECT_GT(wide, 30);
    EXPECT_GT(below, 30);

    std::vector<int> pinv, superVon;
    ASSERT_TRUE(SelektiveInverseImFaktor(f, &pinv, &superVon));
    const int* perm = static_cast<const int*>(f->Perm);
    for (int k = 0; k < n; ++k)
        ASSERT_EQ(perm[pinv[k]], k);
    cholmod_dense* e = cholmod_zeros(n, 1, CHOLMOD_REAL, &cm);
    int onPattern = 0, offPattern = 0;
    for (int j = 0; j < n; j += 97) {
        static_cast<double*>(e->x)[j] = 1.0;
        cholmod_dense* col = cholmod_solve(CHOLMOD_A, ls, e, &cm);
        static_cast<double*>(e->x)[j] = 0.0;
        const double* z = static_cast<const double*>(col->x);
        for (int i = 0; i < n; ++i) {
            double q = 0.0;
            if (!ImFaktorWert(f, superVon, pinv[i], pinv[j], &q)) {
                ++offPattern;
                continue;
            }
            ++onPattern;
            EXPECT_NEAR(q, z[i], 1e-13) << i << " " << j;
        }
        cholmod_free_dense(&col, &cm);
    }
    EXPECT_GT(onPattern, 20 * (n / 97));
    EXPECT_GT(offPattern, 0);
    cholmod_free_dense(&e, &cm);
    cholmod_free_factor(&f, &cm);
    cholmod_free_factor(&ls, &cm);
    cholmod_free_sparse(&m, &cm);
    cholmod_free_triplet(&t, &cm);
    cholmod_finish(&cm);
}

}  // namespace
