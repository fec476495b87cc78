/*
 * Feeds the engine's global model from test text and evaluates single observation equations on it.
 * Text goes through the input reader into the record stores, and each store is walked by way of
 * its shared record buffer (PKT, HOEHE, PARAM and so on), so looking up or shifting an unknown
 * also moves the current record. The derivative check joins the parts: it shifts an unknown in its
 * store, evaluates the observation into A, shifts back and compares the slope with the analytic
 * row. LoadNetwork has to run first, and UnloadNetwork releases what it named.
 */
#include "tests/adjust/network_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "MAT/matrix.h"
#include "adjust/engine.h"
#include "model/access.h"
#include "model/network.h"
#include "model/reader.h"
#include "model/typtab.h"
#include "support/messages.h"
#include "support/patterns.h"
#include "support/util.h"

namespace {

// The position of k in x0nr is also the position of its value in val, so the two arrays must run
// parallel.
bool AddIf(int k, double h, int n, const int* x0nr, double* val)
{
    for (int i = 0; i < n; ++i)
        if (x0nr[i] == k) {
            val[i] += h;
            return true;
        }
    return false;
}

// Walks one store; the callback changes the buffer and says whether it did.
template <class F>
bool Walk(db* table, F f)
{
    if (!FirstRec(table))
        return false;
    do {
        ReadRec(table);
        // The walk ends at the first record that f accepts. That record is rewritten even when f
        // only looked at it, as in Kind, where the buffer goes back unchanged.
        if (f()) {
            RewriteRec(table);
            return true;
        }
    } while (NextRec(table));
    return false;
}

// Classes k by the store that holds it. The points inside SYSTEM records are not searched, so they
// give 2 like a k found nowhere.
int Kind(int k)
{
    if (Walk(&PunktListe, [k] { return PKT.x0nr[0] == k || PKT.x0nr[1] == k; }))
        return 0;
    if (Walk(&HoehenListe, [k] { return HOEHE.x0nr[0] == k; }))
        return 0;
    if (Walk(&PunktXYZListe,
             [k] { return PKTXYZ.x0nr[0] == k || PKTXYZ.x0nr[1] == k || PKTXYZ.x0nr[2] == k; }))
        return 0;
    if (Walk(&PolyApproxe, [k] { return POLYAPPROX.x0nr[0] == k; }))
        return 1;
    return 2;
}

}  // namespace

