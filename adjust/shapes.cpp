// Observation equations of fitted shapes: circles in the plane and in space,
// planes, spheres, points in spherical coordinates about a centre, straight
// lines, cylinders and the relations of two planes.
#include "adjust/shapes.h"

#include <algorithm>
#include <cmath>

#include "adjust/equations.h"
#include "adjust/rotation.h"
#include "adjust/similarity.h"
#include "adjust/stdabw.h"
#include "geodesy/vector3d.h"
#include "model/access.h"
#include "model/network.h"
#include "support/angles.h"
#include "support/messages.h"

namespace {

// One cache for each numerically differentiated model, handed to NumDiffDriver by that model's
// driver. They live at file scope and outlast a single observation. The straight line has none,
// since its derivatives are in closed form.
NumDiffCache cKreis3D, cEbene, cPassEbene, cPassKugel, cZylinder, cDNormale, cDEbene;

// Nested hypot rather than a root of squares: the squares of very small or very large components
// cannot underflow or overflow on the way.
double Betrag3(const double* v) { return std::hypot(std::hypot(v[0], v[1]), v[2]); }

// The step on a plane vector: the fixed step, but never more than |N| times
// it. |N| = 1/d falls below any fixed step for a plane far from the origin.
double NStep(double step, const double* N) { return step * std::min(1.0, Betrag3(N)); }

// The 3D point `id` of the observation's local system and the system's
// transformation into the network, which must be a similarity: the shape
// models read its seventh value as the scale.
void LoadLocal(const mwert& obs, int id, pktxyz* p, trans* t)
{
    // The lookup has to precede the use of SYSTEM, just as the one in Transformation has to
    // precede TRANS: both names carry no index of their own and refer to the record found last.
    FindRec(&Systeme, obs.system);
    db store = SYSTEM.store;
    // The point arrives in the shared buffer gXYZ, so it is copied to the caller before another
    // fetch can replace it.
    GetPkteXYZfromSystem(&store, 1, &id);
    *p = gXYZ[0];
    FindRec(&Transformation, obs.system);
    if (TRANS.isAffin)
        Error("Form im lokalen System '%s': die Transformation ist affin, "
              "erwartet wird eine 7-Parameter-Transformation",
              GetName(obs.system));
    *t = TRANS;
}

// A line or cylinder has no model for points of a local system.
[[noreturn]] void OhneLokalesModell(const char* what)
{
    Error("%s: Punkte eines lokalen Systems werden nicht unterstuetzt", what);
}

// Adds n derivatives to one row, df[i] going to unknown x0[i]. The numbers are passed on
// unfiltered, including the negative ones that mark fixed values.
void Write(int row, int n, const int* x0, const double* df)
{
    for (int i = 0; i < n; ++i)
        toA(row, x0[i], df[i]);
}

// The misclosure is observed minus computed, the sign that v = A'x - l needs. The derivatives
// written to the row are therefore those of the computed value, without a change of sign.
void Finish(const mwert& obs, double computed, double* l, double* s)
{
    *l = obs.value - computed;
    *s = Stdabw(obs.klasse, obs.std);
}

// The first n values of a set and their unknowns into the model inputs.
void TakeSet(const _para& p, int n, double* in, int* x0)
{
    for (int i = 0; i < n; ++i) {
        in[i] = p.val[i];
        x0[i] = p.x0nr[i];
    }
}

// Value and row of a one-output model of n inputs with the unknowns x0.
void Fit(int row, const mwert& obs, int n, const double* in, const int* x0, void (*model)(const double*, double*),
         void (*driver)(const double*, double*), double* l, double* s)
{
    // The buffer limits n to 16. Model and driver must read `in` in the same order, and x0 must
    // follow it too, because df[i] is paired with x0[i] by position alone.
    double out, df[16];
    model(in, &out);
    driver(in, df);
    Write(row, n, x0, df);
    Finish(obs, out, l, s);
}

}  // namespace

// --- models ----------------------------------------------------------------------

