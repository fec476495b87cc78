// 3D similarity start values (B. K. P. Horn, closed-form absolute orientation
// with unit quaternions, J. Opt. Soc. Am. A 4 (1987) 629-642).
#include "geodesy/transform3d.h"

#include <cmath>
#include <vector>

#include "MAT/ftool.h"

namespace {

// Estimates a similarity between two point sets, applies it in either direction, reverses it, and
// fits a general linear map. Both estimators first subtract the centroids formed here, which
// removes the translation from the problem; they reject fewer than three points beforehand, so the
// division by n is sound. Rotation indices follow one pattern throughout: R[k], R[3 + k], R[6 + k]
// multiply by the transpose, from first to second system, while R[3r], R[3r + 1], R[3r + 2]
// multiply by R itself, going back.
void Centroids(int n, const identpoint3* pts, double* pm, double* qm)
{
    for (int k = 0; k < 3; ++k) {
        pm[k] = qm[k] = 0.0;
        for (int i = 0; i < n; ++i) {
            pm[k] += pts[i].p[k];
            qm[k] += pts[i].q[k];
        }
        pm[k] /= n;
        qm[k] /= n;
    }
}

}  // namespace

int geoTransformParameter(int n, const identpoint3* pts, trans3dpara* t)
{
    if (n < 3)
        return 0;
    double pm[3], qm[3];
    Centroids(n, pts, pm, qm);
    std::vector<double> a(static_cast<std::size_t>(n) * 3), b(a.size());
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            a[3 * i + k] = pts[i].p[k] - pm[k];
            b[3 * i + k] = pts[i].q[k] - qm[k];
        }
    float** N = nr::matrix(0, 3, 0, 3);
    float** V = nr::matrix(0, 3, 0, 3);
    float* w = nr::vector(0, 3);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            N[r][c] = 0.0f;
    for (int i = 0; i < n; ++i) {
        float d[3], s[3];
        for (int k = 0; k < 3; ++k) {
            // Sum and difference are formed in double from reduced coordinates and only then
            // narrowed, so large coordinates do not use up the float digits.
            d[k] = static_cast<float>(a[3 * i + k] - b[3 * i + k]);
            s[k] = static_cast<float>(a[3 * i + k] + b[3 * i + k]);
        }
        // For a unit quaternion q, the squared length of Ai q equals |a - R b|^2. Its least sum
        // over the points also gives the largest sum of b . R'a, so a scale between the systems
        // does not disturb the rotation. Example: a = (1,0,0), b = (0,1,0) give d = (1,-1,0), s =
        // (1,1,0), and q = (0.707, 0, 0, 0.707) makes all four rows zero.
        const float Ai[4][4] = {{0.0f, -d[0], -d[1], -d[2]},
                                {d[0], 0.0f, s[2], -s[1]},
                                {d[1], -s[2], 0.0f, s[0]},
                                {d[2], s[1], -s[0], 0.0f}};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += Ai[k][r] * Ai[k][c];
                // N collects Ai' Ai over all points, so q' N q is the sum of squares to be made
                // smallest.
                N[r][c] += sum;
            }
    }
    nr::svdcmp(N, 4, 4, w, V);
    nr::sort_svd(w, V, 4);
    // Column 3 is taken as the smallest singular direction, which relies on sort_svd leaving that
    // one last. The column has unit length, so R needs no scaling, and its sign is irrelevant
    // because every term of R is a product of two components.
    const float q0 = V[0][3], q1 = V[1][3], q2 = V[2][3], q3 = V[3][3];
    const float R[9] = {q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2 * (q0 * q3 + q1 * q2), 2 * (q1 * q3 - q0 * q2),
                        2 * (q1 * q2 - q0 * q3), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2 * (q2 * q3 + q0 * q1),
                        2 * (q1 * q3 + q0 * q2), 2 * (q2 * q3 - q0 * q1), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3};
    nr::free_vector(w, 0, 3);
    nr::free_matrix(V, 0, 3, 0, 3);
    nr::free_matrix(N, 0, 3, 0, 3);
    for (int k = 0; k < 9; ++k)
        t->R[k] = R[k];
    // The sums run in double: the rotation is what single precision limits,
    // and geocentric translations of millions of metres must not lose the
    // decimetres a float product would cost.
    double num = 0.0, den = 0.0;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            const double rta = t->R[k] * a[3 * i] + t->R[3 + k] * a[3 * i + 1] + t->R[6 + k] * a[3 * i + 2];
            num += b[3 * i + k] * rta;
            den += a[3 * i + k] * a[3 * i + k];
        }
    // Least-squares scale for b = m R'a: the sum of b . R'a over the sum of a . a. The points of
    // the first system must not all coincide, or den is zero.
    const double m = num / den;
    for (int k = 0; k < 3; ++k) {
        t->scale[k] = m;
        // Chosen so that the first centroid maps exactly onto the second; it needs the final m and
        // R.
        t->T[k] = qm[k] - m * (t->R[k] * pm[0] + t->R[3 + k] * pm[1] + t->R[6 + k] * pm[2]);
    }
    double ang[3];
    geoTransform_Rotor2OmegaPhiKappa(t, ang);
    t->omega = ang[0];
    t->phi = ang[1];
    t->kappa = ang[2];
    return 1;
}

