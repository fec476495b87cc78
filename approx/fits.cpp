// Transformations, spheres and planes in the approximation: start values of
// 3D transformations from identical points and of spheres and planes from
// points with known coordinates.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "approx/graph.h"
#include "approx/paramlists.h"
#include "geodesy/shapefit.h"
#include "geodesy/transform3d.h"
#include "geodesy/vector3d.h"
#include "model/access.h"
#include "model/network.h"
#include "support/angles.h"
#include "support/messages.h"

namespace approx {

namespace {

// Indexed by parameter number, like the val and x0nr arrays of the record. The zeros from index 7
// on are not reached, because a transformation that is not affine has seven parameters.
constexpr int kTransMsg[12] = {97, 98, 99, 100, 101, 102, 103, 0, 0, 0, 0, 0};
constexpr int kAffinMsg[12] = {97, 98, 99, 104, 105, 106, 107, 108, 109, 110, 111, 112};

// Logs old minus new and stores the new value for each open parameter. A parameter with x0nr -1 is
// fixed and keeps its value, and each one written lowers the count of open unknowns by one.
void PrintTransDIFF(int id, const double* values)
{
    FindRec(&Transformation, id);
    const int n = TRANS.isAffin ? 12 : 7;
    for (int k = 0; k < n; ++k) {
        if (TRANS.x0nr[k] == -1)
            continue;
        // The factor applies to the logged difference alone; the angle is stored in the unit in
        // which it arrives.
        const bool angle = TRANS.isAffin ? (k >= 3 && k <= 8) : (k >= 3 && k <= 5);
        Log(TRANS.isAffin ? kAffinMsg[k] : kTransMsg[k], (TRANS.val[k] - values[k]) * (angle ? g200Rho : 1.0));
        --ok;
        TRANS.val[k] = values[k];
    }
    RewriteRec(&Transformation);
}

// The first observation of a code on a 3D node that belongs to transformation
// `trans`: a point tied into two local systems must not feed one system's
// coordinates into the other's fit.
int FindLocal(const Node& n, int code, int trans, double* value)
{
    for (const Ele& e : n.ele)
        for (const Slot& s : e.m)
            if (s.code == code) {
                const mwert o = Obs(s.rec);
                if (o.pt[1] == trans) {
                    *value = o.value;
                    return s.rec;
                }
            }
    *value = 0.0;
    // The -1 tells a missing observation from an observed 0.0.
    return -1;
}

// Uses three consecutive messages from `base`: translation, angles, scale. Base 90 thus takes 90
// to 92, and the caller logs 93 itself before the inverse set starts at 94.
void LogSet(const trans3dpara& t, bool affin, int base)
{
    if (!affin) {
        Log(base, t.T[0], t.T[1], t.T[2]);
        Log(base + 1, t.omega * g200Rho, t.phi * g200Rho, t.kappa * g200Rho);
        Log(base + 2, t.scale[0]);
    } else {
        Log(base, t.T[0], t.T[1], t.T[2]);
        // The affine model has six angles where the fit gives three, so each is shown twice, in
        // the order in which DoTransformation stores them.
        Log(base + 1, t.omega * g200Rho, t.omega * g200Rho, t.phi * g200Rho, t.phi * g200Rho, t.kappa * g200Rho,
            t.kappa * g200Rho);
        Log(base + 2, t.scale[0], t.scale[1], t.scale[2]);
    }
}

// Ends the whole program, so DoTransformation needs no return path after a failed fit.
[[noreturn]] void TooFewPoints()
{
    const char* text = "Es sind mind. 3 identische Punkte erforderlich.\n";
    Meldung("%s", text);
    ErrorFileText(text);
    CloseErrorFile();
    std::exit(1);
}

bool Finite(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Every value of a fitted parameter set is finite and its scales are not 0.
bool Usable(const trans3dpara& t)
{
    const double angles[3] = {t.omega, t.phi, t.kappa};
    return Finite(t.scale, 3) && Finite(t.T, 3) && Finite(angles, 3) && Finite(t.R, 9) && t.scale[0] != 0.0 &&
           t.scale[1] != 0.0 && t.scale[2] != 0.0;
}

}  // namespace

// True when start values were written; false when no parameter is open or the fit gives no usable
// values. A fit that fails outright ends the program.
bool DoTransformation(int entry)
{
    const _transl& tl = TransListe[entry];
    FindRec(&Transformation, tl.trans);
    const trans tr = TRANS;
    const bool affin = tr.isAffin != 0;
    const int n = affin ? 12 : 7;
    // Parameter k is open, that is, an unknown of the adjustment.
    const auto u = [&](int k) { return tr.x0nr[k] != -1; };
    bool anyUnknown = false;
    for (int k = 0; k < n; ++k)
        anyUnknown = anyUnknown || u(k);
    if (!anyUnknown)
        return false;
    bool sel[3];
    // A point must have the coordinates that the open parameters act on. With only parameter 5
    // open, a rotation in the plane, sel is {true, true, false}, and a point without a known
    // height still takes part.
    if (!affin) {
        sel[0] = u(0) || u(4) || u(5);
        sel[1] = u(1) || u(3) || u(5);
        sel[2] = u(2) || u(3) || u(4);
    } else {
        // Here each angle and each scale belongs to a single coordinate, so an open scale selects
        // its own: parameter 11 alone asks for the third coordinate.
        sel[0] = u(0) || u(5) || u(7) || u(9);
        sel[1] = u(1) || u(3) || u(8) || u(10);
        sel[2] = u(2) || u(4) || u(6) || u(11);
    }
    // Only the scale open selects no coordinate: then every point with all
    // three coordinates known and observed takes part.
    if (!sel[0] && !sel[1] && !sel[2])
        sel[0] = sel[1] = sel[2] = true;
    std::vector<identpoint3> pts;
    for (int j = 0; j < tl.anz; ++j) {
        const int node = GetIdxInPXYZ(tl.pkt[j]);
        const Node& nd = PXYZ[static_cast<std::size_t>(node)];
        double q[3];
        bool take = true;
        for (int k = 0; k < 3; ++k) {
            const int rec = FindLocal(nd, kXt + k, tl.trans, &q[k]);
            if (sel[k] && (!nd.known[k] || rec < 0))
                take = false;
        }
        if (!take)
            continue;
        FindRec(&PunktXYZListe, nd.key);
        identpoint3 ip{};
        // The node index, not the point's id; the residual listing below looks the name up through
        // it.
        ip.id = node;
        for (int k = 0; k < 3; ++k) {
            ip.p[k] = PKTXYZ.xyz[k];
            ip.q[k] = q[k];
        }
        pts.push_back(ip);
    }
    trans3dpara par{}, inv{};
    if (geoTransformParameter(static_cast<int>(pts.size()), pts.data(), &par) != 1)
        TooFewPoints();
    // The inverse is more than a listing: the stored angles come from it, and for an affine
    // transformation all twelve values.
    geoTransform_Invers(&par, &inv);
    Log(87, ok, Name(tl.trans).c_str(), static_cast<int>(pts.size()));
    if (!Usable(par) || !Usable(inv)) {
        // Identical points that coincide leave scale and rotation without a
        // value: the parameters stay as read.
        Log(73, "\t\t-> keine Naeherungswerte: die Passpunkte bestimmen keine Transformation");
        return false;
    }
    Log(89);
    LogSet(par, affin, affin ? 113 : 90);
    Log(93);
    LogSet(inv, affin, affin ? 116 : 94);
    // Works on a copy and saves the network coordinates first, because the transformation
    // overwrites p with the transformed local point. The residuals are scaled by 1000, so a gap of
    // 0.005 prints as 5.
    for (identpoint3 ip : pts) {
        const double net[3] = {ip.p[0], ip.p[1], ip.p[2]};
        geoTransform_LtoG(&ip, &par);
        Log(88, Name(PXYZ[static_cast<std::size_t>(ip.id)].id).c_str(), net[0], net[1], net[2], ip.q[0], ip.q[1],
            ip.q[2], (net[0] - ip.p[0]) * 1000.0, (net[1] - ip.p[1]) * 1000.0, (net[2] - ip.p[2]) * 1000.0);
    }
    double values[12] = {};
    if (!affin) {
        // The model rotates by R(e) = R' of the fit: that is the rotation of
        // the reverse set, whose angles are not the negated forward angles
        // once more than one of them is non-zero.
        const double v[7] = {par.T[0], par.T[1], par.T[2], inv.omega, inv.phi, inv.kappa, par.scale[0]};
        for (int k = 0; k < 7; ++k)
            values[k] = v[k];
    } else {
        const double v[12] = {inv.T[0],     inv.T[1],     inv.T[2],     inv.omega,    inv.omega,    inv.phi,
                              inv.phi,      inv.kappa,    inv.kappa,    inv.scale[0], inv.scale[1], inv.scale[2]};
        for (int k = 0; k < 12; ++k)
            values[k] = v[k];
    }
    PrintTransDIFF(tl.trans, values);
    return true;
}

// Start values for a sphere's radius and centre, as far as these are still open; true when some
// were written.
bool KugelApproximation(int entry)
{
    const _kugell& kl = KugelListe[entry];
    // A sphere has four unknowns, three for the centre and the radius, so fewer than four points
    // cannot fix it.
    if (kl.anz <= 3)
        return false;
    FindRec(&Parameter, kl.radius);
    const _para radius = PARAM;
    FindRec(&PunktListe, kl.centre);
    // Copied, because the loop over the points loads other records into the same globals.
    const punkt centre = PKT;
    FindRec(&HoehenListe, kl.centre);
    const hoehe centreH = HOEHE;
    const int ci = GetIdxInP(kl.centre);
    const int hi = GetIdxInHOE(kl.centre);
    const bool wR = radius.x0nr[0] != -1 && !radius.ok;
    const bool open = !P[static_cast<std::size_t>(ci)].known[0];
    const bool wX = open && centre.x0nr[0] != -1, wY = open && centre.x0nr[1] != -1;
    const bool wH = hi >= 0 && !HOE[static_cast<std::size_t>(hi)].known[0] && centreH.x0nr[0] != -1;
    if (!wR && !wX && !wY && !wH)
        return false;
    std::vector<apoint> pts;
    for (int j = 0; j < kl.anz; ++j) {
        if (!findRec(&PunktListe, kl.pkt[j]))
            continue;
        const punkt p = PKT;
        if (!findRec(&HoehenListe, kl.pkt[j]))
            continue;
        // Points with an open coordinate are left out even if the approximation has already placed
        // them; the plane below does accept those.
        if (p.x0nr[0] != -1 || p.x0nr[1] != -1 || HOEHE.x0nr[0] != -1)
            continue;
        // The plane coordinates go in swapped, so in the result z.x[1] belongs to c[0] and z.x[0]
        // to c[1].
        pts.push_back(apoint{{p.c[1], p.c[0], HOEHE.h[0]}});
    }
    if (pts.size() <= 3)
        return false;
    const int n = static_cast<int>(pts.size());
    apoint z;
    PointMittel(pts.data(), n, &z);
    Log(71, ok, GetNameP(kl.radius), Name(kl.centre).c_str(), n);
    double r = 0.0;
    int steps = 0;
    for (;;) {
        const apoint before = z;
        approximatesphere(pts.data(), n, &z, &r);
        ++steps;
        // Written as a negation so that a NaN also ends the loop; the finite check after it then
        // rejects the result. Otherwise the loop stops once the centre moves by at most 0.0001, or
        // after 1000 steps.
        if (!(Abstand(before.x, z.x) > 0.0001) || steps >= 1000)
            break;
    }
    if (!std::isfinite(r) || !Finite(z.x, 3)) {
        Log(73, "\t\t-> keine Naeherungswerte: die Punkte bestimmen keine Kugel");
        return false;
    }
    Log(72, radius.val[0] - r, centre.c[0] - z.x[1], centre.c[1] - z.x[0], centreH.h[0] - z.x[2], steps);
    if (wR) {
        FindRec(&Parameter, kl.radius);
        PARAM.val[0] = r;
        PARAM.ok = true;
        --ok;
        RewriteRec(&Parameter);
    }
    if (wX || wY) {
        PrintDIFF(ci, z.x[1], z.x[0]);
        // Make_ok lowers the count for the plane coordinates, whereas radius and height do it by
        // hand.
        Make_ok(ci);
    }
    if (wH) {
        // Loaded again, since the loop left the height record of another point in HOEHE, and
        // RewriteRec would write that one.
        FindRec(&HoehenListe, kl.centre);
        HOEHE.h[0] = z.x[2];
        RewriteRec(&HoehenListe);
        HOE[static_cast<std::size_t>(hi)].known[0] = true;
        --ok;
    }
    return true;
}

// Start values for a plane in the form N X = 1, whose three components are the unknowns; at least
// three usable points are needed.
bool EbeneApproximation(int entry)
{
    const _ebenel& el = EbeneListe[entry];
    if (el.anz <= 2)
        return false;
    FindRec(&Parameter, el.ebene);
    const _para plane = PARAM;
    if (plane.x0nr[0] == -1 && plane.x0nr[1] == -1 && plane.x0nr[2] == -1)
        return false;
    std::vector<apoint> pts;
    for (int j = 0; j < el.anz; ++j) {
        const int pi = GetIdxInP(el.pkt[j]);
        const int hi = GetIdxInHOE(el.pkt[j]);
        // Any point with known position and height serves, whether fixed or placed by the
        // approximation. The test of hi comes before its use as an index.
        if (!P[static_cast<std::size_t>(pi)].known[0] || hi < 0 || !HOE[static_cast<std::size_t>(hi)].known[0])
            continue;
        if (!findRec(&PunktListe, el.pkt[j]))
            continue;
        const punkt p = PKT;
        if (!findRec(&HoehenListe, el.pkt[j]))
            continue;
        pts.push_back(apoint{{p.c[1], p.c[0], HOEHE.h[0]}});
    }
    if (pts.size() <= 2)
        return false;
    Log(68, ok, GetNameP(el.ebene), static_cast<int>(pts.size()));
    double normal[3];
    float d;
    approximateplane(static_cast<int>(pts.size()), pts.data(), normal, &d);
    // Dividing by d brings the plane to N X = 1: normal (0, 0, 1) with d = 5 gives (0, 0, 0.2),
    // and a point at height 5 yields 0.2 * 5 = 1.
    const double v[3] = {normal[0] / d, normal[1] / d, normal[2] / d};
    // Tested before d, so that the log tells points that fix no plane from a plane through the
    // origin.
    if (!Finite(normal, 3)) {
        Log(73, "\t\t-> keine Naeherungswerte: die Punkte bestimmen keine Ebene");
        return false;
    }
    // The negated comparison also catches a NaN in d.
    if (!(std::fabs(d) >= 1e-9) || !Finite(v, 3)) {
        Log(73, "\t\t-> keine Naeherungswerte: die Ebene geht durch den Ursprung, N X = 1 beschreibt sie nicht");
        return false;
    }
    Log(69, plane.val[0] - v[0], plane.val[1] - v[1], plane.val[2] - v[2]);
    FindRec(&Parameter, el.ebene);
    // Fixed components keep their values although the log line above shows a difference for all
    // three; the count falls by one for each open component.
    for (int k = 0; k < 3; ++k)
        if (PARAM.x0nr[k] != -1) {
            PARAM.val[k] = v[k];
            --ok;
        }
    RewriteRec(&Parameter);
    return true;
}

}  // namespace approx
