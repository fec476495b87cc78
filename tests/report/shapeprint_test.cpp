// The printers of fitted shapes: their exact listing and input-form text for
// sets whose values, start values and cofactors the test sets (expected
// text from an independent script of the formats and a hand-derived
// propagation), and the input form read back to the same listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "MAT/matrix.h"
#include "adjust/engine.h"
#include "model/names.h"
#include "model/network.h"
#include "model/typtab.h"
#include "report/shapeprint.h"
#include "support/angles.h"
#include "tests/adjust/network_fixture.h"
#include "tests/report/capture.h"

namespace {

// The start value is 5.0 and the value 5.0012, so the @ row is 1.2 mm. The cofactor 4e-8 has root
// 2e-4 m, printed as 0.2 mm.
const char* const k_radius_listing = R"(;--- radius  ---
        R1 [m]     5.001200 
        @ [mm]     1.200000 
      +/- [mm]     0.200000 
)";
// The digits after the name hold one mark per value, 1 for an unknown, so their number must match
// the values that follow.
const char* const k_radius_input = R"(p             R1      1     5.001200 
)";
// The second block is derived from the first. With c = 0.1 the distance is 1/0.1 = 10, and its
// change from the start value is 10 - 1/0.0999 = -0.010010. Its deviation is 1e-4/0.1² = 0.01 m,
// or 10 mm. The normal's x and y get 1e-4/0.1 = 1e-3, but its z does not vary to first order at
// (0, 0, 1), hence the 0.0 even on that diagonal of the correlations.
const char* const k_plane_listing = R"(;--- Ebene ---
        E1 [m]  0.000000000E+00  0.000000000E+00  1.000000000E-01 
           +/-  1.000000000E-04  1.000000000E-04  1.000000000E-04 
Korrelation [%]           100.0              0.0              0.0 
Korrelation [%]                .           100.0              0.0 
Korrelation [%]                .                .           100.0 

             @  0.000000000E+00  0.000000000E+00  1.000000000E-04 
; Normlenvektor/Abstand
       E1  [m]   0.000000   0.000000   1.000000  10.000000
      +/- [mm]    1.0        1.0        0.0       10.0     
        @ [mm]   0.000000   0.000000   0.000000  -0.010010 
Korrelation [%]     100.0        0.0        0.0        0.0 
Korrelation [%]          .     100.0        0.0        0.0 
Korrelation [%]          .          .       0.0        0.0 
Korrelation [%]          .          .          .     100.0 
; Azi/Tilt/Swing
      E1 [gon]   0.000000 200.000000   0.000000
)";
const char* const k_plane_input = R"(p             E1    111  0.000000000E+00  0.000000000E+00  1.000000000E-01 
)";
// Cofactors here are in radians squared: the root of 1e-10 is 1e-5 rad, or 0.6366 mgon, and the
// second deviation is twice that. The correlation is 1e-10 / (1e-5 x 2e-5) = 0.5, shown as 50 %.
const char* const k_line_listing = R"(;--- Gerade ---
      L1 [gon]     50.010000000     10.000000000 
    +/- [mgon]      0.636619772      1.273239545 
Korrelation [%]           100.0             50.0 
Korrelation [%]                .           100.0 
       @ [gon]      0.010000000      0.000000000 
)";
const char* const k_line_input = R"(p             L1     11     50.010000000     10.000000000 
)";
// The deviations are the roots of the cofactors times 1000, for lengths and angles alike: 1e-6
// gives 1.0 and 4e-4 gives 20.0.
const char* const k_cyl_listing = R"(;--- Zylinder --- Radius, Startpunkt in Re/Ho-Ebene, Drehung
   Z1 [m][gon]     3.000500     1.500000    -2.000000    30.000000    20.000000 
+/- [mm][mgon]     1.000000     2.000000     3.000000    10.000000    20.000000 
       @ [gon]     0.000500     0.000000     0.000000     0.000000     0.000000 
