// Functions of the unknowns: their values, gradients and accuracies, from the
// last solution or, without one, from the a-priori accuracies of coordinates.
#include <cmath>
#include <vector>

#include "MAT/matfile.h"
#include "adjust/engine.h"
#include "adjust/matutil.h"
#include "model/access.h"
#include "model/network.h"
#include "model/typtab.h"
#include "support/messages.h"
#include "support/util.h"

namespace {

// The variance of an a-priori coordinate goes on the diagonal of Qxx at its unknown number: s =
// 0.02 gives 0.0004. The number -1 marks a coordinate without an unknown, which has no place
// there.
void Diagonale(int nr, double s)
{
    if (nr != -1)
        Qxx.Put(&Qxx, nr, nr, s * s);
}

}  // namespace

void ErzeugeQxxPunkt()
{
    Diagonale(PKT.x0nr[0], sHo);
    Diagonale(PKT.x0nr[1], sRe);
}

void ErzeugeQxxHoehe() { Diagonale(HOEHE.x0nr[0], shoe); }

void ErzeugeQxxPktXYZ()
{
    Diagonale(PKTXYZ.x0nr[0], sX);
    Diagonale(PKTXYZ.x0nr[1], sY);
    Diagonale(PKTXYZ.x0nr[2], sZ);
}

void ErzeugeQxx()
{
    ForAllDo(&PunktListe, ErzeugeQxxPunkt);
    ForAllDo(&HoehenListe, ErzeugeQxxHoehe);
    ForAllDo(&PunktXYZListe, ErzeugeQxxPktXYZ);
}

void MakeFMatrix(bool adjusted)
{
    Meldung("%-25s", "\nF-Matrix");
    const int u = anz_ubk, f = anz_funkt;
    // A is reused for F' (unknowns as rows, functions as columns), so the design matrix of an
    // earlier solution is gone after this call.
    MatDelete(&A);
    MatInit(&A, SPARSE_TYP, u, f, 1.0);
    MatInit(&Qff, SYM_TYP, f, f, 1.0);

    Znum = -1;
    InitCount(MWerte.count);
    int k = 0;
    if (FirstRec(&MWerte)) {
        do {
            ReadRec(&MWerte);
            Count();
            // In a do loop continue still evaluates NextRec, so the scan moves on while k counts
            // functions alone.
            if (!MW.isFunction)
                continue;
            const mwert obs = MW;
            Znum = obs.line;
            FindRec(&Klasse, obs.klasse);
            double l = 0.0, s = 0.0;
            Typ[KLASSE.typ].getA(k, obs, &l, &s);
            MW = obs;  // the equations read other stores only
            MW.v = l;
            RewriteRec(&MWerte);
            ++k;
        } while (NextRec(&MWerte));
    }
    Znum = -1;
    if (isDebug)
        SaveMatrix(&A);

    if (!adjusted) {
        MatInit(&Qxx, DIAG_TYP, u, u, 1.0);
        gNormalDiagonale.clear();
        ErzeugeQxx();
        S0 = 1.0;
        Freigrad = 10000;
        if (isDebug)
            SaveMatrix(&Qxx);
    }

    Meldung("%-25s", "\nQff = F * Qxx * F'");
    const auto cols = SpaltenVon(&A);
    // Only the upper triangle is filled. A difference of two uncorrelated unknowns (entries 1 and
    // -1) with variances 0.0004 and 0.0009 gets q = 0.0013.
    for (int a = 0; a < f; ++a)
        for (int b = a; b < f; ++b) {
            double q = 0.0;
            for (const auto& ea : cols[a])
                for (const auto& eb : cols[b])
                    q += ea.second * eb.second * SymWert(&Qxx, ea.first, eb.first);
            Qff.Put(&Qff, a, b, q);
        }
    if (isDebug)
        SaveMatrix(&Qff);

    // k restarts and the filter is the same as in the first pass, so each function meets its own
    // diagonal element of Qff.
    k = 0;
    if (FirstRec(&MWerte)) {
        do {
            ReadRec(&MWerte);
            if (!MW.isFunction)
                continue;
            double q = std::fabs(Wert(&Qff, k, k));
            if (q < mach_eps)
                q = 0.0;
            double s = std::sqrt(q * S0);
            if (s < mach_eps)
                s = 0.0;
            MW.sAdj = s;
            // The value in units of its accuracy: v = -0.072 with s = 0.036 gives 2. An s of zero
            // gives 0 instead of a division by zero.
            MW.w = s != 0.0 ? std::fabs(MW.v / s) : 0.0;
            RewriteRec(&MWerte);
            ++k;
        } while (NextRec(&MWerte));
    }
}
