// Fitted shapes and photogrammetry: every observation type on networks built
// so that each observed point lies on its shape (or on its image ray), so the
// reduced observation is 0, and every design row against a central
// difference of the reduced observation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "MAT/matrix.h"
#include "MAT/numdiff.h"
#include "adjust/engine.h"
#include "adjust/equations.h"
#include "adjust/matutil.h"
#include "adjust/photo.h"
#include "adjust/rotation.h"
#include "adjust/shapes.h"
#include "model/names.h"
#include "model/network.h"
#include "model/typtab.h"
#include "support/angles.h"
#include "support/messages.h"
#include "support/util.h"
#include "tests/adjust/network_fixture.h"

namespace {

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 unit(V3 a) { return (1.0 / std::sqrt(dot(a, a))) * a; }

std::string F(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// A plane and a height line for the point (east, north, height).
std::string Punkt(const char* name, V3 p, const char* code = "11", const char* hcode = "1")
{
    return std::string("P ") + name + " " + code + " " + F(p.y) + " " + F(p.x) + "\nH " + name + " " + hcode + " " +
           F(p.z) + "\n";
}

// Rows of the OmegaPhiKappa rotation Rx(a1) Ry(a2) Rz(a3), written out.
void OmegaPhiKappa(double a1, double a2, double a3, double R[3][3])
{
    const double Rx[3][3] = {{1, 0, 0}, {0, std::cos(a1), -std::sin(a1)}, {0, std::sin(a1), std::cos(a1)}};
    const double Ry[3][3] = {{std::cos(a2), 0, std::sin(a2)}, {0, 1, 0}, {-std::sin(a2), 0, std::cos(a2)}};
    const double Rz[3][3] = {{std::cos(a3), -std::sin(a3), 0}, {std::sin(a3), std::cos(a3), 0}, {0, 0, 1}};
    double T[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                T[i][j] += Rx[i][k] * Ry[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = 0.0;
            for (int k = 0; k < 3; ++k)
                R[i][j] += T[i][k] * Rz[k][j];
        }
}

// The shapes network: two planes at d = 10 m and d = 6e6 m, circles, spheres,
// spherical coordinates, a line, a cylinder, two plane relations, and a
// sphere and a plane seen from a local system tied in by a 7-parameter
// transformation (its lines come last: a local system holds every later line).
std::string ShapesNetz()
{
    std::string t = ".Datumspunkte\n.End\n";
    std::string obs = ".Beobachtungen\n";
    // Circle in the plane: P1 at 5 m from P0.
    t += Punkt("C0", {200.0, 100.0, 0.0}) + Punkt("C1", {204.0, 103.0, 0.0});
    t += "p R1 1 5.0\n";
    obs += "Kreis R1 C0 C1 0.0\n";
    // Planes N . P = 1 with unit normal n at d = 10 m and at d = 6e6 m.
    const V3 n = {0.48, 0.64, 0.6}, e = {0.8, -0.6, 0.0}, f = cross(n, e);
    const double ds[2] = {10.0, 6e6};
    const char* names[2] = {"E10", "E6M"};
    for (int i = 0; i < 2; ++i) {
        const V3 N = (1.0 / ds[i]) * n;
        t += std::string("p ") + names[i] + " 111 " + F(N.x) + " " + F(N.y) + " " + F(N.z) + "\n";
        const V3 P = ds[i] * n + 30.0 * e + 20.0 * f;
        const std::string pn = std::string("Q") + names[i];
        t += Punkt(pn.c_str(), P);
        obs += std::string("Ebene ") + names[i] + " " + pn + " 0.0\n";
    }
    // A plane perpendicular to E10 at 12 m, and one parallel at 12 m.
    {
        const V3 N = (1.0 / 12.0) * e, M = (1.0 / 12.0) * n;
        t += "p E90 111 " + F(N.x) + " " + F(N.y) + " " + F(N.z) + "\n";
        t += "p E12 111 " + F(M.x) + " " + F(M.y) + " " + F(M.z) + "\n";
        obs += "dNormale E10 E90 100.0\n";
        obs += "dEbene E10 E12 -2.0\n";
    }
    // 3D circle in E10: centre and a point 5 m away in the plane.
    {
        const V3 c = 10.0 * n + 3.0 * e - 4.0 * f;
        const V3 p = c + 5.0 * unit(2.0 * e + f);
        t += Punkt("K0", c) + Punkt("K1", p);
        t += "p R3 1 5.0\n";
        obs += "Kreis3D R3 E10 K0 K1 0.0\n";
    }
    // Sphere of radius 5 about S0.
    {
        const V3 c = {3500100.0, 5600200.0, 120.0};
        t += Punkt("S0", c, "11", "1") + Punkt("S1", c + V3{3.0, 0.0, 4.0});
        t += "p R2 1 5.0\n";
        obs += "Kugel R2 S0 S1 0.0\n";
    }
    // Spherical coordinates about the 3D point X0: radius 7, elevation 30 gon,
    // azimuth 70 gon.
    {
        const V3 c = {1000.0, 2000.0, 300.0};
        t += "K X0 111 " + F(c.x) + " " + F(c.y) + " " + F(c.z) + "\n";
        t += "p R4 1 7.0\np U1 11 30.0 70.0\n";
        const double a1 = 30.0 * M_PI / 200.0, a2 = 70.0 * M_PI / 200.0;
        obs += "XKugel R4 X0 U1 " + F(c.x + 7.0 * std::cos(a1) * std::cos(a2)) + "\n";
        obs += "YKugel R4 X0 U1 " + F(c.y + 7.0 * std::cos(a1) * std::sin(a2)) + "\n";
        obs += "ZKugel R4 X0 U1 " + F(c.z + 7.0 * std::sin(a1)) + "\n";
    }
    // Straight line through G0 with azimuth 60 gon and elevation 15 gon; G1
    // lies 2 m off it.
    {
        const double a = 60.0 * M_PI / 200.0, b = 15.0 * M_PI / 200.0;
        const V3 dir = {std::cos(b) * std::sin(a), std::cos(b) * std::cos(a), std::sin(b)};
        const V3 p0 = {400.0, 500.0, 60.0};
        const V3 off = unit(cross(dir, {0.0, 0.0, 1.0}));
        t += Punkt("G0", p0) + Punkt("G1", p0 + 8.0 * dir + 2.0 * off);
        t += "p L1 11 60.0 15.0\n";
        obs += "Gerade L1 G0 G1 2.0\n";
    }
    // Cylinder of radius 3 about an axis turned by 30 and 20 gon.
    {
        const double r = 3.0, c1 = 1.5, c2 = -2.0, a = 30.0 * M_PI / 200.0, b = 20.0 * M_PI / 200.0;
        const V3 row1 = {std::cos(a), -std::sin(a) * std::sin(b), std::sin(a) * std::cos(b)};
        const V3 row2 = {0.0, std::cos(b), std::sin(b)};
        const V3 row3 = cross(row1, row2);
        const double th = 0.7;
        const V3 p = (c1 + r * std::cos(th)) * row1 + (c2 + r * std::sin(th)) * row2 + 4.0 * row3;
        t += Punkt("Z0", p);
        t += "p Z1 11111 3.0 1.5 -2.0 30.0 20.0\n";
        obs += "Zylinder Z1 Z0 0.0\n";
    }
    // Local system L near the sphere: q = T + m R p with R in OmegaPhiKappa;
    // the sphere R2 about S0 and the plane E10 through the mapped points.
    {
        const double T[3] = {3500000.0, 5600000.0, 100.0}, m = 1.00002;
        const double a[3] = {1.2 * M_PI / 200.0, -0.7 * M_PI / 200.0, 13.5 * M_PI / 200.0};
        double R[3][3];
        OmegaPhiKappa(a[0], a[1], a[2], R);
        auto local = [&](V3 q) {
            const double d[3] = {q.x - T[0], q.y - T[1], q.z - T[2]};
            V3 p = {0, 0, 0};
            p.x = (R[0][0] * d[0] + R[1][0] * d[1] + R[2][0] * d[2]) / m;
            p.y = (R[0][1] * d[0] + R[1][1] * d[1] + R[2][1] * d[2]) / m;
            p.z = (R[0][2] * d[0] + R[1][2] * d[1] + R[2][2] * d[2]) / m;
            return p;
        };
        const V3 s = local(V3{3500100.0, 5600200.0, 120.0} + V3{0.0, 5.0, 0.0});
        const V3 pe = local(10.0 * n - 12.0 * e + 7.0 * f);
        t += "T L 1111111 3500000.0 5600000.0 100.0 1.2 -0.7 13.5 1.00002\n";
        obs += "y L\n";
        obs += "K LS 111 " + F(s.x) + " " + F(s.y) + " " + F(s.z) + "\n";
        obs += "K LE 111 " + F(pe.x) + " " + F(pe.y) + " " + F(pe.z) + "\n";
        obs += "Kugel R2 S0 LS 0.0\n";
        obs += "Ebene E10 LE 0.0\n";
    }
    return t + obs + ".End\n";
}

// The photo network, in the AzimuthTiltSwing convention, so that the rotation
// sets hold azimuth, tilt and swing themselves: two photos of one camera with
// distortion; the object points are put on the rays of chosen image points.
struct Bild {
    double x, y;
};
struct Kamera {
    double v[12];
};

void Verzeichnung(const Kamera& k, double x, double y, double* dx, double* dy)
{
    const double X = x - k.v[2], Y = y - k.v[3], r = std::hypot(X, Y);
    const double rr = k.v[4] * r + k.v[5] * r * r + k.v[6] * r * r * r + k.v[7] * r * r * r * r;
    *dx = rr * X + k.v[8] * (r * r + 2 * X * X) + 2 * k.v[9] * X * Y - k.v[10] * X + k.v[11] * Y;
    *dy = rr * Y + k.v[9] * (r * r + 2 * Y * Y) + 2 * k.v[8] * X * Y + k.v[11] * Y;
}

std::string PhotoNetz()
{
    const Kamera k = {{1200.0, 2.0, 3.0, -4.0, 2e-7, 1e-10, 0.0, 0.0, 1e-6, -2e-6, 1e-4, 2e-4}};
    std::string t = ".Ausgleichung\nRotationsMatrixTyp = AzimuthTiltSwing\n.End\n.Datumspunkte\n.End\n";
    t += "C K1 111111111111";
    for (double v : k.v)
        t += " " + F(v);
    t += "\n";
    struct Foto {
        const char* name;
        V3 o;
        double ats[3];  // gon
    };
    // Azimuths 199 and 201 gon: their difference crosses the half turn.
    const Foto fotos[2] = {{"O1", {1000.0, 2000.0, 150.0}, {199.0, 12.0, 5.0}},
                           {"O2", {1060.0, 2010.0, 152.0}, {201.0, 9.0, -3.0}}};
    std::string obs = ".Beobachtungen\n";
    const Bild bilder[2][2] = {{{-150.0, 120.0}, {80.0, 60.0}}, {{-30.0, -90.0}, {140.0, 10.0}}};
    const char* punkte[2] = {"P1", "P2"};
    V3 P[2];
    for (int i = 0; i < 2; ++i) {
        const Foto& fo = fotos[i];
        t += Punkt(fo.name, fo.o, "11", "1");
        t += std::string("p W") + std::to_string(i + 1) + " 111 " + F(fo.ats[0]) + " " + F(fo.ats[1]) + " " +
             F(fo.ats[2]) + "\n";
    }
    double R0[9];
    RotationsMatrixVon(1, R0, fotos[0].ats[0] * M_PI / 200.0, fotos[0].ats[1] * M_PI / 200.0,
                       fotos[0].ats[2] * M_PI / 200.0);
    for (int j = 0; j < 2; ++j) {
        // (u, v, w) of the image point, w = -1; P = O + 60 R (u, v, w).
        const Bild b = bilder[0][j];
        const double u = -(b.x - k.v[2]) / k.v[0], v = -(b.y - k.v[3]) / (k.v[0] + k.v[1]), w = -1.0;
        const V3 d = {R0[0] * u + R0[1] * v + R0[2] * w, R0[3] * u + R0[4] * v + R0[5] * w,
                      R0[6] * u + R0[7] * v + R0[8] * w};
        P[j] = fotos[0].o + 60.0 * d;
        t += Punkt(punkte[j], P[j]);
    }
    // Photo 1 observes both points at their chosen image points; photo 2 takes
    // its image points from the collinearity written out here.
    double R1[9];
    RotationsMatrixVon(1, R1, fotos[1].ats[0] * M_PI / 200.0, fotos[1].ats[1] * M_PI / 200.0,
                       fotos[1].ats[2] * M_PI / 200.0);
    for (int i = 0; i < 2; ++i) {
        obs += std::string("I ") + fotos[i].name + " K1 W" + std::to_string(i + 1) + "\n";
        const double* Rm = i == 0 ? R0 : R1;
        for (int j = 0; j < 2; ++j) {
            const V3 d = P[j] - fotos[i].o;
            const double u = Rm[0] * d.x + Rm[3] * d.y + Rm[6] * d.z;
            const double v = Rm[1] * d.x + Rm[4] * d.y + Rm[7] * d.z;
            const double w = Rm[2] * d.x + Rm[5] * d.y + Rm[8] * d.z;
            const double x = k.v[0] * u / w + k.v[2], y = (k.v[0] + k.v[1]) * v / w + k.v[3];
            if (i == 0) {
                EXPECT_NEAR(x, bilder[0][j].x, 1e-9);
                EXPECT_NEAR(y, bilder[0][j].y, 1e-9);
            }
            double dx, dy;
            Verzeichnung(k, x, y, &dx, &dy);
            obs += std::string("px ") + punkte[j] + " " + F(x + dx) + "\n";
            obs += std::string("py ") + punkte[j] + " " + F(y + dy) + "\n";
        }
    }
    obs += "dAzimuth W1 W2 2.0\n";
    obs += "dTilt W1 W2 -3.0\n";
    obs += "dSwing W1 W2 -8.0\n";
    return t + obs + ".End\n";
}

// Steps on the model's own scale: a plane vector by a part of its length,
// camera values by their kind.
double Step(int k)
{
    if (FirstRec(&Parameter)) {
        do {
            ReadRec(&Parameter);
            for (int i = 0; i < PARAM.n; ++i)
                if (PARAM.x0nr[i] == k) {
                    if (PARAM.type == kParaEbene)
                        return 1e-4 * std::hypot(std::hypot(PARAM.val[0], PARAM.val[1]), PARAM.val[2]);
                    return PARAM.type == kParaCameraRot || PARAM.type == kParaGerade ? 1e-6 : 1e-4;
                }
        } while (NextRec(&Parameter));
    }
    if (FirstRec(&Cameras)) {
        ReadRec(&Cameras);
        for (int i = 0; i < kCameraValues; ++i)
            if (CAMERA.x0nr[i] == k)
                return i < 4 ? 1e-3 : 1e-9;
    }
    if (FirstRec(&Transformation)) {
        ReadRec(&Transformation);
        for (int i = 0; i < 7; ++i)
            if (TRANS.x0nr[i] == k)
                return i < 3 ? 1e-2 : 1e-5;
    }
    return 1e-3;
}

void CheckEveryObservation(int expected)
{
    ASSERT_EQ(MWerte.count, expected);
    for (int rec = 0; rec < MWerte.count; ++rec) {
        FindRec(&MWerte, rec);
        const mwert obs = MW;
        const std::string key = TypeKey(obs);
        SCOPED_TRACE("observation " + std::to_string(rec) + " (" + key + ")");
        const Column c = Evaluate(obs);
        EXPECT_NEAR(c.l, 0.0, 1e-6);
        EXPECT_GT(c.s, 0.0);
        int nonzero = 0;
        for (int k = 0; k < anz_ubk; ++k) {
            // Five-point rule: steps large enough that rounding at Gauss-Krueger
            // magnitudes stays below the tolerance.
            const double h = Step(k);
            double f[4];
            const double at[4] = {-2.0, -1.0, 1.0, 2.0};
            double where = 0.0;
            for (int i = 0; i < 4; ++i) {
                ASSERT_TRUE(ShiftUnknown(k, (at[i] - where) * h));
                where = at[i];
                f[i] = Evaluate(obs).l;
            }
            ASSERT_TRUE(ShiftUnknown(k, -where * h));
            const double cd = -(f[0] - 8.0 * f[1] + 8.0 * f[2] - f[3]) / (12.0 * h);
            EXPECT_NEAR(c.row[k], cd, 1e-5 * (1.0 + std::fabs(cd))) << "unknown " << k;
            if (c.row[k] != 0.0)
                ++nonzero;
        }
        EXPECT_GT(nonzero, 0);
    }
}

class Shapes : public ::testing::Test {
protected:
    void TearDown() override
    {
        UnloadNetwork();
        gRotMatrixTyp = 0;
    }
};

TEST_F(Shapes, EveryShapeRowIsTheDerivativeAndAPointOnTheShapeGivesZero)
{
    LoadNetwork("shapes.nvk", ShapesNetz());
    CheckEveryObservation(14);
}

TEST_F(Shapes, EveryPhotoRowIsTheDerivativeAndAPointOnItsRayGivesZero)
{
    LoadNetwork("photos.nvk", PhotoNetz());
    ASSERT_EQ(gRotMatrixTyp, 1);
    CheckEveryObservation(11);
}

}  // namespace

namespace {

// The image of P = (10, 20, 0) from O = (0, 0, 100) with all angles 0 and
// cx = 1000: u, v, w = (10, 20, -100), so x = -100, y = -200; K1 = 1e-6 adds
// K1 r (X, Y) with r = sqrt(100^2 + 200^2).
TEST(Collinearity, ImageOfAPointWithAndWithoutRadialDistortion)
{
    gRotMatrixTyp = 0;
    double in[kCollinarInputs] = {10, 20, 0, 0, 0, 100, 0, 0, 0, 1000};
    double out[2];
    collinar_it(in, out);
    EXPECT_DOUBLE_EQ(out[0], -100.0);
    EXPECT_DOUBLE_EQ(out[1], -200.0);
    double R[9];
    RotationsMatrix(R, 0, 0, 0);
    double x, y;
    collinarfunction(in, R, &x, &y);
    EXPECT_DOUBLE_EQ(x, -100.0);
    EXPECT_DOUBLE_EQ(y, -200.0);
    in[13] = 1e-6;
    collinar_it(in, out);
    EXPECT_NEAR(out[0], -100.022361, 5e-7);
    EXPECT_NEAR(out[1], -200.044721, 5e-7);
    const double r = std::sqrt(50000.0);
    EXPECT_NEAR(out[0], -100.0 - 1e-6 * r * 100.0, 1e-12);
    EXPECT_NEAR(out[1], -200.0 - 1e-6 * r * 200.0, 1e-12);
}

// The distortion terms one by one at X = 3, Y = 4 (r = 5) about the
// principal point (1, 2).
TEST(Collinearity, DistortionTermsOneByOne)
{
    struct Case {
        int which;  // index of the camera value set to `value`
        double value, dx, dy;
    };
    const Case cases[] = {
        {13, 1e-3, 1e-3 * 5 * 3, 1e-3 * 5 * 4},            // K1 r
        {14, 1e-3, 1e-3 * 25 * 3, 1e-3 * 25 * 4},          // K2 r^2
        {15, 1e-3, 1e-3 * 125 * 3, 1e-3 * 125 * 4},        // K3 r^3
        {16, 1e-3, 1e-3 * 625 * 3, 1e-3 * 625 * 4},        // K4 r^4
        {17, 1e-3, 1e-3 * (25 + 18), 1e-3 * 2 * 3 * 4},    // P1
        {18, 1e-3, 1e-3 * 2 * 3 * 4, 1e-3 * (25 + 32)},    // P2
        {19, 1e-3, -1e-3 * 3, 0.0},                        // C1 affinity
        {20, 1e-3, 1e-3 * 4, 1e-3 * 4},                    // C2 shear
    };
    for (const Case& c : cases) {
        double in[kCollinarInputs] = {};
        in[11] = 1.0;
        in[12] = 2.0;
        in[c.which] = c.value;
        double dx, dy;
        get_distortion_beyer(4.0, 6.0, in, &dx, &dy);
        EXPECT_NEAR(dx, c.dx, 1e-12) << c.which;
        EXPECT_NEAR(dy, c.dy, 1e-12) << c.which;
    }
}

// Azimuths 199 and 201 gon differ by +2 gon, not by -398.
TEST(RotationDifference, AcrossTheHalfTurnByWholeTurns)
{
    gRotMatrixTyp = 1;
    const double g = M_PI / 200.0;
    const double in[6] = {199 * g, 12 * g, 5 * g, 201 * g, 9 * g, -3 * g};
    double out[3];
    deltadirection_it(in, out);
    EXPECT_NEAR(out[0] / g, 2.0, 1e-9);
    EXPECT_NEAR(out[1] / g, -3.0, 1e-9);
    EXPECT_NEAR(out[2] / g, -8.0, 1e-9);
    const double back[6] = {in[3], in[4], in[5], in[0], in[1], in[2]};
    deltadirection_it(back, out);
    EXPECT_NEAR(out[0] / g, -2.0, 1e-9);
    gRotMatrixTyp = 0;
}

// The plane relations on their own: parallel planes at 10 and 12 m, and
// perpendicular ones; N = 0 never reached by the steps of a far plane.
TEST(PlaneModels, AnglesDistancesAndFarPlanes)
{
    const double par[6] = {0, 0, 0.1, 0, 0, 1.0 / 12.0};
    double out;
    dnormale_it(par, &out);
    EXPECT_NEAR(out, 0.0, 1e-6);
    debene_it(par, &out);
    EXPECT_NEAR(out, -2.0, 1e-12);
    const double perp[6] = {0.1, 0, 0, 0, 0.2, 0};
    dnormale_it(perp, &out);
    EXPECT_NEAR(out, 100.0, 1e-9);
    // d = 6e6 m and 6e6 + 1 m: d(1/|N|)/dNc = -1/Nc^2 = -d^2.
    const double far[6] = {0, 0, 1.0 / 6e6, 0, 0, 1.0 / (6e6 + 1.0)};
    double df[6];
    get_debene_driver(far, df);
    for (double v : df)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(df[2] / -(6e6 * 6e6), 1.0, 1e-6);
    EXPECT_NEAR(df[5] / ((6e6 + 1) * (6e6 + 1)), 1.0, 1e-6);
    // The unit normal and distance of the far plane: dd/dNc = -d^2 as well.
    double J[12];
    double x[3] = {0, 0, 1.0 / 6e6};
    const double h[3] = {1e-3 / 6e6, 1e-3 / 6e6, 1e-3 / 6e6};
    numdiff(toNormaleAbstand_it, 3, 4, x, h, J);
    EXPECT_NEAR(J[2 * 4 + 3] / -(6e6 * 6e6), 1.0, 1e-6);
}

// The two components of a point's offset from a line: their length is the
// distance |e x (P1 - P0)|, and the analytic Jacobian is the five-point
// difference of the model, also on the line itself, where the distance has
// no derivative.
TEST(LineModel, ComponentsAcrossTheLineAndTheirDerivatives)
{
    struct Case {
        const char* what;
        double a, b;  // radians
        V3 p0, off;   // P1 = P0 + 12 e + off
    };
    const Case cases[] = {
        {"point on the line", 0.7, 0.3, {100.0, 200.0, 50.0}, {0.0, 0.0, 0.0}},
        {"point off the line", 0.7, 0.3, {100.0, 200.0, 50.0}, {0.4, -0.3, 0.2}},
        {"steep line", 4.0, -1.2, {3500000.0, 5600000.0, 300.0}, {-0.05, 0.02, 0.01}},
        {"horizontal line", 2.5, 0.0, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const V3 e = {std::cos(c.b) * std::sin(c.a), std::cos(c.b) * std::cos(c.a), std::sin(c.b)};
        const V3 p1 = c.p0 + 12.0 * e + c.off;
        double in[8] = {c.a, c.b, c.p0.x, c.p0.y, c.p0.z, p1.x, p1.y, p1.z};
        double out[2], df[16];
        gerade_it(in, out);
        const V3 across = cross(e, p1 - c.p0);
        EXPECT_NEAR(std::hypot(out[0], out[1]), std::sqrt(dot(across, across)), 1e-9);
        get_gerade_driver(in, df);
        for (int j = 0; j < 8; ++j) {
            const double h = j < 2 ? 1e-3 : 1.0;  // the components are linear in the points
            double f[4][2];
            const double at[4] = {-2.0, -1.0, 1.0, 2.0};
            const double keep = in[j];
            for (int i = 0; i < 4; ++i) {
                in[j] = keep + at[i] * h;
                gerade_it(in, f[i]);
            }
            in[j] = keep;
            for (int k = 0; k < 2; ++k) {
                const double cd = (f[0][k] - 8.0 * f[1][k] + 8.0 * f[2][k] - f[3][k]) / (12.0 * h);
                EXPECT_NEAR(df[2 * j + k], cd, 1e-8 * (1.0 + std::fabs(cd))) << "input " << j << " output " << k;
            }
        }
    }
}

// Two points observed on a line take two rows each, a point observed at 2 m
// from it one row: every column of the design matrix is the negated central
// difference of its reduced observation, both rows of a point carry its
// cofactor, and the reduced observations of a point off the line are the
// components of its offset, of the length of its distance.
TEST_F(Shapes, PointsOnALineTakeTwoRowsOfTheDesignMatrix)
{
    const double a = 0.7, b = 0.3;
    const V3 e = {std::cos(b) * std::sin(a), std::cos(b) * std::cos(a), std::sin(b)};
    const V3 h = {std::cos(a), -std::sin(a), 0.0};
    const V3 p0 = {100.0, 200.0, 50.0};
    const V3 q1 = p0 + 20.0 * e + V3{0.01, -0.02, 0.03};
    const V3 q2 = p0 + 30.0 * e + 2.0 * h;
    const std::string text = ".Datumspunkte\n.End\n" + Punkt("G0", p0, "11", "0") + Punkt("Q0", p0 - 10.0 * e, "00", "0") +
                             Punkt("Q1", q1, "00", "1") + Punkt("Q2", q2, "00", "0") +
                             "p L 11 44.5 19.2\ns Gerade 0.003 0\n.Beobachtungen\nGerade L G0 Q0 0.0\n"
                             "Gerade L G0 Q1 0.0\nGerade L G0 Q2 2.0\n.End\n";
    LoadNetwork("gerade.nvk", text);
    MakeAMatrix(false, true);
    ASSERT_EQ(anz_mw, 3);
    ASSERT_EQ(anz_zeilen, 5);
    ASSERT_EQ(ZeilenAnzahl(), 5);
    ASSERT_EQ(A.cols, 5);
    ASSERT_EQ(kl.rows, 5);
    const double q = Qll.factor * Qll.Get(&Qll, 0, 0);
    EXPECT_NEAR(q, std::pow(faktor * 0.003, 2), 1e-12);
    for (int r = 1; r < 5; ++r)
        EXPECT_DOUBLE_EQ(Qll.factor * Qll.Get(&Qll, r, r), q) << r;
    // The line as loaded, in radians: Q1's offset from it.
    FindRec(&Parameter, FindParamName("L"));
    const double la = PARAM.val[0], lb = PARAM.val[1];
    const V3 el = {std::cos(lb) * std::sin(la), std::cos(lb) * std::cos(la), std::sin(lb)};
    const V3 c1 = cross(el, q1 - p0);
    EXPECT_NEAR(std::hypot(Wert(&kl, 2, 0), Wert(&kl, 3, 0)), std::sqrt(dot(c1, c1)), 1e-9);
    std::vector<std::vector<double>> rows(anz_ubk, std::vector<double>(5));
    std::vector<double> l0(5);
    for (int r = 0; r < 5; ++r)
        l0[r] = Wert(&kl, r, 0);
    for (int k = 0; k < anz_ubk; ++k)
        for (int r = 0; r < 5; ++r)
            rows[k][r] = Wert(&A, k, r);
    for (int k = 0; k < anz_ubk; ++k) {
        const double step = StepFor(k) * 0.1;
        double lp[5], lm[5];
        ASSERT_TRUE(ShiftUnknown(k, step));
        MakeAMatrix(false, false);
        for (int r = 0; r < 5; ++r)
            lp[r] = Wert(&kl, r, 0);
        ASSERT_TRUE(ShiftUnknown(k, -2.0 * step));
        MakeAMatrix(false, false);
        for (int r = 0; r < 5; ++r)
            lm[r] = Wert(&kl, r, 0);
        ASSERT_TRUE(ShiftUnknown(k, step));
        for (int r = 0; r < 5; ++r) {
            const double cd = -(lp[r] - lm[r]) / (2.0 * step);
            EXPECT_NEAR(rows[k][r], cd, 1e-6 * (1.0 + std::fabs(cd))) << "unknown " << k << " row " << r;
        }
    }
}

class LocalShapes : public ::testing::Test {
protected:
    void TearDown() override { UnloadNetwork(); }
};

const char* const kLocal = R"(.Datumspunkte
.End
P S0 11 5600200.0 3500100.0
H S0 1 120.0
P G0 11 100.0 100.0
H G0 1 10.0
p R2 1 5.0
p L1 11 60.0 15.0
p Z1 11111 3.0 1.5 -2.0 30.0 20.0
p E1 111 0.0 0.0 0.1
A L 111111111111 3500000.0 5600000.0 100.0 0 0 0 0 0 0 1 1 1
.Beobachtungen
y L
K LS 000 100.0 205.0 20.0
Kugel R2 S0 LS 0.0
Ebene E1 LS 0.0
Gerade L1 G0 LS 0.0
Zylinder Z1 LS 0.0
.End
)";

mwert Record(int rec)
{
    FindRec(&MWerte, rec);
    return MW;
}

TEST_F(LocalShapes, AffineSystemAndLinesOrCylindersOfLocalPointsStop)
{
    LoadNetwork("local.nvk", kLocal);
    MatInit(&A, SPARSE_TYP, anz_ubk, 1, 1.0);
    double l, s;
    const mwert kugel = Record(0), ebene = Record(1), gerade = Record(2), zylinder = Record(3);
    Znum = kugel.line;
    EXPECT_EXIT(Get_A_Kugel(0, kugel, &l, &s), ::testing::ExitedWithCode(1), "affin");
    Znum = ebene.line;
    EXPECT_EXIT(Get_A_PassEbene(0, ebene, &l, &s), ::testing::ExitedWithCode(1), "affin");
    Znum = gerade.line;
    EXPECT_EXIT(Get_A_PassGerade(0, gerade, &l, &s), ::testing::ExitedWithCode(1),
                "Zeile 17.*Gerade.*lokalen Systems");
    Znum = zylinder.line;
    EXPECT_EXIT(Get_A_PassZylinder(0, zylinder, &l, &s), ::testing::ExitedWithCode(1),
                "Zeile 18.*Zylinder.*lokalen Systems");
    // A missing system transformation is a missing record.
    mwert ohne = kugel;
    ohne.system = PointNameIDX("S0");
    EXPECT_EXIT(Get_A_Kugel(0, ohne, &l, &s), ::testing::ExitedWithCode(17), "");
}

}  // namespace

namespace {

// Cofactors of a plane's unit normal and distance: with N = (0, 0, 1/d) and
// Qnn = q I, dn/dN = diag(d, d, 0) and dd/dN = (0, 0, -d^2), so the variances
// are d^2 q, d^2 q, 0 and d^4 q, for a near plane and for one 6e6 m away.
TEST(PlaneCofactors, NormalAndDistanceOfNearAndFarPlanes)
{
    mach_eps = std::ldexp(1.0, -52);
    for (double d : {10.0, 6e6}) {
        SCOPED_TRACE(d);
        const double q = 1e-6 / (d * d * d * d);  // sd(d) = 1 mm
        MatDef(&Qxx, "qxx.mat");
        MatInit(&Qxx, SYM_TYP, 3, 3, 1.0);
        for (int i = 0; i < 3; ++i)
            Qxx.Put(&Qxx, i, i, q);
        _para plane{};
        plane.n = 3;
        plane.val[2] = 1.0 / d;
        for (int i = 0; i < 3; ++i)
            plane.x0nr[i] = i;
        matrix Q{};
        MatDef(&Q, "t_qff.mat");
        toNormaleAbstandFFG(&plane, &Q);
        auto at = [&](int i, int j) { return Q.factor * Q.Get(&Q, std::min(i, j), std::max(i, j)); };
        EXPECT_NEAR(at(0, 0) / (d * d * q), 1.0, 1e-6);
        EXPECT_NEAR(at(1, 1) / (d * d * q), 1.0, 1e-6);
        EXPECT_NEAR(at(2, 2), 0.0, 1e-12 * d * d * q);
        EXPECT_NEAR(at(3, 3) / (d * d * d * d * q), 1.0, 1e-6);
        EXPECT_NEAR(at(0, 3), 0.0, 1e-9 * d * d * d * q);
        MatExit(&Q);
        MatExit(&Qxx);
    }
}

}  // namespace
