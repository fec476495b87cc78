// Fitted shapes and photos adjusted end to end on noise-free networks whose
// true values are known, from perturbed start values: a sphere in the
// network and seen from a local system, a plane at Gauss-Krueger distance
// from the origin, rotation differences across the half turn, and two photos
// of one camera with the camera distortion files of -p.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "adjust/engine.h"
#include "model/names.h"
#include "model/network.h"
#include "model/options.h"
#include "model/typtab.h"
#include "support/angles.h"
#include "tests/adjust/network_fixture.h"
#include "tests/e2e/run_gelvo.h"

namespace {

std::string F(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.10f", v);
    return b;
}

class ShapesEndToEnd : public ::testing::Test {
protected:
    void Adjust(const std::string& text)
    {
        isIteration = true;
        Iterationen[kIterEndL2] = {20, 1e-10, 0, 0.0};
        LoadNetwork("netz.nvk", text);
        loaded = true;
        AusgleichungL2();
    }
    void TearDown() override
    {
        if (loaded)
            UnloadNetwork();
        isIteration = false;
        gRotMatrixTyp = 0;
    }
    static _para Set(const char* name)
    {
        FindRec(&Parameter, FindParamName(name));
        return PARAM;
    }
    static double MaxResidual()
    {
        double m = 0.0;
        if (FirstRec(&MWerte)) {
            do {
                ReadRec(&MWerte);
                m = std::max(m, std::fabs(MW.v));
            } while (NextRec(&MWerte));
        }
        return m;
    }
    bool loaded = false;
};

// Eight fixed points on a sphere of radius 5 about (east 1000, north 2000,
// height 100), at offsets of whole decimetres so that the input form keeps
// them exactly; centre and radius start off by decimetres. `local` puts the
// points into a local system tied in by the identity.
std::string Kugel(bool local)
{
    const double c[3] = {1000.0, 2000.0, 100.0};
    const double off[8][3] = {{5, 0, 0}, {-5, 0, 0}, {0, 5, 0}, {0, -5, 0},
                              {0, 0, 5}, {0, 0, -5}, {3, 0, 4}, {0, -4, 3}};
    std::string t = ".Datumspunkte\n.End\nP M 11 2000.2 1000.3\nH M 1 99.6\np R 1 4.6\n";
    std::string pts, obs;
    for (int i = 0; i < 8; ++i) {
        const double p[3] = {c[0] + off[i][0], c[1] + off[i][1], c[2] + off[i][2]};
        const std::string name = "P" + std::to_string(i);
        if (local)
            pts += "K " + name + " 000 " + F(p[0]) + " " + F(p[1]) + " " + F(p[2]) + "\n";
        else
            pts += "P " + name + " 00 " + F(p[1]) + " " + F(p[0]) + "\nH " + name + " 0 " + F(p[2]) + "\n";
        obs += "Kugel R M " + name + " 0.0\n";
    }
    if (local)
        return t + "T L 0000000 0 0 0 0 0 0 1\n.Beobachtungen\ny L\n" + pts + obs + ".End\n";
    return t + pts + ".Beobachtungen\n" + obs + ".End\n";
}

TEST_F(ShapesEndToEnd, SphereRecoversCentreAndRadiusAlsoFromALocalSystem)
{
    double result[2][4];
    for (int local = 0; local < 2; ++local) {
        SCOPED_TRACE(local ? "local system" : "network");
        Adjust(Kugel(local == 1));
        FindRec(&PunktListe, PointNameIDX("M"));
        const punkt M = PKT;
        FindRec(&HoehenListe, PointNameIDX("M"));
        const double h = HOEHE.h[0];
        const double r = Set("R").val[0];
        EXPECT_NEAR(M.c[1], 1000.0, 1e-4);
        EXPECT_NEAR(M.c[0], 2000.0, 1e-4);
        EXPECT_NEAR(h, 100.0, 1e-4);
        EXPECT_NEAR(r, 5.0, 1e-4);
        EXPECT_LT(MaxResidual(), 1e-4);
        result[local][0] = M.c[0];
        result[local][1] = M.c[1];
        result[local][2] = h;
        result[local][3] = r;
        UnloadNetwork();
        loaded = false;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(result[1][i], result[0][i], 1e-9) << i;
}

// Six fixed points on a wall at Gauss-Krueger coordinates: unit normal n, d
// about 6.6e6 m. The plane vector N = n / d starts tilted and shifted by
// about a metre.
TEST_F(ShapesEndToEnd, PlaneAtGaussKruegerCoordinatesConverges)
{
    const double n[3] = {0.53, 0.848, 0.0};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1]);
    const double u[3] = {n[0] / len, n[1] / len, 0.0};       // unit normal
    const double e[3] = {-u[1], u[0], 0.0}, f[3] = {0, 0, 1};  // in the wall
    const double base[3] = {3500000.0, 5600000.0, 100.0};
    double d = 0.0;
    for (int i = 0; i < 3; ++i)
        d += u[i] * base[i];
    std::string t = ".Datumspunkte\n.End\n";
    std::string obs = ".Beobachtungen\n";
    const double ab[6][2] = {{0, 0}, {12, 3}, {-8, 5}, {20, -2}, {5, 9}, {-15, -4}};
    for (int i = 0; i < 6; ++i) {
        double p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = base[k] + ab[i][0] * e[k] + ab[i][1] * f[k];
        const std::string name = "W" + std::to_string(i);
        t += "P " + name + " 00 " + F(p[1]) + " " + F(p[0]) + "\nH " + name + " 0 " + F(p[2]) + "\n";
        obs += "Ebene N " + name + " 0.0\n";
    }
    // Start: the normal tilted by 1e-6 rad in the horizontal and 2e-7 up, the
    // distance 1 m long.
    const double N0[3] = {(u[0] + 1e-6 * e[0]) / (d + 1.0), (u[1] + 1e-6 * e[1]) / (d + 1.0), 2e-7 / (d + 1.0)};
    char line[160];
    std::snprintf(line, sizeof line, "p N 111 %.17g %.17g %.17g\n", N0[0], N0[1], N0[2]);
    Adjust(t + line + obs + ".End\n");
    EXPECT_LT(MaxResidual(), 1e-4);
    const _para N = Set("N");
    const double norm = std::hypot(std::hypot(N.val[0], N.val[1]), N.val[2]);
    EXPECT_NEAR(1.0 / norm, d, 1e-4);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(N.val[i] / norm, u[i], 1e-9) << i;
    EXPECT_LT(Iterationen[kIterEndL2].done, 10);
}