void kreis3d_it(const double* in, double* out)
{
    // Input order: plane vector (0-2), two points (3-5 and 6-8), radius (9). Both points are
    // brought into a frame lying in the plane and only their first two coordinates are compared,
    // so an offset along the normal does not count. In-plane differences of 3 and 4 with radius 5
    // give 0, whatever the third coordinates are.
    double n[3], d, o[3], R[9], a[3], b[3];
    toNormaleAbstand(in, n, &d);
    ebene2transformation(n, d, o, R);
    xyz2uvw(o, R, in + 3, a);
    xyz2uvw(o, R, in + 6, b);
    out[0] = std::hypot(b[0] - a[0], b[1] - a[1]) - in[9];
}

void ebene_it(const double* in, double* out)
{
    // The plane is the set of points with N.p = 1, and dividing by |N| turns the misfit into a
    // signed distance. With N = (0, 0, 0.5) the plane lies at height 2, and a point at height 3
    // gives (1.5 - 1) / 0.5 = 1. N must not be zero, and a plane through the origin has no finite
    // N.
    out[0] = (Skalarprodukt(in, in + 3) - 1.0) / Betrag3(in);
}

void passebene(const double* p, const double* T, const double* angles, double m, const double* N,
               double* out)
{
    const double t[7] = {T[0], T[1], T[2], angles[0], angles[1], angles[2], m};
    // Rotor sets the matrix that RotorMatrix hands out, so it must run first and again for every
    // new set of angles; during differentiation they change from call to call.
    Rotor(angles[0], angles[1], angles[2]);
    double q[3];
    trans_7P(t, RotorMatrix(), p[0], p[1], p[2], &q[0], &q[1], &q[2]);
    out[0] = (Skalarprodukt(N, q) - 1.0) / Betrag3(N);
}

// Input order: local point (0-2), translation (3-5), angles (6-8), scale (9), plane vector
// (10-12). get_passebene_driver packs its inputs this way and Get_A_PassEbene splits the
// derivatives at the same places.
void passebene_it(const double* in, double* out) { passebene(in, in + 3, in + 6, in[9], in + 10, out); }

void passkugel(double r, const double* C, const double* p, const double* T, const double* angles,
               double m, double* out)
{
    const double t[7] = {T[0], T[1], T[2], angles[0], angles[1], angles[2], m};
    Rotor(angles[0], angles[1], angles[2]);
    double q[3];
    trans_7P(t, RotorMatrix(), p[0], p[1], p[2], &q[0], &q[1], &q[2]);
    // Positive outside the sphere, negative inside. The distance is taken in the network, after
    // the scale has been applied, so r is a network length.
    out[0] = Abstand(C, q) - r;
}

void passkugel_it(const double* in, double* out)
{
    passkugel(in[0], in + 1, in + 4, in + 7, in + 10, in[13], out);
}

namespace {

// The frame of the line of azimuth a and elevation b: e along it, u across
// it in the horizontal, w across it in its vertical plane, as (east, north,
// height). The three are orthonormal, and they turn with the angles as
// de/da = cos b u, du/da = -cos b e + sin b w, dw/da = -sin b u,
// de/db = w, du/db = 0, dw/db = -e.
struct GeradenRahmen {
    double e[3], u[3], w[3];
    double cb, sb;
};

// Takes radians. For a = b = 0 the line points north: e = (0, 1, 0), u = (1, 0, 0), w = (0, 0, 1).
// For a vertical line u still follows from a, so the frame stays defined where the azimuth no
// longer affects the direction.
GeradenRahmen Rahmen(double a, double b)
{
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    return {{cb * sa, cb * ca, sb}, {ca, -sa, 0.0}, {-sb * sa, -sb * ca, cb}, cb, sb};
}

}  // namespace

void gerade_it(const double* in, double* out)
{
    // The difference of the two points is projected on the two directions across the line, so
    // their distance along it drops out. With a = b = 0 and a difference of (3, 10, 4) the result
    // is (3, 4).
    const GeradenRahmen f = Rahmen(in[0], in[1]);
    const double d[3] = {in[5] - in[2], in[6] - in[3], in[7] - in[4]};
    out[0] = Skalarprodukt(f.u, d);
    out[1] = Skalarprodukt(f.w, d);
}

