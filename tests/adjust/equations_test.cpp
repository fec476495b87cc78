// Every observation and condition equation against a central difference of
// its own computed value, on one network that holds every type built here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "MAT/matrix.h"
#include "adjust/engine.h"
#include "adjust/equations.h"
#include "adjust/stdabw.h"
#include "model/access.h"
#include "model/names.h"
#include "model/network.h"
#include "model/reader.h"
#include "model/typtab.h"
#include "support/angles.h"
#include "tests/adjust/network_fixture.h"

namespace {

// Station A observes B and C; own observation lines tie all kinds of points
// and parameters together. Values are near, not equal to, the computed ones.
// The last observations and conditions name a point twice (an angle at A, a
// polygon through A twice, coordinate differences of two points): its entry
// is the sum of both terms.
const char* const kNetz = R"(.Datumspunkte
.End
P A 11 1000.0 2000.0
P B 11 1500.0 2600.0
P C 11 800.0 2900.0
P D 11 1210.0 1480.0
H A 1 100.0
H B 1 120.0
H C 1 95.0
K A 111 4000000.0 600000.0 4900000.0
K B 111 4000420.0 600310.0 4900280.0
K S1 000 15000000.0 2000000.0 21000000.0
K S2 000 -9000000.0 12000000.0 20000000.0
K S3 000 3000000.0 -14000000.0 19000000.0
K S4 000 21000000.0 9000000.0 12000000.0
p N1 1 5.0
p C1 1 0.001
p D1 1 780.0
p D2 1 -300.0
p D3 1 120.0
p D4 1 781.0
p D5 1 10.0
p D6 1 -4.0
A T1 111111111111 1 2 3 0.1 0.2 0.3 0.4 0.5 0.6 1.0 1.0 1.0
a E1 111 1.00002 0.003 0.13
s S 0.003 0.002
s H 0.0003 0.005
s h 0.002
s D 0.002 0.001
t = 1.6
.Beobachtungen
S A 11 12.0 1.55
M B H 47.3
M C H 104.2
M B S 780.1
M B S.E1 780.1
M B D 781.3
M B D.E1 781.3
M B V 98.4
M B V.E1 98.4
M B h 18.0
M B h.E1 18.0
M C h 0.3 0.004
M B dX 420.1
M B dY 309.9
M B dZ 280.2
dT A B C D 150.0
Lot A B C 290.0
Re A 2000.1
Ho A 999.9
hoe A 100.01
dRe A B 600.1
dHo A B 499.9
X A 4000000.1
Y A 599999.9
Z A 4900000.1
F 4 A B C D 310000.0
pr A S1 N1 C1 20000000.0
trp A B S1 S2 S3 S4 0.5
dT A B A C 58.0
F 5 A B C A D 100000.0
.End
.Bedingungsgleichungen
B E D1 A B
B A D2 A B C
B W D3 A B C D
B Raumstrecke D4 A B
B X D5 A
B Y D5 A
B Z D6 A
B w T1 alpha_y beta_x
B m T1 m_x m_z
B W D3 A B A C
B X D5 A B
B Z D6 A B
.End
)";

Column EvaluateCondition(int i)
{
    MatInit(&A2, SPARSE_TYP, anzbed, anz_ubk, 1.0);
    FindRec(&BKlasse, Bed[i].typ);
    Column c;
    BTyp[BKLASSE.btyp].getB(i, &Bed[i], &c.l);
    for (int k = 0; k < anz_ubk; ++k)
        c.row.push_back(A2.Get(&A2, i, k));
    return c;
}

class Equations : public ::testing::Test {
protected:
    void SetUp() override { LoadNetwork("equations.nvk", kNetz); }
    void TearDown() override { UnloadNetwork(); }
};

