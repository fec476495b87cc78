// The L1 and L-infinity runs on small levelling networks whose robust
// solutions are found here independently: the L1 solution by enumerating
// every subset of exactly fitted observations (for correlated observations
// in the system whitened by the symmetric root of the cofactors, computed by
// a Newton iteration instead of a decomposition), the L-infinity solution by
// its equioscillation and the optimality condition of the extremal set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "MAT/matrix.h"
#include "adjust/engine.h"
#include "adjust/matutil.h"
#include "adjust/robust.h"
#include "model/names.h"
#include "model/network.h"
#include "model/options.h"
#include "support/messages.h"
#include "support/util.h"
#include "tests/adjust/network_fixture.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

// Gaussian elimination with partial pivoting; false when singular.
bool Solve(Mat M, Vec b, Vec* x)
{
    const int n = static_cast<int>(b.size());
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(M[r][c]) > std::fabs(M[p][c]))
                p = r;
        if (std::fabs(M[p][c]) < 1e-12)
            return false;
        std::swap(M[p], M[c]);
        std::swap(b[p], b[c]);
        for (int r = c + 1; r < n; ++r) {
            const double f = M[r][c] / M[c][c];
            for (int k = c; k < n; ++k)
                M[r][k] -= f * M[c][k];
            b[r] -= f * b[c];
        }
    }
    x->assign(n, 0.0);
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < n; ++k)
            s -= M[r][k] * (*x)[k];
        (*x)[r] = s / M[r][r];
    }
    return true;
}

Mat Inverse(const Mat& M)
{
    const int n = static_cast<int>(M.size());
    Mat inv(n, Vec(n));
    for (int c = 0; c < n; ++c) {
        Vec e(n, 0.0), x;
        e[c] = 1.0;
        EXPECT_TRUE(Solve(M, e, &x));
        for (int r = 0; r < n; ++r)
            inv[r][c] = x[r];
    }
    return inv;
}

Mat Mul(const Mat& X, const Mat& Y)
{
    Mat R(X.size(), Vec(Y[0].size(), 0.0));
    for (std::size_t i = 0; i < X.size(); ++i)
        for (std::size_t k = 0; k < Y.size(); ++k)
            for (std::size_t j = 0; j < Y[0].size(); ++j)
                R[i][j] += X[i][k] * Y[k][j];
    return R;
}

// Q^-1/2 of a positive definite Q by the Denman-Beavers iteration
// Y <- (Y + Z^-1)/2, Z <- (Z + Y^-1)/2 from Y = Q, Z = I (Z -> Q^-1/2).
Mat InverseSqrt(const Mat& Q)
{
    const int n = static_cast<int>(Q.size());
    Mat Y = Q, Z(n, Vec(n, 0.0));
    for (int i = 0; i < n; ++i)
        Z[i][i] = 1.0;
    for (int it = 0; it < 60; ++it) {
        const Mat Yi = Inverse(Y), Zi = Inverse(Z);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                Y[i][j] = 0.5 * (Y[i][j] + Zi[i][j]);
                Z[i][j] = 0.5 * (Z[i][j] + Yi[i][j]);
            }
    }
    return Z;
}

// The L1 solution of rows a_i x ~ b_i: the best of all solutions that fit
// u of the equations exactly. `second` receives the objective of the best
// vertex with a different x, to show that the minimum is unique.
struct L1Loesung {
    Vec x;
    std::vector<int> fitted;
    double z = 1e300, second = 1e300;
};

L1Loesung EnumerateL1(const Mat& a, const Vec& b)
{
    const int m = static_cast<int>(a.size()), u = static_cast<int>(a[0].size());
    L1Loesung best;
    std::vector<int> pick(u);
    for (int i = 0; i < u; ++i)
        pick[i] = i;
    for (;;) {
        Mat M;
        Vec r;
        for (int k : pick) {
            M.push_back(a[k]);
            r.push_back(b[k]);
        }
        Vec x;
        if (Solve(M, r, &x)) {
            double z = 0.0;
            for (int i = 0; i < m; ++i) {
                double ax = 0.0;
                for (int k = 0; k < u; ++k)
                    ax += a[i][k] * x[k];
                z += std::fabs(b[i] - ax);
            }
            double dx = 0.0;
            for (int k = 0; k < u && !best.x.empty(); ++k)
                dx = std::max(dx, std::fabs(x[k] - best.x[k]));
            if (z < best.z - 1e-12) {
                if (!best.x.empty() && dx > 1e-9)
                    best.second = best.z;
                best = {x, pick, z, best.second};
            } else if (dx > 1e-9) {
                best.second = std::min(best.second, z);
            }
        }
        int i = u - 1;
        while (i >= 0 && pick[i] == m - u + i)
            --i;
        if (i < 0)
            break;
        ++pick[i];
        for (int k = i + 1; k < u; ++k)
            pick[k] = pick[k - 1] + 1;
    }
    return best;
}

