/*
 * Derives the error ellipsoid of a point from the 3 x 3 block of Qxx that belongs to its
 * coordinates. The block is scaled by S0 and decomposed in single precision; the sorted singular
 * values give the half-axes and the columns of v their directions. normvector2HzV then expresses
 * each direction as bearing and zenith angle.
 */
#include "adjust/confidence.h"

#include <cmath>
#include <cstdio>

#include "MAT/ftool.h"
#include "adjust/matutil.h"
#include "geodesy/vector3d.h"
#include "model/network.h"
#include "support/angles.h"
#include "support/util.h"

int normvector2HzV(const double n[3], double* Hz, double* V)
{
    // The tiny addend turns an exact zero into a positive value, so (0, 0) gives bearing 0. The
    // vector (-1, 0, 0) gives -100 gon, which becomes 300 below.
    double hz = std::atan2(n[0], n[1] + 1e-32) / gRho200;
    if (hz < 0.0)
        hz += 400.0;
    if (hz > 400.0)
        hz -= 400.0;
    *Hz = hz;
    *V = std::atan2(std::sqrt(std::fabs(n[0] * n[0] + n[1] * n[1])), n[2] + 1e-32) / gRho200;
    return 1;
}

void KonfidenzEllipsoid(const int index[3], double axis1[3], double axis2[3], double axis3[3],
                        double vectors[9], char* text, std::size_t textSize)
{
    double C[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            C[i][j] = 0.0;
            // A fixed coordinate has no cofactors. Its row and column stay 0, which flattens the
            // ellipsoid in that direction.
            if (index[i] < 0 || index[j] < 0)
                continue;
            const double q = SymWert(&Qxx, index[i], index[j]);
            if (std::fabs(q) >= mach_eps)
                C[i][j] = S0 * q;
        }
    if (text && textSize > 0)
        std::snprintf(text, textSize, "%8.6le %8.6le %8.6le %8.6le %8.6le %8.6le", C[0][0], C[1][1], C[2][2],
                      C[0][1], C[0][2], C[1][2]);

    float** a = nr::matrix(0, 2, 0, 2);
    float** v = nr::matrix(0, 2, 0, 2);
    float* w = nr::vector(0, 2);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[i][j] = static_cast<float>(C[i][j]);
    nr::svdcmp(a, 3, 3, w, v);
    nr::sort_svd(w, v, 3);

    double e1[3], e2[3], e3[3];
    for (int r = 0; r < 3; ++r) {
        e1[r] = v[r][0];
        e2[r] = v[r][1];
    }
    // The third column of v could complete a left-handed system, so the third axis is computed
    // from the first two.
    Kreuzprodukt(e1, e2, e3);
    for (int r = 0; r < 3; ++r) {
        vectors[r] = e1[r];
        vectors[3 + r] = e2[r];
        vectors[6 + r] = e3[r];
    }
    // For a covariance matrix the singular values are the variances along the axes, hence the
    // square roots.
    axis1[0] = std::sqrt(static_cast<double>(w[0]));
    axis2[0] = std::sqrt(static_cast<double>(w[1]));
    axis3[0] = std::sqrt(static_cast<double>(w[2]));
    normvector2HzV(e1, &axis1[1], &axis1[2]);
    normvector2HzV(e2, &axis2[1], &axis2[2]);
    normvector2HzV(e3, &axis3[1], &axis3[2]);

    // Freed after the last use of w and v, with the same index bounds as at allocation.
    nr::free_vector(w, 0, 2);
    nr::free_matrix(v, 0, 2, 0, 2);
    nr::free_matrix(a, 0, 2, 0, 2);
}