// The derivative the Parts leave out: the refraction term of a zenith angle
// depends on the distance, but only its coefficient k is linearised.
double Allowance(const mwert& obs)
{
    const std::string key = TypeKey(obs);
    if (key == "V" && obs.param != -1) {
        FindRec(&PolyApproxe, obs.param);
        return std::fabs(POLYAPPROX.val[2]) / (2.0 * gErdradius) / gRho200;
    }
    return 0.0;
}

TEST_F(Equations, EveryObservationRowIsMinusTheDerivativeOfItsReducedObservation)
{
    ASSERT_EQ(MWerte.count, anz_mw);
    ASSERT_EQ(anz_mw, 29);
    for (int rec = 0; rec < MWerte.count; ++rec) {
        const mwert obs = Observation(rec);
        SCOPED_TRACE("observation " + std::to_string(rec) + " (" + TypeKey(obs) + ")");
        ExpectRowIsMinusDerivative(obs, 1e-6, Allowance(obs));
    }
}

TEST_F(Equations, EveryConditionRowIsTheDerivativeOfItsMisclosure)
{
    ASSERT_EQ(anzbed, 12);
    for (int i = 0; i < anzbed; ++i) {
        SCOPED_TRACE("condition " + std::to_string(i));
        const Column c = EvaluateCondition(i);
        EXPECT_TRUE(std::isfinite(c.l));
        for (int k = 0; k < anz_ubk; ++k) {
            const double h = StepFor(k);
            ASSERT_TRUE(ShiftUnknown(k, h));
            const double wp = EvaluateCondition(i).l;
            ASSERT_TRUE(ShiftUnknown(k, -2.0 * h));
            const double wm = EvaluateCondition(i).l;
            ASSERT_TRUE(ShiftUnknown(k, h));
            const double cd = (wp - wm) / (2.0 * h);
            EXPECT_NEAR(c.row[k], cd, 1e-6 * (1.0 + std::fabs(cd))) << "unknown " << k;
        }
    }
}

TEST_F(Equations, StandardDeviationsFromTheClassOrTheObservation)
{
    const int S = FindParamName("S"), H = FindParamName("H"), h = FindParamName("h");
    ASSERT_GE(S, 0);
    isQllabhaengigA = false;
    EXPECT_DOUBLE_EQ(Stdabw(S, 0.0), 0.003);
    EXPECT_FALSE(isQllabhaengigA);
    EXPECT_DOUBLE_EQ(Stdabw(S, 0.007), 0.007);
    EXPECT_DOUBLE_EQ(Stdabw(S, -0.5), -0.5);
    // a + b per km: 0.003 + 0.002 * 0.5
    EXPECT_NEAR(Stdabw_PPM(S, 0.0, 500.0), 0.004, 1e-15);
    EXPECT_TRUE(isQllabhaengigA);
    // a sqrt(d / 1 km)
    EXPECT_NEAR(Stdabw_h(h, 0.0, 1000.0), 0.002, 1e-15);
    EXPECT_NEAR(Stdabw_h(h, 0.0, 250.0), 0.001, 1e-15);
    // direction: 0.3 mgon and a centring of 5 mm seen over 1 km (0.3183 mgon)
    EXPECT_NEAR(Stdabw_H(H, 0.0, 1000.0), std::hypot(0.0003, 0.005 / 1000.0 * g200Rho), 1e-12);
    EXPECT_DOUBLE_EQ(Stdabw_H(H, 0.0, 0.0), 0.0003);
    EXPECT_DOUBLE_EQ(StdabwPPMWert(0.002, 0.002, 500.0), 0.003);
    EXPECT_DOUBLE_EQ(StdabwRichtung(-0.002, 0.0, 123.0), 0.002);
}