// Rotation sets of two photos in the AzimuthTiltSwing convention at 199 and
// 201.05 gon, the first fixed; two observed differences of +2 gon bring the
// second to 201 gon.
TEST_F(ShapesEndToEnd, AzimuthDifferenceAcrossTheHalfTurn)
{
    Adjust(".Ausgleichung\nRotationsMatrixTyp = AzimuthTiltSwing\n.End\n.Datumspunkte\n.End\n"
           "C K 000000000000 1000 0 0 0 0 0 0 0 0 0 0 0\nP O1 00 0 0\nH O1 0 0\nP O2 00 10 0\nH O2 0 0\n"
           "p W1 000 199.0 10.0 5.0\np W2 100 201.05 10.0 5.0\nI O1 K W1\nI O2 K W2\n"
           ".Beobachtungen\ndAzimuth W1 W2 2.0\ndAzimuth W1 W2 2.0\n.End\n");
    EXPECT_NEAR(Set("W2").val[0] * g200Rho, 201.0, 1e-6);
    EXPECT_LT(MaxResidual(), 1e-6);
}

// Two photos of one camera with radial distortion (image coordinates from an
// independent script): six object points start decimetres off.
const char* const kPhotos = R"(
.Datumspunkte
.End
C K1 000000000000 1500.0 0.0 2.0 -3.0 2e-7 0 0 0 0 0 0 0
P O1 00 2000.0000 1000.0000
H O1 0 300.0000
p W1 000 2.0000 -1.5000 30.0000
P O2 00 2010.0000 1080.0000
H O2 0 302.0000
p W2 000 -1.0000 2.5000 28.0000
P N1 11 2019.7000 990.4000
H N1 1 100.5000
P N2 11 1980.2000 1029.5000
H N2 1 110.3000
P N3 11 2040.4000 1060.3000
H N3 1 94.6000
P N4 11 1999.5000 1099.8000
H N4 1 105.2000
P N5 11 2010.1000 1040.5000
H N5 1 119.7000
P N6 11 2060.3000 1009.7000
H N6 1 90.4000
.Beobachtungen
I O1 K1 W1
px N1 53.643505186
py N1 -144.566039528
px N2 -84.599300974
py N2 271.221421372
px N3 -463.163917581
py N3 -38.122627708
px N4 -623.355301751
py N4 367.930286977
px N5 -278.093716073
py N5 99.361658048
px N6 -201.074105859
py N6 -323.488387111
I O2 K1 W2
px N1 503.490666391
py N1 -345.410138324
px N2 387.008335410
py N2 46.090202101
px N3 -22.690807291
py N3 -257.495728059
px N4 -167.320400462
py N4 135.018347872
px N5 234.965271197
py N5 -138.465882547
px N6 234.160508048
py N6 -525.809498734
.End
)";

