// The printers of parameter sets, EDM sets, transformations, ellipsoids and
// cameras: their exact lines in the listing and in the input form, with
// accuracies taken from a cofactor matrix set by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "MAT/matrix.h"
#include "model/names.h"
#include "model/network.h"
#include "model/typtab.h"
#include "report/params.h"
#include "support/angles.h"
#include "tests/adjust/network_fixture.h"
#include "tests/report/capture.h"

namespace {

// Matches whole lines: the newline put before the text lets its first line match too, and blanks
// at a line's end count. The order of the lines and further lines in between are not checked, so
// tests that need the exact output compare the whole text.
void ExpectLines(const std::string& text, const std::vector<std::string>& lines)
{
    for (const std::string& l : lines)
        EXPECT_NE(("\n" + text).find("\n" + l + "\n"), std::string::npos) << "missing line\n[" << l << "]\nin\n"
                                                                         << text;
}

// The tests work on the global network state: load an input, change records or cofactors, then
// capture what a printer writes. Load has to come first, because the cofactor matrix gets its size
// from the network.
class Printers : public ::testing::Test {
protected:
    void Load(const std::string& text)
    {
        LoadNetwork("printers.nvk", text);
        loaded_ = true;
        // With S0 at 1 a listed standard deviation is the plain root of its cofactor: 4e-6 m^2
        // gives 2 mm.
        S0 = 1.0;
        // Sized after the network is read, from its number of unknowns. An input with only fixed
        // values has none, and the matrix then still gets one row and column.
        MatInit(&Qxx, SYM_TYP, anz_ubk > 0 ? anz_ubk : 1, anz_ubk > 0 ? anz_ubk : 1, 1.0);
    }
    void TearDown() override
    {
        // A test that ends before its network is read has nothing to unload.
        if (loaded_)
            UnloadNetwork();
    }
    // Sets value i of transformation `name` (gon for angles).
    void SetTrans(const char* name, int i, double v)
    {
        FindRec(&Transformation, PointNameIDX(name));
        TRANS.val[i] = v;
        // pTrans is not handed a record, so the change has to be back in the store before it
        // prints.
        RewriteRec(&Transformation);
    }
    bool loaded_ = false;
};

TEST_F(Printers, SimilarityInListingAndInputForm)
{
    // The seven flags belong to the values in order: 1 is free, 0 is fixed. Here the second shift
    // and the second angle are fixed.
    Load(".Datumspunkte\n.End\nT T1 1011011 10.0 20.0 30.0 1.0 0.0 0.0 1.0\n");
    SetTrans("T1", 3, 399.0 * gRho200);  // read as 1 gon
    SetTrans("T1", 4, 350.0 * gRho200);  // fixed, read as 0
    // Listed as (1 - m) x 10^6 = -10 ppm, while the correction is m minus its start value, +10
    // ppm.
    SetTrans("T1", 6, 1.00001);
    SetTrans("T1", 0, 10.25);
    const std::string listing = Capture([](FILE* f) { pTrans(f, true, false, false); });
    // Angles above 200 gon are listed as negative: 399 becomes -1, and its correction from 1 gon
    // is -2, not +398. In the same way 350 becomes -50. Without accuracies a row ends after value
    // and correction, though the header still names all columns.
    ExpectLines(listing, {
        ";Transformation Parameter       Std.awb.        Zuschlag        Korrelation",
        ";               [m,gon,ppm]     [mm,mgon,ppm]   [m,gon,ppm]     [Prozent]",
        "            T1         10.2500          0.2500 ",
        "                       20.0000          0.0000 ",
        "                  -1.000000000    -2.000000000 ",
        "                 -50.000000000   -50.000000000 ",
        "                    -10.000000       10.000000 ",
        "; Azi/Tilt/Swing",
        "; Axis/Angle",
    });
    const std::string form = Capture([](FILE* f) { pTrans(f, false, false, false); });
    // The input form keeps the flags and the signed angles but writes the scale as a factor,
    // 1.000010, not in ppm.
    EXPECT_EQ(form, "T             T1 1011011         10.2500         20.0000         30.0000    -1.000000000"
                    "   -50.000000000     0.000000000        1.000010 \n");
}

TEST_F(Printers, AffineScalesAsFactorsWhenOneIsFarFromOne)
{
    Load(".Datumspunkte\n.End\nA TA 000000000000 0 0 0 0 0 0 0 0 0 1.0 1.002 1.0\n");
    const std::string listing = Capture([](FILE* f) { pTrans(f, true, true, false); });
    // 1.002 would be 2000 ppm. One such scale switches the unit for the whole set, so the scales
    // of exactly 1 are written as factors too, and the header says m/m. All twelve values are
    // fixed, hence dots for the accuracy and in all twelve correlation columns.
    ExpectLines(listing, {
        ";               [m,gon,m/m]     [mm,mgon,ppm]   [m,gon,m/m]     [Prozent]",
        "                      1.000000               .        0.000000   .   .   .   .   .   .   .   .   .   . "
        "  .   . ",
        "                      1.002000               .        0.000000   .   .   .   .   .   .   .   .   .   . "
        "  .   . ",
    });
    EXPECT_EQ(listing.find("Azi/Tilt/Swing"), std::string::npos);
}

// Cofactors by hand: sd(X0) = 2 mm, sd(Y0) = 4 mm, correlation 0.5 (covariance
// 4e-6); sd(e_x) = 1e-6 rad = 0.06366 mgon; sd(m) = 3e-6 = 3.00 ppm.
TEST_F(Printers, StandardDeviationsAndCorrelationsOfATransformation)
{
    Load(".Datumspunkte\n.End\nT T1 1101001 10.0 20.0 30.0 1.0 0.0 0.0 1.0\n");
    FindRec(&Transformation, PointNameIDX("T1"));
    // x0nr[i] is the row and column of value i in Qxx. Only values 0, 1, 3 and 6 are free here,
    // and just these indices are used below.
    const trans t = TRANS;
    Qxx.Put(&Qxx, t.x0nr[0], t.x0nr[0], 4e-6);
    Qxx.Put(&Qxx, t.x0nr[1], t.x0nr[1], 16e-6);
    // 4e-6 / (0.002 x 0.004) = 0.5, listed as 50 in the row of X0.
    Qxx.Put(&Qxx, t.x0nr[0], t.x0nr[1], 4e-6);
    Qxx.Put(&Qxx, t.x0nr[3], t.x0nr[3], 1e-12);
    Qxx.Put(&Qxx, t.x0nr[6], t.x0nr[6], 9e-12);
    const std::string listing = Capture([](FILE* f) { pTrans(f, true, true, false); });
    // A 0 stands between two free values without covariance; a dot marks a fixed value or a place
    // below the diagonal, so each correlation appears once.
    ExpectLines(listing, {
        "            T1         10.0000            2.00          0.0000 100  50   .   0   .   .   0 ",
        "                       20.0000            4.00          0.0000   . 100   .   0   .   .   0 ",
        "                       30.0000               .          0.0000   .   .   .   .   .   .   . ",
        "                   1.000000000            0.06     0.000000000   .   .   . 100   .   .   0 ",
        "                      0.000000            3.00        0.000000   .   .   .   .   .   . 100 ",
    });
    // A robust listing has no accuracies.
    const std::string robust = Capture([](FILE* f) { pTrans(f, true, true, true); });
    ExpectLines(robust, {"            T1         10.0000          0.0000 "});
}

TEST_F(Printers, EdmSetsInPpmOrAsFactor)
{
    Load(".Datumspunkte\n.End\na E1 100 1.000012 0.003 0.13\na E2 000 1.002 0.0 0.0\n"
         "P A 00 0 0\nP B 00 100 0\ns S 0.001\n.Beobachtungen\nS A 00 0\nM B S.E1 100.0\nM B S.E2 100.0\n"
         ".End\n");
    FindRec(&PolyApproxe, FindParamName("E1"));
    // Copied, because finding E2 puts another record into POLYAPPROX.
    polyapprox e1 = POLYAPPROX;
    Qxx.Put(&Qxx, e1.x0nr[0], e1.x0nr[0], 4e-12);
    FindRec(&PolyApproxe, FindParamName("E2"));
    polyapprox e2 = POLYAPPROX;
    ASSERT_EQ(e1.mode, kPolyEDM);
    const std::string l1 = Capture([&](FILE* f) { pPolyApproxEDM(f, &e1, true, true); });
    // The scale 1.000012 is listed as (1 - 1.000012) x 10^6 = -12 ppm, with the root of 4e-12 as 2
    // ppm. Fixed values leave the +/- row blank but still show their correction of 0.
    EXPECT_EQ(l1, "               Masstab[ppm]   Add.k. [m] Refrakt.K []\n"
                  "            E1     -12.0000       0.0030       0.1300 \n"
                  "           +/-       2.0000                           \n"
                  "             @       0.0000       0.0000       0.0000 \n"
                  "Korrelation [%]       100.0             .            .\n"
                  "Korrelation [%]            .            .            .\n"
                  "Korrelation [%]            .            .            .\n\n");
    const std::string l2 = Capture([&](FILE* f) { pPolyApproxEDM(f, &e2, true, false); });
    EXPECT_EQ(l2, "                  Masstab[]   Add.k. [m] Refrakt.K []\n"
                  "            E2  1.002000000       0.0000       0.0000 \n\n");
    const std::string f1 = Capture([&](FILE* f) { pPolyApproxEDM(f, &e1, false, false); });
    // The same set that is listed in ppm goes into the input form as a factor with nine decimals.
    EXPECT_EQ(f1, "a             E1    100  1.000012000       0.0030       0.1300 \n\n");
}

TEST_F(Printers, DefaultSetsOneValueNoTableAllFixedDots)
{
    Load(".Datumspunkte\n.End\np N1 1 5.0\np N2 00 1.5 -2.0\n");
    FindRec(&Parameter, FindParamName("N1"));
    _para n1 = PARAM;
    Qxx.Put(&Qxx, n1.x0nr[0], n1.x0nr[0], 0.25);
    FindRec(&Parameter, FindParamName("N2"));
    _para n2 = PARAM;
    // The root of 0.25 gives 0.5. A single value has nothing to correlate with, so no table
    // follows.
    EXPECT_EQ(Capture([&](FILE* f) { pParameterDefault(f, &n1, true, true); }),
              "            N1  5.000000000E+00 \n"
              "           +/-  5.000000000E-01 \n"
              "             @  0.000000000E+00 \n\n");
    // With both values fixed the +/- and @ rows stay, filled with blanks, and the table consists
    // of dots.
    EXPECT_EQ(Capture([&](FILE* f) { pParameterDefault(f, &n2, true, true); }),
              "            N2  1.500000000E+00 -2.000000000E+00 \n"
              "           +/-                                   \n"
              "             @                                   \n"
              "Korrelation [%]                .                .\n"
              "Korrelation [%]                .                .\n\n");
    EXPECT_EQ(Capture([&](FILE* f) { pParameterDefault(f, &n2, false, false); }),
              "p             N2     00  1.500000000E+00 -2.000000000E+00 \n\n");
}

TEST_F(Printers, EllipsoidAndCameraLines)
{
    Load(".Datumspunkte\n.End\ne BES 00 6377397.155 6356078.963 3 500000 1 0\n"
         "C K1 100000000000 1000.0 0.5 1.25 -2.5 1e-8 0 0 0 0 0 0 0\n");
    // Both printers write to one file, so the comparison also covers that nothing stands between
    // or after their lines.
    const std::string form = Capture([](FILE* f) {
        pEllipsoide(f, false, false, false);
        pCameras(f, false, false, false);
    });
    EXPECT_EQ(form, "e            BES 00   6377397.155000   6356078.963000    3.0000 500000.0 1.000000    0.0000\n"
                    "C                 K1 100000000000     1000.000        0.500        1.250       -2.500   "
                    "1.0000e-08   0.0000e+00   0.0000e+00   0.0000e+00   0.0000e+00   0.0000e+00   0.0000e+00   "
                    "0.0000e+00 \n");
    FindRec(&Cameras, FindParamName("K1"));
    // Only the first camera value is free; the root of 0.0016 is 0.04 pixel.
    Qxx.Put(&Qxx, CAMERA.x0nr[0], CAMERA.x0nr[0], 0.0016);
    const std::string listing = Capture([](FILE* f) { pCameras(f, true, true, false); });
    ExpectLines(listing, {
        "                     cx [pixel]   cy [pixel]  px0 [pixel]  py0 [pixel]           K1           K2           "
        "K3           K4           P1           P2           C1           C2",
        // 40 thousandths of a pixel, eleven fixed values in blanks
        "  +/- [pixel*10-3]       40.0   " + std::string(11 * 13, ' '),
        "         @ [pixel]        0.000 " + std::string(11 * 13, ' '),
    });
    EXPECT_NE(listing.find(";Cameras           Brennweiten"), std::string::npos);
    // The listing holds the umlaut as one Latin-1 byte, not as UTF-8.
    EXPECT_NE(listing.find("Affinit\xe4t"), std::string::npos);
}

// A camera rotation set: gon in both forms, corrections reduced once.
TEST_F(Printers, CameraRotationCorrectionAcrossZero)
{
    Load(".Datumspunkte\n.End\np R1 111 399.9 100.0 0.1\nC K1 000000000000 1000 0 0 0 0 0 0 0 0 0 0 0\n"
         "I F1 K1 R1\n");
    FindRec(&Parameter, FindParamName("R1"));
    _para r = PARAM;
    // The set is declared as a plain parameter set; this makes sure it was read as a camera
    // rotation before its printer is tried.
    ASSERT_EQ(r.type, kParaCameraRot);
    r.val[0] = 0.05 * gRho200;   // from 399.9 across 0
    r.val[2] = 399.95 * gRho200;  // from 0.1 back across 0
    for (int i = 0; i < 3; ++i)
        Qxx.Put(&Qxx, r.x0nr[i], r.x0nr[i], 1e-10);
    const std::string listing = Capture([&](FILE* f) { pParameterCameraRot(f, &r, true, true); });
    // 0.05 - 399.9 = -399.85 becomes +0.15, and 399.95 - 0.1 = 399.85 becomes -0.15. The angles
    // themselves stay between 0 and 400 gon here, unlike those of pTrans.
    ExpectLines(listing, {
        ";--- Camera Rotation  ---",
        "      R1 [gon]    0.05000  100.00000  399.95000 ",
        "       @ [gon]    0.15000    0.00000   -0.15000 ",
    });
    EXPECT_EQ(Capture([&](FILE* f) { pParameterCameraRot(f, &r, false, false); }),
              "p             R1    111    0.05000  100.00000  399.95000 \n");
    // Two angles only: the third is a fixed 0, not the unknown 0.
    _para two = r, fixed = r;
    // Both copies have two angles and differ only in the unused third: one holds a leftover index
    // and value, the other an explicit fixed 0 with index -1.
    two.n = fixed.n = 2;
    two.x0nr[2] = r.x0nr[0];  // left over, not read
    two.val[2] = two.start[2] = 1.0;
    fixed.x0nr[2] = -1;
    fixed.val[2] = fixed.start[2] = 0.0;
    // A huge variance at the index left over in the first copy: if the printer read that index,
    // the accuracies would differ clearly and the comparison would fail.
    Qxx.Put(&Qxx, r.x0nr[0], r.x0nr[0], 4.0);
    const std::string kurz = Capture([&](FILE* f) { pParameterCameraRot(f, &two, true, true); });
    EXPECT_EQ(kurz, Capture([&](FILE* f) { pParameterCameraRot(f, &fixed, true, true); }));
    // Equal texts alone could both lack the derived rotations; these lines show that they were
    // printed.
    ExpectLines(kurz, {"; Azi/Tilt/Swing", "; Axis/Angle"});
}

}  // namespace
