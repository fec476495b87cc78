// Observation equations of coordinates, coordinate differences, the area of a
// polygon, pseudoranges and triple differences of ranges.
#include <cmath>
#include <vector>

#include "adjust/equations.h"
#include "adjust/stdabw.h"
#include "model/network.h"
#include "support/messages.h"

namespace {

// A coordinate depends on itself alone, so the row has the single coefficient 1 and l is observed
// minus current value.
void get_a_lage(int k, int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    GetPkte(1, obs.pt);
    toA(row, gPkt[0].x0nr[k], 1.0);
    *l = obs.value - gPkt[0].c[k];
    *s = Stdabw(obs.klasse, obs.std);
}

// The difference counts from the first point to the second. With coordinates 100 and 110 and an
// observed 10.02, l is 0.02.
void get_a_dlage(int k, int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    GetPkte(2, obs.pt);
    toA(row, gPkt[1].x0nr[k], 1.0);
    toA(row, gPkt[0].x0nr[k], -1.0);
    *l = obs.value - (gPkt[1].c[k] - gPkt[0].c[k]);
    *s = Stdabw(obs.klasse, obs.std);
}

// Nested hypot calls avoid overflow and underflow of the squares.
double Laenge(const double d[3]) { return std::hypot(d[0], std::hypot(d[1], d[2])); }

}  // namespace

// Index 0 of a point is north (Hoch) and index 1 is east (Rechts), so the two are easily swapped
// here.
void Get_A_Rechts(int row, mwert obs, double* l, double* s) { get_a_lage(1, row, obs, l, s); }
void Get_A_Hoch(int row, mwert obs, double* l, double* s) { get_a_lage(0, row, obs, l, s); }
void Get_A_dRechts(int row, mwert obs, double* l, double* s) { get_a_dlage(1, row, obs, l, s); }
void Get_A_dHoch(int row, mwert obs, double* l, double* s) { get_a_dlage(0, row, obs, l, s); }

void Get_A_Hoehe(int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    GetHoehen(1, obs.pt);
    toA(row, gHoe[0].x0nr[0], 1.0);
    *l = obs.value - gHoe[0].h[0];
    *s = Stdabw(obs.klasse, obs.std);
}

void get_a_xyz(int k, int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    FindRec(&PunktXYZListe, obs.pt[0]);
    gXYZ[0] = PKTXYZ;
    toA(row, gXYZ[0].x0nr[k], 1.0);
    *l = obs.value - gXYZ[0].xyz[k];
    *s = Stdabw(obs.klasse, obs.std);
}

void Get_A_X(int row, mwert obs, double* l, double* s) { get_a_xyz(0, row, obs, l, s); }
void Get_A_Y(int row, mwert obs, double* l, double* s) { get_a_xyz(1, row, obs, l, s); }
void Get_A_Z(int row, mwert obs, double* l, double* s) { get_a_xyz(2, row, obs, l, s); }

// Gauss's area formula over the chain of IDX links; the sign sigma turns the
// derivatives of the signed area into those of its absolute value.
void Get_A_Flaeche(int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    std::vector<punkt> p;
    for (int link = obs.pt[0]; link != -1;) {
        FindRec(&IdxListe, link);
        // Saved before the point lookup, so that following the chain does not depend on IDX still
        // holding this link.
        const int next = IDX.next;
        if (!findRec(&PunktListe, IDX.point))
            ExitError(11);
        // Stores a copy, because PKT refers to another point after the next lookup.
        p.push_back(PKT);
        link = next;
    }
    const int n = static_cast<int>(p.size());
    if (n < 3)
        ExitError(59);
    double F2 = 0.0;
    // The modulo closes the polygon: the first corner has the last as predecessor, and adding n
    // keeps the index from going negative. F2 is twice the signed area. The corners (0, 0), (0,
    // 1), (1, 1), (1, 0) give F2 = -2, so As = -1 and sigma = -1.
    for (int i = 0; i < n; ++i) {
        const punkt& prev = p[(i + n - 1) % n];
        const punkt& next = p[(i + 1) % n];
        F2 += p[i].c[0] * (next.c[1] - prev.c[1]);
    }
    const double As = F2 / 2.0;
    const double sigma = As >= 0.0 ? 1.0 : -1.0;
    for (int i = 0; i < n; ++i) {
        const punkt& prev = p[(i + n - 1) % n];
        const punkt& next = p[(i + 1) % n];
        // In that square the corner (1, 1) gets -1 * 0.5 * (0 - 1) = 0.5: moving it north by a
        // small amount enlarges the area by half as much.
        toA(row, p[i].x0nr[0], sigma * 0.5 * (next.c[1] - prev.c[1]));
        toA(row, p[i].x0nr[1], -sigma * 0.5 * (next.c[0] - prev.c[0]));
    }
    *l = obs.value - std::fabs(As);
    *s = Stdabw(obs.klasse, obs.std);
}

