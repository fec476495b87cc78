// The input reader on small files: records, observations, settings, sections
// and the fatal errors of bad lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/access.h"
#include "model/names.h"
#include "model/network.h"
#include "model/options.h"
#include "model/plotsettings.h"
#include "model/reader.h"
#include "model/typtab.h"
#include "support/messages.h"
#include "support/patterns.h"

namespace {

class Reader : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPatternSupport(); }

    void SetUp() override
    {
        for (typ& t : Typ)
            t.count = 0;
        gAngleUnit = kAngleGon;
        isFrei = isTeilspur = false;
        MaxAvlAnz = 50000;
        GWDS = 3.6;
    }
    void TearDown() override
    {
        if (loaded)
            DeLoader();
        ExitParameter(KeyWordsList);
        Znum = -1;
    }

    void Load(const std::string& text, const char* name = "reader_test.nvk")
    {
        FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        Loader(name);
        loaded = true;
    }

    static punkt Point(const char* name)
    {
        FindRec(&PunktListe, PointNameIDX(name));
        return PKT;
    }
    static mwert Obs(int nr)
    {
        FindRec(&MWerte, nr);
        return MW;
    }
    static klasse Class(const char* name)
    {
        FindRec(&Klasse, FindParamName(name));
        return KLASSE;
    }

    bool loaded = false;
};

