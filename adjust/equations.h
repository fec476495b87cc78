// Observation and condition equations: the row writers, the record loaders,
// the plane geometry they share, the cached numerical-derivative driver, and
// one equation function per observation type and condition type.
//
// Owns the module buffers: four plane points `gPkt`, two heights `gHoe`, six
// 3D points `gXYZ`, the current observation `gMw` and its station `gStd`, the
// five unknown indices `gX0` of a station observation [target x, target y,
// station x, station y, orientation], and the differences `gDx`, `gDy`, the
// horizontal distance `gS` and the bearing `gT` (radians, clockwise from
// north). Invariant: every function overwrites the buffers it reads before it
// reads them, so no equation depends on what an earlier call left there; the
// functions are not reentrant.
//
// Every observation equation writes the derivatives of its computed value into
// column `row` of the transposed design matrix `A` and returns l = observed
// minus computed and the a-priori standard deviation; every condition writes
// row `row` of `A2` with df/dx and returns w = f(x0), so that the solution
// enforces A2 dx + w2 = 0.
#pragma once

#include <cstddef>

#include "model/records.h"
#include "ndx/table.h"

// Row writers; an unknown index of -1 writes nothing. `toA` and `toA2` add
// to what the row already holds for the unknown, so a point named twice in
// one equation gets the sum of its terms; `putA2` and `toB` set the entry.
void toA(int row, int unknown, double v);
// Between SammleA(true) and SammleA(false) the terms of `toA` are gathered
// and reach `A` at SchreibeA (and at the end): the design matrix is built in
// increasing column order, each row of `A` grown once per call instead of
// once per entry, with the same sums as term by term. Nothing may read `A`
// while terms are gathered.
void SammleA(bool on);
void SchreibeA();
// Terms gathered and not yet written.
std::size_t GesammeltA();
void toA2(int row, int unknown, double v);
void putA2(int row, int unknown, double v);
void toB(int col, int unknown, double v);

constexpr int kPktBuf = 4, kHoeBuf = 2, kXYZBuf = 6;
extern punkt gPkt[kPktBuf];
extern hoehe gHoe[kHoeBuf];
extern pktxyz gXYZ[kXYZBuf];
extern mwert gMw;
extern stdpkt gStd;
extern int gX0[5];
extern double gDx, gDy, gS, gT;

// Record loaders: message 17 for a missing station or set, 11/12/53 for a
// missing plane, height or 3D point. Between TabellenDerGleichungen(true)
// and (false) they take the points, heights, 3D points and set-ups from
// copies made at its call (one walk of each table): nothing may change these
// tables in between.
void TabellenDerGleichungen(bool on);
void Get_Std(mwert obs);
bool Get_Pkt(bool must);
bool Get_Hoehe(int must);
void GetPkte(int n, const int* ids);
void GetHoehen(int n, const int* ids);
void GetPkteXYZ(int n, const int* ids);
void GetPkteXYZfromSystem(db* store, int n, const int* ids);
void Get_XYZjXYZi(mwert obs);
// The parameter set `id` into PARAM (message 17 when missing); an equation
// that reads its first `need` values ends the run when the set has fewer.
void LoadSet(int id, int need);
// Parameter set `id` after LoadSet(id, need); values beyond its count are 0
// and no unknowns.
_para GetParaSet(int id, int need);
// Plane point and height of `id` as (east, north, height) with their unknown
// indices, through plane buffer 0 and height buffer 0.
void GetPunkt3(int id, double P[3], int x0[3]);

void get_dx_dy_s(int i, int j, double* dx, double* dy, double* s);
void Get_dx_dy_s();
void Get_dx_dy();
void Get_t();
// (Named apart from the height record `hoehe`.)
// Signed distance of (x0, y0) from the line (x1, y1) -> (x2, y2), positive on
// its right as seen on the map; in = {x1, y1, x2, y2, x0, y0}, df receives the
// negated gradient in the same order.
double LotAbstand(const double in[6], double df[6]);
// The same for the plane buffers 0 (the point), 1 and 2 (the line), with the
// unknown indices of the six inputs in `nr`.
double LotPunkte(double df[6], int nr[6]);
// Angle in radians from the bearing 0->1 to the bearing 2->3 of the plane
// buffers (not normalised); e receives its derivatives in gon by x, y of the
// buffers 0..3 and nr their unknown indices.
double WinkelPunkte(double e[8], int nr[8]);
// Angle in gon into [0, 400].
double NormalWinkel(double a);
// Gon difference into [-200, 200] by whole turns.
double Reduziere200(double a);
// A difference of two angles into (-half, half] by whole turns (half = 200
// for gon, pi for radians); a difference is reduced once, never its terms.
constexpr double kPi = 3.141592653589793;
double ReduziereHalbkreis(double a, double half);

