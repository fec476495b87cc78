/*
 * Transforms points with a seven-value similarity and turns the results into design-matrix rows,
 * either directly or through ellipsoid and Gauss-Krueger coordinates. A row function loads its
 * records, computes the model value, fetches a Jacobian from a numerical driver, hands the
 * coefficients to `toA`, and returns observed minus computed with the standard deviation. The
 * model functions differentiated here take only an input and an output array, so ellipsoid and
 * zone reach them through globals set just before. The rotation matrix is shared too: each chain
 * rebuilds it from its own angles before use, and a caller of `trans_7P` must do the same through
 * `Rotor`.
 */
#include "adjust/similarity.h"

#include <cstring>

#include "adjust/equations.h"
#include "adjust/rotation.h"
#include "adjust/stdabw.h"
#include "model/network.h"
#include "model/typtab.h"
#include "ndx/table.h"
#include "support/messages.h"

// Written by `SetzeEllipsoid` before each Gauss-Krueger differentiation and read by `xyz_to_GK`
// and `GK_to_xyz`, whose signature has no room for them.
ellipsoid gEllipsoid;
zone gZone;

namespace {

// Row-major, identity until the first `Rotor` call. The model functions overwrite it with the
// rotation of stepped angles, so after a driver has run it need not belong to the unstepped
// transformation any more.
double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The transformation and the points of the observation in hand, and the
// points transformed by it.
trans gTrans;
// Row i is the transformed point of `gXYZ[i]`, valid from one `get_7p` call to the next.
double gXt[kXYZBuf][3];

// A point on the polar axis has no longitude: its geographic coordinates are
// taken as 0, which the user learns once per run.
void PolachseWarnung()
{
    static bool warned = false;
    if (!warned) {
        warned = true;
        Warning(73, "Punkt auf der Polachse: Breite, Laenge und Hoehe unbestimmt, 0 angenommen");
    }
}

// The Gauss-Krueger drivers depend on the ellipsoid and zone besides their
// inputs; a change of either makes their cached Jacobian worthless.
struct GkCache {
    NumDiffCache diff;
    // Zero axes match no real ellipsoid, so the first use always counts as a change and marks the
    // cache invalid.
    double a = 0.0, b = 0.0;
    zone z{};
};

// The comparison is exact, so even a tiny change of an axis or zone value forces a new Jacobian.
// The globals are set even when nothing changed, because the other Gauss-Krueger driver has its
// own cache but shares them and may have left a different ellipsoid there.
void SetzeEllipsoid(GkCache* c, const ellipsoid* e, const zone* zn)
{
    if (c->a != e->a || c->b != e->b || c->z.type != zn->type || c->z.width != zn->width ||
        c->z.E0 != zn->E0 || c->z.k != zn->k || c->z.cm != zn->cm)
        c->diff.valid = false;
    c->a = e->a;
    c->b = e->b;
    c->z = *zn;
    gEllipsoid = *e;
    gZone = *zn;
}

// The record loaders of the Gauss-Krueger rows; all end with message 17.
trans LoadTrans(int id)
{
    FindRec(&Transformation, id);
    return TRANS;
}

ell LoadEll(int id)
{
    FindRec(&Ellipsoide, id);
    return ELL;
}

// Local coordinates of the Gauss-Krueger point in plane buffer i and height
// buffer i, with the Jacobian by (north, east, h1, h2, the 7 values) and the
// unknown indices of the first four.
void GkPunkt(int i, const trans& t, ell& el, double out[3], double df[33], int nr[4])
{
    // Slot i of both buffers must already be filled by `GetPkte` and `GetHoehen`. The plane buffer
    // holds northing in c[0] and easting in c[1], hence the swapped arguments below.
    const punkt& p = gPkt[i];
    const hoehe& h = gHoe[i];
    // The ellipsoidal height is the sum of two separately stored parts. Each has its own unknown,
    // so the Jacobian carries a column for both although the model sees only their sum.
    GK_ELL_XYZ_xyz(p.c[1], p.c[0], h.h[0] + h.h[1], t.val, &el.e, &el.z, out);
    NumDiffDriver(p.c[1], p.c[0], h.h[0], h.h[1], t.val, &el.e, &el.z, df);
    nr[0] = p.x0nr[0];
    nr[1] = p.x0nr[1];
    nr[2] = h.x0nr[0];
    nr[3] = h.x0nr[1];
}

}  // namespace

void Rotor(double a1, double a2, double a3) { RotationsMatrixVon(0, R, a1, a2, a3); }

double GetRotor(int i, int j) { return R[3 * i + j]; }

double* RotorMatrix() { return R; }