TEST_F(ShapesEndToEnd, TwoPhotosRecoverTheirObjectPoints)
{
    Adjust(kPhotos);
    struct Soll {
        const char* name;
        double e, n, h;
    };
    const Soll soll[] = {{"N1", 990, 2020, 100}, {"N2", 1030, 1980, 110}, {"N3", 1060, 2040, 95},
                         {"N4", 1100, 2000, 105}, {"N5", 1040, 2010, 120}, {"N6", 1010, 2060, 90}};
    for (const Soll& s : soll) {
        SCOPED_TRACE(s.name);
        FindRec(&PunktListe, PointNameIDX(s.name));
        EXPECT_NEAR(PKT.c[1], s.e, 1e-5);
        EXPECT_NEAR(PKT.c[0], s.n, 1e-5);
        FindRec(&HoehenListe, PointNameIDX(s.name));
        EXPECT_NEAR(HOEHE.h[0], s.h, 1e-5);
    }
    EXPECT_LT(MaxResidual(), 1e-5);
}

std::vector<std::vector<std::string>> Words(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::vector<std::string> row;
        std::string x;
        while (w >> x)
            row.push_back(x);
        rows.push_back(row);
    }
    return rows;
}

// -p writes one line per image point and photo: with only K1 the observed
// radius exceeds the computed one by K1 r^2 (D = K1 r), and the residuals
// are near 0; the residual file repeats the observed coordinates.
TEST(CameraFiles, RadialAndResidualLinesOfTwoPhotos)
{
    e2e::Sandbox box;
    box.write("foto.nvk", kPhotos);
    const e2e::Sandbox::Result r = box.run({"foto.nvk", "-a", "-i", "-p", "-v"});
    ASSERT_EQ(r.code, 0) << r.err << box.read("gelvo.err");
    const auto radial = Words(box.read("foto.nvk.radial"));
    const auto residuum = Words(box.read("foto.nvk.residuum"));
    ASSERT_EQ(radial.size(), 12u);
    ASSERT_EQ(residuum.size(), 12u);
    // The first point seen by both photos: N1 in photo O1, then in O2.
    EXPECT_EQ(residuum[0][0], "O1");
    EXPECT_EQ(residuum[1][0], "O2");
    EXPECT_EQ(residuum[0][1], "53.643505");
    EXPECT_EQ(residuum[0][2], "-144.566040");
    EXPECT_EQ(residuum[1][1], "503.490666");
    EXPECT_NEAR(std::stod(radial[0][0]), 150.687181, 2e-6);
    EXPECT_NEAR(std::stod(radial[1][0]), 607.163943, 2e-6);
    for (std::size_t i = 0; i < radial.size(); ++i) {
        ASSERT_EQ(radial[i].size(), 4u);
        ASSERT_EQ(residuum[i].size(), 5u);
        const double rr = std::stod(radial[i][0]), D = std::stod(radial[i][1]);
        EXPECT_NEAR(D, 2e-7 * rr, 1e-6);
        EXPECT_NEAR(std::stod(radial[i][2]), 2e-7 * rr * rr, 2e-6);
        EXPECT_NEAR(std::stod(radial[i][3]), 0.0, 2e-6);
        EXPECT_NEAR(std::stod(residuum[i][3]), 0.0, 2e-6);
        EXPECT_NEAR(std::stod(residuum[i][4]), 0.0, 2e-6);
    }
}