// A levelling observation: from, to, height difference, standard deviation.
struct Nivellement {
    const char* from;
    const char* to;
    double dh, s;
};

// A network of the fixed point "A" (height 0) and new points; every
// observation its own station line so that any order is possible.
std::string Netz(const std::vector<std::pair<const char*, double>>& neu,
                 const std::vector<Nivellement>& obs, const std::string& tail = "")
{
    std::string t = ".Datumspunkte\n.End\nH A 0 0.0\n";
    char buf[128];
    for (const auto& p : neu) {
        std::snprintf(buf, sizeof buf, "H %s 1 %.4f\n", p.first, p.second);
        t += buf;
    }
    t += "s h 0.001\n.Beobachtungen\n";
    for (const Nivellement& o : obs) {
        std::snprintf(buf, sizeof buf, "S %s 00 0.0\nM %s h %.6f %.6f\n", o.from, o.to, o.dh, o.s);
        t += buf;
    }
    return t + tail + ".End\n";
}

// Runs a fatal step with its message echoed to standard error.
void Loud(void (*step)())
{
    isQuit = false;
    step();
}

class Robust : public ::testing::Test {
protected:
    void Load(const std::string& text)
    {
        isFrei = false;
        L1Test = 1.96;
        LoadNetwork("robust.nvk", text);
        loaded = true;
    }
    void TearDown() override
    {
        if (loaded)
            UnloadNetwork();
        isFrei = false;
    }
    static double Height(const char* name)
    {
        if (std::string(name) == "A")
            return 0.0;
        FindRec(&HoehenListe, PointNameIDX(name));
        return HOEHE.h[0];
    }
    static int Unknown(const char* name)
    {
        if (std::string(name) == "A")
            return -1;
        FindRec(&HoehenListe, PointNameIDX(name));
        return HOEHE.x0nr[0];
    }
    // The design rows (true units) and observations of the levelling list.
    static void System(const std::vector<Nivellement>& obs, Mat* a, Vec* l)
    {
        a->assign(obs.size(), Vec(anz_ubk, 0.0));
        l->clear();
        for (std::size_t i = 0; i < obs.size(); ++i) {
            if (Unknown(obs[i].to) >= 0)
                (*a)[i][Unknown(obs[i].to)] += 1.0;
            if (Unknown(obs[i].from) >= 0)
                (*a)[i][Unknown(obs[i].from)] -= 1.0;
            l->push_back(obs[i].dh);
        }
    }
    static mwert Obs(int rec)
    {
        FindRec(&MWerte, rec);
        return MW;
    }
    static void ExpectResiduals(const Vec& expected)
    {
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(Obs(static_cast<int>(i)).v, expected[i], 1e-12) << i;
    }
    bool loaded = false;
};

// Three observations 1, 2, 10 of the height of Q above A, unit weights.
const std::string kDreiWerte =
    Netz({{"Q", 0.0}}, {{"A", "Q", 1.0, 1.0}, {"A", "Q", 2.0, 1.0}, {"A", "Q", 10.0, 1.0}});

// A levelling line A-1-2-3 measured forwards and across, every observation
// with its own small error and a blunder of 3 cm in one of them.
const std::vector<std::pair<const char*, double>> kLinie = {{"1", 1.0}, {"2", 3.0}, {"3", 4.0}};

std::vector<Nivellement> Linie(int blunder)
{
    std::vector<Nivellement> o = {
        {"A", "1", 1.0004, 0.0010}, {"1", "2", 1.9993, 0.0011}, {"2", "3", 1.0006, 0.0012},
        {"A", "2", 3.0007, 0.0013}, {"1", "3", 2.9995, 0.0014}, {"A", "3", 4.0002, 0.0017},
        {"3", "1", -3.0011, 0.0015}, {"2", "A", -2.9990, 0.0016},
    };
    if (blunder >= 0)
        o[blunder].dh += 0.03;
    return o;
}