void trans_7P(const double* p, const double* Rm, double x, double y, double z, double* X, double* Y, double* Z)
{
    const double m = p[6];
    const double X0 = p[0] + m * (Rm[0] * x + Rm[1] * y + Rm[2] * z);
    const double Y0 = p[1] + m * (Rm[3] * x + Rm[4] * y + Rm[5] * z);
    const double Z0 = p[2] + m * (Rm[6] * x + Rm[7] * y + Rm[8] * z);
    *X = X0;
    *Y = Y0;
    *Z = Z0;
}

void trans_7P_t(const double* p, const double* Rm, double x, double y, double z, double* X, double* Y, double* Z)
{
    trans_7P(p, Rm, x, y, z, X, Y, Z);
}

// Uses the transpose of the rotation as its inverse, which holds only for an orthonormal matrix;
// the scale m must not be zero. With T = (10, 0, 0), m = 2 and no rotation, X = 14 gives dx = 4
// and x = 2, and `trans_7P` leads back to 10 + 2 * 2 = 14.
void invtrans_7P(const double* p, const double* Rm, double X, double Y, double Z, double* x, double* y, double* z)
{
    const double m = p[6];
    const double dx = X - p[0], dy = Y - p[1], dz = Z - p[2];
    const double x0 = (Rm[0] * dx + Rm[3] * dy + Rm[6] * dz) / m;
    const double y0 = (Rm[1] * dx + Rm[4] * dy + Rm[7] * dz) / m;
    const double z0 = (Rm[2] * dx + Rm[5] * dy + Rm[8] * dz) / m;
    *x = x0;
    *y = y0;
    *z = z0;
}

void Transformation7P(int n, const double* in, double* out)
{
    FindRec(&Transformation, n);
    Rotor(TRANS.val[3], TRANS.val[4], TRANS.val[5]);
    // The coordinates are passed by value, so `in` and `out` may be the same array.
    trans_7P(TRANS.val, R, in[0], in[1], in[2], &out[0], &out[1], &out[2]);
}

void xyz_XYZ_ELL_GK(double x, double y, double z, const double* p, ellipsoid* e, zone* zn, double* out)
{
    // Built here and not by the caller, because during differentiation the angles in p are
    // themselves stepped and the matrix must follow them.
    Rotor(p[3], p[4], p[5]);
    double X, Y, Z;
    trans_7P_t(p, R, x, y, z, &X, &Y, &Z);
    double phi = 0.0, lambda = 0.0, h = 0.0;
    if (!xyz_ell(X, Y, Z, e, &phi, &lambda, &h))
        PolachseWarnung();
    double Re = 0.0, Ho = 0.0;
    ell_gk_norm(phi, lambda, e, zn, &Re, &Ho);
    out[0] = Re;
    out[1] = Ho;
    out[2] = h;
}

void GK_ELL_XYZ_xyz(double Re, double Ho, double h, const double* p, ellipsoid* e, zone* zn, double* out)
{
    double phi = 0.0, lambda = 0.0;
    gk_ell(Re, Ho, e, zn, &phi, &lambda);
    double X, Y, Z;
    ell_xyz(phi, lambda, h, e, &X, &Y, &Z);
    Rotor(p[3], p[4], p[5]);
    trans_7P(p, R, X, Y, Z, &out[0], &out[1], &out[2]);
}

void xyz_to_GK(const double* in, double* out)
{
    // Inputs 0 to 2 are the local point, 3 to 9 the seven values of the transformation.
    xyz_XYZ_ELL_GK(in[0], in[1], in[2], in + 3, &gEllipsoid, &gZone, out);
}

void GK_to_xyz(const double* in, double* out)
{
    // Input 0 is the northing and input 1 the easting, while the chain expects easting first.
    GK_ELL_XYZ_xyz(in[1], in[0], in[2] + in[3], in + 4, &gEllipsoid, &gZone, out);
}

void trans7p_it(const double* in, double* out)
{
    Rotor(in[6], in[7], in[8]);
    trans_7P(in + 3, R, in[0], in[1], in[2], &out[0], &out[1], &out[2]);
}

void NumDiffDriver_g(double x, double y, double z, const double* p, ellipsoid* e, zone* zn, double* df)
{
    static GkCache cache;
    // The steps follow the order of `in`: point, translations, angles, scale. Reordering the
    // inputs means reordering these as well.
    static const double steps[10] = {0.01, 0.01, 0.01, 1.0, 1.0, 1.0, 1e-5, 1e-5, 1e-5, 1e-6};
    SetzeEllipsoid(&cache, e, zn);
    double in[10] = {x, y, z};
    std::memcpy(in + 3, p, 7 * sizeof(double));
    // This resolves to the general overload that takes a cache and a model function. The final
    // false selects the input-major layout: the northing (k = 1) by the third angle (input 8) lies
    // in df[3 * 8 + 1] = df[25].
    NumDiffDriver(&cache.diff, xyz_to_GK, 10, 3, in, steps, df, false);
}

