// Condition equations: distances, perpendicular distances, angles, spatial
// distances and coordinate differences equal to a parameter, and equal
// parameters of one affine transformation.
//
// Each writes df/dx into its row of A2 and returns w = f(x0).
#include <cmath>

#include "adjust/equations.h"
#include "model/access.h"
#include "model/network.h"
#include "model/typtab.h"
#include "support/angles.h"
#include "support/getopt.h"
#include "support/messages.h"

namespace {

// The parameter p of a geometric condition: first value of argument 0's set.
void LoadParameter(const beding* b, double* p, int* nr)
{
    FindRec(&Parameter, b->args[0]);
    *p = PARAM.val[0];
    *nr = PARAM.x0nr[0];
}

// Coordinate of the first point minus that of an optional second point equals
// p; k = 0 north, 1 east, 2 height.
void get_b_koord(int k, int row, beding* b, double* w)
{
    double p;
    int np;
    LoadParameter(b, &p, &np);
    const int npkt = b->nargs >= 3 ? 2 : 1;
    double c[2] = {0.0, 0.0};
    int nr[2] = {-1, -1};
    if (k == 2) {
        GetHoehen(npkt, b->args + 1);
        for (int i = 0; i < npkt; ++i) {
            c[i] = gHoe[i].h[0];
            nr[i] = gHoe[i].x0nr[0];
        }
    } else {
        GetPkte(npkt, b->args + 1);
        for (int i = 0; i < npkt; ++i) {
            c[i] = gPkt[i].c[k];
            nr[i] = gPkt[i].x0nr[k];
        }
    }
    toA2(row, nr[0], 1.0);
    if (npkt == 2)
        toA2(row, nr[1], -1.0);
    toA2(row, np, -1.0);
    *w = c[0] - c[1] - p;
}

}  // namespace

void Get_B_X(int row, beding* b, double* w) { get_b_koord(0, row, b, w); }
void Get_B_Y(int row, beding* b, double* w) { get_b_koord(1, row, b, w); }
void Get_B_Z(int row, beding* b, double* w) { get_b_koord(2, row, b, w); }

void Get_B_Entfernung(int row, beding* b, double* w)
{
    double p;
    int np;
    LoadParameter(b, &p, &np);
    GetPkte(2, b->args + 1);
    double dx, dy, s;
    get_dx_dy_s(0, 1, &dx, &dy, &s);
    toA2(row, np, 1.0);
    toA2(row, gPkt[0].x0nr[0], dx / s);
    toA2(row, gPkt[0].x0nr[1], dy / s);
    toA2(row, gPkt[1].x0nr[0], -dx / s);
    toA2(row, gPkt[1].x0nr[1], -dy / s);
    *w = p - s;
}

void Get_B_Abstand(int row, beding* b, double* w)
{
    double p;
    int np;
    LoadParameter(b, &p, &np);
    GetPkte(3, b->args + 1);
    double df[6];
    int nr[6];
    const double h = LotPunkte(df, nr);
    for (int i = 0; i < 6; ++i)
        toA2(row, nr[i], df[i]);
    toA2(row, np, 1.0);
    *w = p - h;
}

void Get_B_Winkel(int row, beding* b, double* w)
{
    double p;
    int np;
    LoadParameter(b, &p, &np);
    GetPkte(4, b->args + 1);
    double e[8];
    int nr[8];
    const double alpha = WinkelPunkte(e, nr) / gRho200;
    for (int i = 0; i < 8; ++i)
        toA2(row, nr[i], -e[i]);
    toA2(row, np, 1.0);
    *w = Reduziere200(p - alpha);
}

void Get_B_Raumstrecke(int row, beding* b, double* w)
{
    double p;
    int np;
    LoadParameter(b, &p, &np);
    GetPkte(2, b->args + 1);
    GetHoehen(2, b->args + 1);
    const double dx = gPkt[0].c[0] - gPkt[1].c[0];
    const double dy = gPkt[0].c[1] - gPkt[1].c[1];
    const double dh = gHoe[0].h[0] - gHoe[1].h[0];
    const double D = std::sqrt(dx * dx + dy * dy + dh * dh);
    toA2(row, np, -1.0);
    toA2(row, gPkt[0].x0nr[0], dx / D);
    toA2(row, gPkt[0].x0nr[1], dy / D);
    toA2(row, gHoe[0].x0nr[0], dh / D);
    toA2(row, gPkt[1].x0nr[0], -dx / D);
    toA2(row, gPkt[1].x0nr[1], -dy / D);
    toA2(row, gHoe[1].x0nr[0], -dh / D);
    *w = D - p;
}

void error_in_beding_affin(int msg, const char* name)
{
    for (int i = 0; TransParaNamen[i] != nullptr; ++i)
        Warning(60, i + 1, TransParaNamen[i]);
    ExitError(msg, name);
}

void get_b_affin(int row, beding* b, double* w, int lo, int hi, int msg)
{
    FindRec(&Transformation, b->args[0]);
    const trans t = TRANS;
    // A similarity has no second angle per axis and keeps its one scale
    // where an affine transformation keeps beta_z: the names would silently
    // mean other values.
    if (!t.isAffin)
        Error("Transformation '%s' ist nicht affin: Bedingungen w und m verlangen 12 Parameter",
              GetName(b->args[0]));
    int ix[2];
    for (int a = 0; a < 2; ++a) {
        const char* name = GetName(b->args[1 + a]);
        ix[a] = isKeyword(name, TransParaNamen);
        if (ix[a] < 0)
            error_in_beding_affin(61, name);
        if (ix[a] < lo || ix[a] > hi)
            error_in_beding_affin(msg, TransParaNamen[ix[a]]);
    }
    toA2(row, t.x0nr[ix[1]], 1.0);
    toA2(row, t.x0nr[ix[0]], -1.0);
    *w = t.val[ix[1]] - t.val[ix[0]];
}

// Angles are kept in [0, 2 pi]: 0 and 399.999 gon are nearly equal.
void Get_B_Drehwinkel(int row, beding* b, double* w)
{
    get_b_affin(row, b, w, 3, 8, 62);
    *w = ReduziereHalbkreis(*w, kPi);
}
void Get_B_Masstab(int row, beding* b, double* w) { get_b_affin(row, b, w, 9, 11, 63); }
