#include "adjust/rotation.h"

#include <algorithm>
#include <cmath>

#include "MAT/matfile.h"
#include "MAT/numdiff.h"
#include "adjust/matutil.h"
#include "model/network.h"
#include "model/typtab.h"
#include "support/angles.h"
#include "support/messages.h"
#include "support/util.h"

void RotationsMatrixVon(int typ, double R[9], double a1, double a2, double a3)
{
    const double c1 = std::cos(a1), s1 = std::sin(a1);
    const double c2 = std::cos(a2), s2 = std::sin(a2);
    const double c3 = std::cos(a3), s3 = std::sin(a3);
    switch (typ) {
    case 0:
        R[0] = c2 * c3;
        R[1] = -c2 * s3;
        R[2] = s2;
        R[3] = c1 * s3 + s1 * s2 * c3;
        R[4] = c1 * c3 - s1 * s2 * s3;
        R[5] = -s1 * c2;
        R[6] = s1 * s3 - c1 * s2 * c3;
        R[7] = s1 * c3 + c1 * s2 * s3;
        R[8] = c1 * c2;
        break;
    case 1:
        R[0] = -c1 * c3 - s1 * c2 * s3;
        R[1] = c1 * s3 - s1 * c2 * c3;
        R[2] = -s1 * s2;
        R[3] = s1 * c3 - c1 * c2 * s3;
        R[4] = -s1 * s3 - c1 * c2 * c3;
        R[5] = -c1 * s2;
        R[6] = -s2 * s3;
        R[7] = -s2 * c3;
        R[8] = c2;
        break;
    case 2: {
        const double ux = s2 * s1, uy = s2 * c1, uz = c2, t = 1.0 - c3;
        R[0] = ux * ux * t + c3;
        R[1] = ux * uy * t + uz * s3;
        R[2] = ux * uz * t - uy * s3;
        R[3] = ux * uy * t - uz * s3;
        R[4] = uy * uy * t + c3;
        R[5] = uy * uz * t + ux * s3;
        R[6] = ux * uz * t + uy * s3;
        R[7] = uy * uz * t - ux * s3;
        R[8] = uz * uz * t + c3;
        break;
    }
    default:
        break;
    }
}

void RotationsMatrix(double R[9], double a1, double a2, double a3)
{
    RotationsMatrixVon(gRotMatrixTyp, R, a1, a2, a3);
}

void Rotor2AxisAngle(const double R[9], double axis[3], double* angle)
{
    // sin(angle) axis from the skew part, cos(angle) from the trace: atan2 of
    // the two keeps the angle accurate near 0 and near pi, where acos of the
    // trace alone loses half the digits.
    double v[3] = {0.5 * (R[5] - R[7]), 0.5 * (R[6] - R[2]), 0.5 * (R[1] - R[3])};
    const double c = 0.5 * (R[0] + R[4] + R[8] - 1.0);
    const double sv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    *angle = std::atan2(sv, c);
    if (c < 0.0) {
        // Beyond a quarter turn the skew part shrinks towards the half turn,
        // where it vanishes; the symmetric part (1 - cos) u u' holds the axis
        // in each of its columns to full precision, the skew part its sign.
        double best[3] = {0.0, 0.0, 0.0};
        double bestNorm = -1.0;
        for (int col = 0; col < 3; ++col) {
            double e[3];
            for (int r = 0; r < 3; ++r)
                e[r] = 0.5 * (R[3 * r + col] + R[3 * col + r]) - (r == col ? c : 0.0);
            const double n = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            if (n > bestNorm) {
                bestNorm = n;
                std::copy(e, e + 3, best);
            }
        }
        const double dot = best[0] * v[0] + best[1] * v[1] + best[2] * v[2];
        const double sign = dot < 0.0 ? -1.0 : 1.0;
        for (int k = 0; k < 3; ++k)
            axis[k] = sign * best[k] / bestNorm;
        return;
    }
    if (sv == 0.0) {
        axis[0] = axis[1] = axis[2] = 0.0;
        *angle = 0.0;
        return;
    }
    for (int k = 0; k < 3; ++k)
        axis[k] = v[k] / sv;
}

void Rotor2AzTiltSwing(const double R[9], double* azimuth, double* tilt, double* swing)
{
    // The tilt from both its sine and its cosine: acos of R[8] alone loses
    // half the digits near 0 and pi, and R[8] may stray past +-1.
    const double sinTilt = std::hypot(R[6], R[7]);
    *tilt = std::atan2(sinTilt, R[8]);
    if (sinTilt < 1e-12) {
        // Tilt 0 or pi: azimuth and swing turn about the same axis, so only
        // their difference (tilt 0) or sum (tilt pi) is defined.
        *swing = 0.0;
        if (R[8] > 0.0)
            *azimuth = std::atan2(R[3] - R[1], -(R[0] + R[4]));
        else
            *azimuth = std::atan2(R[1] + R[3], R[4] - R[0]);
        return;
    }
    *swing = std::atan2(-R[6], -R[7]);
    *azimuth = std::atan2(-R[2], -R[5]);
}

void rotor2axisangle_it(const double* in, double* out)
{
    double R[9];
    RotationsMatrix(R, in[0], in[1], in[2]);
    Rotor2AxisAngle(R, out, &out[3]);
}

void rotor2azitiltswing_it(const double* in, double* out)
{
    double R[9];
    RotationsMatrix(R, in[0], in[1], in[2]);
    Rotor2AzTiltSwing(R, &out[0], &out[1], &out[2]);
}

void PropagateSet3(const _para* set, matrix* Q, NumDiffFunc f, int m, const double h[3])
{
    double qpp[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int a = set->x0nr[i], b = set->x0nr[j];
            qpp[i][j] = (a < 0 || b < 0) ? 0.0 : SymWert(&Qxx, a, b);
        }

    if (m > 4)
        Error("PropagateSet3: %d Ergebnisse zu viele", m);
    double x[3] = {set->val[0], set->val[1], set->val[2]};
    double J[3 * 4];
    numdiff(f, 3, m, x, h, J);  // J[j * m + i] = d out_i / d in_j

    if (isDebug) {
        matrix F{};
        MatDef(&F, "t_f.mat");
        MatInit(&F, SPARSE_TYP, m, 3, 1.0);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < 3; ++j)
                F.Put(&F, i, j, J[j * m + i]);
        SaveMatrix(&F);
        MatExit(&F);
        matrix P{};
        MatDef(&P, "t_qpp.mat");
        MatInit(&P, SYM_TYP, 3, 3, 1.0);
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j)
                P.Put(&P, i, j, qpp[i][j]);
        SaveMatrix(&P);
        MatExit(&P);
    }

    MatInit(Q, SYM_TYP, m, m, 1.0);
    for (int r = 0; r < m; ++r)
        for (int c = r; c < m; ++c) {
            double q = 0.0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    q += J[i * m + r] * qpp[i][j] * J[j * m + c];
            Q->Put(Q, r, c, q);
        }
    if (isDebug)
        SaveMatrix(Q);
}

void Rotor2AxisAngleFFG(const _para* set, matrix* Q)
{
    const double h[3] = {0.001, 0.001, 0.001};
    PropagateSet3(set, Q, rotor2axisangle_it, 4, h);
}

void Rotor2AzTiltSwingFFG(const _para* set, matrix* Q)
{
    const double h[3] = {1e-6, 1e-6, 1e-6};
    PropagateSet3(set, Q, rotor2azitiltswing_it, 3, h);
}