TEST_F(Robust, L1OfThreeObservationsOfOneUnknownIsTheirMedian)
{
    // x = 1, 2, 10 with unit standard deviations: x = 2, residuals
    // v = A'x - l = 1, 0, -8. Only observation 2 is fitted, so QLLu = 1 and
    // each other one has the cofactor 1 + 1: t = |v| / sqrt(2) rejects 10.
    Load(kDreiWerte);
    MakeL1Norm();
    EXPECT_NEAR(Height("Q"), 2.0, 1e-12);
    EXPECT_EQ(Durchgang, 1);
    EXPECT_GT(Iterationen[kIterL1].done, 0);
    ExpectResiduals({1.0, 0.0, -8.0});
    EXPECT_EQ(Obs(0).elim, 0);
    EXPECT_EQ(Obs(1).elim, 0);
    EXPECT_EQ(Obs(2).elim, 1);
    EXPECT_NEAR(Obs(0).sAdj, 1.0 / std::sqrt(2.0) / 1000.0, 1e-15);
    EXPECT_NEAR(Obs(2).sAdj, 8.0 / std::sqrt(2.0) / 1000.0, 1e-15);
    EXPECT_NEAR(Obs(1).sAdj, 0.0, 1e-15);  // fitted exactly: not tested
    EXPECT_EQ(anz_mw, 2);
    // The unknown's cofactor is that of the one observation it rests on.
    EXPECT_NEAR(S0 * SymWert(&Qxx, 0, 0), 1.0, 1e-12);
    EXPECT_TRUE(std::ifstream(kL1TmpFile).good());
}

TEST_F(Robust, L1OnALevellingLineRejectsExactlyThePlantedBlunder)
{
    for (int blunder : {1, 3, 6}) {
        SCOPED_TRACE(blunder);
        const std::vector<Nivellement> obs = Linie(blunder);
        Load(Netz(kLinie, obs));
        Mat a;
        Vec l;
        System(obs, &a, &l);
        const int m = static_cast<int>(obs.size()), u = anz_ubk;
        Mat aw = a;
        Vec lw = l;
        for (int i = 0; i < m; ++i) {
            for (double& x : aw[i])
                x /= obs[i].s;
            lw[i] /= obs[i].s;
        }
        const L1Loesung e = EnumerateL1(aw, lw);
        ASSERT_LT(e.z, e.second - 1e-6);  // a unique minimum

        MakeL1Norm();
        for (int k = 0; k < u; ++k)
            EXPECT_NEAR(Height(kLinie[k].first), e.x[Unknown(kLinie[k].first)], 1e-9);

        // The cofactors of the unknowns follow from the fitted observations
        // alone: x = M^-1 l_F, Cxx = M^-1 diag(s_F^2) M^-T.
        Mat M, D(u, Vec(u, 0.0));
        for (int k = 0; k < u; ++k) {
            M.push_back(a[e.fitted[k]]);
            D[k][k] = obs[e.fitted[k]].s * obs[e.fitted[k]].s;
        }
        const Mat Mi = Inverse(M);
        Mat MiT(u, Vec(u));
        for (int i = 0; i < u; ++i)
            for (int k = 0; k < u; ++k)
                MiT[i][k] = Mi[k][i];
        const Mat Cxx = Mul(Mul(Mi, D), MiT);
        for (int i = 0; i < u; ++i)
            for (int k = 0; k < u; ++k)
                EXPECT_NEAR(S0 * SymWert(&Qxx, i, k), Cxx[i][k], 1e-15);

        for (int i = 0; i < m; ++i) {
            SCOPED_TRACE(i);
            const mwert w = Obs(i);
            double ax = 0.0, var = 0.0;
            for (int k = 0; k < u; ++k)
                for (int q = 0; q < u; ++q)
                    var += a[i][k] * Cxx[k][q] * a[i][q];
            for (int k = 0; k < u; ++k)
                ax += a[i][k] * e.x[k];
            EXPECT_NEAR(w.v, ax - l[i], 1e-9);
            const bool fitted = std::count(e.fitted.begin(), e.fitted.end(), i) > 0;
            if (fitted) {
                EXPECT_NEAR(w.v, 0.0, 1e-9);
                EXPECT_EQ(w.elim, 0);
                continue;
            }
            // The residual of an observation outside the fitted set has the
            // variance of the observation plus that of its prediction.
            const double t = std::fabs(ax - l[i]) / std::sqrt(obs[i].s * obs[i].s + var);
            EXPECT_NEAR(w.sAdj, t / 1000.0, 1e-9);
            EXPECT_EQ(w.elim, i == blunder ? 1 : 0) << t;
        }
        EXPECT_EQ(anz_mw, m - 1);
        UnloadNetwork();
        loaded = false;
    }
}