void zylinder_it(const double* in, double* out)
{
    // The two angles are unknowns in gon here, unlike those of the straight line, and are
    // converted inside the model. The derivatives thus come out per gon without a further factor.
    const double a = in[3] * gRho200, b = in[4] * gRho200;
    const double y = in[5], x = in[6], h = in[7];
    // u and w are the point's coordinates along two orthonormal directions across the axis, less
    // the axis offsets in[1] and in[2]. With zero angles and offsets the axis is vertical: y = 3,
    // x = 4 and radius 5 give 0 at any height h.
    const double u = std::cos(a) * y - std::sin(a) * std::sin(b) * x + std::sin(a) * std::cos(b) * h - in[1];
    const double w = std::cos(b) * x + std::sin(b) * h - in[2];
    out[0] = std::hypot(u, w) - in[0];
}

void dnormale_it(const double* in, double* out) { out[0] = Winkel(in, in + 3); }

// 1/|N| is a plane's distance from the origin, so this is the first distance minus the second; the
// directions of the normals do not enter. Lengths of 0.5 and 0.25 give 2 - 4 = -2.
void debene_it(const double* in, double* out) { out[0] = 1.0 / Betrag3(in) - 1.0 / Betrag3(in + 3); }

void toNormaleAbstand_it(const double* in, double* out) { toNormaleAbstand(in, out, &out[3]); }

// --- drivers ---------------------------------------------------------------------

void get_kreis3d_driver(const double* in, double* df)
{
    // For a plane 1000 units from the origin |N| is 0.001 and the step shrinks to 1e-6; for |N| of
    // 1 or more it stays 0.001. A fixed step would there be as large as the vector itself.
    const double hN = NStep(0.001, in);
    const double h[10] = {hN, hN, hN, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001};
    NumDiffDriver(&cKreis3D, kreis3d_it, 10, 1, in, h, df, false);
}

void get_ebene_driver(const double* in, double* df)
{
    const double hN = NStep(0.001, in);
    const double h[6] = {hN, hN, hN, 0.001, 0.001, 0.001};
    NumDiffDriver(&cEbene, ebene_it, 6, 1, in, h, df, false);
}

void get_passebene_driver(const double* p, const double* t, const double* N, double* df)
{
    const double in[13] = {p[0], p[1], p[2], t[0], t[1], t[2], t[3], t[4], t[5], t[6], N[0], N[1], N[2]};
    const double hN = NStep(0.001, N);
    // Angles and scale get finer steps because their effect grows with the point's distance: a
    // scale step of 1e-6 moves a point 1000 units away by 0.001.
    const double h[13] = {0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 1e-5, 1e-5, 1e-5, 1e-6, hN, hN, hN};
    NumDiffDriver(&cPassEbene, passebene_it, 13, 1, in, h, df, false);
}

void get_passkugel_driver(const double* C, const double* p, const double* t, double r, double* df)
{
    // The radius comes first here although it is the last input argument of this function; df
    // follows the order of this array, as passkugel_it reads it.
    const double in[14] = {r,    C[0], C[1], C[2], p[0], p[1], p[2],
                           t[0], t[1], t[2], t[3], t[4], t[5], t[6]};
    double h[14];
    for (int i = 0; i < 10; ++i)
        h[i] = 0.001;
    h[10] = h[11] = h[12] = 1e-5;
    h[13] = 1e-6;
    NumDiffDriver(&cPassKugel, passkugel_it, 14, 1, in, h, df, false);
}