TEST(CameraFiles, FunctionsAndMissingCamerasWriteNothing)
{
    e2e::Sandbox box;
    box.write("leer.nvk", ".Datumspunkte\n.End\nH A 0 100.0\nH B 1 101.0\nS A 00 0.0 0.0\nM B h 1.0\n");
    e2e::Sandbox::Result r = box.run({"leer.nvk", "-a", "-p", "-v"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(e2e::exists(box.path("leer.nvk.radial")));
    ASSERT_TRUE(e2e::exists(box.path("leer.nvk.residuum")));
    EXPECT_EQ(box.read("leer.nvk.radial"), "");
    EXPECT_EQ(box.read("leer.nvk.residuum"), "");
    // A px/py pair in the functions section holds values, not residuals: a
    // fixed point seen only as functions on the second photo writes no line.
    const std::string text = std::string(kPhotos) + "P N7 00 2030.0 1050.0\nH N7 0 100.0\n" +
                             ".Funktionen\nI O2 K1 W2\npx N7 0.0\npy N7 0.0\n.End\n";
    box.write("foto.nvk", text);
    r = box.run({"foto.nvk", "-a", "-i", "-p", "-v"});
    ASSERT_EQ(r.code, 0) << r.err << box.read("gelvo.err");
    EXPECT_EQ(Words(box.read("foto.nvk.radial")).size(), 12u);
    EXPECT_EQ(Words(box.read("foto.nvk.residuum")).size(), 12u);
}

// Every shape set, the camera and the photos with their rotation sets,
// written in the input form and read back, give the same listing; the input
// form of the input form is the input form.
TEST(ShapeInputForm, ReadsBackToTheSameListing)
{
    const std::string extra =
        "P G0 00 500 400\nH G0 0 60\nP G1 00 508 402\nH G1 0 61\n"
        "P E0 00 0 0\nH E0 0 10\nP E1 00 0 10\nH E1 0 10\nP E2 00 10 0\nH E2 0 10\nP E3 00 10 10\nH E3 0 10.001\n"
        "p L1 00 60.0 15.0\np Z1 00000 3.0 1.5 -2.0 30.0 20.0\np E 111 0.001 0.002 0.1001\n"
        ".Beobachtungen\nGerade L1 G0 G1 2.0\nZylinder Z1 G1 0.0\n"
        "Ebene E E0 0.0\nEbene E E1 0.0\nEbene E E2 0.0\nEbene E E3 0.0\n.End\n";
    const std::string photos = kPhotos;
    std::string sphere = Kugel(false);
    sphere.erase(0, std::string(".Datumspunkte\n.End\n").size());
    e2e::Sandbox box;
    box.write("a.nvk", photos + sphere + extra);
    ASSERT_EQ(box.run({"a.nvk", "-ob.nvk", "-v"}).code, 0) << box.read("gelvo.err");
    ASSERT_EQ(box.run({"b.nvk", "-oc.nvk", "-v"}).code, 0) << box.read("gelvo.err");
    EXPECT_EQ(e2e::Body(box.read("c.nvk")), e2e::Body(box.read("b.nvk")));
    const std::string b = box.read("b.nvk");
    for (const char* set : {"R", "L1", "Z1", "E", "W1", "W2"})
        EXPECT_NE(b.find(std::string(set) + " "), std::string::npos) << set;
    ASSERT_EQ(box.run({"a.nvk", "-a", "-i", "-ola.txt", "-v"}).code, 0) << box.read("gelvo.err");
    ASSERT_EQ(box.run({"b.nvk", "-a", "-i", "-olb.txt", "-v"}).code, 0) << box.read("gelvo.err");
    const std::string la = box.read("la.txt");
    for (const char* title : {";--- radius  ---", ";--- Ebene ---", ";--- Gerade ---", ";--- Zylinder ---",
                              "; Normlenvektor/Abstand", ";Cameras"})
        EXPECT_NE(la.find(title), std::string::npos) << title;
    EXPECT_EQ(e2e::Body(box.read("lb.txt")), e2e::Body(la));
}

// A line fitted to points of a local system has no model: the run stops and
// names the line.
TEST(LocalLine, StopsWithItsMessage)
{
    e2e::Sandbox box;
    box.write("gerade.nvk", ".Datumspunkte\n.End\nP G0 00 100 100\nH G0 0 10\np L 11 50 10\n"
                            "T S 0000000 0 0 0 0 0 0 1\n.Beobachtungen\ny S\nK Q 000 110 110 12\n"
                            "Gerade L G0 Q 0.0\n.End\n");
    const e2e::Sandbox::Result r = box.run({"gerade.nvk", "-a", "-v"});
    EXPECT_EQ(r.code, 1);
    const std::string err = box.read("gelvo.err");
    EXPECT_NE(err.find("Zeile 10"), std::string::npos) << err;
    EXPECT_NE(err.find("Gerade: Punkte eines lokalen Systems"), std::string::npos) << err;
}

// Eigenvalues in ascending order and the unit eigenvectors (the columns of
// V) of a symmetric 3 x 3 matrix, by cyclic Jacobi rotations.
void Eigen3(const double M[3][3], double val[3], double V[3][3])
{
    double a[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            a[i][j] = M[i][j];
            V[i][j] = i == j ? 1.0 : 0.0;
        }
    for (int sweep = 0; sweep < 60; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        const double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
        if (off <= 1e-32 * diag)
            break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0.0)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double kp = a[k][p], kq = a[k][q];
                    a[k][p] = c * kp - s * kq;
                    a[k][q] = s * kp + c * kq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double pk = a[p][k], qk = a[q][k];
                    a[p][k] = c * pk - s * qk;
                    a[q][k] = s * pk + c * qk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double kp = V[k][p], kq = V[k][q];
                    V[k][p] = c * kp - s * kq;
                    V[k][q] = s * kp + c * kq;
                }
            }
    }
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int x, int y) { return a[x][x] < a[y][y]; });
    double W[3][3];
    for (int j = 0; j < 3; ++j) {
        val[j] = a[order[j]][order[j]];
        for (int i = 0; i < 3; ++i)
            W[i][j] = V[i][order[j]];
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            V[i][j] = W[i][j];
}

using Punkte = std::vector<std::array<double, 3>>;  // east, north, height

void Schwerpunkt(const Punkte& pts, double C[3])
{
    for (int k = 0; k < 3; ++k) {
        C[k] = 0.0;
        for (const auto& p : pts)
            C[k] += p[static_cast<std::size_t>(k)] / static_cast<double>(pts.size());
    }
}