void geoTransform_LtoG(identpoint3* pt, const trans3dpara* t)
{
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = pt->q[k] - t->T[k];
    // Dividing by scale[0] alone assumes three equal scales, as the similarity sets them. Only p
    // is written; q stays as given.
    for (int r = 0; r < 3; ++r)
        pt->p[r] = (t->R[3 * r] * d[0] + t->R[3 * r + 1] * d[1] + t->R[3 * r + 2] * d[2]) / t->scale[0];
}

void geoTransform_GtoL(identpoint3* pt, const trans3dpara* t)
{
    for (int k = 0; k < 3; ++k)
        pt->q[k] = t->scale[0] * (t->R[k] * pt->p[0] + t->R[3 + k] * pt->p[1] + t->R[6 + k] * pt->p[2]) + t->T[k];
}

void geoTransform_Invers(const trans3dpara* t, trans3dpara* ti)
{
    // Built in a local set so that ti may be the same object as t.
    trans3dpara r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.R[3 * i + j] = t->R[3 * j + i];
    for (int k = 0; k < 3; ++k) {
        r.scale[k] = 1.0 / t->scale[k];
        // From p = (1/m) R (q - T) the new translation is -(1/m) R T. With R = I, m = 2 and T =
        // (10,0,0) it is (-5,0,0) with scale 0.5: x = 10 maps to 30, and 0.5 x 30 - 5 gives 10
        // again.
        r.T[k] = -(t->R[3 * k] * t->T[0] + t->R[3 * k + 1] * t->T[1] + t->R[3 * k + 2] * t->T[2]) / t->scale[0];
    }
    double ang[3];
    geoTransform_Rotor2OmegaPhiKappa(&r, ang);
    r.omega = ang[0];
    r.phi = ang[1];
    r.kappa = ang[2];
    *ti = r;
}

void geoTransform_Rotor2OmegaPhiKappa(const trans3dpara* t, double* angles)
{
    // Rounding can carry |R02| a hair beyond 1 at phi = +-100 gon.
    const double s = std::fmax(-1.0, std::fmin(1.0, t->R[2]));
    // R[5] = -sin(omega) cos(phi) and R[8] = cos(omega) cos(phi), so the common factor cancels in
    // atan2 while cos(phi) is positive; kappa follows likewise from R[1] and R[0]. asin keeps phi
    // within a quarter turn either way.
    angles[0] = std::atan2(-t->R[5], t->R[8]);
    angles[1] = std::asin(s);
    angles[2] = std::atan2(-t->R[1], t->R[0]);
}

int geoAffinTransformParameter(int n, const identpoint3* pts, trans3dpara* t)
{
    if (n < 3)
        return 0;
    double pm[3], qm[3];
    Centroids(n, pts, pm, qm);
    // The map is M = AB S^-1 and leads from the second system to the first, the same direction as
    // R in the similarity, but with any scale and shear contained in it.
    float S[3][3] = {}, AB[3][3] = {};  // S = sum b b', AB[k][l] = sum a_k b_l
    for (int i = 0; i < n; ++i) {
        float a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = static_cast<float>(pts[i].p[k] - pm[k]);
            b[k] = static_cast<float>(pts[i].q[k] - qm[k]);
        }
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) {
                S[k][l] += b[k] * b[l];
                AB[k][l] += a[k] * b[l];
            }
    }
    // S is symmetric: its inverse by cofactors and the determinant.
    float C[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The cyclic indices already give each cofactor its sign, so no factor -1 appears: i =
            // 0, j = 1 yields S[1][2] S[2][0] - S[1][0] S[2][2]. Storing at [j][i] makes C the
            // adjugate.
            C[j][i] = S[i1][j1] * S[i2][j2] - S[i1][j2] * S[i2][j1];
        }
    const float det = S[0][0] * C[0][0] + S[0][1] * C[1][0] + S[0][2] * C[2][0];
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            float sum = 0.0f;
            for (int j = 0; j < 3; ++j)
                sum += C[l][j] * AB[k][j];
            t->R[3 * k + l] = sum / det;
        }
    return 1;
}
