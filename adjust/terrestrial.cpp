// Observation equations of the classic terrestrial types: directions,
// horizontal and slope distances, zenith angles, height differences,
// coordinate differences from a station, angles and perpendicular distances.
//
// Station observations follow the convention dx = x_T - x_S, dy = y_T - y_S,
// s = hypot(dx, dy) and dh = (h_T + t) - (h_S + i) with the target height t
// and the instrument height i. The curvature and refraction terms of slope
// distances and zenith angles are linearised only in their coefficient k; the
// coordinates see the plain geometric derivative (the terms are tiny).
#include <cmath>

#include "adjust/equations.h"
#include "adjust/stdabw.h"
#include "geodesy/geometry.h"
#include "model/network.h"
#include "model/reader.h"
#include "support/angles.h"

namespace {

// Scale m, addition constant c and refraction coefficient k of an EDM set,
// with their unknown indices; without a set 1, 0, 0 and nothing to write.
struct EdmSet {
    bool has = false;
    double m = 1.0, c = 0.0, k = 0.0;
    int nm = -1, nc = -1, nk = -1;
};

EdmSet LoadEdm(const mwert& obs)
{
    EdmSet e;
    if (obs.param == -1)
        return e;
    FindRec(&PolyApproxe, obs.param);
    e.has = true;
    const int n = POLYAPPROX.count;
    if (n > 0) {
        e.m = POLYAPPROX.val[0];
        e.nm = POLYAPPROX.x0nr[0];
    }
    if (n > 1) {
        e.c = POLYAPPROX.val[1];
        e.nc = POLYAPPROX.x0nr[1];
    }
    if (n > 2) {
        e.k = POLYAPPROX.val[2];
        e.nk = POLYAPPROX.x0nr[2];
    }
    return e;
}

// Target minus station height, with target and instrument heights.
double DeltaH() { return (gHoe[0].h[0] + gMw.extra) - (gHoe[1].h[0] + gStd.ih); }

void StationHoehen(int row, double target, double station)
{
    toA(row, gHoe[0].x0nr[0], target);
    toA(row, gHoe[1].x0nr[0], station);
}

void LagePartials(int row, double fx, double fy)
{
    toA(row, gX0[0], fx);
    toA(row, gX0[1], fy);
    toA(row, gX0[2], -fx);
    toA(row, gX0[3], -fy);
}

// Station, EDM set, plane points and heights of a spatial observation; the
// plane differences go to the module buffers, the height difference is returned.
double LadeRaum(const mwert& obs, EdmSet* e)
{
    Get_Std(obs);
    *e = LoadEdm(obs);
    Get_Pkt(true);
    Get_Hoehe(true);
    Get_dx_dy_s();
    return DeltaH();
}

void get_a_d(int k, int row, mwert obs, double* l, double* s)
{
    Get_XYZjXYZi(obs);
    toA(row, gXYZ[1].x0nr[k], 1.0);
    toA(row, gXYZ[0].x0nr[k], -1.0);
    *l = obs.value - (gXYZ[1].xyz[k] - gXYZ[0].xyz[k]);
    *s = Stdabw(obs.klasse, obs.std);
}

}  // namespace

void Get_A_Richtung(int row, mwert obs, double* l, double* s)
{
    Get_Std(obs);
    Get_Pkt(true);
    Get_dx_dy_s();
    Get_t();
    const double q = gS * gS * gRho200;
    LagePartials(row, -gDy / q, gDx / q);
    toA(row, gX0[4], -1.0);
    *l = Reduziere200(obs.value - gT / gRho200 + gStd.ori);
    *s = Stdabw_H(obs.klasse, obs.std, gS);
}

void Get_A_Strecke(int row, mwert obs, double* l, double* s)
{
    Get_Std(obs);
    const EdmSet e = LoadEdm(obs);
    Get_Pkt(true);
    Get_dx_dy_s();
    const double f = 1.0 / (e.m * gS);
    LagePartials(row, gDx * f, gDy * f);
    const double S = (gS - e.c) / e.m;
    if (e.has) {
        toA(row, e.nm, -(gS - e.c) / (e.m * e.m));
        toA(row, e.nc, -1.0 / e.m);
    }
    *l = obs.value - S;
    *s = Stdabw_PPM(obs.klasse, obs.std, S);
}