void NumDiffDriver(double a0, double a1, double a2, double a3, const double* p, ellipsoid* e, zone* zn,
                   double* df)
{
    static GkCache cache;
    static const double steps[11] = {0.01, 0.01, 0.01, 0.01, 1.0, 1.0, 1.0, 1e-5, 1e-5, 1e-5, 1e-6};
    SetzeEllipsoid(&cache, e, zn);
    // Swaps the first two arguments so that the inputs run north, east, h1, h2, the same order in
    // which `GkPunkt` lists the unknowns.
    double in[11] = {a1, a0, a2, a3};
    std::memcpy(in + 4, p, 7 * sizeof(double));
    NumDiffDriver(&cache.diff, GK_to_xyz, 11, 3, in, steps, df, false);
}

void get_diff7p_driver(const double* X, const double* p, double* df)
{
    static NumDiffCache cache;
    static const double steps[10] = {0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 1e-5, 1e-5, 1e-5, 1e-6};
    double in[10] = {X[0], X[1], X[2]};
    std::memcpy(in + 3, p, 7 * sizeof(double));
    // The final true selects the output-major layout, unlike the Gauss-Krueger drivers. No
    // ellipsoid enters this model, so the inputs alone decide whether the cache still fits.
    NumDiffDriver(&cache, trans7p_it, 10, 3, in, steps, df, true);
}

void get_7p(mwert obs, int n)
{
    gMw = obs;
    for (int i = 0; i < n; ++i) {
        FindRec(&PunktXYZListe, obs.pt[i]);
        // Copied at once, since the next search replaces the current record.
        gXYZ[i] = PKTXYZ;
    }
    // The transformation follows directly after the points: slot 1 for a single point, slot 2 for
    // a difference.
    gTrans = LoadTrans(obs.pt[n]);
    Rotor(gTrans.val[3], gTrans.val[4], gTrans.val[5]);
    for (int i = 0; i < n; ++i)
        trans_7P(gTrans.val, R, gXYZ[i].xyz[0], gXYZ[i].xyz[1], gXYZ[i].xyz[2], &gXt[i][0], &gXt[i][1],
                 &gXt[i][2]);
}

void get_7p_7p(int row, mwert obs, int k, double* l, double* s)
{
    get_7p(obs, 1);
    const double x = gXt[0][k];
    double df[30];
    get_diff7p_driver(gXYZ[0].xyz, gTrans.val, df);
    // Output k occupies ten consecutive entries, first the point and then the seven values. For k
    // = 1 these are df[10] to df[12] and df[13] to df[19].
    for (int j = 0; j < 3; ++j)
        toA(row, gXYZ[0].x0nr[j], df[10 * k + j]);
    for (int i = 0; i < 7; ++i)
        toA(row, gTrans.x0nr[i], df[10 * k + 3 + i]);
    *l = obs.value - x;
    *s = Stdabw(obs.klasse, obs.std);
}

void get_7p_diff7p(int row, mwert obs, int k, double* l, double* s)
{
    get_7p(obs, 2);
    // Second point minus first, which is why the coefficients of the first point enter with a
    // minus sign below.
    const double d = gXt[1][k] - gXt[0][k];
    double df0[30], df1[30];
    get_diff7p_driver(gXYZ[0].xyz, gTrans.val, df0);
    get_diff7p_driver(gXYZ[1].xyz, gTrans.val, df1);
    for (int j = 0; j < 3; ++j) {
        toA(row, gXYZ[0].x0nr[j], -df0[10 * k + j]);
        toA(row, gXYZ[1].x0nr[j], df1[10 * k + j]);
    }
    // The translations cancel in a difference.
    for (int i = 3; i < 7; ++i)
        toA(row, gTrans.x0nr[i], df1[10 * k + 3 + i] - df0[10 * k + 3 + i]);
    *l = obs.value - d;
    *s = Stdabw(obs.klasse, obs.std);
}

// Slots are point, transformation, ellipsoid; k picks easting (0), northing (1) or height (2).
void get_and_diff_g(int row, mwert obs, double* l, double* s, int k)
{
    gMw = obs;
    const trans t = LoadTrans(obs.pt[1]);
    ell el = LoadEll(obs.pt[2]);
    FindRec(&PunktXYZListe, obs.pt[0]);
    gXYZ[0] = PKTXYZ;
    const double* P = gXYZ[0].xyz;
    double out[3], df[30];
    xyz_XYZ_ELL_GK(P[0], P[1], P[2], t.val, &el.e, &el.z, out);
    NumDiffDriver_g(P[0], P[1], P[2], t.val, &el.e, &el.z, df);
    for (int j = 0; j < 3; ++j)
        toA(row, gXYZ[0].x0nr[j], df[3 * j + k]);
    for (int i = 0; i < 7; ++i)
        toA(row, t.x0nr[i], df[3 * (3 + i) + k]);
    *l = obs.value - out[k];
    *s = Stdabw(obs.klasse, obs.std);
}