TEST_F(Robust, L1WithAFullCofactorMatrixFitsTheObservationsWhitenedBySymmetricRoot)
{
    // Two new points, each side measured twice; the repetitions are
    // correlated. The cofactors (in m^2) are read from q lines.
    const std::vector<Nivellement> obs = {
        {"A", "1", 1.0003, 0.001}, {"A", "2", 3.0004, 0.001}, {"1", "2", 1.9998, 0.001},
        {"A", "1", 0.9996, 0.001}, {"A", "2", 3.0402, 0.001}, {"1", "2", 2.0006, 0.001},
    };
    const double q[6][6] = {
        {1.0, 0.0, 0.0, 0.4, 0.0, 0.0}, {0.0, 1.5, 0.0, 0.0, 0.5, 0.0},
        {0.0, 0.0, 1.2, 0.0, 0.0, -0.3}, {0.4, 0.0, 0.0, 2.0, 0.0, 0.0},
        {0.0, 0.5, 0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, -0.3, 0.0, 0.0, 1.1},
    };
    std::string lines;
    for (int i = 0; i < 6; ++i) {
        lines += "q";
        for (int j = i; j < 6; ++j) {
            char buf[32];
            std::snprintf(buf, sizeof buf, " %.8f", q[i][j] * 1e-6);
            lines += buf;
        }
        lines += "\n";
    }
    Load(Netz({{"1", 1.0}, {"2", 3.0}}, obs, lines));
    ASSERT_TRUE(isKofaktor);
    Mat a;
    Vec l;
    System(obs, &a, &l);
    Mat Q(6, Vec(6));
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            Q[i][j] = q[std::min(i, j)][std::max(i, j)];
    const Mat ph = InverseSqrt(Q);
    const Mat aw = Mul(ph, a);
    Mat lcol(6, Vec(1));
    for (int i = 0; i < 6; ++i)
        lcol[i][0] = l[i];
    const Mat lw = Mul(ph, lcol);
    Vec lwv(6);
    for (int i = 0; i < 6; ++i)
        lwv[i] = lw[i][0];
    const L1Loesung e = EnumerateL1(aw, lwv);
    ASSERT_LT(e.z, e.second - 1e-6);

    MakeL1Norm();
    EXPECT_NEAR(Height("1"), e.x[Unknown("1")], 1e-9);
    EXPECT_NEAR(Height("2"), e.x[Unknown("2")], 1e-9);
    int eliminated = 0;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const mwert w = Obs(i);
        double ax = 0.0;
        for (int k = 0; k < anz_ubk; ++k)
            ax += a[i][k] * e.x[k];
        EXPECT_NEAR(w.v, ax - l[i], 1e-9);
        if (w.elim != 0) {
            ++eliminated;
            EXPECT_EQ(i, 4);  // the 4 cm blunder
        }
    }
    EXPECT_EQ(eliminated, 1);
}

TEST_F(Robust, LInfinityOfThreeObservationsIsTheMidrange)
{
    // x = 1, 2, 10: x = 5.5, the largest residual 4.5 on both extremes.
    Load(kDreiWerte);
    MakeLINorm();
    EXPECT_NEAR(Height("Q"), 5.5, 1e-12);
    EXPECT_EQ(Durchgang, 1);
    EXPECT_EQ(Iterationen[kIterLI].done, 2);
    ExpectResiduals({4.5, 3.5, -4.5});
    EXPECT_EQ(anz_mw, 3);  // no test, no elimination
    // No cofactors of the unknowns come from a minimax solution.
    EXPECT_EQ(SymWert(&Qxx, 0, 0), 0.0);
}