Korrelation [%]       100.0          0.0          0.0          0.0          0.0 
Korrelation [%]            .       100.0          0.0          0.0          0.0 
Korrelation [%]            .            .       100.0          0.0          0.0 
Korrelation [%]            .            .            .       100.0          0.0 
Korrelation [%]            .            .            .            .       100.0 
)";
const char* const k_cyl_input = R"(p             Z1  11111     3.000500     1.500000    -2.000000    30.000000    20.000000 
)";
// Printed from R1, which has a single value, so only the first of the three columns is filled.
const char* const k_k3_listing = R"(;--- Circle 3D  ---
      R1 [m] [gon] [gon]     5.001200 
  +/- [mm] [mgon] [mgon]    0.2     
    @ [mm] [mgon] [mgon]    1.20000 
)";

// Kept apart from the set lines so that the read-back test can put printed lines in their place.
const char* const kSets = R"(.Datumspunkte
.End
P A 11 100.0 200.0
H A 1 10.0
P B 11 110.0 200.0
H B 1 10.0
)";
// These become the start values. R1, E1, L1 and Z1 each differ from the later adjusted value in
// one component, which gives one nonzero correction per set.
const char* const kSetLines = R"(p R1 1 5.0
p E1 111 0.0 0.0 0.0999
p L1 11 50.0 10.0
p Z1 11111 3.0 1.5 -2.0 30.0 20.0
)";
// Refers to the sets by name, so it has to follow their definitions in the network text.
const char* const kUses = R"(.Beobachtungen
Kugel R1 A B 0.0
Ebene E1 A 0.0
Gerade L1 A B 0.0
Zylinder Z1 A 0.0
.End
)";

using Printer = void (*)(FILE*, _para*, bool, bool);

// Fetches the record afresh on each call, so a change made in PARAM shows up only after it has
// been written back. The printer works on a local copy, not on the shared buffer.
std::string Print(Printer p, const char* set, bool listing, bool accuracy)
{
    FindRec(&Parameter, FindParamName(set));
    _para s = PARAM;
    return Capture([&](std::FILE* f) { p(f, &s, listing, accuracy); });
}

// Replaces only the leading values. The start values in the record stay as read, and the printed
// corrections depend on that difference.
void SetValues(const char* set, const std::vector<double>& val)
{
    FindRec(&Parameter, FindParamName(set));
    for (std::size_t i = 0; i < val.size(); ++i)
        PARAM.val[i] = val[i];
    RewriteRec(&Parameter);
}

// Gives the row and column of value i in Qxx. A fixed value has -1 here, so it must not be used as
// an index without a check.
int Unknown(const char* set, int i)
{
    FindRec(&Parameter, FindParamName(set));
    return PARAM.x0nr[i];
}

class ShapePrinters : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading comes first, because it provides the records, their unknown numbers and the
        // count anz_ubk that sizes Qxx below.
        LoadNetwork("sets.nvk", std::string(kSets) + kSetLines + kUses);
        // As after an adjustment: new values and the cofactors of the unknowns.
        const double g = gRho200;
        SetValues("R1", {5.0012});
        SetValues("E1", {0.0, 0.0, 0.1});
        // The line's angles are held in radians and need the factor g, while the cylinder's angles
        // below are set directly in gon.
        SetValues("L1", {50.01 * g, 10.0 * g});
        SetValues("Z1", {3.0005, 1.5, -2.0, 30.0, 20.0});
        MatInit(&Qxx, SYM_TYP, anz_ubk, anz_ubk, 1.0);
        // With S0 = 1 a standard deviation is simply the root of its cofactor.
        S0 = 1.0;
        Qxx.Put(&Qxx, Unknown("R1", 0), Unknown("R1", 0), 4e-8);
        for (int i = 0; i < 3; ++i)
            Qxx.Put(&Qxx, Unknown("E1", i), Unknown("E1", i), 1e-8);
        Qxx.Put(&Qxx, Unknown("L1", 0), Unknown("L1", 0), 1e-10);
        Qxx.Put(&Qxx, Unknown("L1", 1), Unknown("L1", 1), 4e-10);
        // The only cofactor off the diagonal. It is put once, as the matrix is of the symmetric
        // type, and every other correlation in the listings stays 0.
        Qxx.Put(&Qxx, Unknown("L1", 0), Unknown("L1", 1), 1e-10);
        const double zq[5] = {1e-6, 4e-6, 9e-6, 1e-4, 4e-4};
        for (int i = 0; i < 5; ++i)
            Qxx.Put(&Qxx, Unknown("Z1", i), Unknown("Z1", i), zq[i]);
    }
    void TearDown() override { UnloadNetwork(); }
};