// Loads the text in a child process; for the death tests.
void LoadOnly(const std::string& text, int maxAvl = 50000)
{
    MaxAvlAnz = maxAvl;
    InitPatternSupport();
    FILE* f = std::fopen("reader_death.nvk", "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    Loader("reader_death.nvk");
    std::exit(0);
}

TEST_F(Reader, DefaultClassesComeFirstInTheParameterSpace)
{
    Load("");
    EXPECT_STREQ(GetNameP(0), "?");
    EXPECT_EQ(FindParamName("H"), 1);
    EXPECT_EQ(FindParamName("dSwing"), 53);
    EXPECT_EQ(FindParamName("X"), 17);  // condition class X shares the type key's id
    EXPECT_EQ(FindParamName("E"), 54);
    const klasse h = Class("H");
    EXPECT_EQ(h.typ, 1);
    EXPECT_EQ(h.s0, 1.0);
    EXPECT_EQ(h.s1, 0.0);
}

TEST_F(Reader, PointsHeightsAndStations)
{
    Load("P 1 10 5000.5 1000.25 \"Stein A\"\n"
         "P 2 0 5100 1100 ; x=1 a remark with an equals sign\n"
         "H 1 1 100.5\n"
         "H 2 0 101.5 0.25\n"
         "S 1 10 12.5 1.55\n"
         "K 3 111 1.0 2.0 3.0 code7\r\n");
    const punkt p1 = Point("1");
    EXPECT_EQ(p1.c[0], 5000.5);
    EXPECT_EQ(p1.c[1], 1000.25);
    EXPECT_EQ(p1.c0[1], 1000.25);
    EXPECT_EQ(p1.x0nr[0], 0);
    EXPECT_EQ(p1.x0nr[1], -1);
    EXPECT_TRUE(p1.datum);  // no .Datumspunkte section: every point is a datum point
    EXPECT_STREQ(GetPCode(p1.pcode), "Stein A");
    const punkt p2 = Point("2");  // a record line is never a setting
    EXPECT_TRUE(p2.ok);
    EXPECT_EQ(p2.pcode, -1);
    FindRec(&HoehenListe, PointNameIDX("2"));
    EXPECT_EQ(HOEHE.h[1], 0.25);
    EXPECT_EQ(HOEHE.x0nr[1], -1);
    FindRec(&StdPkte, 0);
    EXPECT_EQ(STD.id, PointNameIDX("1"));
    EXPECT_EQ(STD.ori, 12.5);
    EXPECT_EQ(STD.ih, 1.55);
    EXPECT_FALSE(STD.oriented);
    FindRec(&PunktXYZListe, PointNameIDX("3"));
    EXPECT_EQ(PKTXYZ.xyz[2], 3.0);
    EXPECT_STREQ(GetPCode(PKTXYZ.pcode), "code7");  // the carriage return is gone
    // x of 1, height of 1, orientation of station 1, X Y Z of 3
    EXPECT_EQ(anz_ubk, 6);
    EXPECT_EQ(anz_upkt, 1);
    EXPECT_EQ(anz_uhoehe, 1);
    EXPECT_EQ(anz_uori, 1);
    EXPECT_EQ(anz_upktxyz, 3);
}

TEST_F(Reader, StationObservationsAreNormalised)
{
    Load("S 1 0 0\n"
         "M 2 V 230\n"
         "M 2 H -10\n"
         "M 2 H2 250\n"
         "M 2 H 410\n"
         "M 2 V -20\n"
         "M 2 S 100.5 0.003\n"
         ".Ausgleichung\n"
         "EinheitWinkel = deg\n"
         "t = 1.65\n"
         ".End\n"
         "M 3 H 90\n"
         "dT 1 2 3 4 90\n");
    const double expect[] = {170.0, 390.0, 50.0, 10.0, 20.0, 100.5, 100.0, 90.0};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(Obs(i).value, expect[i], 1e-9) << i;
    EXPECT_EQ(Obs(5).std, 0.003);
    EXPECT_EQ(Obs(4).std, 0.0);
    EXPECT_EQ(Obs(0).pt[0], 0);  // station record number
    EXPECT_EQ(Obs(0).pt[1], PointNameIDX("2"));
    EXPECT_EQ(Obs(6).extra, 1.65);
    EXPECT_EQ(Obs(0).extra, 0.0);
    EXPECT_EQ(Obs(6).line, 12);
    EXPECT_EQ(anz_mw, 8);
    EXPECT_EQ(Typ[1].count, 3);
    EXPECT_EQ(Class("H").count, 3);
}

TEST_F(Reader, ObservationLinesClassesAndSets)
{
    Load("s Re(fein) 0.002\n"
         "s Re 0.01 0.5\n"
         "p S1 0 1 2 3 4 5 6 7\n"
         "p K1 0 2.5\n"
         "p G1 0 100 50 7\n"
         "Re(fein).S1 P1 100.0 0.004 ; remark\n"
         "Re P1 100.0\n"
         "Kreis K1 P1 P2 0.0\n"
         "Gerade G1 P1 P2 0.0\n"
         "F 4 A B C D 1234.5\n"
         "D P1 P2 10.0\n"
         "pr P1 P2 S1 K1 20000000.0\n"
         ".Funktionen\n"
         "Re P1 0.0\n"
         ".End\n");
    const mwert fein = Obs(0);
    EXPECT_EQ(fein.klasse, FindParamName("Re(fein)"));
    EXPECT_EQ(fein.param, FindParamName("S1"));
    EXPECT_EQ(fein.std, 0.004);
    EXPECT_EQ(Obs(1).std, 0.0);
    EXPECT_EQ(Class("Re").s1Read, 0.5);
    FindRec(&Parameter, FindParamName("S1"));
    EXPECT_EQ(PARAM.n, 5);
    EXPECT_EQ(PARAM.val[4], 5.0);
    FindRec(&Parameter, FindParamName("K1"));
    EXPECT_EQ(PARAM.type, kParaRadius);
    FindRec(&Parameter, FindParamName("G1"));
    EXPECT_EQ(PARAM.type, kParaGerade);
    EXPECT_NEAR(PARAM.val[0], M_PI / 2, 1e-15);
    EXPECT_NEAR(PARAM.start[1], M_PI / 4, 1e-15);
    EXPECT_EQ(PARAM.val[2], 7.0);
    // The area's chain holds its points in order.
    std::vector<std::string> chain;
    for (int at = Obs(4).pt[0]; at != -1; at = IDX.next) {
        FindRec(&IdxListe, at);
        chain.push_back(GetName(IDX.point));
    }
    EXPECT_EQ(chain, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(Obs(4).value, 1234.5);
    EXPECT_EQ(Obs(5).extra, 1.0);  // the pseudorange carries the carrier wavelength
    EXPECT_EQ(Typ[findTyp("D", true)].count, 0);  // a station type is passed over
    EXPECT_EQ(anz_mw, 6);
    EXPECT_EQ(anz_funkt, 1);
    EXPECT_TRUE(Obs(6).isFunction);
    EXPECT_EQ(Class("Re").count, 1);  // the function does not count
    EXPECT_EQ(Typ[findTyp("Re", false)].count, 3);
}

TEST_F(Reader, SectionsSettingsAndModels)
{
    Load(".Ausgleichung\n"
         "Projekt = \"Netz, Nord\"\n"
         "Erdradius = 6380000.0\n"
         "RotationsMatrixTyp = AxisAngle\n"
         "EinheitWinkel = unbekannt\n"
         ".End\n"
         ".Kommentar\n"
         "P 9 0 1 2\n"
         ".Beobachtungen\n"
         ".End\n"
         "P 8 0 1 2\n"
         ".End\n"
         ".Datumspunkte\n"
         "P 1 0 1 2\n"
         ".End\n"
         "P 2 0 1 2\n"
         ".Plot\n"
         "TextSize = 20\n"
         "TextColor = ;keine\n"
         "Symbols = falsch\n"
         "Selection = 1 2 neu\n"
         "P 3 0 1 2\n"
         ".End\n"
         ".Modell File=vorlage.txt Output=netz.wrl Typ=VRML\n"
         "GWDS 3.0\n");
    EXPECT_STREQ(gProjekt, "\"Netz, Nord\"");
    EXPECT_EQ(gErdradius, 6380000.0);
    EXPECT_EQ(gRotMatrixTyp, 2);
    EXPECT_EQ(gAngleUnit, kAngleGon);
    EXPECT_EQ(PunktListe.count, 3);  // 9 and 8 lie in the comment
    EXPECT_TRUE(Point("1").datum);
    EXPECT_FALSE(Point("2").datum);
    EXPECT_FALSE(Point("3").datum);
    EXPECT_EQ(gPlotParameters.TextSize, 20);
    EXPECT_EQ(gPlotParameters.TextColor, 6);
    EXPECT_FALSE(gPlotParameters.isSymbols);
    ASSERT_EQ(gPlotParameters.anzSelection, 3);
    EXPECT_STREQ(GetName(gPlotParameters.Selection[2]), "neu");
    ASSERT_EQ(ganz_Modelle, 1);
    EXPECT_STREQ(gModelle[0].File, "vorlage.txt");
    EXPECT_STREQ(gModelle[0].Output, "netz.wrl");
    EXPECT_EQ(gModelle[0].Typ, 1);
    EXPECT_EQ(GWDS, 3.0);
    gRotMatrixTyp = 0;
}

TEST_F(Reader, ConditionsCofactorsAndSystems)
{
    Load("p R 0 5.0\n"
         "  B E R 1 2\n"
         "S 1 0 0\n"
         "M 2 S 10\n"
         "M 3 S 20\n"
         "q 4 0.5 9\n"
         "q 2\n"
         "y lokal\n"
         "K 5 111 1 2 3\n"
         "T T1 1111111 0 0 0 100 0 0 1\n"
         "T T2 0 5\n");
    ASSERT_EQ(anzbed, 1);
    EXPECT_EQ(Bed[0].nargs, 3);
    EXPECT_EQ(Bed[0].args[2], PointNameIDX("2"));
    EXPECT_EQ(Bed[0].args[0], FindParamName("R"));
    EXPECT_EQ(Bed[0].args[1], PointNameIDX("1"));
    EXPECT_EQ(Bed[0].line, 2);
    EXPECT_TRUE(isKofaktor);
    EXPECT_EQ(QQll.Get(&QQll, 0, 0), 4.0);
    EXPECT_EQ(QQll.Get(&QQll, 0, 1), 0.5);
    EXPECT_EQ(QQll.Get(&QQll, 1, 1), 2.0);
    // The local system's point counts only in anz_ubk.
    EXPECT_EQ(PunktXYZListe.count, 0);
    EXPECT_EQ(anz_upktxyz, 0);
    FindRec(&Systeme, PointNameIDX("lokal"));
    EXPECT_EQ(SYSTEM.store.count, 1);
    FindRec(&Transformation, PointNameIDX("T2"));
    EXPECT_EQ(TRANS.val[0], 5.0);
    EXPECT_NEAR(TRANS.val[3], M_PI / 2, 1e-15);  // kept from T1, in radians
    EXPECT_EQ(TRANS.val[6], 1.0);
    EXPECT_EQ(anz_utrans, 7);
    EXPECT_EQ(anz_ubk, 3 + 7);
    MatExit(&QQll);
    isKofaktor = false;
}

TEST_F(Reader, CoordinateConditionsTakeAnOptionalSecondPoint)
{
    Load("p dx 0 5.0\nB X dx C A\nB Y dx C\nB Z dx C A extra\nB E dx A C extra\n");
    ASSERT_EQ(anzbed, 4);
    const int want[4] = {3, 2, 3, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Bed[i].nargs, want[i]) << i;
    EXPECT_EQ(Bed[0].args[0], FindParamName("dx"));
    EXPECT_EQ(Bed[0].args[1], PointNameIDX("C"));
    EXPECT_EQ(Bed[0].args[2], PointNameIDX("A"));
    EXPECT_EQ(Bed[1].args[1], PointNameIDX("C"));
}

TEST_F(Reader, ValuesBeyondASetsCountAreNoUnknowns)
{
    Load("p E2 11 1.0 2.0\na K1 111 1.0 0.0 0.1\n");
    FindRec(&Parameter, FindParamName("E2"));
    ASSERT_EQ(PARAM.n, 2);
    EXPECT_EQ(PARAM.x0nr[0], 0);
    EXPECT_EQ(PARAM.x0nr[1], 1);
    for (int i = 2; i < kMaxParaValues; ++i)
        EXPECT_EQ(PARAM.x0nr[i], -1) << i;
    FindRec(&PolyApproxe, FindParamName("K1"));
    ASSERT_EQ(POLYAPPROX.count, 3);
    for (int i = 3; i < kMaxPolyValues; ++i)
        EXPECT_EQ(POLYAPPROX.x0nr[i], -1) << i;
}

TEST_F(Reader, CamerasPhotosAndEllipsoids)
{
    Load("p R 0 100 50 0\n"
         "C K 000000000000 100 0 1 2\n"
         "I Z K R\n"
         "I Z2 K R\n"
         "px P1 1.5\n"
         "e GRS 11 6378137.0 6356752.3141 6.0 500000.0 0.9996 3.0\n"
         "e Bessel 0 6377397.155 6356078.963\n");
    FindRec(&Parameter, FindParamName("R"));
    EXPECT_EQ(PARAM.type, kParaCameraRot);
    EXPECT_NEAR(PARAM.val[0], M_PI / 2, 1e-15);  // converted once for both photos
    EXPECT_NEAR(PARAM.start[1], M_PI / 4, 1e-15);
    FindRec(&Cameras, FindParamName("K"));
    EXPECT_EQ(CAMERA.val[3], 2.0);
    EXPECT_EQ(CAMERA.val[4], 0.0);
    EXPECT_EQ(Photos.count, 2);
    FindRec(&Photos, 1);
    EXPECT_EQ(PHOTO.id, PointNameIDX("Z2"));
    EXPECT_EQ(Obs(0).pt[0], 1);  // the current photo
    EXPECT_EQ(Obs(0).pt[1], PointNameIDX("P1"));
    FindRec(&Ellipsoide, PointNameIDX("GRS"));
    EXPECT_EQ(ELL.e.a, 6378137.0);
    EXPECT_EQ(ELL.z.width, 6.0);
    EXPECT_EQ(ELL.z.k, 0.9996);
    EXPECT_EQ(ELL.x0nr[1], 1);
    FindRec(&Ellipsoide, PointNameIDX("Bessel"));
    EXPECT_EQ(ELL.z.width, 3.0);
    EXPECT_EQ(ELL.z.E0, 500000.0);
    EXPECT_EQ(anz_uell, 2);
}

TEST_F(Reader, NamesOnDiskMatchExactly)
{
    MaxAvlAnz = 1;  // ten point lines put the name stores on disk
    std::string text;
    const char* names[] = {"10", "1", "100", "2", "20", "3", "30", "4", "40", "5"};
    for (const char* n : names)
        text += std::string("P ") + n + " 0 1 2\n";
    Load(text);
    EXPECT_NE(BezListeX.kind, static_cast<int>(kMemoryTable));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(PointNameIDX(names[i]), i) << names[i];
        EXPECT_STREQ(GetName(i), names[i]);
    }
    EXPECT_EQ(PunktListe.count, 10);
}

// Names are found by their text in memory and on disk alike, a lookup leaves
// the name's id record in the buffer as a read of the store does, and a
// network read after another knows its own names only.
TEST_F(Reader, NamesAreTheirOwnInEveryNetworkAndStore)
{
    // ten point lines put the name stores of MaxAvlAnz 1 on disk
    auto points = [](std::vector<std::string> names) {
        std::string text;
        for (const std::string& n : names)
            text += "P " + n + " 0 1 2\n";
        return text;
    };
    for (int maxAvl : {50000, 1}) {
        MaxAvlAnz = maxAvl;
        Load(points({"A", "B", "C", "P1", "P2", "P3", "P4", "P5", "P6", "P7"}));
        EXPECT_EQ(BezListeX.kind == static_cast<int>(kMemoryTable), maxAvl == 50000);
        EXPECT_EQ(PointNameIDX("B"), 1);
        EXPECT_STREQ(BEZ, "         1");
        EXPECT_EQ(FindPointName("C"), 2);
        EXPECT_EQ(FindPointName("D"), -1);
        EXPECT_EQ(PointNameIDX("D"), 10);  // a new name gets the next id
        EXPECT_EQ(FindPointName("D"), 10);
        EXPECT_STREQ(GetName(10), "D");
        EXPECT_EQ(PointNameIDX("P7"), 9);
        DeLoader();
        loaded = false;
        Load(points({"C", "E", "Q1", "Q2", "Q3", "Q4", "Q5", "Q6", "Q7", "Q8"}));
        EXPECT_EQ(PointNameIDX("C"), 0);
        EXPECT_EQ(PointNameIDX("E"), 1);
        EXPECT_EQ(FindPointName("A"), -1);
        EXPECT_EQ(FindPointName("D"), -1);
        EXPECT_EQ(FindPointName("P7"), -1);
        EXPECT_STREQ(GetName(1), "E");
        DeLoader();
        loaded = false;
    }
}

// A section header is never a setting, whatever '=' it holds.
TEST_F(Reader, SectionHeadersAreNeverSettings)
{
    struct Case {
        const char* text;
        std::vector<std::string> points;  // read, in input order
        bool lastIsDatum;
    };
    const Case cases[] = {
        {"/* Ziel = Nord\nP 9 0 1 2\n*/\nP 1 0 1 2\n", {"1"}, true},
        {"  .Kommentar a=b\nP 9 0 1 2\n.End\nP 1 0 1 2\n", {"1"}, true},
        {".Datumspunkte\nP 1 0 1 2\n  .End x=1\nP 2 0 1 2\n", {"1", "2"}, false},
        {".Datumspunkte\nt = 1.5\n.End\nP 2 0 1 2\n", {"2"}, false},  // a real setting stays one
    };
    for (const Case& c : cases) {
        Load(c.text);
        ASSERT_EQ(PunktListe.count, static_cast<long>(c.points.size())) << c.text;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            FindRec(&PunktListe, PointNameIDX(c.points[i].c_str()));
            EXPECT_EQ(PKT.id, PointNameIDX(c.points[i].c_str())) << c.text;
        }
        EXPECT_EQ(Point(c.points.back().c_str()).datum, c.lastIsDatum) << c.text;
        DeLoader();
        loaded = false;
    }
    EXPECT_EQ(aktTafelhoehe, 1.5);
}