// Numerical Jacobian of a model function with a one-entry cache: a call with
// the same inputs (byte for byte) as the previous one reuses its Jacobian.
// `df` receives the n x m derivatives input-major ([j * m + k] = dout_k/din_j)
// or, with `transposed`, output-major ([k * n + j]).
struct NumDiffCache {
    int n = 0, m = 0;
    bool valid = false;
    double in[32];
    double jac[32 * 16];
};
void NumDiffDriver(NumDiffCache* cache, void (*model)(const double*, double*), int n, int m,
                   const double* in, const double* steps, double* df, bool transposed);

// Observation equations of the terrestrial types.
void Get_A_Richtung(int row, mwert obs, double* l, double* s);
void Get_A_Strecke(int row, mwert obs, double* l, double* s);
void Get_A_Distanz(int row, mwert obs, double* l, double* s);
void Get_A_Zenit(int row, mwert obs, double* l, double* s);
void Get_A_HoehenDiff(int row, mwert obs, double* l, double* s);
void Get_A_DX(int row, mwert obs, double* l, double* s);
void Get_A_DY(int row, mwert obs, double* l, double* s);
void Get_A_DZ(int row, mwert obs, double* l, double* s);
void Get_A_Winkel(int row, mwert obs, double* l, double* s);
void Get_A_Abstand(int row, mwert obs, double* l, double* s);
// Coordinates, differences, area and satellite ranges.
void Get_A_Rechts(int row, mwert obs, double* l, double* s);
void Get_A_Hoch(int row, mwert obs, double* l, double* s);
void Get_A_Hoehe(int row, mwert obs, double* l, double* s);
void Get_A_dRechts(int row, mwert obs, double* l, double* s);
void Get_A_dHoch(int row, mwert obs, double* l, double* s);
void get_a_xyz(int k, int row, mwert obs, double* l, double* s);
void Get_A_X(int row, mwert obs, double* l, double* s);
void Get_A_Y(int row, mwert obs, double* l, double* s);
void Get_A_Z(int row, mwert obs, double* l, double* s);
void Get_A_Flaeche(int row, mwert obs, double* l, double* s);
void Get_A_PRange(int row, mwert obs, double* l, double* s);
void Get_A_Triple(int row, mwert obs, double* l, double* s);
// Fitted shapes.
void Get_A_Kreis(int row, mwert obs, double* l, double* s);
void Get_A_Kreis3D(int row, mwert obs, double* l, double* s);
void Get_A_PassEbene(int row, mwert obs, double* l, double* s);
void Get_A_Ebene(int row, mwert obs, double* l, double* s);
void Get_A_Kugel(int row, mwert obs, double* l, double* s);
void Get_A_XKugel(int row, mwert obs, double* l, double* s);
void Get_A_YKugel(int row, mwert obs, double* l, double* s);
void Get_A_ZKugel(int row, mwert obs, double* l, double* s);
void Get_A_PassGerade(int row, mwert obs, double* l, double* s);
void Get_A_Gerade(int row, mwert obs, double* l, double* s);
void Get_A_PassZylinder(int row, mwert obs, double* l, double* s);
void Get_A_Zylinder(int row, mwert obs, double* l, double* s);
void Get_A_DNormale(int row, mwert obs, double* l, double* s);
void Get_A_DEbene(int row, mwert obs, double* l, double* s);
// Image coordinates and differences of photo rotations.
void Get_A_PixelX(int row, mwert obs, double* l, double* s);
void Get_A_PixelY(int row, mwert obs, double* l, double* s);
void Get_A_dAzimuth(int row, mwert obs, double* l, double* s);
void Get_A_dTilt(int row, mwert obs, double* l, double* s);
void Get_A_dSwing(int row, mwert obs, double* l, double* s);
// Condition equations.
void Get_B_X(int row, beding* b, double* w);
void Get_B_Y(int row, beding* b, double* w);
void Get_B_Z(int row, beding* b, double* w);
void Get_B_Entfernung(int row, beding* b, double* w);
void Get_B_Abstand(int row, beding* b, double* w);
void Get_B_Winkel(int row, beding* b, double* w);
void Get_B_Drehwinkel(int row, beding* b, double* w);
void Get_B_Masstab(int row, beding* b, double* w);
void Get_B_Raumstrecke(int row, beding* b, double* w);
void get_b_affin(int row, beding* b, double* w, int lo, int hi, int msg);
[[noreturn]] void error_in_beding_affin(int msg, const char* name);