// The axes of the scatter of the points about C: eigenvalues ascending, the
// unit axes as the columns of V.
void Streuung(const Punkte& pts, const double C[3], double val[3], double V[3][3])
{
    double M[3][3] = {};
    for (const auto& p : pts)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                M[i][j] += (p[static_cast<std::size_t>(i)] - C[i]) * (p[static_cast<std::size_t>(j)] - C[j]);
    Eigen3(M, val, V);
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Distance of P from the line through P0 with azimuth a, elevation b (radians).
double Abstand(const double P[3], const double P0[3], double a, double b)
{
    const double e[3] = {std::cos(b) * std::sin(a), std::cos(b) * std::cos(a), std::sin(b)};
    const double d[3] = {P[0] - P0[0], P[1] - P0[1], P[2] - P0[2]};
    const double c[3] = {e[1] * d[2] - e[2] * d[1], e[2] * d[0] - e[0] * d[2], e[0] * d[1] - e[1] * d[0]};
    return std::sqrt(Dot(c, c));
}

// Seven points along the line through E 100, N 200, H 50 with azimuth 0.7 rad
// (44.563384 gon) and elevation 0.3 rad (19.098593 gon), moved by a fixed
// pattern of offsets times `noise`, as the input holds them (four decimals,
// ten without noise).
// The line set starts at 43.9268 / 19.7352 gon; the line passes through G0,
// fixed at the true point, or with free position and a fixed height 50.
struct Gerade {
    std::string text;
    Punkte pts;
};

Gerade GeradenNetz(double noise, bool freeP0, const char* gwds = "")
{
    const double a = 0.7, b = 0.3;
    const double e[3] = {std::cos(b) * std::sin(a), std::cos(b) * std::cos(a), std::sin(b)};
    const double P0[3] = {100.0, 200.0, 50.0};
    const double t[7] = {-30, -20, -10, 5, 15, 25, 40};
    const double off[7][3] = {{2, -3, 1}, {-4, 2, 3}, {3, 3, -2}, {-1, -4, 2}, {4, 1, -3}, {-2, 3, 4}, {1, -2, -4}};
    Gerade g;
    g.text = std::string(gwds) + ".Datumspunkte\n.End\n";
    g.text += freeP0 ? "P G0 11 200.3 99.8\nH G0 0 50\n" : "P G0 00 200 100\nH G0 0 50\n";
    g.text += "p L 11 43.9268 19.7352\ns Gerade 0.003 0\n";
    std::string obs = ".Beobachtungen\n";
    for (int i = 0; i < 7; ++i) {
        char c[3][32];
        std::array<double, 3> p{};
        for (int k = 0; k < 3; ++k) {
            std::snprintf(c[k], sizeof c[k], noise == 0.0 ? "%.10f" : "%.4f", P0[k] + t[i] * e[k] + noise * off[i][k]);
            p[static_cast<std::size_t>(k)] = std::stod(c[k]);
        }
        g.pts.push_back(p);
        const std::string name = "Q" + std::to_string(i);
        g.text += "P " + name + " 00 " + c[1] + " " + c[0] + "\nH " + name + " 0 " + c[2] + "\n";
        obs += "Gerade L G0 " + name + " 0.0\n";
    }
    g.text += obs + ".End\n";
    return g;
}

// The orthogonal-regression line of the points: through their centroid, or
// through the fixed G0, along the principal axis of their scatter about it.
void Hauptachse(const Gerade& g, bool freeP0, double* a, double* b, double C[3])
{
    const double P0[3] = {100.0, 200.0, 50.0};
    if (freeP0)
        Schwerpunkt(g.pts, C);
    else
        std::copy(P0, P0 + 3, C);
    double val[3], V[3][3];
    Streuung(g.pts, C, val, V);
    double e[3] = {V[0][2], V[1][2], V[2][2]};
    if (e[0] + e[1] + e[2] < 0.0)
        for (double& x : e)
            x = -x;
    *a = std::atan2(e[0], e[1]);
    *b = std::asin(e[2]);
}

// The fit of the seven points with the default iterations of -i: the line
// of the orthogonal regression, without noise the true line; every residual
// the point's distance from the adjusted line; the redundancy numbers, two
// rows to a point, summing to the degrees of freedom, which count both rows;
// and s0 from the sum of the squared distances over them.
TEST(LineFit, GivesThePrincipalAxisWithinTheDefaultIterations)
{
    struct Case {
        const char* what;
        double noise;
        bool freeP0;
    };
    const Case cases[] = {{"no noise, G0 fixed", 0.0, false},
                          {"millimetres, G0 fixed", 0.001, false},
                          {"millimetres, G0 free", 0.001, true},
                          {"centimetres, G0 fixed", 0.01, false},
                          {"centimetres, G0 free", 0.01, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Gerade g = GeradenNetz(c.noise, c.freeP0);
        double a, b, C[3];
        Hauptachse(g, c.freeP0, &a, &b, C);
        if (c.noise == 0.0) {
            EXPECT_NEAR(a, 0.7, 1e-9);
            EXPECT_NEAR(b, 0.3, 1e-9);
        }
        isIteration = true;
        Iterationen[kIterEndL2] = {10, 1e-6, 0, 0.0};
        LoadNetwork("gerade.nvk", g.text);
        AusgleichungL2();
        const Iteration& it = Iterationen[kIterEndL2];
        EXPECT_LT(it.done, it.maxIter);
        EXPECT_LT(it.lastNorm, it.threshold);
        FindRec(&Parameter, FindParamName("L"));
        const double la = PARAM.val[0], lb = PARAM.val[1];
        EXPECT_NEAR(la * g200Rho, a * g200Rho, 1e-6);
        EXPECT_NEAR(lb * g200Rho, b * g200Rho, 1e-6);
        FindRec(&PunktListe, PointNameIDX("G0"));
        const double P0[3] = {PKT.c[1], PKT.c[0], 50.0};
        if (c.freeP0) {
            // G0 is where the axis through the centroid meets the height 50.
            const double s = (50.0 - C[2]) / std::sin(b);
            EXPECT_NEAR(P0[0], C[0] + s * std::cos(b) * std::sin(a), 1e-6);
            EXPECT_NEAR(P0[1], C[1] + s * std::cos(b) * std::cos(a), 1e-6);
        }
        double sumR = 0.0, sumD2 = 0.0;
        int i = 0;
        ASSERT_TRUE(FirstRec(&MWerte));
        do {
            ReadRec(&MWerte);
            const double d = Abstand(g.pts[static_cast<std::size_t>(i)].data(), P0, la, lb);
            EXPECT_NEAR(MW.v, d, 1e-9) << "Q" << i;
            EXPECT_NEAR(MW.v, Abstand(g.pts[static_cast<std::size_t>(i)].data(), C, a, b), 1e-6) << "Q" << i;
            sumR += 2.0 * MW.r;
            sumD2 += d * d;
            ++i;
        } while (NextRec(&MWerte));
        EXPECT_EQ(i, 7);
        EXPECT_EQ(anz_zeilen, 14);
        EXPECT_EQ(Freigrad, 14 - anz_ubk);
        EXPECT_NEAR(sumR, Freigrad, 1e-6);
        if (c.noise > 0.0) {
            EXPECT_NEAR(S0 * faktor * faktor / (sumD2 / (0.003 * 0.003 * Freigrad)), 1.0, 1e-6);
        }
        UnloadNetwork();
        isIteration = false;
    }
}

// Points observed at 2 m from the line, around it: one row each, the
// distance itself, which is smooth off the line; the fit gives the true line.
TEST(LineFit, PointsAtAnObservedDistanceTakeOneRowEach)
{
    const double a = 0.7, b = 0.3;
    const double e[3] = {std::cos(b) * std::sin(a), std::cos(b) * std::cos(a), std::sin(b)};
    const double u[3] = {std::cos(a), -std::sin(a), 0.0};
    const double w[3] = {-std::sin(b) * std::sin(a), -std::sin(b) * std::cos(a), std::cos(b)};
    const double P0[3] = {100.0, 200.0, 50.0};
    const double t[7] = {-30, -20, -10, 5, 15, 25, 40};
    std::string text = ".Datumspunkte\n.End\nP G0 00 200 100\nH G0 0 50\np L 11 43.9268 19.7352\n"
                       "s Gerade 0.003 0\n";
    std::string obs = ".Beobachtungen\n";
    for (int i = 0; i < 7; ++i) {
        double p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = P0[k] + t[i] * e[k] + 2.0 * (std::cos(1.1 * i) * u[k] + std::sin(1.1 * i) * w[k]);
        const std::string name = "Q" + std::to_string(i);
        text += "P " + name + " 00 " + F(p[1]) + " " + F(p[0]) + "\nH " + name + " 0 " + F(p[2]) + "\n";
        obs += "Gerade L G0 " + name + " 2.0\n";
    }
    isIteration = true;
    Iterationen[kIterEndL2] = {10, 1e-6, 0, 0.0};
    LoadNetwork("gerade.nvk", text + obs + ".End\n");
    AusgleichungL2();
    EXPECT_LT(Iterationen[kIterEndL2].done, 10);
    EXPECT_EQ(anz_zeilen, 7);
    EXPECT_EQ(Freigrad, 5);
    FindRec(&Parameter, FindParamName("L"));
    EXPECT_NEAR(PARAM.val[0] * g200Rho, 0.7 * g200Rho, 1e-6);
    EXPECT_NEAR(PARAM.val[1] * g200Rho, 0.3 * g200Rho, 1e-6);
    ASSERT_TRUE(FirstRec(&MWerte));
    do {
        ReadRec(&MWerte);
        EXPECT_NEAR(MW.v, 0.0, 1e-8);
    } while (NextRec(&MWerte));
    UnloadNetwork();
    isIteration = false;
}

double Zahl(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find(name + "=\"");
    return at == std::string::npos ? -1e300 : std::stod(text.substr(at + name.size() + 2));
}

// The run of -a -i with -X and -S: the listing's counts add up to its degrees
// of freedom with the second rows, the XML counts observations and rows, each
// listed residual is the distance of its point from the listed line and
// through G0 as listed, the XML repeats the listing's statistics, and the
// closing check of -S finds each residual in the adjusted network. Data
// snooping removes a point 20 cm off with both its rows.
TEST(LineFit, ListingStatisticsAndXmlCountTheTwoRows)
{
    struct Case {
        const char* what;
        bool outlier;
        int active, unknowns, freedom;
    };
    const Case cases[] = {{"all points", false, 7, 4, 10}, {"one outlier", true, 6, 4, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gerade g = GeradenNetz(0.001, true);
        std::vector<std::string> args = {"gerade.nvk", "-a", "-i", "-v", "-olist.txt", "-Xout.xml", "-S"};
        if (c.outlier) {
            const std::string q3 = "P Q3 00 203.6494 103.0762";
            ASSERT_NE(g.text.find(q3), std::string::npos);
            g.text.replace(g.text.find(q3), q3.size(), "P Q3 00 203.6494 103.2762");
            g.pts[3][0] += 0.2;
            args.push_back("-d2.5");
        }
        e2e::Sandbox box;
        box.write("gerade.nvk", g.text);
        const e2e::Sandbox::Result r = box.run(args);
        ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
        const std::string list = box.read("list.txt");
        char want[256];
        std::snprintf(want, sizeof want, ";  %4d Beobachtungen\n", 7);
        EXPECT_NE(list.find(want), std::string::npos) << want;
        if (c.outlier) {
            EXPECT_NE(list.find("; -   1 Ausreisser\n"), std::string::npos);
        }
        std::snprintf(want, sizeof want, "; +%4d zweite Querkomponenten (Gerade)\n; -%4d Unbekannte\n", c.active,
                      c.unknowns);
        EXPECT_NE(list.find(want), std::string::npos) << want;
        std::snprintf(want, sizeof want, "; =%4d Freiheitsgrade\n", c.freedom);
        EXPECT_NE(list.find(want), std::string::npos) << want;

        const std::string xml = box.read("out.xml");
        EXPECT_EQ(Zahl(xml, "observations_count"), c.active);
        EXPECT_EQ(Zahl(xml, "equations_count"), 2 * c.active);

        double a = 0.0, b = 0.0, P0[3] = {0.0, 0.0, 50.0};
        std::vector<std::vector<std::string>> rows;
        for (const auto& w : Words(list)) {
            if (w.size() >= 4 && w[0] == "L" && w[1] == "[gon]") {
                a = std::stod(w[2]) / g200Rho;
                b = std::stod(w[3]) / g200Rho;
            }
            if (w.size() >= 3 && w[0] == "G0" && P0[0] == 0.0) {
                P0[1] = std::stod(w[1]);
                P0[0] = std::stod(w[2]);
            }
            if (w.size() >= 6 && w[0] == "L" && w[1] == "G0" && w[3] == "Gerade")
                rows.push_back(w);
        }
        ASSERT_EQ(rows.size(), 7u);
        std::size_t at = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i][2]);
            at = xml.find("<obsresults ", at + 1);
            ASSERT_NE(at, std::string::npos);
            const std::string res = xml.substr(at, xml.find("/>", at) - at);
            const double v = std::stod(rows[i][5]);
            EXPECT_NEAR(Zahl(res, "rd") * 1000.0, v, 0.051);
            if (c.outlier && i == 3) {
                EXPECT_EQ(rows[i].back(), "DS(1)");
                EXPECT_NE(res.find("data snopping(1)"), std::string::npos);
                continue;
            }
            // Listed to 0.1 mm, G0 to 0.1 mm in each coordinate.
            EXPECT_NEAR(v, 1000.0 * Abstand(g.pts[i].data(), P0, a, b), 0.15);
            EXPECT_NEAR(Zahl(res, "r"), std::stod(rows[i][7]), 0.051);
            EXPECT_NEAR(Zahl(res, "nrd"), std::stod(rows[i][8]), 0.051);
        }
        // "Xkl=[" opens the first value, "]" closes the list.
        std::string kl = box.read("kl.m");
        ASSERT_EQ(kl.rfind("Xkl=[", 0), 0u) << kl;
        kl = kl.substr(5, kl.find(']') - 5);
        std::istringstream values(kl);
        int n = 0;
        for (double x; values >> x; ++n)
            EXPECT_LT(std::fabs(x), 1e-9);
        EXPECT_EQ(n, 2 * c.active);
    }
}