void Get_A_Distanz(int row, mwert obs, double* l, double* s)
{
    EdmSet e;
    const double dh = LadeRaum(obs, &e);
    const double D0 = std::sqrt(gDx * gDx + gDy * gDy + dh * dh);
    const double f = 1.0 / (e.m * D0);
    LagePartials(row, gDx * f, gDy * f);
    StationHoehen(row, dh * f, -dh * f);
    toA(row, gStd.x0nr[1], -dh * f);
    const double R = gErdradius;
    const double bogen = D0 * D0 * D0 / (24.0 * R * R);
    if (e.has) {
        toA(row, e.nm, -(D0 - e.c) / (e.m * e.m));
        toA(row, e.nc, -1.0 / e.m);
        toA(row, e.nk, 2.0 * e.k * bogen);
    }
    const double D = (D0 - e.c) / e.m + e.k * e.k * bogen;
    *l = obs.value - D;
    *s = Stdabw_PPM(obs.klasse, obs.std, D);
}

void Get_A_Zenit(int row, mwert obs, double* l, double* s)
{
    EdmSet e;
    const double dh = LadeRaum(obs, &e);
    const double D2 = gS * gS + dh * dh;
    const double q = D2 * gRho200;
    StationHoehen(row, -gS / q, gS / q);
    toA(row, gStd.x0nr[1], gS / q);
    const double f = dh / (gS * q);
    LagePartials(row, gDx * f, gDy * f);
    const double R = gErdradius;
    if (e.has)
        toA(row, e.nk, -std::sqrt(D2) / (2.0 * R) / gRho200);
    const double z = std::atan2(gS, dh) / gRho200;
    const double V = z - e.k * std::hypot(gS, dh) / (2.0 * R) / gRho200;
    *l = obs.value - V;
    *s = Stdabw(obs.klasse, obs.std);
}

void Get_A_HoehenDiff(int row, mwert obs, double* l, double* s)
{
    Get_Std(obs);
    const EdmSet e = LoadEdm(obs);
    double d = 1000.0;
    if (obs.std == 0.0 && Get_Pkt(false)) {
        Get_dx_dy_s();
        d = gS;
    }
    Get_Hoehe(true);
    const double dh = DeltaH();
    StationHoehen(row, 1.0 / e.m, -1.0 / e.m);
    toA(row, gStd.x0nr[1], -1.0 / e.m);
    if (e.has) {
        toA(row, e.nm, -(dh - e.c) / (e.m * e.m));
        toA(row, e.nc, -1.0 / e.m);
    }
    *l = obs.value - (dh - e.c) / e.m;
    *s = Stdabw_h(obs.klasse, obs.std, d);
}

void Get_A_DX(int row, mwert obs, double* l, double* s) { get_a_d(0, row, obs, l, s); }
void Get_A_DY(int row, mwert obs, double* l, double* s) { get_a_d(1, row, obs, l, s); }
void Get_A_DZ(int row, mwert obs, double* l, double* s) { get_a_d(2, row, obs, l, s); }

void Get_A_Winkel(int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    GetPkte(4, obs.pt);
    double e[8];
    int nr[8];
    const double alpha = GEO_NormWinkel(WinkelPunkte(e, nr));
    for (int i = 0; i < 8; ++i)
        toA(row, nr[i], e[i]);
    *l = Reduziere200(obs.value - alpha / gRho200);
    *s = Stdabw(obs.klasse, obs.std);
}

// The whole equation is taken times -1 (row = -grad h, l = h - value); the
// solution is the same, the residual has the opposite sign.
void Get_A_Abstand(int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    GetPkte(3, obs.pt);
    double df[6];
    int nr[6];
    const double h = LotPunkte(df, nr);
    for (int i = 0; i < 6; ++i)
        toA(row, nr[i], df[i]);
    *l = h - obs.value;
    *s = Stdabw(obs.klasse, obs.std);
}