// D.MMSS angles of stations and station observations, worked out by hand:
// 2.3 = 2 deg 30' = 2.7777... gon; 12.3045 = 12.5125 deg = 13.9027... gon;
// -0.3 = -30' = -0.5555... gon, normalised to 399.4444...; a zenith angle
// of 90.3 = 90.5 deg = 100.5555... gon; face II of 10.3 = 11.6666... + 200.
TEST_F(Reader, DegreesMinutesSecondsInStationLines)
{
    Load(".Ausgleichung\nEinheitWinkel = altgrad\n.End\n"
         "S 1 0 2.3\n"
         "M 2 H 12.3045\n"
         "M 2 H -0.3\n"
         "M 2 V 90.3\n"
         "M 2 H2 10.3\n"
         "S 3 0 -12.3045\n");
    FindRec(&StdPkte, 0);
    EXPECT_NEAR(STD.ori, 2.5 / 0.9, 1e-12);
    const double expect[] = {12.5125 / 0.9, 400.0 - 0.5 / 0.9, 90.5 / 0.9, 10.5 / 0.9 + 200.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(Obs(i).value, expect[i], 1e-12) << i;
    FindRec(&StdPkte, 1);
    EXPECT_NEAR(STD.ori, -12.5125 / 0.9, 1e-12);  // orientations are not normalised
}

// With -f the points of the datum section get all their unknowns; stations
// there keep their code. Indices follow input order.
TEST_F(Reader, FreeNetworkDatumPointsAndNumbering)
{
    isFrei = true;
    Load("P 0 11 1 2\n"
         ".Datumspunkte\nP 1 00 1 2\nP 2 11 1 2\nS 3 00 0\nK 4 0 1 2 3\nH 5 0 1\n.End\n"
         "P 6 0 1 2\n");
    struct Row {
        const char* name;
        int x0, y0;
        bool datum;
    };
    const Row rows[] = {{"0", 0, 1, false}, {"1", 2, 3, true}, {"2", 4, 5, true}, {"6", -1, -1, false}};
    for (const Row& r : rows) {
        const punkt p = Point(r.name);
        EXPECT_EQ(p.x0nr[0], r.x0) << r.name;
        EXPECT_EQ(p.x0nr[1], r.y0) << r.name;
        EXPECT_EQ(p.datum, r.datum) << r.name;
    }
    FindRec(&StdPkte, 0);
    EXPECT_EQ(STD.x0nr[0], -1);
    FindRec(&PunktXYZListe, PointNameIDX("4"));
    EXPECT_EQ(PKTXYZ.x0nr[2], 8);
    FindRec(&HoehenListe, PointNameIDX("5"));
    EXPECT_EQ(HOEHE.x0nr[0], 9);
    EXPECT_EQ(anz_ubk, 10);
    EXPECT_EQ(anz_upkt, 6);
    EXPECT_EQ(anz_uori, 0);
}

// A line that fills the line buffer exactly, with or without a carriage
// return or a line end, is one line: the records after it keep their lines.
TEST_F(Reader, LinesThatFillTheBufferExactly)
{
    const std::string remark = ";" + std::string(4096, 'x');
    Load("p R 0 5.0\nS 1 0 0\nM 2 S 10\n" + remark + "\nB E R 1 2\n" + remark + "\r\nq 4\n" + remark);
    ASSERT_EQ(anzbed, 1);
    EXPECT_EQ(Bed[0].args[1], PointNameIDX("1"));
    EXPECT_EQ(Bed[0].line, 5);
    ASSERT_TRUE(isKofaktor);
    EXPECT_EQ(QQll.Get(&QQll, 0, 0), 4.0);
    EXPECT_EQ(anz_mw, 1);
    MatExit(&QQll);
    isKofaktor = false;
}

// A line longer than the line buffer ends the run naming it: its rest, read
// as a line of its own, would be a record the line never held.
TEST(ReaderErrors, ALineLongerThanTheBufferIsRefused)
{
    const std::string remark = ";" + std::string(4096, 'x');
    const struct {
        std::string text;
        int line;
    } cases[] = {
        {"p R 0 5.0\nS 1 0 0\nM 2 S 10\n" + remark + "B E R 1 2\n", 4},
        {"S 1 0 0\n" + remark + "\n" + remark + "M 2 S 999.0\n", 3},
        {"S 1 0 0\n" + remark + "\rM 2 S 999.0\n", 2},
        {".Kommentar\n" + remark + "x\n.End\n", 2},
        {std::string(5000, ' ') + "P 1 0 1 2", 1},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(LoadOnly(c.text), ::testing::ExitedWithCode(1),
                    "Error in Zeile " + std::to_string(c.line) + " *: Zeile l.nger als 4097 Zeichen")
            << c.line;
}

// The pre-scan counts the observations by the rule the reader reads them
// by, so the cofactor matrix has a row for each: values written ".5", none
// in comments, settings, plot settings or functions, and those after a
// section of functions.
TEST_F(Reader, ThePreScanCountsWhatTheReaderReads)
{
    const struct {
        const char* text;
        int observations;
    } cases[] = {
        {"Re A .5\nRe A 0.5\nHo A -.5 .01\n", 3},
        {"a x 0 1.0\nS A 0 0\nM B S .5\nM B S.x 1\n", 2},
        {".Kommentar\nRe A 1.0\nS A 0 0\nM B S 1\n.End\nRe A 2.0\n", 1},
        {".Funktionen\nRe A 0.0\n.End\nRe A 1.0\nS A 0 0\nM B S 1\n", 2},
        {".Plot\nRe A 1.0\n.End\n", 0},
        {".Ausgleichung\nRe = 5\n.End\nMessung B S 1\nRe\n", 0},
        {".Modell File=t.tpl\nRe A 1.0\n", 1},
    };
    for (const auto& c : cases) {
        Load(c.text);
        EXPECT_EQ(anz_mw, c.observations) << c.text;
        EXPECT_EQ(AnzMesswerte, c.observations) << c.text;
        DeLoader();
        loaded = false;
    }
    // Complete cofactor rows of observations written ".5" and "0.5".
    Load("S A 0 0\nM B S .5\nM C S 0.5\nq 4 1\nq 9\n");
    EXPECT_EQ(QQll.Get(&QQll, 0, 1), 1.0);
    EXPECT_EQ(QQll.Get(&QQll, 1, 1), 9.0);
    MatExit(&QQll);
    isKofaktor = false;
}

// Only a cofactor record makes a cofactor matrix, not any line that begins
// with 'q' (one of zeros would replace the weights of the classes).
TEST_F(Reader, ARemarkBeginningWithQIsNoCofactorLine)
{
    Load(".Kommentar\nquelle: Feldbuch\n.End\nS 1 0 0\nM 2 S 10\n");
    EXPECT_FALSE(isKofaktor);
    EXPECT_EQ(anz_mw, 1);
}

// A remark after ';' stays a remark, in records, observation lines and
// settings, also where it touches the number before it; a one-digit value
// of a setting is a number like any other.
TEST_F(Reader, RemarksAfterASemicolonStayRemarks)
{
    Load(".Ausgleichung\nt = 1.5;Reflektor\nTraegerwellenlaenge = 0.190293672798 ; L1\n.End\n"
         "P A 00 1000.0 2000.0;Bolzen\n"
         "S A 10 0.0;Aufstellung\n"
         "M B S 500.0010;gemessen\n"
         "M B S 500.0020 0.004;eigene\n"
         "Re A 1000.5;x\n"
         "Re A 1000.5 0.003 ; eigene\n"
         "Ho A 2000.5 ;0.7\n"
         "T DHDN 0000000 598.1 73.7 418.2 0.1 0.2 0.3 1.0000067;Datum\n"
         ".Ausgleichung\nt = 5\n.End\n"
         "M B V 100.0\n");
    EXPECT_EQ(Point("A").c[1], 2000.0);
    FindRec(&StdPkte, 0);
    EXPECT_EQ(STD.ori, 0.0);
    const double values[] = {500.001, 500.002, 1000.5, 1000.5, 2000.5};
    const double stds[] = {0.0, 0.004, 0.0, 0.003, 0.0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Obs(i).value, values[i]) << i;
        EXPECT_EQ(Obs(i).std, stds[i]) << i;
    }
    EXPECT_EQ(Obs(0).extra, 1.5);
    EXPECT_EQ(aktTraegerwellenlaenge, 0.190293672798);
    EXPECT_EQ(Obs(5).extra, 5.0);
    FindRec(&Transformation, PointNameIDX("DHDN"));
    EXPECT_EQ(TRANS.val[6], 1.0000067);
}

// An optional field left empty keeps its default, or the value it had.
TEST_F(Reader, EmptyOptionalFieldsKeepTheirDefaults)
{
    Load(".Ausgleichung\nErdradius = 6380000.0\nErdradius = ;\nt = 1.25\nt =  \n.End\n"
         ".Plot\nTextSize = 20\nTextSize = ;x\nStrokeWidth = \t\n.End\n"
         "s D 0.002\nS A 10 0.0\nM B D 10.0\nRe A 1.0 ; 0.5\n"
         "T T1 0000000 1 2 3 0 0 0 1.5\nT T2 0000000 4\n");
    EXPECT_EQ(gErdradius, 6380000.0);
    EXPECT_EQ(aktTafelhoehe, 1.25);
    EXPECT_EQ(gPlotParameters.TextSize, 20);
    EXPECT_EQ(Class("D").s1, 0.0);
    FindRec(&StdPkte, 0);
    EXPECT_EQ(STD.ih, 0.0);
    EXPECT_EQ(Obs(0).std, 0.0);
    EXPECT_EQ(Obs(1).std, 0.0);
    FindRec(&Transformation, PointNameIDX("T2"));
    EXPECT_EQ(TRANS.val[0], 4.0);
    EXPECT_EQ(TRANS.val[6], 1.5);  // the scale of the previous line
    gErdradius = 6383000.0;
}

// Every field is a number as a whole or the run ends naming it and its
// line, the last, optional ones too: each of these used to pass with another
// value (0, the previous line's, the setting's old value, INT_MAX, or no
// unknown at all).
TEST(ReaderErrors, FieldsThatAreNoNumbersEndTheRunWithTheirLine)
{
    const std::string digits(400, '9');
    const std::string values[] = {"1e400", "nan", "inf", digits, "abc"};
    struct Shape {
        const char* before;  // lines before the one with the field
        const char* line;    // '@' stands for the field
        const char* after;
    };
    const Shape shapes[] = {
        {"", "s D 0.002 @", ""},                                          // a class's ppm part
        {"", "S A 10 0.0 @", ""},                                         // instrument height
        {"", "H A 0 100.0 @", ""},                                        // undulation
        {"S A 10 0.0\n", "M B S 100.0 @", ""},                            // own standard deviation
        {"P A 0 1 2\n", "Re A 100.0 @", ""},                              // the same, observation line
        {"T T1 0000000 0 0 0 0 0 0 1.5\n", "T T2 0000000 0 0 0 0 0 0 @", ""},  // a scale
        {"", "A T 0 0 0 0 0 0 0 0 0 0 1 1 @", ""},
        {"", "C K 000000000000 100 0 1 @", ""},
        {"", "p S 000 1.0 @", ""},
        {"", "a E 111 1.0 @", ""},
        {"", "e E 00 6377397.155 6356078.963 @", ""},
        {"S A 10 0.0\nM B S 10\nM B S 11\n", "q 1.0 @", ""},            // a cofactor row's last value
        {".Ausgleichung\n", "t = @", "\n.End"},
        {".Ausgleichung\n", "Erdradius = @", "\n.End"},
        {".Ausgleichung\n", "KonfidenzBereichAzimut = @ ; Bereich", "\n.End"},
        {".Ausgleichung\n", "Traegerwellenlaenge = @", "\n.End"},
        {".Plot\n", "StrokeWidth = @", "\n.End"},
        {".Plot\n", "ScaleResiduum = @", "\n.End"},
        {".Plot\n", "TextSize = @", "\n.End"},
        {".Plot\n", "TextColor = @", "\n.End"},
    };
    for (const Shape& s : shapes)
        for (const std::string& v : values) {
            std::string line = s.line;
            line.replace(line.find('@'), 1, v);
            const int number = static_cast<int>(std::count(s.before, s.before + std::strlen(s.before), '\n')) + 1;
            EXPECT_EXIT(LoadOnly(s.before + line + s.after + "\n"), ::testing::ExitedWithCode(1),
                        "Error in Zeile " + std::to_string(number) + " *: '" + v + "' ist keine Zahl")
                << line;
        }
    // Whole numbers beyond INT_MAX and a mask beyond the range of a long;
    // a float holds no value beyond FLT_MAX.
    const struct {
        const char* text;
        const char* field;
    } more[] = {
        {".Plot\nTextSize = 2147483648\n", "2147483648"},
        {".Plot\nTextColor = 99999999999999999999\n", "99999999999999999999"},
        {".Plot\nStrokeWidth = 1e39\n", "1e39"},
        {"\nF 99999999999 A B C 1.0\n", "99999999999"},
        {"\nP A -99999999999999999999 1.0 2.0\n", "-99999999999999999999"},
    };
    for (const auto& c : more)
        EXPECT_EXIT(LoadOnly(c.text), ::testing::ExitedWithCode(1),
                    std::string("Error in Zeile 2 *: '") + c.field + "' ist keine Zahl")
            << c.text;
}

struct BadCase {
    const char* text;
    int exitCode;
    const char* message;
};

TEST(ReaderErrors, BadLinesEndWithTheirMessage)
{
    const BadCase cases[] = {
        {"P 1 0 100\n", 51, "E0051 : 5 Eingabefelder erwartet in Zeile    1"},
        {"K 1 0 1 2\n", 51, "E0051 : 6 Eingabefelder erwartet"},
        {"\nH 1 0 1 2 code\n", 51, "E0051 : 4 Eingabefelder erwartet in Zeile    2"},
        {"S 1 0\n", 51, "E0051 : 4 Eingabefelder erwartet"},
        {"S 1 0 0\nM 2 S\n", 51, "E0051 : 4 Eingabefelder erwartet in Zeile    2"},
        {"s H\n", 51, "E0051 : 3 Eingabefelder erwartet"},
        {"GWDS\n", 51, "E0051 : 2 Eingabefelder erwartet"},
        {"GWDS x\n", 51, "E0051 : 2 Eingabefelder erwartet"},
        {"s H(fein) 0.0\n", 121, "E0121"},
        {"s Q(x) 0.1\n", 8, "W0056.*H H2 S V D h .*E0008 : Messwerttyp Q.x. ist unbekannt"},
        {"Re(fein) 1 100.0\n", 9, "E0009 : Parameter Re.fein. unbekannt"},
        {"Re.S9 1 100.0\n", 9, "E0009 : Parameter S9 unbekannt"},
        {"a E1 0 1.0\nS 1 0 0\nM 2 S.E2 10\n", 9, "Parameter E2 unbekannt"},
        {"p P1 0 1.0\nS 1 0 0\nM 2 S.P1 10\n", 9, "Parameter P1 unbekannt"},
        {"Re 1\n", 10, "E0010 : Messwert erwartet"},
        {"a E1 0 0.0\n", 120, "E0120"},
        {"I C K R\n", 17, "E0017"},
        {"B Q 1\n", 9, "E0009 : Parameter Q unbekannt"},
        // a condition's parameter must be a declared set, a point of that
        // name is none
        {"P R0 00 1 2\nB W R0 U N U E\n", 9, "E0009 : Parameter R0 unbekannt in Zeile    2"},
        {"p R1 0 1.0\nB E R0 C G\n", 9, "E0009 : Parameter R0 unbekannt in Zeile    2"},
        {"P 1 0 1 2\nP 1 0 1 2\n", 4, "E0004"},
        {"S 1 0 0\nM 2 S 10\nq 1\nq 1\n", 57, "E0057 : zuviele Kofaktoren"},
        {"M 2 S 10\n", 1, "ohne Standpunkt"},
        {"S 1 0 0\nM 2 Re 10\n", 1, "keine Standpunktbeobachtung"},
        {"P abcdefghijklmnopq 0 1 2\n", 1, "zu lang"},
        {"e E 0 6378137.0\n", 51, "E0051 : 5 Eingabefelder erwartet"},
        {"e E 0 6378137.0 6356752.3 3.0\n", 51, "E0051 : 9 Eingabefelder erwartet"},
        // Not-a-number, infinity and out-of-range texts are no numbers.
        {"P 1 0 nan 2\n", 51, "E0051 : 5 Eingabefelder erwartet in Zeile    1"},
        {"P 1 0 1 1e999\n", 51, "E0051 : 5 Eingabefelder erwartet"},
        {"K 1 0 1 2 -inf\n", 51, "E0051 : 6 Eingabefelder erwartet"},
        {"H 1 0 NaN\n", 51, "E0051 : 4 Eingabefelder erwartet"},
        {"S 1 0 Infinity\n", 51, "E0051 : 4 Eingabefelder erwartet"},
        {"S 1 0 0\nM 2 S nan\n", 51, "E0051 : 4 Eingabefelder erwartet in Zeile    2"},
        {"s H inf\n", 51, "E0051 : 3 Eingabefelder erwartet"},
        {"GWDS nan\n", 51, "E0051 : 2 Eingabefelder erwartet"},
        {"Re 1 inf\n", 10, "E0010 : Messwert erwartet"},
        {"X 1 -1e400\n", 10, "E0010 : Messwert erwartet"},
        // "?", row 0 of the type tables, is no type: in every line kind.
        {"S 1 0 0\nM 2 ? 12.0\n", 8, "W0056.*H H2 S .*E0008 : Messwerttyp . ist unbekannt in Zeile    2"},
        {"s ?(x) 0.1\n", 8, "W0056.*E0008 : Messwerttyp .\\(x\\) ist unbekannt in Zeile    1"},
        {"s ? 0.1\n", 8, "E0008 : Messwerttyp . ist unbekannt"},
        {"P 1 0 1 2\n? 1 1.0\n", 8, "E0008 : Messwerttyp . ist unbekannt in Zeile    2"},
        {"p x 0 1.0\n?(x).x 1 1.0\n", 8, "E0008 : Messwerttyp .\\(x\\) ist unbekannt"},
        {"p L 0 1.0\nB ? L 1 3\n", 8, "E0008 : Messwerttyp . ist unbekannt in Zeile    2"},
        // Negative standard deviations: of a class's parts and of an observation.
        {"s S -.003\n", 1, "Error in Zeile 1   : Standardabweichung -0.003 ist negativ"},
        {"s hoe -.005\n", 1, "Standardabweichung -0.005 ist negativ"},
        {"s D 0.002 -.01\n", 1, "Standardabweichung -0.01 ist negativ"},
        {"S 1 0 0\nM 2 S 10.0 -0.002\n", 1, "Error in Zeile 2   : Standardabweichung -0.002 ist negativ"},
        {"P 1 0 1 2\nRe 1 2.0 -0.01\n", 1, "Error in Zeile 2   : Standardabweichung -0.01 ist negativ"},
        // D.MMSS angles beyond what the split can count
        {".Ausgleichung\nEinheitWinkel = altgrad\n.End\nS 1 0 1e300\n", 1,
         "Error in Zeile 4   : Winkel 1e.300 ist als D.MMSS nicht darstellbar"},
        {".Ausgleichung\nEinheitWinkel = altgrad\n.End\nS 1 0 0\nM 2 H -1e15\n", 1,
         "Zeile 5 .*Winkel -1e.15 ist als D.MMSS"},
    };
    for (const BadCase& c : cases)
        EXPECT_EXIT(LoadOnly(c.text), ::testing::ExitedWithCode(c.exitCode), c.message) << c.text;
}

// A field read as a number must be one as a whole. Each of these used to be
// read up to its first stray character (87 gon, 5 m, 15 m, a lone '-' as an
// end of the values) and the run went on with a wrong value.
TEST(ReaderErrors, HalfReadNumbersEndTheRunWithTheirLineAndField)
{
    const char* const head = "P A 00 1000.0 1000.0\nS A 10 0.0\n";
    struct Case {
        std::string text;
        const char* field;
        int line;
    };
    const Case cases[] = {
        {std::string(head) + "M B H 87,65427\n", "87,65427", 3},
        {std::string(head) + "M B S 5OO.0010\n", "5OO.0010", 3},
        {"P A 00 15OO.000 1000.0\n", "15OO.000", 1},
        {"T DHDN 0000000 598.1 73.7 - 0.1 0.2 0.3 1.0000067\n", "-", 1},
        {"A T 0 1 2 3 4 5 6 7 8 9 1.0 1,0 1.0\n", "1,0", 1},
        {"C K 000000000000 1500.0 0 2.0 -3.O\n", "-3.O", 1},
        // a word among the values: those after it would be lost
        {"T DHDN 0000000 598.1 x 418.2\n", "x", 1},
        {"p S 000 1.0 zwei 3.0\n", "zwei", 1},
        {std::string(head) + "M B S 500.001 0,003\n", "0,003", 3},
        {std::string(head) + "M B S 500.001m\n", "500.001m", 3},
        {"\nRe A 1000.0 0.003x\n", "0.003x", 2},
        {"\nRe A 1O00.0\n", "1O00.0", 2},
        {"F 4x A B C D 12.5\n", "4x", 1},
        {"F -4 A B C D 12.5\n", "-4", 1},
        {"F A B C D 12.5\n", "A", 1},
        {"s S 0,003\n", "0,003", 1},
        {"s S 0.003 x 1.0\n", "x", 1},
        {"H A 0 100.0 0,5\n", "0,5", 1},
        {"S A 10 0.0 1,55\n", "1,55", 1},
        {"S A 10 0.0 x 1.55\n", "x", 1},
        {"a E 111 1.0 0,002\n", "0,002", 1},
        {"e E 00 6377397.155 6356078.963 3,0 500000.0 1.0 0.0\n", "3,0", 1},
        {"GWDS 3,5\n", "3,5", 1},
        {std::string(head) + "M B S 10\nM B S 11\nq 1.0 x 0.5\n", "x", 5},
        {std::string(head) + "M B S 10\nq 1,5\n", "1,5", 4},
        // codes that begin with '-' are masks written as integers
        {"P A -1x 1.0 2.0\n", "-1x", 1},
        {"P A - 1.0 2.0\n", "-", 1},
        // settings, also in the plot section
        {".Ausgleichung\nt = 1,5\n.End\n", "1,5", 2},
        {"Erdradius = 6383000.0m\n", "6383000.0m", 1},
        {".Plot\nStrokeWidth = 0,2\n.End\n", "0,2", 2},
        {".Plot\nTextSize = 1,5\n.End\n", "1,5", 2},
        {".Plot\nTextColor = -3\n.End\n", "-3", 2},
    };
    for (const Case& c : cases) {
        const std::string message =
            "Error in Zeile " + std::to_string(c.line) + " *: '" + c.field + "' ist keine Zahl";
        EXPECT_EXIT(LoadOnly(c.text), ::testing::ExitedWithCode(1), message) << c.text;
    }
}

// Coordinates beyond any geodetic magnitude (1e10 m) are refused with the
// value as written; Gauss-Krueger eastings with strip numbers and
// geocentric coordinates of satellites stay far below it.
TEST(ReaderErrors, CoordinatesBeyondAnyGeodeticMagnitude)
{
    const struct {
        const char* text;
        const char* value;
    } cases[] = {
        {"P A 00 1e300 2.0\n", "1e300"},
        {"P A 00 1.0 -2e10\n", "-2e10"},
        {"K A 000 1.0 2.0 10000000000.5\n", "10000000000.5"},
        {"H A 0 1E11\n", "1E11"},
        {"H A 0 100.0 -1e12\n", "-1e12"},
        {"y S\nK A 000 1e20 0 0\n", "1e20"},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(LoadOnly(c.text), ::testing::ExitedWithCode(1),
                    std::string("Koordinate ") + c.value + " ausserhalb jeder geodaetischen Groessenordnung")
            << c.text;
    EXPECT_EXIT(LoadOnly("P G 00 5999999.999 61500000.0\nK SAT 000 26560000.0 -42164000.0 0.0\n"
                         "H G 0 8848.86 -106.2\n"),
                ::testing::ExitedWithCode(0), "");
}

// Observed lengths and coordinates share that bound; angles and areas are
// no lengths.
TEST(ReaderErrors, ObservedLengthsAndCoordinatesBeyondAnyGeodeticMagnitude)
{
    const struct {
        const char* text;
        const char* value;
        int line;
    } cases[] = {
        {"P C 11 0 0\nRe C 2e10\n", "2e10", 2},
        {"Ho C -1.5e10\n", "-1.5e10", 1},
        {"S A 10 0\nM B S 2e10\n", "2e10", 2},
        {"S A 10 0\nM B D 3e10 0.01\n", "3e10", 2},
        {"S A 10 0\nM B h -2e10\n", "-2e10", 2},
        {"S A 10 0\nM B dX 1e11\n", "1e11", 2},
        {"Xg A E 1 2e10\n", "2e10", 1},
        {"dYg A B C D 1e12\n", "1e12", 1},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(LoadOnly(c.text), ::testing::ExitedWithCode(1),
                    "Error in Zeile " + std::to_string(c.line) + " *: Messwert " + std::string(c.value) +
                        " ausserhalb jeder geodaetischen Groessenordnung")
            << c.text;
    EXPECT_EXIT(LoadOnly("S A 10 0\nM B S 9.9e9\nM B H 3e10\nM B V 1e11\nRe C 6500000.0\n"
                         "dT A B C D 2e10\nF 3 A B C 5e13\n"),
                ::testing::ExitedWithCode(0), "");
}

// Where the tables live does not change what the run says about its input:
// a point given twice is message 4 on disk tables as in memory.
TEST(ReaderErrors, DuplicatePointOnDiskGivesTheMessageOfMemoryTables)
{
    EXPECT_EXIT(LoadOnly("P 1 0 1 2\nP 1 0 1 2\n", 1), ::testing::ExitedWithCode(4),
                "E0004 : Key .         0. doppelt in AVL-Tree\\? in Zeile    2");
}

TEST(ReaderErrors, TooManyConditions)
{
    std::string text = "p p 0 1.0\n";
    for (int i = 0; i < kMaxBed + 1; ++i)
        text += "B X p 1\n";
    EXPECT_EXIT(LoadOnly(text), ::testing::ExitedWithCode(1), "mehr als 512 Bedingungen");
}

TEST(ReaderErrors, WarningsContinue)
{
    EXPECT_EXIT(LoadOnly(".Unsinn\n.Kommentar\n.Auch\n.End\nS 1 0 0\nM 2 V 230\n"),
                ::testing::ExitedWithCode(0),
                "W0058 .   1.: unbekannter Abschnitt '.Unsinn'.*W0058 .   3.: unbekannter Abschnitt '.Auch'.*"
                "W0075 .   6.: Zenitwinkel in II. Lage .230.000. normalisiert zu 170.000");
}

}  // namespace