TEST_F(Robust, LInfinityOnALevellingLineEquioscillates)
{
    for (int blunder : {-1, 3}) {
        SCOPED_TRACE(blunder);
        // Every pair of points once, so that u + 1 residuals are extremal.
        std::vector<Nivellement> obs = Linie(blunder);
        obs.resize(6);
        Load(Netz(kLinie, obs));
        Mat a;
        Vec l;
        System(obs, &a, &l);
        const int m = static_cast<int>(obs.size()), u = anz_ubk;
        MakeLINorm();
        Vec x(u);
        for (int k = 0; k < u; ++k)
            x[Unknown(kLinie[k].first)] = Height(kLinie[k].first);
        // Weighted residuals r = (l - a x) / s of the solution.
        Vec r(m);
        double rmax = 0.0;
        for (int i = 0; i < m; ++i) {
            double ax = 0.0;
            for (int k = 0; k < u; ++k)
                ax += a[i][k] * x[k];
            r[i] = (l[i] - ax) / obs[i].s;
            rmax = std::max(rmax, std::fabs(r[i]));
            EXPECT_NEAR(Obs(i).v, ax - l[i], 1e-9);
        }
        // The extremal set: u + 1 observations reach the largest residual,
        // and a convex combination of their signed weighted rows vanishes,
        // which makes the largest residual minimal: for any other x' the
        // same combination of the extremal residuals is still rmax. (In a
        // levelling network the worst loop alone can carry the minimum, so
        // a weight may be 0.)
        std::vector<int> ext;
        for (int i = 0; i < m; ++i)
            if (std::fabs(std::fabs(r[i]) - rmax) < 1e-9 * rmax)
                ext.push_back(i);
        ASSERT_EQ(static_cast<int>(ext.size()), u + 1);
        Mat G(u + 1, Vec(u + 1, 0.0));
        Vec rhs(u + 1, 0.0), lambda;
        for (int c = 0; c <= u; ++c) {
            const int i = ext[c];
            const double sg = r[i] > 0 ? 1.0 : -1.0;
            for (int k = 0; k < u; ++k)
                G[k][c] = sg * a[i][k] / obs[i].s;
            G[u][c] = 1.0;
        }
        rhs[u] = 1.0;
        ASSERT_TRUE(Solve(G, rhs, &lambda));
        for (double lam : lambda)
            EXPECT_GE(lam, -1e-12);
        UnloadNetwork();
        loaded = false;
    }
}

TEST_F(Robust, FunctionsTakeTheCofactorsOfTheRobustSolution)
{
    // The height of Q as a function: after L1 it rests on the one fitted
    // observation (s = 1); a minimax solution gives it no accuracy.
    const std::string text = kDreiWerte + ".Funktionen\nS A 00 0.0\nM Q h 0.0\n.End\n";
    const struct {
        void (*run)();
        double s;
    } cases[] = {{MakeL1Norm, 1.0}, {MakeLINorm, 0.0}};
    for (const auto& c : cases) {
        Load(text);
        ASSERT_EQ(anz_funkt, 1);
        c.run();
        MakeFMatrix(true);
        const mwert f = Obs(3);
        ASSERT_TRUE(f.isFunction);
        EXPECT_NEAR(f.sAdj, c.s, 1e-12);
        UnloadNetwork();
        loaded = false;
    }
}

TEST_F(Robust, AsManyObservationsAsUnknownsAreFittedExactly)
{
    for (void (*run)() : {MakeL1Norm, MakeLINorm}) {
        Load(Netz({{"1", 0.0}, {"2", 0.0}}, {{"A", "1", 1.25, 0.001}, {"1", "2", 2.5, 0.002}}));
        run();
        EXPECT_NEAR(Height("1"), 1.25, 1e-12);
        EXPECT_NEAR(Height("2"), 3.75, 1e-12);
        ExpectResiduals({0.0, 0.0});
        EXPECT_EQ(anz_mw, 2);
        UnloadNetwork();
        loaded = false;
    }
}

TEST_F(Robust, RankDeficiencyAndFreeNetworksStop)
{
    // Point 2 is in no observation: its row of A is empty.
    Load(Netz({{"1", 1.0}, {"2", 2.0}},
              {{"A", "1", 1.0, 0.001}, {"A", "1", 1.001, 0.001}, {"A", "1", 0.999, 0.001}}));
    EXPECT_EXIT(Loud(MakeL1Norm), ::testing::ExitedWithCode(5), "Fehler Nr.0 in L1Norm");
    EXPECT_EXIT(Loud(MakeLINorm), ::testing::ExitedWithCode(5), "Fehler Nr.0 in L1Norm");
    isFrei = true;
    EXPECT_EXIT(Loud(MakeL1Norm), ::testing::ExitedWithCode(6), "Freie Ausgleichung mit L1-Norm");
    EXPECT_EXIT(Loud(MakeLINorm), ::testing::ExitedWithCode(6), "Freie Ausgleichung mit L1-Norm");
}

}  // namespace
