// Type tables, unit conversion, numbering of unknowns and the small accessors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/access.h"
#include "model/names.h"
#include "model/network.h"
#include "model/options.h"
#include "model/reader.h"
#include "model/typtab.h"
#include "support/util.h"

namespace {

TEST(TypTable, RowsSelectFamiliesByCode)
{
    EXPECT_EQ(Typ[findTyp("H", true)].code, Typ[findTyp("H2", true)].code);
    EXPECT_EQ(Typ[findTyp("H", true)].code, 0x1u);
    EXPECT_EQ(findTyp("D(fein)", true), 5);
    EXPECT_EQ(findTyp("D", false), -1);    // a station type is no line of its own
    EXPECT_EQ(findTyp("(D)", true), -1);
    const typ& trp = Typ[findTyp("trp", false)];
    EXPECT_EQ(trp.slots, 6);
    EXPECT_STREQ(trp.slotKinds, "000000");
    EXPECT_EQ(Typ[findTyp("F", false)].slots, -1);
    EXPECT_EQ(Typ[findTyp("px", false)].slotKinds[0], '2');
    // The GNSS group: group number in bits 20..23, member in 16..19.
    EXPECT_EQ(Typ[findTyp("Zg", false)].code >> 20, 1u);
    EXPECT_EQ(BTyp[4].nargs, 2);
    EXPECT_STREQ(BTyp[9].key, "Raumstrecke");
}

TEST(AngleUnits, ConvertToGon)
{
    struct Case {
        int unit;
        double in, gon;
    } cases[] = {
        {kAngleGon, 123.4567, 123.4567},
        {kAngleDeg, 90.0, 100.0},
        {kAngleDeg, -45.0, -50.0},
        // 12 deg 30' 45" = 12.5125 deg
        {kAngleAltgrad, 12.3045, 12.5125 * 400.0 / 360.0},
        // -30' keeps its sign
        {kAngleAltgrad, -0.3, -0.5 * 400.0 / 360.0},
        // 2 deg 30', not 2 deg 29' 59.99"
        {kAngleAltgrad, 2.3, 2.5 * 400.0 / 360.0},
        {kAngleAltgrad, 0.57, (57.0 / 60.0) * 400.0 / 360.0},
        // a genuine fraction of a second stays
        {kAngleAltgrad, 10.00305, (10.0 + 30.5 / 3600.0) * 400.0 / 360.0},
    };
    for (const Case& c : cases) {
        gAngleUnit = c.unit;
        EXPECT_NEAR(gAngleUnits_to_gon(c.in), c.gon, 1e-10) << c.unit << " " << c.in;
    }
    gAngleUnit = kAngleGon;
}

TEST(AngleUnits, PrintKeywordLists)
{
    char buf[128] = "";
    FILE* f = fmemopen(buf, sizeof buf, "w");
    gRotMatrixTyp_print(f);
    gAngleUnits_print(f);
    std::fclose(f);
    EXPECT_STREQ(buf, " (OmegaPhiKappa, AzimuthTiltSwing, AxisAngle) (gon, deg, altgrad)");
}

struct X0Case {
    const char* code;
    bool frei, teilspur, point, datum;
    const char* unknowns;  // as X0Nr2Str shows them
    bool datumFlag;
};

TEST(SetX0Nr, CodesGiveUnknownsAndDatumFlag)
{
    const X0Case cases[] = {
        {"0", false, false, true, false, "00", false},
        {"00", false, false, true, false, "00", false},
        {"11", false, false, true, false, "11", false},
        {"10", false, false, true, false, "10", false},
        {"1", false, false, true, false, "10", false},
        {"01", false, false, true, false, "01", false},
        {"-1", false, false, true, false, "10", false},
        {"-2", false, false, true, false, "01", false},
        {"-3", false, false, true, false, "11", false},
        {"1x", false, false, true, false, "10", false},
        // masks at the end of the range of a long: the low bits of the
        // negated value, no overflow
        {"-9223372036854775807", false, false, true, false, "11", false},
        {"-9223372036854775808", false, false, true, false, "00", false},
        // the datum section marks datum points without -f
        {"11", false, false, true, true, "11", true},
        // -f: every datum point's values are unknowns
        {"00", true, false, true, true, "11", true},
        // -ft: only points with code 0 count for the datum
        {"00", true, true, true, true, "11", true},
        {"11", true, true, true, true, "11", false},
        // a station is no point: its code decides even in the datum section
        {"10", true, false, false, true, "10", true},
    };
    for (const X0Case& c : cases) {
        isFrei = c.frei;
        isTeilspur = c.teilspur;
        anz_ubk = 5;
        int counter = 0;
        int x0nr[2];
        const bool datum = SetX0Nr(x0nr, 2, c.code, &counter, c.point, c.datum);
        const std::string shown = X0Nr2Str(2, x0nr);
        EXPECT_EQ(shown, c.unknowns) << c.code;
        EXPECT_EQ(datum, c.datumFlag) << c.code << " frei=" << c.frei << " t=" << c.teilspur;
        const int n = static_cast<int>(std::count(shown.begin(), shown.end(), '1'));
        EXPECT_EQ(counter, n);
        EXPECT_EQ(anz_ubk, 5 + n);
        if (n > 0) {
            EXPECT_EQ(shown[0] == '1' ? x0nr[0] : x0nr[1], 5);  // indices follow anz_ubk
        }
    }
    isFrei = isTeilspur = false;
    // A mask beyond the range of a long would make no value unknown.
    for (const char* code : {"-9223372036854775809", "-99999999999999999999"}) {
        int counter = 0;
        int x0nr[2];
        EXPECT_EXIT(SetX0Nr(x0nr, 2, code, &counter, true, false), ::testing::ExitedWithCode(1),
                    std::string("'") + code + "' ist keine Zahl");
    }
}

TEST(Accessors, UnknownFlagsAndScales)
{
    const int x0nr[] = {5, -1, 7};
    EXPECT_STREQ(X0Nr2Str(3, x0nr), "101");
    EXPECT_TRUE(isMasstabPPM(1.0009));
    EXPECT_FALSE(isMasstabPPM(1.0011));
    char buf[128] = "";
    FILE* f = fmemopen(buf, sizeof buf, "w");
    PrintMasstab(f, true, "%.6lf", "%.1lf", 1.000010);
    PrintMasstab(f, false, "%.6lf", "%.1lf", 1.5);
    PrintMasstabDiff(f, true, "%.6lf", "%.1lf", 2e-6);
    std::fclose(f);
    EXPECT_STREQ(buf, "-10.0 1.500000 2.0 ");
}

TEST(Accessors, DatumBracketsOfTheInputForm)
{
    char buf[128] = "";
    FILE* f = fmemopen(buf, sizeof buf, "w");
    isDatum = false;
    ErgebnisDatumStart(f, true);
    ErgebnisDatumStart(f, true);
    ErgebnisDatumStart(f, false);
    ErgebnisDatumStart(f, true);
    ErgebnisDatumEnd(f, true);  // a listing writes no bracket
    ErgebnisDatumEnd(f, false);
    std::fclose(f);
    EXPECT_STREQ(buf, ".Datumspunkte\n.End\n.Datumspunkte\n.End\n");
}

TEST(Accessors, TargetHeightLines)
{
    char buf[128] = "";
    FILE* f = fmemopen(buf, sizeof buf, "w");
    mwert m{};
    m.extra = 1.5;
    double last = 0.0;
    pSetParameters(f, 4, &m, &last, false);  // V carries the target height
    pSetParameters(f, 4, &m, &last, false);  // unchanged: nothing
    pSetParameters(f, 1, &m, &last, false);  // H carries none
    m.extra = 1.25;
    pSetParameters(f, 5, &m, &last, true);
    std::fclose(f);
    EXPECT_STREQ(buf, "t = 1.500000\n;                Tafelh\xf6he      1.2500\n");
}

TEST(Accessors, CovariancesAndCorrelationTable)
{
    InitMachEps();
    MatDef(&Qxx, "qxx.mat");
    MatInit(&Qxx, SYM_TYP, 3, 3, 1.0);
    Qxx.Put(&Qxx, 0, 0, 4.0);
    Qxx.Put(&Qxx, 0, 1, -2.0);
    Qxx.Put(&Qxx, 0, 2, mach_eps / 2);
    Qxx.Put(&Qxx, 1, 1, 9.0);
    Qxx.Put(&Qxx, 2, 2, 1.0);
    S0 = 0.25;
    EXPECT_DOUBLE_EQ(getQxxyy(0, 1), 0.5);  // the absolute covariance
    EXPECT_EQ(getQxxyy(0, 2), 0.0);
    EXPECT_DOUBLE_EQ(GetQxx(1), 1.5);
    EXPECT_DOUBLE_EQ(GetKoor(0, 1), -1.0 / 3.0);
    EXPECT_EQ(GetKoor(0, 2), 0.0);
    char buf[512] = "";
    FILE* f = fmemopen(buf, sizeof buf, "w");
    const int x0nr[] = {0, -1, 1};
    pKorrelation(f, "%6.1lf", x0nr, 3);
    std::fclose(f);
    EXPECT_STREQ(buf,
                 "Korrelation [%] 100.0     . -33.3\n"
                 "Korrelation [%]     .     .     .\n"
                 "Korrelation [%]     .     . 100.0\n");
    MatExit(&Qxx);
    S0 = 0.0;
}

// Cofactors of values in small units (a plane vector in 1/m far from the
// origin): each is measured against its own scale, a variance against
// 1 / N_ii, a covariance against its variances. Without a normal matrix a
// variance keeps the bound mach_eps; a given matrix keeps it on every entry.
TEST(Accessors, ZeroThresholdsAreRelative)
{
    InitMachEps();
    MatDef(&Qxx, "qxx.mat");
    MatInit(&Qxx, SYM_TYP, 4, 4, 1.0);
    Qxx.Put(&Qxx, 0, 0, 6.4e-23);
    Qxx.Put(&Qxx, 1, 1, 4.5e-23);
    Qxx.Put(&Qxx, 0, 1, -5.0e-23);
    Qxx.Put(&Qxx, 2, 2, 1e-40);    // rounding beside 1 / N_22 = 1e-20
    Qxx.Put(&Qxx, 0, 2, 1e-32);    // goes with the variance of 2
    Qxx.Put(&Qxx, 3, 3, 1e-23);
    Qxx.Put(&Qxx, 1, 3, 1e-40);    // rounding beside sqrt(4.5e-23 1e-23)
    Qxx.Put(&Qxx, 0, 3, 2e-24);
    S0 = 4.0;
    gNormalDiagonale = {1e22, 1e22, 1e20, 1e23};
    EXPECT_DOUBLE_EQ(GetQxx(0), std::sqrt(4.0 * 6.4e-23));
    EXPECT_DOUBLE_EQ(GetQxx(1), std::sqrt(4.0 * 4.5e-23));
    EXPECT_EQ(GetQxx(2), 0.0);
    EXPECT_DOUBLE_EQ(getQxxyy(0, 1), 4.0 * 5.0e-23);
    EXPECT_EQ(getQxxyy(0, 2), 0.0);
    EXPECT_EQ(getQxxyy(1, 3), 0.0);
    EXPECT_DOUBLE_EQ(GetKoor(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(GetKoor(0, 1), -5.0 / std::sqrt(6.4 * 4.5));
    EXPECT_DOUBLE_EQ(GetKoor(0, 3), 2e-24 / std::sqrt(6.4e-23 * 1e-23));
    EXPECT_EQ(GetKoor(0, 2), 0.0);
    EXPECT_EQ(GetKoor(1, 3), 0.0);
    // S0 of a fit without noise leaves the correlations as they are.
    S0 = 1e-30;
    EXPECT_DOUBLE_EQ(GetKoor(0, 1), -5.0 / std::sqrt(6.4 * 4.5));

    // No normal matrix (a robust solution, the a-priori cofactors): mach_eps.
    gNormalDiagonale.clear();
    S0 = 4.0;
    EXPECT_EQ(GetQxx(0), 0.0);
    EXPECT_EQ(GetKoor(0, 1), 0.0);
    MatInit(&Qxx, SYM_TYP, 2, 2, 1.0);
    Qxx.Put(&Qxx, 0, 0, 1.0);
    Qxx.Put(&Qxx, 1, 1, 1.0);
    Qxx.Put(&Qxx, 0, 1, 1e-16);
    EXPECT_EQ(getQxxyy(0, 1), 0.0);
    Qxx.Put(&Qxx, 0, 1, 1e-15);
    EXPECT_DOUBLE_EQ(getQxxyy(0, 1), 4e-15);

    // A propagated matrix of values of order one: mach_eps on every entry.
    matrix Q{};
    MatDef(&Q, "t_qff.mat");
    MatInit(&Q, SYM_TYP, 2, 2, 1.0);
    Q.Put(&Q, 0, 0, 1e-17);
    Q.Put(&Q, 1, 1, 1e-4);
    Q.Put(&Q, 0, 1, 1e-17);
    EXPECT_EQ(getqxx_it(&Q, 0), 0.0);
    EXPECT_EQ(getkoor_it(&Q, 0, 1), 0.0);
    MatExit(&Q);
    MatExit(&Qxx);
    S0 = 0.0;
}

TEST(Accessors, ObservationSummaryOfTheListing)
{
    for (typ& t : Typ)
        t.count = 0;
    Typ[3].count = 2;
    Typ[12].count = 11;
    char buf[256] = "";
    FILE* f = fmemopen(buf, sizeof buf, "w");
    ErgebnisMesswertTypen(f, true);
    std::fclose(f);
    EXPECT_STREQ(buf,
                 "; Beobachtungen -\xdc" "bersicht-\n"
                 ";    2 S          (HorizDistance)\n"
                 ";   11 Re         (East)\n"
                 "\n");
    Typ[3].count = Typ[12].count = 0;
}

TEST(Network, TestAnzBoundsLists)
{
    int count = 0;
    EXPECT_FALSE(TestAnz(&count, 3));
    EXPECT_FALSE(TestAnz(&count, 3));
    EXPECT_TRUE(TestAnz(&count, 3));
    EXPECT_EQ(count, 4);
}

}  // namespace