TEST(Winkel, NormalisedByWholeTurns)
{
    const struct {
        double in, normal, reduced;
    } cases[] = {
        {399.99 + 0.02, 0.01, 0.01}, {-0.5, 399.5, -0.5}, {400.0, 400.0, 0.0},
        {812.0, 12.0, 12.0},         {200.0, 200.0, 200.0}, {-200.0, 200.0, -200.0},
        {250.0, 250.0, -150.0},      {-650.0, 150.0, 150.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(NormalWinkel(c.in), c.normal, 1e-9) << c.in;
        EXPECT_NEAR(Reduziere200(c.in), c.reduced, 1e-9) << c.in;
    }
}

TEST(Winkel, HugeAndNonFiniteValuesDoNotHang)
{
    // 4e12 + 12 is 12 gon past a whole number of turns.
    EXPECT_NEAR(NormalWinkel(4e12 + 12.0), 12.0, 1e-3);
    EXPECT_NEAR(Reduziere200(-4e12 - 12.0), -12.0, 1e-3);
    EXPECT_TRUE(std::isinf(NormalWinkel(HUGE_VAL)));
    EXPECT_TRUE(std::isnan(Reduziere200(std::nan(""))));
    double r = Reduziere200(1e308);
    EXPECT_TRUE(r >= -200.0 && r <= 200.0);
}

TEST_F(Equations, DirectionNearNorthReducesToASmallValue)
{
    // A bearing just east of north from a station oriented near 400 gon.
    mwert obs = Observation(0);
    FindRec(&StdPkte, obs.pt[0]);
    FindRec(&PunktListe, obs.pt[1]);
    PKT.c[0] = 2000.0;
    PKT.c[1] = 2000.0 + 1000.0 * std::tan(0.001 * gRho200);
    RewriteRec(&PunktListe);
    FindRec(&StdPkte, obs.pt[0]);
    STD.ori = 399.9995;
    RewriteRec(&StdPkte);
    // computed: 0.001 - 399.9995 = -399.9985 gon, the same direction as 0.0015
    obs.value = 0.0015;
    EXPECT_NEAR(Evaluate(obs).l, 0.0, 1e-9);
    obs.value = 399.9995;
    EXPECT_NEAR(Evaluate(obs).l, -0.002, 1e-9);
}

TEST_F(Equations, AreaIsTheSameInBothSensesAndNeedsThreePoints)
{
    // The polygon A B C D: Gauss's formula by hand.
    const double x[4] = {1000.0, 1500.0, 800.0, 1210.0}, y[4] = {2000.0, 2600.0, 2900.0, 1480.0};
    double F2 = 0.0;
    for (int i = 0; i < 4; ++i)
        F2 += x[i] * (y[(i + 1) % 4] - y[(i + 3) % 4]);
    mwert obs = Observation(24);
    ASSERT_EQ(TypeKey(obs), "F");
    const Column forward = Evaluate(obs);
    EXPECT_NEAR(obs.value - forward.l, std::fabs(F2) / 2.0, 1e-6);
    // The same polygon the other way round: same area, same row.
    std::vector<int> links, points;
    for (int link = obs.pt[0]; link != -1; link = IDX.next) {
        FindRec(&IdxListe, link);
        links.push_back(link);
        points.push_back(IDX.point);
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
        FindRec(&IdxListe, links[i]);
        IDX.point = points[links.size() - 1 - i];
        RewriteRec(&IdxListe);
    }
    const Column backward = Evaluate(obs);
    EXPECT_NEAR(backward.l, forward.l, 1e-6);
    for (int k = 0; k < anz_ubk; ++k)
        EXPECT_NEAR(backward.row[k], forward.row[k], 1e-9);
    FindRec(&IdxListe, obs.pt[0]);
    FindRec(&IdxListe, IDX.next);
    IDX.next = -1;  // the chain now holds A and B only
    RewriteRec(&IdxListe);
    double l, s;
    EXPECT_EXIT(Get_A_Flaeche(0, obs, &l, &s), ::testing::ExitedWithCode(59), "");
}

TEST_F(Equations, MissingPointsAndWrongTransformationNamesStop)
{
    mwert obs = Observation(16);  // Re A
    ASSERT_EQ(TypeKey(obs), "Re");
    obs.pt[0] = PointNameIDX("nirgends");
    double l, s;
    EXPECT_EXIT(Get_A_Rechts(0, obs, &l, &s), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Get_A_Hoehe(0, obs, &l, &s), ::testing::ExitedWithCode(12), "");
    EXPECT_EXIT(Get_A_PRange(0, obs, &l, &s), ::testing::ExitedWithCode(53), "");
    MatInit(&A2, SPARSE_TYP, anzbed, anz_ubk, 1.0);
    beding b = Bed[7];  // w T1 alpha_y beta_x
    int args[3] = {b.args[0], PointNameIDX("m_x"), b.args[2]};
    b.args = args;
    double w;
    EXPECT_EXIT(Get_B_Drehwinkel(0, &b, &w), ::testing::ExitedWithCode(62), "m_x");
    args[1] = PointNameIDX("alpha_y");
    EXPECT_EXIT(Get_B_Masstab(0, &b, &w), ::testing::ExitedWithCode(63), "alpha_y");
    args[1] = PointNameIDX("omega");
    EXPECT_EXIT(Get_B_Masstab(0, &b, &w), ::testing::ExitedWithCode(61), "omega");
    // The same parameter twice: the entry -1 is written last, w = 0.
    args[1] = args[2];
    Get_B_Drehwinkel(0, &b, &w);
    EXPECT_EQ(w, 0.0);
    FindRec(&Transformation, b.args[0]);
    EXPECT_EQ(A2.Get(&A2, 0, TRANS.x0nr[5]), -1.0);
}

TEST_F(Equations, ASetWithFewerValuesThanItsUseNeedsStops)
{
    // N1 holds one value; a plane needs three.
    EXPECT_EXIT(LoadSet(FindParamName("N1"), 3), ::testing::ExitedWithCode(1),
                "Parametersatz N1 hat 1 Werte, 3 gebraucht");
    LoadSet(FindParamName("N1"), 1);
    EXPECT_EQ(PARAM.val[0], 5.0);
}

// The design matrix gathered and written in blocks holds what term by term
// writing gives: terms of one entry summed in their order, a sum that
// cancels below mach_eps left out (and the next term of it starting from 0),
// the columns of each row increasing, also when a row is written in parts.
TEST(DesignRows, GatheredTermsGiveTheSumsTermByTermWouldGive)
{
    struct T {
        int row, unknown;
        double v;
    };
    const T terms[] = {
        {0, 2, 1.5},  {0, 0, -2.0}, {0, 2, 0.25},         // 2 named twice: 1.75
        {1, 1, 1.0},  {1, 1, -1.0}, {1, 1, 3.0},          // cancels, then 3 from 0
        {2, 0, 1e-17}, {2, 0, 2e-16}, {2, 0, 1e-16},      // each sum below mach_eps: none
        {2, 2, 0.5},  {2, -1, 9.0},                        // -1: nothing written
        {3, 0, 4.0},  {3, 1, 0.1},  {3, 1, 0.2},
    };
    // entries as (unknown, column, value), worked out by hand
    const std::vector<std::vector<std::pair<int, double>>> expected = {
        {{0, -2.0}, {3, 4.0}},
        {{1, 3.0}, {3, 0.1 + 0.2}},
        {{0, 1.75}, {2, 0.5}},
    };
    for (int split : {0, 2, 3}) {
        MatInit(&A, SPARSE_TYP, 3, 4, 1.0);
        SammleA(true);
        int last = -1;
        for (const T& t : terms) {
            // a block ends between two observations only
            if (t.row != last && t.row == split)
                SchreibeA();
            last = t.row;
            toA(t.row, t.unknown, t.v);
        }
        SammleA(false);
        EXPECT_EQ(GesammeltA(), 0u);
        for (int u = 0; u < 3; ++u) {
            const zeile& z = A.rowtab[u];
            ASSERT_EQ(z.count, static_cast<int>(expected[u].size())) << "unknown " << u << " split " << split;
            for (int i = 0; i < z.count; ++i) {
                EXPECT_EQ(sparse_row(z)[i].col, expected[u][i].first);
                EXPECT_EQ(sparse_row(z)[i].value, expected[u][i].second);
            }
        }
        // and toA outside a gathering writes at once, adding to the entry
        toA(3, 2, 1.0);
        EXPECT_EQ(A.Get(&A, 2, 3), 1.0);
        toA(0, 2, 0.25);
        EXPECT_EQ(A.Get(&A, 2, 0), 2.0);
    }
    MatInit(&A, SPARSE_TYP, 1, 1, 1.0);
}

// An observation of two rows may write its second row before its first: the
// row of each unknown still comes out by column, the terms of one entry
// summed in the order written.
TEST(DesignRows, RowsOfOneObservationWrittenOutOfOrderComeOutByColumn)
{
    MatInit(&A, SPARSE_TYP, 2, 3, 1.0);
    SammleA(true);
    toA(0, 1, 7.0);
    toA(2, 0, 1.0);  // the observation of rows 1 and 2, row 2 first
    toA(1, 0, 2.0);
    toA(2, 0, 0.5);
    toA(1, 1, -1.0);
    toA(2, 1, 1e-17);
    toA(2, 1, 3.0);
    SammleA(false);
    const std::vector<std::vector<std::pair<int, double>>> expected = {
        {{1, 2.0}, {2, 1.5}},
        {{0, 7.0}, {1, -1.0}, {2, 3.0}},
    };
    for (int u = 0; u < 2; ++u) {
        const zeile& z = A.rowtab[u];
        ASSERT_EQ(z.count, static_cast<int>(expected[u].size())) << "unknown " << u;
        for (int i = 0; i < z.count; ++i) {
            EXPECT_EQ(sparse_row(z)[i].col, expected[u][i].first) << u << " " << i;
            EXPECT_EQ(sparse_row(z)[i].value, expected[u][i].second) << u << " " << i;
        }
    }
    MatInit(&A, SPARSE_TYP, 1, 1, 1.0);
}

int gModelCalls = 0;

// f0 = x0 * x1, f1 = x0^3 + x1: exact derivatives for the five-point rule.
void Modell(const double* x, double* f)
{
    ++gModelCalls;
    f[0] = x[0] * x[1];
    f[1] = x[0] * x[0] * x[0] + x[1];
}

TEST(NumDiff, CachedJacobianInBothLayouts)
{
    NumDiffCache cache;
    const double steps[2] = {1e-3, 1e-3};
    double in[2] = {2.0, 3.0}, df[4];
    NumDiffDriver(&cache, Modell, 2, 2, in, steps, df, false);
    EXPECT_GT(gModelCalls, 0);
    // input-major: [j * m + k] = d f_k / d x_j
    EXPECT_NEAR(df[0], 3.0, 1e-9);   // df0/dx0
    EXPECT_NEAR(df[1], 12.0, 1e-9);  // df1/dx0
    EXPECT_NEAR(df[2], 2.0, 1e-9);   // df0/dx1
    EXPECT_NEAR(df[3], 1.0, 1e-9);   // df1/dx1
    const int calls = gModelCalls;
    NumDiffDriver(&cache, Modell, 2, 2, in, steps, df, true);
    EXPECT_EQ(gModelCalls, calls);  // same inputs: the cached Jacobian
    EXPECT_NEAR(df[1], 2.0, 1e-9);  // output-major: [k * n + j], df0/dx1
    EXPECT_NEAR(df[2], 12.0, 1e-9);
    in[1] = 4.0;
    NumDiffDriver(&cache, Modell, 2, 2, in, steps, df, false);
    EXPECT_GT(gModelCalls, calls);
    EXPECT_NEAR(df[0], 4.0, 1e-9);
}

}  // namespace
