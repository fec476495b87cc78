/*
 * Tests the global tables of sources, ellipsoids, zones and datum transformations, together with
 * the lookups, the datum shift and the printed listing built on them. The lookups return an index
 * into a table, and a datum entry names its two ellipsoids by such indices, so the order of the
 * built-in entries matters. Tables and counters are global, which is why the fixture empties and
 * refills them around its tests. A failed lookup or a full table ends the process with exit code
 * 1; those cases run as death tests in a child process and leave the tables of the test itself
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "geodesy/registry.h"

namespace {

class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Releasing first gives every test the same start whatever ran before. It often follows
        // directly on a TearDown, so releasing tables that are already empty has to work.
        ExitGeodesyTable();
        InitGeodesyTable();
    }
    void TearDown() override { ExitGeodesyTable(); }
};

TEST_F(Registry, BuiltInIndices)
{
    EXPECT_EQ(anzQList, 2);
    EXPECT_EQ(anzEList, 6);
    EXPECT_EQ(anzZList, 2);
    EXPECT_EQ(anzDList, 3);
    EXPECT_EQ(FindEllipsoid("Bessel"), 0);
    EXPECT_EQ(FindEllipsoid("WGS84"), 3);
    EXPECT_EQ(FindEllipsoid("MGI"), 5);
    EXPECT_EQ(FindZone("UTM"), 1);
    EXPECT_EQ(FindZone("GK"), 0);
    // The literal is split after \xfc because a hex escape takes in all hex digits that follow,
    // and the e of "ger" is one. The umlauts are single Latin-1 bytes. The long name finds the
    // same entry as the short one.
    EXPECT_EQ(FindZone("Gau\xdf-Kr\xfc" "ger-Merdianstreifensystem"), 0);
    EXPECT_EQ(FindDatum("Bessel-WGS84"), 2);
    EXPECT_EQ(FindDatumIDX(3, 0), 1);
    EXPECT_EQ(FindDatumIDX(0, 3), 2);
    // Equal source and target give entry 0, the transformation that changes nothing, even for 4
    // and 4, which have no entry of their own.
    EXPECT_EQ(FindDatumIDX(0, 0), 0);
    EXPECT_EQ(FindDatumIDX(4, 4), 0);
    EXPECT_EQ(EList[3].e.b, 6356752.31425);
    EXPECT_EQ(ZList[1].z.k, 0.9996);
    EXPECT_EQ(DList[1].von, 3);
    EXPECT_EQ(DList[1].nach, 0);
}

TEST_F(Registry, RebuildAndRepeatedSetUp)
{
    ExitGeodesyTable();
    EXPECT_EQ(anzEList, 0);
    InitGeodesyTable();
    EXPECT_EQ(FindEllipsoid("MGI"), 5);
    EXPECT_EQ(FindDatumIDX(3, 0), 1);
    // A second set-up without release must not append the built-ins again.
    InitGeodesyTable();
    InitGeodesyTable();
    EXPECT_EQ(anzEList, 6);
    EXPECT_EQ(anzDList, 3);
    EXPECT_EQ(anzQList, 2);
}

TEST_F(Registry, DatumTransformation)
{
    const double in[3] = {4000000.0, 700000.0, 4900000.0};
    double out[3];
    // The exact comparison below demands that the neutral entry adds no rounding at all.
    Datumsuebergang(&DList[FindDatum("NIL")].d, in, out);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(out[i], in[i]);

    // Bessel -> WGS84 by the rotation matrices multiplied out independently.
    Datumsuebergang(&DList[FindDatumIDX(0, 3)].d, in, out);
    EXPECT_NEAR(out[0], 4000633.7598933377, 1e-6);
    EXPECT_NEAR(out[1], 700024.8616452058, 1e-6);
    EXPECT_NEAR(out[2], 4900450.94798925, 1e-6);
    // and back, up to the second-order terms the inverse parameters neglect
    double back[3];
    Datumsuebergang(&DList[FindDatumIDX(3, 0)].d, out, back);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(back[i], in[i], 0.02);
    // in place
    double v[3] = {in[0], in[1], in[2]};
    // With input and output in one array, a component written too early would spoil those computed
    // after it.
    Datumsuebergang(&DList[2].d, v, v);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(v[i], out[i]);
}

TEST(Datum, RotationMatrixAndArcSeconds)
{
    _datum d;
    // The rotations are passed in arc seconds and kept in radians: 36" is 0.01 degrees, about
    // 1.745e-4 rad. R is stored row by row, so elements 4, 5 and 7 belong to the turn in the y-z
    // plane.
    InitDatum(1, 2, 3, 36.0, 0, 0, 1.0, &d);  // 36" about x
    const double t = 36.0 / 3600.0 * M_PI / 180.0;
    EXPECT_NEAR(d.ex, t, 1e-18);
    EXPECT_NEAR(d.R[4], std::cos(t), 1e-15);
    EXPECT_NEAR(d.R[5], -std::sin(t), 1e-15);
    EXPECT_NEAR(d.R[7], std::sin(t), 1e-15);
    InitDatum(0, 0, 0, 0, 0, 1.458, 2.0, &d);
    EXPECT_NEAR(d.ez, 1.458 / 3600.0 * M_PI / 180.0, 1e-18);
    const double in[3] = {1, 0, 0};
    double out[3];
    Datumsuebergang(&d, in, out);
    // The x axis turned about z and doubled by the scale must come out as 2 cos and 2 sin, which
    // fixes both the sense of rotation and the factor.
    EXPECT_NEAR(out[0], 2 * std::cos(d.ez), 1e-15);
    EXPECT_NEAR(out[1], 2 * std::sin(d.ez), 1e-15);
}

TEST_F(Registry, FailedLookupsAreFatal)
{
    EXPECT_EXIT(FindEllipsoid("Clarke"), ::testing::ExitedWithCode(1), "Ellipsoid 'Clarke' nicht gefunden");
    EXPECT_EXIT(FindZone("Lambert"), ::testing::ExitedWithCode(1), "Zone 'Lambert' nicht gefunden");
    EXPECT_EXIT(FindDatum("X"), ::testing::ExitedWithCode(1), "bergang 'X' nicht gefunden");
    EXPECT_EXIT(FindDatumIDX(1, 2), ::testing::ExitedWithCode(1), "Zone '1'->'2' nicht gefunden");
    // With empty tables even equal indices fail, and the message names 'NIL' because that entry is
    // looked up by its name.
    ExitGeodesyTable();
    EXPECT_EXIT(FindDatumIDX(0, 0), ::testing::ExitedWithCode(1), "bergang 'NIL' nicht gefunden");
    // released entries are no longer found
    EXPECT_EXIT(FindEllipsoid("Bessel"), ::testing::ExitedWithCode(1), "Ellipsoid 'Bessel' nicht gefunden");
}

TEST_F(Registry, FullTablesAreFatal)
{
    ellipsoid e = EList[0].e;
    // AddElist returns the new count and the caller has to store it; without that the next entry
    // would go to the same place.
    for (int i = anzEList; i < kEListMax; i++)
        anzEList = AddElist(anzEList, "extra", 0, e);
    EXPECT_EQ(anzEList, kEListMax);
    EXPECT_EXIT(AddElist(anzEList, "one too many", 0, e), ::testing::ExitedWithCode(1), "voll");
    // The count passed in decides where an entry goes, so a full table can be tested without
    // filling it. A negative count is refused in the same way.
    EXPECT_EXIT(AddQlist(kQListMax, "x"), ::testing::ExitedWithCode(1), "voll");
    EXPECT_EXIT(AddZList(kZListMax, "x", "x", ZList[0].z), ::testing::ExitedWithCode(1), "voll");
    EXPECT_EXIT(AddDList(-1, "x", 0, 0, 0, DList[0].d), ::testing::ExitedWithCode(1), "voll");
}

TEST_F(Registry, LongNamesAreCut)
{
    const std::string name(200, 'N');
    anzZList = AddZList(anzZList, name.c_str(), name.c_str(), ZList[0].z);
    // One byte of the field is left for the terminating zero. Index 2 is the first place after the
    // two built-in zones.
    EXPECT_EQ(std::strlen(ZList[2].kurz), static_cast<size_t>(kGeoNameLen - 1));
}

TEST_F(Registry, PointOfAMeridianAtANorthing)
{
    const int ell = FindEllipsoid("Bessel");
    const int gk = FindZone("GK");
    double R, H;
    // The longitude is given in degrees here, while gk_ell returns radians. The return value
    // counts the passes of the iteration, and staying below 20 shows that it settled. Mapping the
    // point back must give 10.5 degrees again.
    const int passes = OrdinateCutZoneBorder(3600000.0, 5540000.0, 3, 10.5, ell, gk, &R, &H);
    EXPECT_GE(passes, 1);
    EXPECT_LT(passes, 20);
    EXPECT_NEAR(H, 5540000.0, 0.02);
    double phi, lambda;
    ASSERT_EQ(gk_ell(R, H, &EList[ell].e, &ZList[gk].z, &phi, &lambda), 1);
    EXPECT_NEAR(lambda * 180 / M_PI, 10.5, 1e-9);
}

TEST_F(Registry, PrintDefinitionen)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    PrintDefinitionen(f);
    // A stream opened for update needs repositioning between writing and reading.
    std::rewind(f);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f) != nullptr)
        text += buf;
    std::fclose(f);
    // rfind with position 0 matches only at the very start, so this tests how the text begins.
    EXPECT_EQ(text.rfind("Quellen\n----------\n# Quelle\n 0 unbekannt\n", 0), 0u);
    EXPECT_NE(text.find("\n 0 Bessel             6377397.155080   6356078.962900 [1]\n"), std::string::npos);
    EXPECT_NE(text.find("\n 5 MGI                6377397.155080   6356078.962900 [0]\n\n"), std::string::npos);
    EXPECT_NE(text.find("# K\xfc" "rzel Name Streifenbreite[\xb0] Zuschlag Rechtswert [m] Ma\xdf" "stab "
                        "Mittelmeridian [] Mittelmeridian [\xb0]\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n 1 UTM      UTM                                   6.000   500000.000  0.999600000    3.000\n"),
              std::string::npos);
    EXPECT_NE(text.find("ex [\"] ey [\"] ez [\"] m [] Quelle\n"), std::string::npos);
    // The rotations have to be listed in arc seconds, although _datum keeps them in radians. The
    // number in brackets after each ellipsoid is its index.
    EXPECT_NE(text.find("\n 1 WGS84-Bessel     WGS84           [3] Bessel          [0]  -591.280000   -81.350000  "
                        "-396.390000 -1.477000  0.073600  1.458000  0.999990180 [0]\n"),
              std::string::npos)
        << text;
}

}  // namespace