// The reverse direction of `get_and_diff_g` with the same slot order, but slot 0 now names a plane
// point and its height, and k picks a local coordinate.
void get_and_diff(int row, mwert obs, double* l, double* s, int k)
{
    gMw = obs;
    GetPkte(1, obs.pt);
    GetHoehen(1, obs.pt);
    ell el = LoadEll(obs.pt[2]);
    const trans t = LoadTrans(obs.pt[1]);
    double out[3], df[33];
    int nr[4];
    GkPunkt(0, t, el, out, df, nr);
    for (int j = 0; j < 4; ++j)
        toA(row, nr[j], df[3 * j + k]);
    // The seven values follow the four position inputs. For the scale (i = 6) and k = 2 the index
    // is 3 * 10 + 2 = 32, the last of the 33 entries.
    for (int i = 0; i < 7; ++i)
        toA(row, t.x0nr[i], df[3 * (4 + i) + k]);
    *l = obs.value - out[k];
    *s = Stdabw(obs.klasse, obs.std);
}

// Slots are first point, second point, transformation, ellipsoid. Both points share the
// transformation, so its coefficients are differences of the two Jacobians.
void get_and_ddiff(int row, mwert obs, double* l, double* s, int k)
{
    gMw = obs;
    const trans t = LoadTrans(obs.pt[2]);
    ell el = LoadEll(obs.pt[3]);
    GetPkte(2, obs.pt);
    GetHoehen(2, obs.pt);
    double out0[3], out1[3], df0[33], df1[33];
    int nr0[4], nr1[4];
    GkPunkt(0, t, el, out0, df0, nr0);
    GkPunkt(1, t, el, out1, df1, nr1);
    for (int j = 0; j < 4; ++j) {
        toA(row, nr0[j], -df0[3 * j + k]);
        toA(row, nr1[j], df1[3 * j + k]);
    }
    // The translations cancel in a difference.
    for (int i = 3; i < 7; ++i)
        toA(row, t.x0nr[i], df1[3 * (4 + i) + k] - df0[3 * (4 + i) + k]);
    *l = obs.value - (out1[k] - out0[k]);
    *s = Stdabw(obs.klasse, obs.std);
}

// The wrappers fix only the component k. `get_7p_7p` and `get_7p_diff7p` take it right after the
// observation, the `get_and_` functions as the last argument.
void Get_A_XTrans(int row, mwert obs, double* l, double* s) { get_7p_7p(row, obs, 0, l, s); }
void Get_A_YTrans(int row, mwert obs, double* l, double* s) { get_7p_7p(row, obs, 1, l, s); }
void Get_A_ZTrans(int row, mwert obs, double* l, double* s) { get_7p_7p(row, obs, 2, l, s); }
void Get_A_dXTrans(int row, mwert obs, double* l, double* s) { get_7p_diff7p(row, obs, 0, l, s); }
void Get_A_dYTrans(int row, mwert obs, double* l, double* s) { get_7p_diff7p(row, obs, 1, l, s); }
void Get_A_dZTrans(int row, mwert obs, double* l, double* s) { get_7p_diff7p(row, obs, 2, l, s); }
void Get_A_Rechts_g(int row, mwert obs, double* l, double* s) { get_and_diff_g(row, obs, l, s, 0); }
void Get_A_Hoch_g(int row, mwert obs, double* l, double* s) { get_and_diff_g(row, obs, l, s, 1); }
void Get_A_Hoehe_g(int row, mwert obs, double* l, double* s) { get_and_diff_g(row, obs, l, s, 2); }
void Get_A_Xg(int row, mwert obs, double* l, double* s) { get_and_diff(row, obs, l, s, 0); }
void Get_A_Yg(int row, mwert obs, double* l, double* s) { get_and_diff(row, obs, l, s, 1); }
void Get_A_Zg(int row, mwert obs, double* l, double* s) { get_and_diff(row, obs, l, s, 2); }
void Get_A_dXg(int row, mwert obs, double* l, double* s) { get_and_ddiff(row, obs, l, s, 0); }
void Get_A_dYg(int row, mwert obs, double* l, double* s) { get_and_ddiff(row, obs, l, s, 1); }
void Get_A_dZg(int row, mwert obs, double* l, double* s) { get_and_ddiff(row, obs, l, s, 2); }
