/*
 * Computes the 12-parameter affine transformation of a point and turns observed transformed
 * coordinates into rows of the equation system. Get_A_Dummy picks the axis from the observation's
 * class and the model from its transformation. For the affine model the row goes to get_diff_aff,
 * which evaluates AffinTrans for the computed value and takes the derivatives numerically from
 * AffinDiffDriver. Records are passed through globals such as TRANS and PKTXYZ, which each FindRec
 * call sets.
 */
#include "adjust/affine.h"

#include <cmath>
#include <cstring>

#include "adjust/equations.h"
#include "adjust/similarity.h"
#include "adjust/stdabw.h"
#include "model/network.h"
#include "model/typtab.h"

void AffinTrans(const double* x, const double* p, double* u)
{
    const double d0 = x[0] - p[0], d1 = x[1] - p[1], d2 = x[2] - p[2];
    const double ay = p[3], az = p[4], bx = p[5], bz = p[6], gx = p[7], gy = p[8];
    // Shift, rotation, then division by the scale of the axis, so no scale may be 0. With all
    // angles 0, shift (100, 200, 0) and scales 2, the point (110, 220, 30) becomes (5, 10, 15).
    u[0] = (std::cos(bx) * std::cos(gx) * d0 - std::cos(bx) * std::sin(gx) * d1 + std::sin(bx) * d2) / p[9];
    u[1] = ((std::sin(gy) * std::cos(ay) + std::cos(gx) * std::sin(bz) * std::sin(ay)) * d0 +
            (std::cos(gy) * std::cos(ay) - std::sin(gx) * std::sin(bz) * std::sin(ay)) * d1 -
            std::sin(ay) * std::cos(bz) * d2) /
           p[10];
    u[2] = ((std::sin(gy) * std::sin(az) - std::cos(gx) * std::sin(bz) * std::cos(az)) * d0 +
            (std::cos(gy) * std::sin(az) + std::sin(gx) * std::sin(bz) * std::cos(az)) * d1 +
            std::cos(az) * std::cos(bz) * d2) /
           p[11];
}

void trans_affin(const double* in, double* out) { AffinTrans(in, in + 3, out); }

void AffinDiffDriver(const double* x, const double* p, double* df)
{
    static NumDiffCache cache;
    // One step per input, in the order of in: point and shift 0.01, the six angles 1e-5, the three
    // scales 1e-6. A change in the order of the values has to be repeated here.
    static const double steps[15] = {0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 1e-5, 1e-5,
                                     1e-5, 1e-5, 1e-5, 1e-5, 1e-6, 1e-6, 1e-6};
    double in[15] = {x[0], x[1], x[2]};
    std::memcpy(in + 3, p, kMaxTransValues * sizeof(double));
    NumDiffDriver(&cache, trans_affin, 15, 3, in, steps, df, false);
}

void get_diff_aff(int row, mwert obs, double* l, double* s, int k)
{
    gMw = obs;
    FindRec(&PunktXYZListe, obs.pt[0]);
    gXYZ[0] = PKTXYZ;
    FindRec(&Transformation, obs.pt[1]);
    const trans t = TRANS;
    double u[3], df[45];
    AffinTrans(gXYZ[0].xyz, t.val, u);
    AffinDiffDriver(gXYZ[0].xyz, t.val, df);
    // df holds three outputs per input, so the point fills entries 0 to 8 and the transformation
    // follows. For k = 1 the derivative by the first shift is df[10].
    for (int j = 0; j < 3; ++j)
        toA(row, gXYZ[0].x0nr[j], df[3 * j + k]);
    for (int i = 0; i < kMaxTransValues; ++i)
        toA(row, t.x0nr[i], df[3 * (3 + i) + k]);
    *l = obs.value - u[k];
    *s = Stdabw(obs.klasse, obs.std);
}

void Get_A_XAff(int row, mwert obs, double* l, double* s) { get_diff_aff(row, obs, l, s, 0); }
void Get_A_YAff(int row, mwert obs, double* l, double* s) { get_diff_aff(row, obs, l, s, 1); }
void Get_A_ZAff(int row, mwert obs, double* l, double* s) { get_diff_aff(row, obs, l, s, 2); }

void Get_A_Dummy(int row, mwert obs, double* l, double* s)
{
    FindRec(&Klasse, obs.klasse);
    const std::uint32_t code = Typ[KLASSE.typ].code;
    // Any code other than the first two selects the third axis, so just classes of these three
    // kinds may be sent here.
    const int k = code == kCodeXt ? 0 : (code == kCodeYt ? 1 : 2);
    FindRec(&Transformation, obs.pt[1]);
    static const GetAFunc affin[3] = {Get_A_XAff, Get_A_YAff, Get_A_ZAff};
    static const GetAFunc similar[3] = {Get_A_XTrans, Get_A_YTrans, Get_A_ZTrans};
    (TRANS.isAffin ? affin : similar)[k](row, obs, l, s);
}