// The frame's turn gives the angles' derivatives in closed form; unlike the
// distance, the two components are smooth on the line itself.
void get_gerade_driver(const double* in, double* df)
{
    const GeradenRahmen f = Rahmen(in[0], in[1]);
    const double d[3] = {in[5] - in[2], in[6] - in[3], in[7] - in[4]};
    const double t = Skalarprodukt(f.e, d), cu = Skalarprodukt(f.u, d), cw = Skalarprodukt(f.w, d);
    // df holds the two components side by side for each input: df[2i] belongs to the u component
    // and df[2i + 1] to the w component. These four entries are the turned frame vectors
    // multiplied by d, with t the part along the line.
    df[0] = -f.cb * t + f.sb * cw;
    df[1] = -f.sb * cu;
    df[2] = 0.0;
    df[3] = -t;
    for (int k = 0; k < 3; ++k) {
        // Moving the first point changes d the opposite way to moving the second, hence the
        // opposite signs.
        df[4 + 2 * k] = -f.u[k];
        df[5 + 2 * k] = -f.w[k];
        df[10 + 2 * k] = f.u[k];
        df[11 + 2 * k] = f.w[k];
    }
}

void get_zylinder_driver(const double* in, double* df)
{
    const double h[8] = {0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001};
    NumDiffDriver(&cZylinder, zylinder_it, 8, 1, in, h, df, false);
}

void get_dnormale_driver(const double* in, double* df)
{
    const double hN = NStep(1e-4, in), hM = NStep(1e-4, in + 3);
    const double h[6] = {hN, hN, hN, hM, hM, hM};
    NumDiffDriver(&cDNormale, dnormale_it, 6, 1, in, h, df, false);
}

void get_debene_driver(const double* in, double* df)
{
    const double hN = NStep(0.001, in), hM = NStep(0.001, in + 3);
    const double h[6] = {hN, hN, hN, hM, hM, hM};
    NumDiffDriver(&cDEbene, debene_it, 6, 1, in, h, df, false);
}

void toNormaleAbstandFFG(const _para* plane, matrix* Q)
{
    // The four outputs are the unit normal and the distance, which is the most PropagateSet3
    // accepts. It takes the steps directly, so they are scaled here as in the drivers.
    const double hN = NStep(0.001, plane->val);
    const double h[3] = {hN, hN, hN};
    PropagateSet3(plane, Q, toNormaleAbstand_it, 4, h);
}

// --- observation equations -------------------------------------------------------

void Get_A_Kreis(int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    const _para r = GetParaSet(obs.pt[0], 1);
    GetPkte(2, obs.pt + 1);
    double dx, dy, d;
    get_dx_dy_s(0, 1, &dx, &dy, &d);
    toA(row, r.x0nr[0], -1.0);
    // The derivatives are the unit direction between the two points: dx = 3 and dy = 4 give 0.6
    // and 0.8. The points must not coincide, since d is the divisor.
    toA(row, gPkt[0].x0nr[0], -dx / d);
    toA(row, gPkt[0].x0nr[1], -dy / d);
    toA(row, gPkt[1].x0nr[0], dx / d);
    toA(row, gPkt[1].x0nr[1], dy / d);
    Finish(obs, d - r.val[0], l, s);
}

void Get_A_Kreis3D(int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    const _para r = GetParaSet(obs.pt[0], 1);
    double in[10];
    int x0[10];
    TakeSet(GetParaSet(obs.pt[1], 3), 3, in, x0);
    GetPunkt3(obs.pt[2], in + 3, x0 + 3);
    GetPunkt3(obs.pt[3], in + 6, x0 + 6);
    TakeSet(r, 1, in + 9, x0 + 9);
    Fit(row, obs, 10, in, x0, kreis3d_it, get_kreis3d_driver, l, s);
}

void Get_A_Ebene(int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    double in[6];
    int x0[6];
    TakeSet(GetParaSet(obs.pt[0], 3), 3, in, x0);
    GetPunkt3(obs.pt[1], in + 3, x0 + 3);
    Fit(row, obs, 6, in, x0, ebene_it, get_ebene_driver, l, s);
}