// Models the observation as r - N * lambda - c, with lambda taken from the observation itself. For
// r = 20, N = 3, lambda = 0.2 and c = 1 the computed value is 18.4.
void Get_A_PRange(int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    GetPkteXYZ(2, obs.pt);
    const double lambda = obs.extra;
    LoadSet(obs.pt[2], 1);
    const double N = PARAM.val[0];
    // The value and unknown index of N have to be used before the next LoadSet, which makes PARAM
    // refer to the set of c.
    toA(row, PARAM.x0nr[0], -lambda);
    LoadSet(obs.pt[3], 1);
    const double c = PARAM.val[0];
    toA(row, PARAM.x0nr[0], -1.0);
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = gXYZ[1].xyz[k] - gXYZ[0].xyz[k];
    const double r = Laenge(d);
    for (int k = 0; k < 3; ++k) {
        // The derivatives of r are the components of the unit vector between the points, with
        // opposite signs at its two ends. The points must not coincide, since r is the divisor.
        toA(row, gXYZ[0].x0nr[k], -d[k] / r);
        toA(row, gXYZ[1].x0nr[k], d[k] / r);
    }
    *l = obs.value - (r - N * lambda - c);
    *s = Stdabw(obs.klasse, obs.std);
}

// Two epochs of double differences between the receivers P0, P1 and the
// satellites P2 .. P5; the satellites are taken as known.
void Get_A_Triple(int row, mwert obs, double* l, double* s)
{
    gMw = obs;
    GetPkteXYZ(6, obs.pt);
    double d[8][3], r[8];
    // Even i belong to receiver P0 and odd i to P1, while each pair of i shares a satellite: i = 5
    // is the range from P1 to P4.
    for (int i = 0; i < 8; ++i) {
        const pktxyz& sat = gXYZ[2 + i / 2];
        const pktxyz& rec = gXYZ[i % 2];
        for (int k = 0; k < 3; ++k)
            d[i][k] = sat.xyz[k] - rec.xyz[k];
        r[i] = Laenge(d[i]);
    }
    // This is (r0 - r1) - (r2 - r3) for the first epoch minus the same expression in r4 to r7 for
    // the second.
    const double TD = r[0] - r[1] - r[2] + r[3] - r[4] + r[5] + r[6] - r[7];
    for (int k = 0; k < 3; ++k) {
        // A range changes by -d / r with its receiver, so each term has the opposite sign of its
        // range in TD. The satellites get no coefficients.
        toA(row, gXYZ[0].x0nr[k],
            -d[0][k] / r[0] + d[2][k] / r[2] + d[4][k] / r[4] - d[6][k] / r[6]);
        toA(row, gXYZ[1].x0nr[k],
            d[1][k] / r[1] - d[3][k] / r[3] - d[5][k] / r[5] + d[7][k] / r[7]);
    }
    *l = obs.value - TD;
    *s = Stdabw(obs.klasse, obs.std);
}
