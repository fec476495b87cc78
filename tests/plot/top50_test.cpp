/*
 * Converts Gauss-Krueger positions to WGS84 and compares the overlay text written for them with
 * expected sections. StartTOP50 opens a run, the drawing calls convert their positions and write
 * numbered sections, and StopTOP50 adds the symbol count and the mean of the converted positions.
 * The running values live in the global gTOP50, so the order start, draw, stop matters. Drawing is
 * tested both through the general device calls and through the TOP50 functions directly. Positions
 * that cannot be converted must leave no trace in sections, count or mean.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "plot/plotdevice.h"
#include "plot/top50.h"
#include "plot_capture.h"

namespace {

using plottest::Capture;
using plottest::Count;

TEST(Top50, GaussKruegerBesselToWgs84)
{
    // Reference values: PROJ cs2cs, +proj=tmerc +lon_0=9 (12) +x_0=3500000
    // (4500000) +ellps=bessel +towgs84=591.28,81.35,396.39,1.477,-0.0736,-1.458,9.82
    // to +proj=longlat +datum=WGS84, height 0.
    struct Case {
        double R, H, lon, lat;
    };
    // The leading digit of the easting picks the meridian: 3500000 lies on the one at 9 degrees,
    // 4468000 lies 32 km west of the one at 12. The first longitude is still not exactly 9,
    // because the datum shift moves it.
    const Case cases[] = {
        {3500000.0, 5800000.0, 8.99889959, 52.33339464},
        {3571234.567, 5934567.891, 10.07332135, 53.53779865},
        {4468000.0, 5769000.0, 11.53195157, 52.05389693},
    };
    StartTOP50("Bessel", "GK");
    for (const Case& c : cases) {
        double lon, lat;
        TransTOP50(c.R, c.H, &lon, &lat);
        // Half a unit of the eighth decimal, the last one the reference values have.
        EXPECT_NEAR(lon, c.lon, 5e-9) << c.R;
        EXPECT_NEAR(lat, c.lat, 5e-9) << c.R;
    }
    EXPECT_EQ(gTOP50.converted, 3);
    // The positions were converted before Capture began; their sums are kept in gTOP50, and
    // StopTOP50 turns them into the centre.
    std::string end = Capture(kPlotTOP50, [] { StopTOP50(gPlotPage.FP); });
    double lat = 0, lon = 0;
    // The file gives latitude before longitude, the reverse of TransTOP50's output order. The
    // means here are 52.64169674 and 10.20139084.
    ASSERT_EQ(std::sscanf(end.c_str() + end.find("CenterLat="), "CenterLat=%lf\nCenterLong=%lf", &lat, &lon), 2);
    EXPECT_NEAR(lat, (52.33339464 + 53.53779865 + 52.05389693) / 3, 1e-8);
    EXPECT_NEAR(lon, (8.99889959 + 10.07332135 + 11.53195157) / 3, 1e-8);
}

TEST(Top50, SectionsThroughTheDeviceLayer)
{
    const std::string out = Capture(kPlotTOP50, [] {
        StartTOP50("Bessel", "GK");
        // World coordinates go through unchanged, whatever the page.
        PlotKreis(3500000.0, 5800000.0, 3.9);
        PlotSetTextSize(12);
        PlotSetColor(6);
        Plottext(3500000.0, 5800000.0, "P 1");
        PlotSetColor(4);
        PlotSetStrokeWidth(0.1f);
        PlotLinie(3500000.0, 5800000.0, 3571234.567, 5934567.891);
        PlotEllipse(3500000.0, 5800000.0, 1, 1, 0);  // nothing in this format
        StopTOP50(gPlotPage.FP);
    });
    // The comparison stops before the circle's coordinates; the text and line sections below check
    // theirs.
    EXPECT_EQ(out.substr(0, out.find("XKoord=")),
              "[Symbol 1]\nTyp=6\nGroup=1\nWidth=1\nHeight=1\nDir=100\nArt=1\nCol=1\nZoom=2\nSize=101\nArea=1\n");
    // Size is 100 plus the text size 12, and colour 6 becomes Col=3; in the line section, colour 4
    // becomes Col=1 and the width 0.1 leaves Size at 100.
    EXPECT_NE(out.find("[Symbol 2]\nTyp=2\nGroup=1\nCol=3\nArea=2\nZoom=2\nSize=112\nFont=1\nDir=100\n"
                       "XKoord=8.99889959\nYKoord=52.33339464\nText=P 1\n"),
              std::string::npos);
    EXPECT_NE(out.find("[Symbol 3]\nTyp=3\nGroup=1\nCol=1\nZoom=2\nSize=100\nArt=1\nPunkte=2\n"
                       "XKoord0=8.99889959\nYKoord0=52.33339464\nXKoord1=10.07332135\nYKoord1=53.53779865\n"),
              std::string::npos);
    // Four positions; the line's two ends count twice as much as the others.
    const double lat = (3 * 52.33339464 + 53.53779865) / 4, lon = (3 * 8.99889959 + 10.07332135) / 4;
    const std::string end = out.substr(out.find("[Overlay]"));
    // Symbols=3 also shows that the ellipse took no number.
    EXPECT_EQ(end.substr(0, end.find("CenterLat=")),
              "[Overlay]\nSymbols=3\n[MapLage]\nMapName=Top. Karte 1:50.000 Nieders.\nDimmFc=100\nZoomFc=100\n");
    double clat = 0, clon = 0;
    ASSERT_EQ(std::sscanf(end.c_str() + end.find("CenterLat="), "CenterLat=%lf\nCenterLong=%lf", &clat, &clon), 2);
    EXPECT_NEAR(clat, lat, 1e-8);
    EXPECT_NEAR(clon, lon, 1e-8);
    EXPECT_EQ(end.substr(end.size() - 8), "RefOn=0\n");
}

TEST(Top50, ColourMapping)
{
    // Indexed by the plot colour: 1 gives 5, 4 gives 1, 6 and 9 give 3, and the rest, 0 and 10 to
    // 12 included, give 9. One call sets line and text colour alike.
    const int expected[] = {9, 5, 9, 9, 1, 9, 3, 9, 9, 3, 9, 9, 9};
    for (int i = 0; i <= 12; ++i) {
        SetColorTOP50(i);
        EXPECT_EQ(gTOP50.lineColor, expected[i]) << i;
        EXPECT_EQ(gTOP50.textColor, expected[i]) << i;
    }
}

TEST(Top50, APositionOffEveryMapLeavesItsSectionOut)
{
    // An easting of 1e300 has no latitude; the sections around it stay.
    const std::string out = Capture(kPlotTOP50, [] {
        StartTOP50("Bessel", "GK");
        // A line is dropped whole when just one end fails, and a circle also when only its radius
        // is out of range.
        PlotLineTOP50(gPlotPage.FP, 3500000.0, 5800000.0, 1e300, 5800000.0);
        PlotTextTOP50(gPlotPage.FP, 1e300, 5800000.0, "P1");
        PlotKreisTOP50(gPlotPage.FP, 1e300, 5800000.0, 1.0);
        PlotKreisTOP50(gPlotPage.FP, 3500000.0, 5800000.0, 1e300);
        PlotTextTOP50(gPlotPage.FP, 3500000.0, 5800000.0, "P2");
        StopTOP50(gPlotPage.FP);
    });
    // The four dropped sections used up no number, so P2 becomes Symbol 1.
    EXPECT_EQ(out.substr(0, out.find("Text=")),
              "[Symbol 1]\nTyp=2\nGroup=1\nCol=1\nArea=2\nZoom=2\nSize=101\nFont=1\nDir=100\n"
              "XKoord=8.99889959\nYKoord=52.33339464\n");
    EXPECT_NE(out.find("Symbols=1\n"), std::string::npos);
    EXPECT_NE(out.find("CenterLat=52.33339464\nCenterLong=8.99889959\n"), std::string::npos);
    EXPECT_EQ(Count(out, "nan"), 0);
}

TEST(Top50, AnEmptyOverlayIsCentredOnZero)
{
    // With no positions the mean would be 0 / 0; the centre must come out as zero, not as nan.
    const std::string out = Capture(kPlotTOP50, [] {
        StartTOP50("Bessel", "GK");
        StopTOP50(gPlotPage.FP);
    });
    EXPECT_NE(out.find("Symbols=0\n"), std::string::npos);
    EXPECT_NE(out.find("CenterLat=0.00000000\nCenterLong=0.00000000\n"), std::string::npos);
    EXPECT_EQ(Count(out, "nan"), 0);
}

}  // namespace
