#include "adjust/similarity.h"

#include "adjust/rotation.h"
#include "model/network.h"
#include "model/typtab.h"
#include "ndx/table.h"

namespace {
double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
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
    trans_7P(TRANS.val, R, in[0], in[1], in[2], &out[0], &out[1], &out[2]);
}
