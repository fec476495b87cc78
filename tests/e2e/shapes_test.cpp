// Fitted shapes and photos adjusted end to end on noise-free networks whose
// true values are known, from perturbed start values: a sphere in the
// network and seen from a local system, a plane at Gauss-Krueger distance
// from the origin, rotation differences across the half turn, and two photos
// of one camera with the camera distortion files of -p.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "adjust/engine.h"
#include "model/driver.h"
#include "model/names.h"
#include "model/network.h"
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

}  // namespace