TEST_F(ShapePrinters, ListingWithAccuracyAndInputForm)
{
    struct Case {
        Printer p;
        const char* set;
        const char* listing;
        const char* input;
    };
    const Case cases[] = {
        {pParameterRadius, "R1", k_radius_listing, k_radius_input},
        {pParameterEbene, "E1", k_plane_listing, k_plane_input},
        {pParameterGerade, "L1", k_line_listing, k_line_input},
        {pParameterZylinder, "Z1", k_cyl_listing, k_cyl_input},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // The flags are listing and accuracy; with both false the printer writes the input line
        // instead.
        EXPECT_EQ(Print(c.p, c.set, true, true), c.listing);
        EXPECT_EQ(Print(c.p, c.set, false, false), c.input);
    }
    EXPECT_EQ(Print(pParameterKreis3D, "R1", true, true), k_k3_listing);
}

// Without accuracy only the values (and the radius's correction) are listed;
// a fixed value shows blanks of its field's width.
TEST_F(ShapePrinters, ListingWithoutAccuracyAndFixedValues)
{
    EXPECT_EQ(Print(pParameterRadius, "R1", true, false),
              ";--- radius  ---\n        R1 [m]     5.001200 \n        @ [mm]     1.200000 \n");
    EXPECT_EQ(Print(pParameterEbene, "E1", true, false),
              ";--- Ebene ---\n        E1 [m]  0.000000000E+00  0.000000000E+00  1.000000000E-01 \n");
    FindRec(&Parameter, FindParamName("L1"));
    // Marks the second angle as fixed. Its value is still listed, but its deviation and correction
    // become blanks and its correlations dots, even on the diagonal. The record must be rewritten,
    // since Print reads it again.
    PARAM.x0nr[1] = -1;
    RewriteRec(&Parameter);
    EXPECT_EQ(Print(pParameterGerade, "L1", true, true),
              ";--- Gerade ---\n      L1 [gon]     50.010000000     10.000000000 \n"
              "    +/- [mgon]      0.636619772                  \n"
              "Korrelation [%]           100.0                 .\n"
              "Korrelation [%]                .                .\n"
              "       @ [gon]      0.010000000                  \n");
}

// Every set written in the input form reads back to the same listing.
TEST(ShapeInputForm, ReadBackGivesTheSameListing)
{
    struct Case {
        Printer p;
        const char* set;
    };
    const Case cases[] = {{pParameterRadius, "R1"}, {pParameterEbene, "E1"},
                          {pParameterGerade, "L1"}, {pParameterZylinder, "Z1"}};
    LoadNetwork("before.nvk", std::string(kSets) + kSetLines + kUses);
    std::string lines, listings[4];
    for (int i = 0; i < 4; ++i) {
        lines += Print(cases[i].p, cases[i].set, false, false);
        // Accuracy stays off, as no cofactor matrix is set up in this test.
        listings[i] = Print(cases[i].p, cases[i].set, true, false);
    }
    // The records are global, so the first network is released before the second is loaded; the
    // texts compared are already held in strings.
    UnloadNetwork();
    // The printed lines replace kSetLines, so a value written in the wrong unit or with lost
    // digits would change the second listing.
    LoadNetwork("after.nvk", std::string(kSets) + lines + kUses);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Print(cases[i].p, cases[i].set, true, false), listings[i]) << cases[i].set;
    UnloadNetwork();
}

}  // namespace