void Get_A_PassEbene(int row, mwert obs, double* l, double* s)
{
    // -1 stands for a point given directly in the network, which needs no transformation and adds
    // no transformation unknowns to the row.
    if (obs.system == -1) {
        Get_A_Ebene(row, obs, l, s);
        return;
    }
    gMw = obs;
    const _para N = GetParaSet(obs.pt[0], 3);
    pktxyz p;
    trans t;
    LoadLocal(obs, obs.pt[1], &p, &t);
    double out, df[13];
    passebene(p.xyz, t.val, t.val + 3, t.val[6], N.val, &out);
    get_passebene_driver(p.xyz, t.val, N.val, df);
    Write(row, 3, p.x0nr, df);
    Write(row, 7, t.x0nr, df + 3);
    Write(row, 3, N.x0nr, df + 10);
    Finish(obs, out, l, s);
}

void Get_A_Kugel(int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    const _para r = GetParaSet(obs.pt[0], 1);
    double C[3];
    int xc[3];
    GetPunkt3(obs.pt[1], C, xc);
    if (obs.system != -1) {
        pktxyz p;
        trans t;
        LoadLocal(obs, obs.pt[2], &p, &t);
        double out, df[14];
        passkugel(r.val[0], C, p.xyz, t.val, t.val + 3, t.val[6], &out);
        get_passkugel_driver(C, p.xyz, t.val, r.val[0], df);
        toA(row, r.x0nr[0], df[0]);
        Write(row, 3, xc, df + 1);
        Write(row, 3, p.x0nr, df + 4);
        Write(row, 7, t.x0nr, df + 7);
        Finish(obs, out, l, s);
        return;
    }
    double P[3];
    int xp[3];
    GetPunkt3(obs.pt[2], P, xp);
    const double d[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
    const double D = Betrag3(d);
    for (int i = 0; i < 3; ++i) {
        // Without a transformation the derivatives are simply the unit vector from centre to
        // point, so no numerical differentiation is needed. Centre and point must differ, as D
        // divides.
        toA(row, xc[i], -d[i] / D);
        toA(row, xp[i], d[i] / D);
    }
    toA(row, r.x0nr[0], -1.0);
    Finish(obs, D - r.val[0], l, s);
}

namespace {

// X, Y or Z (k = 0, 1, 2) of a point at radius r, elevation a1 and azimuth a2
// (gon) from the 3D point C.
void get_a_kugel_xyz(int k, int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    const _para r = GetParaSet(obs.pt[0], 1);
    // The centre is copied out of the shared buffer; its coordinates and unknown numbers are both
    // needed below.
    GetPkteXYZ(1, obs.pt + 1);
    const pktxyz C = gXYZ[0];
    const _para uv = GetParaSet(obs.pt[2], 2);
    const double rho = gRho200, R = r.val[0];
    const double a1 = uv.val[0] * rho, a2 = uv.val[1] * rho;
    const double c1 = std::cos(a1), s1 = std::sin(a1), c2 = std::cos(a2), s2 = std::sin(a2);
    double value, dr, da1, da2;
    if (k == 0) {
        value = C.xyz[0] + R * c1 * c2;
        dr = c1 * c2;
        // The angles are unknowns in gon, so each derivative per radian is multiplied by rho. For
        // R = 10 and both angles 0, Y changes by about 0.157 per gon of azimuth.
        da1 = -rho * R * s1 * c2;
        da2 = -rho * R * c1 * s2;
    } else if (k == 1) {
        value = C.xyz[1] + R * c1 * s2;
        dr = c1 * s2;
        da1 = -rho * R * s1 * s2;
        da2 = rho * R * c1 * c2;
    } else {
        value = C.xyz[2] + R * s1;
        dr = s1;
        da1 = rho * R * c1;
        da2 = 0.0;
    }
    toA(row, C.x0nr[k], 1.0);
    toA(row, r.x0nr[0], dr);
    toA(row, uv.x0nr[0], da1);
    toA(row, uv.x0nr[1], da2);
    Finish(obs, value, l, s);
}

}  // namespace

void Get_A_XKugel(int row, mwert obs, double* l, double* s) { get_a_kugel_xyz(0, row, obs, l, s); }
void Get_A_YKugel(int row, mwert obs, double* l, double* s) { get_a_kugel_xyz(1, row, obs, l, s); }
void Get_A_ZKugel(int row, mwert obs, double* l, double* s) { get_a_kugel_xyz(2, row, obs, l, s); }

// An observed distance of exactly 0 takes two rows, one for each component across the line,
// because the distance itself has no derivative there. A value of 0.05, or a function, takes one.
// The caller must provide as many rows and places in l as this returns.
int GeradeZeilen(const mwert& obs) { return !obs.isFunction && obs.value == 0.0 ? 2 : 1; }

void Get_A_Gerade(int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    double in[8];
    int x0[8];
    TakeSet(GetParaSet(obs.pt[0], 2), 2, in, x0);
    GetPunkt3(obs.pt[1], in + 2, x0 + 2);
    GetPunkt3(obs.pt[2], in + 5, x0 + 5);
    double c[2], df[16];
    gerade_it(in, c);
    get_gerade_driver(in, df);
    if (GeradeZeilen(obs) == 2) {
        for (int i = 0; i < 8; ++i) {
            toA(row, x0[i], df[2 * i]);
            toA(row + 1, x0[i], df[2 * i + 1]);
        }
        // The observed value is 0 for both components, so observed minus computed is just the
        // negative component. Both rows share the single standard deviation in s.
        l[0] = -c[0];
        l[1] = -c[1];
        *s = Stdabw(obs.klasse, obs.std);
        return;
    }
    // A distance other than 0 is smooth off the line; on it any direction
    // across serves, the horizontal one is taken.
    const double D = std::hypot(c[0], c[1]);
    // Chain rule for the distance: components 3 and 4 give the factors 0.6 and 0.8, which combine
    // the two derivative rows into one.
    const double gu = D > 0.0 ? c[0] / D : 1.0, gw = D > 0.0 ? c[1] / D : 0.0;
    for (int i = 0; i < 8; ++i)
        toA(row, x0[i], gu * df[2 * i] + gw * df[2 * i + 1]);
    Finish(obs, D, l, s);
}

void Get_A_PassGerade(int row, mwert obs, double* l, double* s)
{
    if (obs.system != -1)
        OhneLokalesModell("Gerade");
    Get_A_Gerade(row, obs, l, s);
}

void Get_A_Zylinder(int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    double in[8];
    int x0[8];
    // The five values are radius, two axis offsets and two angles, in the order zylinder_it reads
    // them; the point follows from index 5.
    TakeSet(GetParaSet(obs.pt[0], 5), 5, in, x0);
    GetPunkt3(obs.pt[1], in + 5, x0 + 5);
    Fit(row, obs, 8, in, x0, zylinder_it, get_zylinder_driver, l, s);
}

void Get_A_PassZylinder(int row, mwert obs, double* l, double* s)
{
    if (obs.system != -1)
        OhneLokalesModell("Zylinder");
    Get_A_Zylinder(row, obs, l, s);
}

namespace {

// The angle between two planes and the difference of their distances share this: each plane
// contributes its own three unknowns, the first plane at inputs 0-2 and the second at 3-5. Their
// order decides the sign of the distance difference.
void get_a_zwei_ebenen(int row, mwert obs, double* l, double* s, void (*model)(const double*, double*),
                       void (*driver)(const double*, double*))
{
    gMw = obs;
    double in[6];
    int x0[6];
    TakeSet(GetParaSet(obs.pt[0], 3), 3, in, x0);
    TakeSet(GetParaSet(obs.pt[1], 3), 3, in + 3, x0 + 3);
    Fit(row, obs, 6, in, x0, model, driver, l, s);
}

}  // namespace

void Get_A_DNormale(int row, mwert obs, double* l, double* s)
{
    get_a_zwei_ebenen(row, obs, l, s, dnormale_it, get_dnormale_driver);
}

void Get_A_DEbene(int row, mwert obs, double* l, double* s)
{
    get_a_zwei_ebenen(row, obs, l, s, debene_it, get_debene_driver);
}