// A wall of six points at Gauss-Krueger coordinates, off its plane by a few
// millimetres: the plane vector N = n / d (1/m) has standard deviations of
// about 1e-11, which the listing shows, dense and sparse, with the
// correlations of its components, as an independent computation gives them.
// The independent one parametrises the plane by its unit normal n (two small
// turns about the other axes of the scatter) and its offset from the
// centroid C, in which the normal equations are diagonal: the variances are
// s0^2 / lambda about the axes and s0^2 / 6 for the offset; dN follows from
// N = n / (n . C + offset).
TEST(PlaneAtGaussKrueger, NoisyWallListsTheAccuraciesOfItsPlaneVector)
{
    const double len = std::hypot(0.53, 0.848);
    const double u[3] = {0.53 / len, 0.848 / len, 0.0};
    const double e[3] = {-u[1], u[0], 0.0}, f[3] = {0.0, 0.0, 1.0};
    const double base[3] = {3500000.0, 5600000.0, 100.0};
    const double ab[6][3] = {{0, 0, 2}, {12, 3, -3}, {-8, 5, 1}, {20, -2, 4}, {5, 9, -2}, {-15, -4, -1}};
    std::string text = ".Datumspunkte\n.End\ns Ebene 0.002 0\n", obs = ".Beobachtungen\n";
    Punkte pts;
    double d0 = 0.0;
    for (int k = 0; k < 3; ++k)
        d0 += u[k] * base[k];
    for (int i = 0; i < 6; ++i) {
        char c[3][32];
        std::array<double, 3> p{};
        for (int k = 0; k < 3; ++k) {
            std::snprintf(c[k], sizeof c[k], "%.4f", base[k] + ab[i][0] * e[k] + ab[i][1] * f[k] + 1e-3 * ab[i][2] * u[k]);
            p[static_cast<std::size_t>(k)] = std::stod(c[k]);
        }
        pts.push_back(p);
        const std::string name = "W" + std::to_string(i);
        text += "P " + name + " 00 " + c[1] + " " + c[0] + "\nH " + name + " 0 " + c[2] + "\n";
        obs += "Ebene N " + name + " 0.0\n";
    }
    char start[160];
    std::snprintf(start, sizeof start, "p N 111 %.17g %.17g %.17g\n", (u[0] + 1e-6 * e[0]) / (d0 + 1.0),
                  (u[1] + 1e-6 * e[1]) / (d0 + 1.0), 2e-7 / (d0 + 1.0));
    text += start + obs + ".End\n";

    double C[3], val[3], V[3][3];
    Schwerpunkt(pts, C);
    Streuung(pts, C, val, V);
    double n[3] = {V[0][0], V[1][0], V[2][0]};
    if (Dot(n, C) < 0.0)
        for (double& x : n)
            x = -x;
    const double d = Dot(n, C);
    double vv = 0.0;
    for (const auto& p : pts) {
        const double r[3] = {p[0] - C[0], p[1] - C[1], p[2] - C[2]};
        vv += Dot(n, r) * Dot(n, r);
    }
    const double s02 = vv / 3.0;
    double g[3][3], var[3];
    for (int k = 0; k < 2; ++k) {
        const double t[3] = {V[0][k + 1], V[1][k + 1], V[2][k + 1]};
        for (int i = 0; i < 3; ++i)
            g[k][i] = t[i] / d - n[i] * Dot(t, C) / (d * d);
        var[k] = s02 / val[k + 1];
    }
    for (int i = 0; i < 3; ++i)
        g[2][i] = -n[i] / (d * d);
    var[2] = s02 / 6.0;
    double cov[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                cov[i][j] += var[k] * g[k][i] * g[k][j];

    for (const char* env : {"GELVOSPARSE=2000000000", "GELVOSPARSE=0"}) {
        SCOPED_TRACE(env);
        e2e::Sandbox box;
        box.write("wand.nvk", text);
        const e2e::Sandbox::Result r = box.run({"wand.nvk", "-a", "-i", "-v", "-olist.txt"}, env);
        ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
        const auto rows = Words(box.read("list.txt"));
        std::size_t at = 0;
        while (at < rows.size() && !(rows[at].size() == 3 && rows[at][0] == ";---" && rows[at][1] == "Ebene"))
            ++at;
        ASSERT_LT(at + 5, rows.size());
        const auto& values = rows[at + 1];  // N [m] Na Nb Nc
        const auto& sigma = rows[at + 2];   // +/- sNa sNb sNc
        ASSERT_EQ(values.size(), 5u);
        ASSERT_EQ(sigma.size(), 4u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(std::stod(values[static_cast<std::size_t>(i) + 2]), n[i] / d, 1e-6 / d) << i;
            const double s = std::stod(sigma[static_cast<std::size_t>(i) + 1]);
            EXPECT_GT(s, 0.0) << i;
            EXPECT_NEAR(s / std::sqrt(cov[i][i]), 1.0, 1e-3) << i;
        }
        // "Korrelation [%]" rows: the upper triangle, dots below.
        for (int i = 0; i < 3; ++i) {
            const auto& row = rows[at + 3 + static_cast<std::size_t>(i)];
            ASSERT_EQ(row.size(), 5u);
            for (int j = i; j < 3; ++j) {
                const double want = 100.0 * cov[i][j] / std::sqrt(cov[i][i] * cov[j][j]);
                EXPECT_NEAR(std::stod(row[static_cast<std::size_t>(j) + 2]), want, 0.051) << i << " " << j;
            }
        }
    }
}

}  // namespace