void LoadNetwork(const std::string& name, const std::string& text)
{
    isQuit = true;
    InitMachEps();
    // Loader takes a file name, so the text must be written and closed before it is read.
    FILE* f = std::fopen(name.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    InitPatternSupport();
    Loader(name.c_str());
    MatDef(&A, "a.mat");
    MatDef(&kl, "kl.mat");
    MatDef(&A2, "a2.mat");
    MatDef(&w2, "w2.mat");
    MatDef(&v, "v.mat");
    MatDef(&xdach, "xdach.mat");
    MatDef(&Qll, "qll.mat");
    MatDef(&_P, "p.mat");
    MatDef(&QLL, "qlldach.mat");
    MatDef(&Qxx, "qxx.mat");
    MatDef(&B, "B.mat");
    MatDef(&Qff, "qff.mat");
    // These globals outlive a network, so every load puts them back to their starting values.
    isQllExist = false;
    faktor = 1.0;
    S0 = 0.0;
    Durchgang = 0;
}

void UnloadNetwork()
{
    DeLoader();
    ExitParameter(KeyWordsList);
    ExitPatternSupport();
    // QQll is not named by LoadNetwork. Clearing the flag afterwards keeps a later unload from
    // releasing it a second time.
    if (isKofaktor)
        MatExit(&QQll);
    isKofaktor = false;
    matrix* const list[] = {&Qff, &B, &Qxx, &QLL, &_P, &Qll, &xdach, &v, &w2, &A2, &kl, &A};
    for (matrix* m : list)
        MatExit(m);
    gNormalDiagonale.clear();
}

bool ShiftUnknown(int k, double h)
{
    return Walk(&PunktListe, [&] { return AddIf(k, h, 2, PKT.x0nr, PKT.c); }) ||
           Walk(&HoehenListe, [&] { return AddIf(k, h, 1, HOEHE.x0nr, HOEHE.h); }) ||
           Walk(&PunktXYZListe, [&] { return AddIf(k, h, 3, PKTXYZ.x0nr, PKTXYZ.xyz); }) ||
           Walk(&StdPkte,
                [&] {
                    if (STD.x0nr[0] == k) {
                        STD.ori += h;
                        return true;
                    }
                    if (STD.x0nr[1] == k) {
                        STD.ih += h;
                        return true;
                    }
                    return false;
                }) ||
           Walk(&Parameter, [&] { return AddIf(k, h, PARAM.n, PARAM.x0nr, PARAM.val); }) ||
           Walk(&PolyApproxe,
                [&] { return AddIf(k, h, POLYAPPROX.count, POLYAPPROX.x0nr, POLYAPPROX.val); }) ||
           Walk(&Transformation, [&] { return AddIf(k, h, 12, TRANS.x0nr, TRANS.val); }) ||
           Walk(&Cameras, [&] { return AddIf(k, h, kCameraValues, CAMERA.x0nr, CAMERA.val); }) ||
           Walk(&Systeme, [&] {
               // The inner walk rewrites the point in the system's own store; its result then ends
               // the outer walk.
               return Walk(&SYSTEM.store, [&] { return AddIf(k, h, 3, PKTXYZ.x0nr, PKTXYZ.xyz); });
           });
}

double StepFor(int k)
{
    switch (Kind(k)) {
    case 0:
        return 1e-2;  // coordinates and heights in metres
    case 1:
        return 1e-6;  // the scale of an EDM set
    default:
        return 1e-3;  // orientations, instrument heights, parameters
    }
}

mwert Observation(int record)
{
    // MW is returned by value, so later FindRec calls that refill the buffer do not change the
    // caller's observation.
    FindRec(&MWerte, record);
    return MW;
}

Column Evaluate(const mwert& obs)
{
    // Room for the second row of a point on a line, which is not compared.
    MatInit(&A, SPARSE_TYP, anz_ubk, kMaxZeilen, 1.0);
    FindRec(&Klasse, obs.klasse);
    Column c;
    double l[kMaxZeilen] = {};
    Typ[KLASSE.typ].getA(0, obs, l, &c.s);
    c.l = l[0];
    // A holds the unknowns as rows and the observation as column 0.
    for (int k = 0; k < anz_ubk; ++k)
        c.row.push_back(A.Get(&A, k, 0));
    return c;
}

std::string TypeKey(const mwert& obs)
{
    FindRec(&Klasse, obs.klasse);
    return Typ[KLASSE.typ].key;
}

void ExpectRowIsMinusDerivative(const mwert& obs, double rel, double allow)
{
    const Column c = Evaluate(obs);
    EXPECT_TRUE(std::isfinite(c.l));
    EXPECT_GT(c.s, 0.0);
    int nonzero = 0;
    for (int k = 0; k < anz_ubk; ++k) {
        const double h = StepFor(k);
        // The shifts +h, -2h, +h put the evaluations at x + h and x - h and bring the value back,
        // up to rounding.
        ASSERT_TRUE(ShiftUnknown(k, h));
        const double lp = Evaluate(obs).l;
        ASSERT_TRUE(ShiftUnknown(k, -2.0 * h));
        const double lm = Evaluate(obs).l;
        ASSERT_TRUE(ShiftUnknown(k, h));
        // If l goes from 0.02 at x - h to -0.02 at x + h with h = 0.01, cd is 0.04 / 0.02 = 2.
        const double cd = -(lp - lm) / (2.0 * h);
        EXPECT_NEAR(c.row[k], cd, rel * (1.0 + std::fabs(cd)) + allow) << "unknown " << k;
        if (c.row[k] != 0.0)
            ++nonzero;
    }
    // A row of zeros would agree with an l that depends on nothing, so agreement alone is not
    // enough.
    EXPECT_GT(nonzero, 0);
}
