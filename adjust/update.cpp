// Update of the approximate values by the corrections `xdach`, and the copy
// of current values into the start values that the free-network datum uses.
#include "adjust/engine.h"

#include <cmath>

#include "adjust/equations.h"
#include "model/network.h"

double gDamping = 1.0;

namespace {

constexpr double kZweiPi = 6.283185307179586;

// Adds the correction of each unknown value; true when any was an unknown.
bool Addiere(int n, double* val, const int* x0nr)
{
    bool any = false;
    for (int i = 0; i < n; ++i)
        if (x0nr[i] != -1) {
            val[i] += gDamping * xdach.factor * xdach.Get(&xdach, x0nr[i], 0);
            any = true;
        }
    return any;
}

// The point store of the local system being updated.
db* gSystemStore = nullptr;

void UpdateSystemPktXYZ()
{
    Addiere(3, PKTXYZ.xyz, PKTXYZ.x0nr);
    RewriteRec(gSystemStore);
}

// The points of a local system are unknowns like any other 3D point; without
// their update the listing would show start values beside accuracies and the
// iterations would never converge.
void UpdateSystem()
{
    db store = SYSTEM.store;
    gSystemStore = &store;
    ForAllDo(&store, UpdateSystemPktXYZ);
    gSystemStore = nullptr;
    SYSTEM.store = store;
    RewriteRec(&Systeme);
}

}  // namespace

double NormRad2Pi(double a)
{
    // A rotation given many turns away (the reader takes any number) would
    // take a step of the loops per turn, and none ever ends where a turn is
    // below the value's last digit: reduced by fmod first. Ordinary values
    // take the loops alone, and keep their results to the bit.
    if (!std::isfinite(a))
        return a;
    if (std::fabs(a) > 1e6)
        a = std::fmod(a, kZweiPi);
    while (a > kZweiPi)
        a -= kZweiPi;
    while (a < 0.0)
        a += kZweiPi;
    return a;
}

void UpdatePara()
{
    if (Addiere(PARAM.n, PARAM.val, PARAM.x0nr))
        RewriteRec(&Parameter);
}

void UpdateTrans()
{
    const int n = TRANS.isAffin ? 12 : 7;
    const int last = TRANS.isAffin ? 8 : 5;
    Addiere(n, TRANS.val, TRANS.x0nr);
    for (int i = 3; i <= last; ++i)
        TRANS.val[i] = NormRad2Pi(TRANS.val[i]);
    RewriteRec(&Transformation);
}

void UpdatePunkt()
{
    if (PKT.x0nr[0] == -1 && PKT.x0nr[1] == -1)
        return;
    PKT.epObs = -1;
    PKT.ep = 0.0;
    Addiere(2, PKT.c, PKT.x0nr);
    RewriteRec(&PunktListe);
}

void UpdateHoehe()
{
    Addiere(2, HOEHE.h, HOEHE.x0nr);
    RewriteRec(&HoehenListe);
}

void UpdatePktXYZ()
{
    Addiere(3, PKTXYZ.xyz, PKTXYZ.x0nr);
    RewriteRec(&PunktXYZListe);
}

void UpdateStdPkt()
{
    double v[2] = {STD.ori, STD.ih};
    Addiere(2, v, STD.x0nr);
    STD.ori = NormalWinkel(v[0]);
    STD.ih = v[1];
    RewriteRec(&StdPkte);
}

void UpdateCamera()
{
    Addiere(kCameraValues, CAMERA.val, CAMERA.x0nr);
    RewriteRec(&Cameras);
}

void UpdatePolyApprox()
{
    if (Addiere(POLYAPPROX.count, POLYAPPROX.val, POLYAPPROX.x0nr))
        RewriteRec(&PolyApproxe);
}

void UpdateX0()
{
    ForAllDo(&Parameter, UpdatePara);
    ForAllDo(&Transformation, UpdateTrans);
    ForAllDo(&PunktListe, UpdatePunkt);
    ForAllDo(&HoehenListe, UpdateHoehe);
    ForAllDo(&PunktXYZListe, UpdatePktXYZ);
    ForAllDo(&Systeme, UpdateSystem);
    ForAllDo(&StdPkte, UpdateStdPkt);
    ForAllDo(&Cameras, UpdateCamera);
    ForAllDo(&PolyApproxe, UpdatePolyApprox);
}

void UpdateStartwertPunkt()
{
    PKT.c0[0] = PKT.c[0];
    PKT.c0[1] = PKT.c[1];
    RewriteRec(&PunktListe);
}

void UpdateStartwertHoehe()
{
    HOEHE.h0[0] = HOEHE.h[0];
    HOEHE.h0[1] = HOEHE.h[1];
    RewriteRec(&HoehenListe);
}

void UpdateStartwertPktXYZ()
{
    for (int k = 0; k < 3; ++k)
        PKTXYZ.xyz0[k] = PKTXYZ.xyz[k];
    RewriteRec(&PunktXYZListe);
}
