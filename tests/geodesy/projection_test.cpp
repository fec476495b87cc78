/*
 * Checks the angle conversions between D.MMSS notation and radians, the meridian arc, geocentric
 * coordinates, and the Gauss-Krueger and UTM grids. Angles pass through the calls in radians,
 * built from degrees with kDeg, while zone widths and offsets are given in D.MMSS. The small
 * helpers return filled ellipsoid and zone values, so the cases share no state. Expected figures
 * are reference values or come from running the inverse on the forward result. An easting carries
 * its strip number in the millions, and that is how gk_ell finds the central meridian again
 * without being told the strip.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geodesy/projection.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

// A failure is recorded with EXPECT because the ASSERT macros return without a value and cannot
// stand in a function that returns an ellipsoid.
ellipsoid makeEllipsoid(double a, double b)
{
    ellipsoid e;
    EXPECT_EQ(InitEllipsoid(a, b, &e), 1);
    return e;
}

ellipsoid bessel()
{
    return makeEllipsoid(6377397.15508, 6356078.9629);
}

// With a width of 3 degrees and no offset, strip n has its central meridian at 3n degrees: strip 3
// at 9, strip 4 at 12.
zone gk3()
{
    zone z;
    EXPECT_EQ(InitZone(kZoneGK, 3.0, 500000.0, 1.0, 0.0, &z), 1);
    return z;
}

// The last angle is the 3 degrees from a zone's edge to its middle: zone 33 starts at 12 E and has
// its central meridian at 15 E.
zone utm()
{
    zone z;
    InitZone(kZoneUTM, 6.0, 500000.0, 0.9996, 3.0, &z);
    return z;
}

TEST(DMMSS, ExamplesAndSigns)
{
    EXPECT_NEAR(dms(12.5 * kDeg), 12.3, 1e-13);
    EXPECT_NEAR(deg(12.3), 12.5 * kDeg, 1e-15);
    EXPECT_NEAR(deg(-12.3), -12.5 * kDeg, 1e-15);
    // 12.3045 reads as 12 deg 30' 45", which is 12 + 30/60 + 45/3600 = 12.5125 degrees.
    EXPECT_NEAR(deg(12.3045), 12.5125 * kDeg, 1e-15);
    EXPECT_NEAR(dms(-12.5125 * kDeg), -12.3045, 1e-13);
    EXPECT_NEAR(ddd(M_PI), 180.0, 1e-13);
    int D, M;
    double S;
    // An int D of 0 cannot hold a minus sign, so the sign has to sit on the minutes as well, here
    // as -30.
    SplitDMMSS(-0.3, &D, &M, &S);
    EXPECT_EQ(D, 0);
    EXPECT_EQ(M, -30);
    EXPECT_EQ(S, 0.0);
    SplitDMMSS(-12.3045, &D, &M, &S);
    EXPECT_EQ(D, -12);
    EXPECT_EQ(M, -30);
    EXPECT_EQ(S, -45.0);
    // Values that are no angle give NaN, not an overflowing split.
    for (double bad : {1e15, -3e12, HUGE_VAL, std::nan("")}) {
        SplitDMMSS(bad, &D, &M, &S);
        // D and M are ints and have no NaN, so S is the part that marks a bad input.
        EXPECT_TRUE(std::isnan(S)) << bad;
        EXPECT_TRUE(std::isnan(DMMSStoDegrees(bad))) << bad;
    }
}

// 0.57 times 10000 is 5699.999...; taken as it is, it would split into
// 56' 99.99" and miss 57' by 40".
TEST(DMMSS, WholeMinutesAndSecondsSplitExactly)
{
    int D, M;
    double S;
    SplitDMMSS(0.57, &D, &M, &S);
    EXPECT_EQ(D, 0);
    EXPECT_EQ(M, 57);
    EXPECT_EQ(S, 0.0);
    EXPECT_NEAR(deg(0.57), 0.95 * kDeg, 1e-16);
    for (int d = -359; d <= 359; d++) {
        for (int m = 0; m < 60; m++) {
            // The sign is applied after the minutes are added, so that d = -12 and m = 30 give
            // -12.30 and not -11.70.
            const double sign = d < 0 ? -1.0 : 1.0;
            const double dmm = sign * (std::abs(d) + m / 100.0);
            const double degrees = sign * (std::abs(d) + m / 60.0);
            ASSERT_NEAR(DMMSStoDegrees(dmm), degrees, 1e-12) << dmm;
            ASSERT_NEAR(dms(degrees * kDeg), dmm, 1e-12) << dmm;
        }
    }
    for (int m = 0; m < 60; m++) {
        for (int s = 0; s < 60; s++) {
            const double dmmss = 47 + m / 100.0 + s / 10000.0;
            SplitDMMSS(dmmss, &D, &M, &S);
            ASSERT_EQ(D, 47);
            ASSERT_EQ(M, m);
            // The exact comparison holds only if a second that lies a rounding error beside a
            // whole number is brought onto it.
            ASSERT_EQ(S, s) << dmmss;
            ASSERT_NEAR(dms((47 + m / 60.0 + s / 3600.0) * kDeg), dmmss, 1e-12);
        }
    }
}

TEST(DMMSS, FractionsOfASecondAreKept)
{
    int D, M;
    double S;
    // Seconds stand in the third and fourth decimals, so dividing by 10000 turns 0.0736" into
    // D.MMSS. Rounding to whole seconds must not swallow such small angles.
    SplitDMMSS(0.0736 / 10000.0, &D, &M, &S);
    EXPECT_EQ(D, 0);
    EXPECT_EQ(M, 0);
    EXPECT_NEAR(S, 0.0736, 1e-12);
    EXPECT_NEAR(deg(-1.477 / 10000.0), -1.477 / 3600.0 * kDeg, 1e-20);
    EXPECT_NEAR(deg(10.30125), (10.5 + 12.5 / 3600.0) * kDeg, 1e-15);
    EXPECT_NEAR(dms(0.0736 / 3600.0 * kDeg) * 10000.0, 0.0736, 1e-10);
}

TEST(Ellipsoid, MeridianArcAndFootpoint)
{
    ellipsoid e = bessel();
    double B;
    MeridianBogen(50 * kDeg, &e, &B);
    EXPECT_NEAR(B, 5540279.542, 1e-3);
    MeridianBogen(0, &e, &B);
    EXPECT_EQ(B, 0.0);
    for (double lat : {-80.0, -33.3, 0.5, 47.0, 50.0, 89.0}) {
        double phi;
        MeridianBogen(lat * kDeg, &e, &B);
        MeridianBogenInv(B, &e, &phi);
        // 1e-10 rad is about 0.6 mm along the meridian.
        EXPECT_NEAR(phi, lat * kDeg, 1e-10) << lat;
        // the derivative against a central difference
        double dB, Bp, Bm;
        // The step is about 64 m of arc. Near 1e7 m a double is spaced about 2e-9 m, which the
        // division by 2h raises to about 1e-4, still well below the tolerance of 1e-2.
        const double h = 1e-5;
        dMeridianBogen(lat * kDeg, &e, &dB);
        MeridianBogen(lat * kDeg + h, &e, &Bp);
        MeridianBogen(lat * kDeg - h, &e, &Bm);
        EXPECT_NEAR(dB, (Bp - Bm) / (2 * h), 1e-2) << lat;
    }
}

TEST(Ellipsoid, GeocentricGRS80)
{
    ellipsoid e = makeEllipsoid(6378137.0, 6356752.31414);
    double X, Y, Z;
    ell_xyz(48.2 * kDeg, 16.3 * kDeg, 250.0, &e, &X, &Y, &Z);
    EXPECT_NEAR(X, 4088129.4971, 1e-4);
    EXPECT_NEAR(Y, 1195452.7248, 1e-4);
    EXPECT_NEAR(Z, 4731914.2545, 1e-4);
    double phi, lambda, h;
    ASSERT_EQ(xyz_ell(X, Y, Z, &e, &phi, &lambda, &h), 1);
    EXPECT_NEAR(phi, 48.2 * kDeg, 1e-11);
    EXPECT_NEAR(lambda, 16.3 * kDeg, 1e-12);
    EXPECT_NEAR(h, 250.0, 1e-6);

    // Western and southern hemispheres: longitudes beyond 90 deg come back.
    struct Case {
        double lat, lon, h;
    } cases[] = {{-33.9, 151.2, 40}, {40.7, -74.0, 10}, {-54.8, -68.3, 2000}, {0.0, 180.0, 0}, {89.9, 45, -30}};
    for (const Case& c : cases) {
        ell_xyz(c.lat * kDeg, c.lon * kDeg, c.h, &e, &X, &Y, &Z);
        ASSERT_EQ(xyz_ell(X, Y, Z, &e, &phi, &lambda, &h), 1);
        EXPECT_NEAR(phi, c.lat * kDeg, 1e-11);
        // A longitude of 180 degrees may come back as -180; the remainder turns that difference of
        // a full circle into 0.
        EXPECT_NEAR(std::remainder(lambda - c.lon * kDeg, 2 * M_PI), 0.0, 1e-12);
        EXPECT_NEAR(h, c.h, 1e-6);
    }
    // A point on the polar axis has no defined longitude. The call reports 0, and the marker value
    // 7 shows that phi and h were not written.
    phi = lambda = h = 7;
    EXPECT_EQ(xyz_ell(0, 0, 6356752.3, &e, &phi, &lambda, &h), 0);
    EXPECT_EQ(phi, 7);
    EXPECT_EQ(h, 7);
}

TEST(GaussKrueger, BesselStrip3ReferenceValues)
{
    ellipsoid e = bessel();
    zone z = gk3();
    // The first point lies on the central meridian, so R is 3 * 1000000 + 500000 and H equals the
    // plain meridian arc at 50 degrees. The second lies 1.5 degrees east, on the border of the
    // strip.
    struct Case {
        double lat, lon, R, H;
    } cases[] = {
        {50.0, 9.0, 3500000.000, 5540279.542},
        {50.0, 10.5, 3607528.402, 5541357.896},
    };
    for (const Case& c : cases) {
        double R, H;
        ASSERT_EQ(ell_gk(c.lat * kDeg, c.lon * kDeg, 3, &e, &z, &R, &H), 1);
        EXPECT_NEAR(R, c.R, 1e-3);
        EXPECT_NEAR(H, c.H, 1e-3);
        double phi, lambda;
        ASSERT_EQ(gk_ell(c.R, c.H, &e, &z, &phi, &lambda), 1);
        EXPECT_NEAR(phi, c.lat * kDeg, 1e-10);
        EXPECT_NEAR(lambda, c.lon * kDeg, 1e-10);
    }
}

TEST(GaussKrueger, RoundTripOverTheStrip)
{
    ellipsoid e = bessel();
    zone z = gk3();
    for (double lat = -60; lat <= 70; lat += 10) {
        for (double dl = -1.5; dl <= 1.5; dl += 0.5) {
            const double lon = 12 + dl;
            double R, H, phi, lambda;
            ASSERT_EQ(ell_gk(lat * kDeg, lon * kDeg, 4, &e, &z, &R, &H), 1);
            ASSERT_EQ(gk_ell(R, H, &e, &z, &phi, &lambda), 1);
            EXPECT_NEAR(phi, lat * kDeg, 1e-10) << lat << " " << lon;
            EXPECT_NEAR(lambda, lon * kDeg, 1e-10) << lat << " " << lon;
        }
    }
}

TEST(GaussKrueger, StripChoice)
{
    ellipsoid e = bessel();
    zone z = gk3();
    double R, H;
    // The border between strips 3 and 4 is at 10.5 degrees, so 10.4 belongs to the meridian at 9
    // and 10.9 to the one at 12.
    ASSERT_EQ(ell_gk_norm(50 * kDeg, 10.4 * kDeg, &e, &z, &R, &H), 1);
    EXPECT_EQ(static_cast<int>(R / 1000000), 3);
    ASSERT_EQ(ell_gk_norm(50 * kDeg, 10.9 * kDeg, &e, &z, &R, &H), 1);
    EXPECT_EQ(static_cast<int>(R / 1000000), 4);
    // 10.9 lies 1.1 degrees west of 12, about 78.9 km at this latitude. The rounded radius makes
    // this a coarse check, hence the 300 m.
    EXPECT_NEAR(R, 4000000 + 500000 - 1.1 * kDeg * 6.39e6 * std::cos(50 * kDeg), 300);
}

TEST(UTM, WGS84Zone33ReferenceValue)
{
    ellipsoid e = makeEllipsoid(6378137.0, 6356752.31425);
    zone z = utm();
    EXPECT_NEAR(ZoneMittelmeridian(&z, 33), 15 * kDeg, 1e-15);
    double R, H;
    ASSERT_EQ(ell_gk_norm(48.2 * kDeg, 16.3 * kDeg, &e, &z, &R, &H), 1);
    // Zone 33, the 500000 m added to eastings, and 96597.831 m east of the meridian at 15 degrees.
    EXPECT_NEAR(R, 33596597.831, 1e-3);
    EXPECT_NEAR(H, 5339346.792, 1e-3);
    double phi, lambda;
    ASSERT_EQ(gk_ell(R, H, &e, &z, &phi, &lambda), 1);
    EXPECT_NEAR(phi, 48.2 * kDeg, 1e-10);
    EXPECT_NEAR(lambda, 16.3 * kDeg, 1e-10);
    // Zone 1 runs from 180 W to 174 W; 31 holds Greenwich east.
    ASSERT_EQ(ell_gk_norm(10 * kDeg, -178 * kDeg, &e, &z, &R, &H), 1);
    EXPECT_EQ(static_cast<int>(R / 1000000), 1);
    ASSERT_EQ(ell_gk_norm(10 * kDeg, 1 * kDeg, &e, &z, &R, &H), 1);
    EXPECT_EQ(static_cast<int>(R / 1000000), 31);
}

// The strip number multiplies the width in degrees, not its D.MMSS digits.
TEST(GaussKrueger, CentralMeridianOfASexagesimalWidth)
{
    ellipsoid e = bessel();
    zone z;
    InitZone(kZoneGK, 1.3, 500000.0, 1.0, 0.0, &z);  // 1 deg 30'
    EXPECT_NEAR(ZoneMittelmeridian(&z, 5), 7.5 * kDeg, 1e-15);
    double R, H;
    ASSERT_EQ(ell_gk(50 * kDeg, 7.5 * kDeg, 5, &e, &z, &R, &H), 1);
    EXPECT_NEAR(R, 5500000.0, 1e-6);
    EXPECT_NEAR(H, 5540279.542, 1e-3);
    // Strip 5 reaches 0.75 degrees to either side of 7.5, so up to 8.25.
    ASSERT_EQ(ell_gk_norm(50 * kDeg, 8.1 * kDeg, &e, &z, &R, &H), 1);
    EXPECT_EQ(static_cast<int>(R / 1000000), 5);
    InitZone(kZoneGK, 3.0, 500000.0, 1.0, 0.3, &z);  // offset of 30'
    // 3 * 3 degrees plus 0.5 degrees gives 9.5.
    EXPECT_NEAR(ZoneMittelmeridian(&z, 3), 9.5 * kDeg, 1e-15);
}

// The forward calls leave R and H as they were. gk_ell works out the latitude before it needs the
// zone for the longitude, so after a failure phi is already set while lambda is untouched; callers
// must go by the return value.
TEST(GaussKrueger, UnknownZoneTypeFails)
{
    ellipsoid e = bessel();
    zone z;
    InitZone(3, 3.0, 500000.0, 1.0, 0.0, &z);
    double R = 1, H = 2;
    EXPECT_EQ(ell_gk(50 * kDeg, 9 * kDeg, 3, &e, &z, &R, &H), 0);
    EXPECT_EQ(ell_gk_norm(50 * kDeg, 9 * kDeg, &e, &z, &R, &H), 0);
    EXPECT_EQ(R, 1);
    EXPECT_EQ(H, 2);
    double phi = 0, lambda = 42;
    EXPECT_EQ(gk_ell(3500000.0, 5540279.542, &e, &z, &phi, &lambda), 0);
    EXPECT_EQ(lambda, 42);
    EXPECT_NEAR(phi, 50 * kDeg, 1e-10);  // the footpoint latitude
}

}  // namespace
