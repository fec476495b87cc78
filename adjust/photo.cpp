// Observation equations of photogrammetry: image coordinates and
// differences of photo rotations.
#include "adjust/photo.h"

#include <cmath>

#include "adjust/equations.h"
#include "adjust/rotation.h"
#include "adjust/stdabw.h"
#include "model/network.h"
#include "support/angles.h"

namespace {

NumDiffCache cCollinar, cDeltaDirection;

// Fills one equation for image coordinate k (0 = x, 1 = y). Values and unknown numbers are
// gathered in parallel under the same index, so in and x0 must keep the input order that
// collinar_it expects.
void get_collinar(int row, mwert obs, int k, double* l, double* s)
{
    gMw = obs;
    FindRec(&Photos, obs.pt[0]);
    const photo ph = PHOTO;
    FindRec(&Cameras, ph.camera);
    const camera cam = CAMERA;
    const _para rot = GetParaSet(ph.param);
    double in[kCollinarInputs];
    int x0[kCollinarInputs];
    GetPunkt3(obs.pt[1], in, x0);
    GetPunkt3(ph.id, in + 3, x0 + 3);
    for (int i = 0; i < 3; ++i) {
        in[6 + i] = rot.val[i];
        x0[6 + i] = rot.x0nr[i];
    }
    for (int i = 0; i < 12; ++i) {
        in[9 + i] = cam.val[i];
        x0[9 + i] = cam.x0nr[i];
    }
    double out[2], df[2 * kCollinarInputs];
    collinar_it(in, out);
    get_collinar_driver(in, df);
    // The derivatives of output k start at 21 k: that of y by the principal point's py0 (j = 12)
    // is df[33].
    for (int j = 0; j < kCollinarInputs; ++j)
        toA(row, x0[j], df[kCollinarInputs * k + j]);
    *l = obs.value - out[k];
    *s = Stdabw(obs.klasse, obs.std);
}

// Like get_collinar, for component k of the rotation difference. g200Rho scales both the
// derivatives and the computed value, which keeps the row and l in the unit of the observation.
void Get_A_ddirection(int row, mwert obs, int k, double* l, double* s)
{
    gMw = obs;
    const _para a = GetParaSet(obs.pt[0]);
    const _para b = GetParaSet(obs.pt[1]);
    const double in[6] = {a.val[0], a.val[1], a.val[2], b.val[0], b.val[1], b.val[2]};
    const int x0[6] = {a.x0nr[0], a.x0nr[1], a.x0nr[2], b.x0nr[0], b.x0nr[1], b.x0nr[2]};
    double out[3], df[18];
    deltadirection_it(in, out);
    get_deltadirection_driver(in, df);
    for (int j = 0; j < 6; ++j)
        toA(row, x0[j], g200Rho * df[6 * k + j]);
    *l = Reduziere200(obs.value - g200Rho * out[k]);
    *s = Stdabw(obs.klasse, obs.std);
}

}  // namespace

// The columns of R multiply P - O, which applies the transpose. w must not be zero. With R the
// identity, P - O = (10, 20, -100), cx = 100, cy = 1 and the principal point at zero, x = -10 and
// y = -20.2.
void collinarfunction(const double* in, const double* R, double* x, double* y)
{
    const double d[3] = {in[0] - in[3], in[1] - in[4], in[2] - in[5]};
    const double u = R[0] * d[0] + R[3] * d[1] + R[6] * d[2];
    const double v = R[1] * d[0] + R[4] * d[1] + R[7] * d[2];
    const double w = R[2] * d[0] + R[5] * d[1] + R[8] * d[2];
    const double cx = in[9], cy = in[10];
    *x = cx * u / w + in[11];
    *y = (cx + cy) * v / w + in[12];
}

void get_distortion_beyer(double x, double y, const double* in, double* dx, double* dy)
{
    const double X = x - in[11], Y = y - in[12];
    const double r = std::hypot(X, Y);
    const double K1 = in[13], K2 = in[14], K3 = in[15], K4 = in[16];
    const double P1 = in[17], P2 = in[18], C1 = in[19], C2 = in[20];
    // Horner form of K1 r + K2 r^2 + K3 r^3 + K4 r^4, odd powers included. With X = 3, Y = 4 and
    // K2 = 1e-4 alone, rr = 0.0025 and the shift is (0.0075, 0.01).
    const double rr = ((K4 * r + K3) * r + K2) * r * r + K1 * r;
    const double r2 = r * r;
    *dx = rr * X + P1 * (r2 + 2.0 * X * X) + 2.0 * P2 * X * Y - C1 * X + C2 * Y;
    *dy = rr * Y + P2 * (r2 + 2.0 * Y * Y) + 2.0 * P1 * X * Y + C2 * Y;
}

void collinar_it(const double* in, double* out)
{
    double R[9];
    RotationsMatrix(R, in[6], in[7], in[8]);
    double x, y, dx, dy;
    collinarfunction(in, R, &x, &y);
    // The distortion is taken at the undistorted point, so one evaluation is enough and nothing is
    // iterated.
    get_distortion_beyer(x, y, in, &dx, &dy);
    out[0] = x + dx;
    out[1] = y + dy;
}

void get_collinar_driver(const double* in, double* df)
{
    double h[kCollinarInputs];
    // Step sizes follow the input order: six coordinates, three angles, cx and cy, the principal
    // point, then the distortion values. The principal point can take a step of 1.0 because it
    // cancels in X and Y and enters the output linearly.
    for (int j = 0; j < kCollinarInputs; ++j)
        h[j] = j < 6 ? 0.001 : j < 9 ? 1e-5 : j < 11 ? 0.001 : j < 13 ? 1.0 : 1e-6;
    NumDiffDriver(&cCollinar, collinar_it, kCollinarInputs, 2, in, h, df, true);
}

void deltadirection_it(const double* in, double* out)
{
    double R1[9], R2[9], a1[3], a2[3];
    RotationsMatrix(R1, in[0], in[1], in[2]);
    RotationsMatrix(R2, in[3], in[4], in[5]);
    Rotor2AzTiltSwing(R1, &a1[0], &a1[1], &a1[2]);
    Rotor2AzTiltSwing(R2, &a2[0], &a2[1], &a2[2]);
    // Subtracting can leave the half-turn range: azimuths 3.1 and -3.1 differ by -6.2, which
    // becomes about 0.083 after a whole turn is added.
    for (int k = 0; k < 3; ++k)
        out[k] = ReduziereHalbkreis(a2[k] - a1[k], kPi);
}

void get_deltadirection_driver(const double* in, double* df)
{
    const double h[6] = {1e-5, 1e-5, 1e-5, 1e-5, 1e-5, 1e-5};
    NumDiffDriver(&cDeltaDirection, deltadirection_it, 6, 3, in, h, df, true);
}

void Get_A_PixelX(int row, mwert obs, double* l, double* s) { get_collinar(row, obs, 0, l, s); }
void Get_A_PixelY(int row, mwert obs, double* l, double* s) { get_collinar(row, obs, 1, l, s); }
// The index passed on must match the order in which deltadirection_it writes azimuth, tilt and
// swing.
void Get_A_dAzimuth(int row, mwert obs, double* l, double* s) { Get_A_ddirection(row, obs, 0, l, s); }
void Get_A_dTilt(int row, mwert obs, double* l, double* s) { Get_A_ddirection(row, obs, 1, l, s); }
void Get_A_dSwing(int row, mwert obs, double* l, double* s) { Get_A_ddirection(row, obs, 2, l, s); }
