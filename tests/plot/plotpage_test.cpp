#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "plot/plotdevice.h"
#include "plot/plotpage.h"
#include "plot/plotsettings.h"
#include "plot_capture.h"

namespace {

using plottest::Capture;
using plottest::Count;

std::vector<std::string> Labels(const std::string& svg)
{
    std::vector<std::string> r;
    const std::regex text(">([^<]*)</text>");
    for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it)
        r.push_back((*it)[1]);
    return r;
}

TEST(PlotPage, AxisSteps)
{
    struct Case {
        double lo, hi, room;
        int ticks;
        std::vector<std::string> labels;
        float next;
    };
    // step = 0.5 * 10^floor(log10(max(hi - lo, room))); labels on even
    // multiples of the step, on every tick when (hi - lo) / (2 step) < 3.
    const Case cases[] = {
        {0, 40, 0.4, 9, {"0", "10", "20", "30", "40"}, 45.0f},
        {1, 1.4, 0.0004, 8, {"1.10", "1.20", "1.30", "1.40"}, 1.45f},
        {0, 12, 0.4, 3, {"0", "5", "10"}, 15.0f},
        {-12, 0, 0.4, 3, {"-10", "-5", "0"}, 5.0f},
        // One easting: the room, not the extent of 1e-6, sets the step.
        {3500000, 3500000.000001, 4.4, 8,
         {"3500000.5", "3500001.0", "3500001.5", "3500002.0", "3500002.5", "3500003.0", "3500003.5", "3500004.0"},
         3500004.5f},
    };
    for (const Case& c : cases) {
        float next = 0;
        const std::string out = Capture(kPlotSVG, [&] {
            gPlotPage.RADIUS = c.room / 4;
            next = PrintAxis(false, c.lo, c.hi, c.hi, 0, c.room, c.room / 2);
        });
        EXPECT_EQ(Count(out, "<line"), c.ticks) << c.lo << ".." << c.hi;
        EXPECT_EQ(Labels(out), c.labels) << c.lo << ".." << c.hi;
        EXPECT_FLOAT_EQ(next, c.next) << c.lo << ".." << c.hi;
    }
}

TEST(PlotPage, AxisTicksAndLabelPositions)
{
    const std::string out = Capture(kPlotHPGL, [] {
        gPlotPage.MASSTAB = 10.0;
        gPlotPage.DX = gPlotPage.DY = 0.0;
        gPlotPage.RADIUS = 0.1;
        PrintAxis(true, 0, 40, 40, 100, 0.4, 0.2);
    });
    // Major tick from across - 2 tick to across - tick, its label at
    // across - 2 tick, 1.5 R below; a minor tick from across - 1.5 tick.
    EXPECT_EQ(out.substr(0, out.find("PU997")), "PU996,0;PD998,0;\nSP6;PU996,-1;PD;LB0\x03\nSP0;");
    EXPECT_NE(out.find("PU997,50;PD998,50;\n"), std::string::npos);
}

TEST(PlotPage, AxisWithoutAnyExtentDrawsNothing)
{
    float next = 0;
    const std::string out = Capture(kPlotSVG, [&] { next = PrintAxis(true, 5, 5, 5, 0, 0, 0); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(next, 5.0f);
}

TEST(PlotPage, ScaleAndLegendSide)
{
    struct Case {
        double xmax, ymax, px1, py1;
        double masstab, dx, dy;
    };
    // symbolsize 0.01: R = 0.01 E, t = 4 R; legend right when |sy| <= |sx|.
    const Case cases[] = {
        {100, 100, 800, 800, 800 / 110.0, -4.4, -4.4},            // sx = sy: right
        {200, 100, 800, 600, 800 / 220.0, -8.8, -(8.8 + 22.0)},   // below
        {100, 200, 800, 600, 600 / 220.0, -8.8, -8.8},            // right
    };
    for (const Case& c : cases) {
        Capture(kPlotHPGL, [&] {
            PlotStart(gPlotPage.FP, 0, 0, c.xmax, c.ymax, 0, 0, c.px1, c.py1, 0.01, "t", 1, "[m]", "h", 0);
        });
        EXPECT_DOUBLE_EQ(gPlotPage.MASSTAB, c.masstab) << c.xmax << " x " << c.ymax;
        EXPECT_NEAR(gPlotPage.DX, c.dx, 1e-12) << c.xmax << " x " << c.ymax;
        EXPECT_NEAR(gPlotPage.DY, c.dy, 1e-12) << c.xmax << " x " << c.ymax;
        EXPECT_NEAR(gPlotPage.SchraffWeite, 0.011 * std::max(c.xmax, c.ymax), 1e-12);
    }
}

TEST(PlotPage, FileHeadersAndEnds)
{
    const std::string hpgl = Capture(kPlotHPGL, [] {
        PlotStart(gPlotPage.FP, 0, 0, 100, 100, 0, 0, 32000, 24000, 0.01, "t", 1, "[m]", "h", 0);
        PlotEnde();
    });
    EXPECT_EQ(hpgl, "IN;PU;SP0;LT;VS36;SC0,32000,0,24000,1;\nPU;PA0,0;SP;EC;PG1;EC1;OE;");

    const std::string ps = Capture(kPlotPS, [] {
        PlotStart(gPlotPage.FP, 0, 0, 100, 100, 0, 0, 800, 800, 0.01, "netz.nvk", 1, "[m]", "h", 0);
        PlotEnde();
    });
    // Legend right: the box reaches (100 + t + 10 R, 100 + t) = (119.8, 108.8)
    // from the origin (-4.4, -4.4), at 800 / 110 points per metre.
    EXPECT_EQ(ps.substr(0, ps.find("% Begin pslib")),
              "%!PS-Adobe-2.0 EPSF-3.0\n%%BoundingBox: 0 0 871 791\n%%Pages: 1 1\n%%Title: netz.nvk\n"
              "%%Creator:  Gelvo \n%%CreationDate:\n%%For:\n%%Orientation: Landscape\n%%EndComments\n"
              "%%BeginProlog\n");
    EXPECT_NE(ps.find("/#copies 1 def\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n%%Page: 1 1\n"), std::string::npos);
    EXPECT_PRED2(plottest::EndsWith, ps, "stroke\nshowpage\nend\n%%EOF\n");

    const std::string svg = Capture(kPlotSVG, [] {
        PlotStart(gPlotPage.FP, 0, 0, 100, 100, 0, 0, 800, 600, 0.01, "t", 1, "[m]", "h", 0);
        PlotEnde();
    });
    EXPECT_EQ(svg.substr(0, svg.find("<rect")),
              "<?xml version=\"1.0\" standalone=\"no\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 20000802//EN\" "
              "\"http://www.w3.org/TR/2000/CR-SVG-20000802/DTD/svg-20000802.dtd\">\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"630\">\n");
    // Legend right: the x axis lies t = 4.4 below the network, 10 R = 11 of
    // room above it: (11 + 100 + 4.4) * 600 / 110 = 629.5 down.
    EXPECT_NE(svg.find("  width=\"800.000000\"\n  height=\"630.000000\"\n/>\n"), std::string::npos);
    EXPECT_PRED2(plottest::EndsWith, svg, "</svg>\n<!-- Generated by gelvo -->\n");
    EXPECT_EQ(gPlotPage.FP, nullptr);
}

TEST(PlotPage, SvgCanvasHoldsTheLegendBelow)
{
    // 200 x 120 on 800 x 600: legend below, R = 2.2, t = 8.8, bottom margin
    // t + 10 R = 30.8; the canvas reaches (22 + 120 + 30.8) * 800 / 220 =
    // 628.4 down, beyond the 600 of the paper.
    const std::string svg = Capture(kPlotSVG, [] {
        PlotStart(gPlotPage.FP, 0, 0, 200, 120, 0, 0, 800, 600, 0.01, "netz.nvk", 1, "[m]", "run", 15);
        PlotEnde();
    });
    EXPECT_NE(svg.find("width=\"800\" height=\"629\">\n"), std::string::npos);
    EXPECT_NE(svg.find("  width=\"800.000000\"\n  height=\"629.000000\"\n/>\n"), std::string::npos);
    // Scale label "0" at (xmax - t - 10 u, ymin - 4 t + t + t / 2) = (181.2, -22),
    // the title at (t, ymin - 4 t + t) = (8.8, -17.6).
    EXPECT_NE(svg.find("  x=\"690.909091\"\n  y=\"596.363636\"\n>0</text>"), std::string::npos);
    EXPECT_NE(svg.find("  x=\"64.000000\"\n  y=\"580.363636\"\n>'netz.nvk'</text>"), std::string::npos);
    EXPECT_NE(svg.find(">run</text>"), std::string::npos);
    EXPECT_NE(svg.find(">Gelvo  1.8.39 (16.08.2005) (c) gelvo developers</text>"), std::string::npos);
    EXPECT_EQ(Count(svg, "<g"), Count(svg, "</g>"));
}

TEST(PlotPage, Top50HasNoLegendTitleOrAxes)
{
    const std::string out = Capture(kPlotTOP50, [] {
        PlotStart(gPlotPage.FP, 3500000, 5800000, 3500100, 5800100, 0, 0, 0, 0, 0.01, "t", 1, "[m]", "h", 15);
        PlotEnde();
    });
    EXPECT_PRED2(plottest::StartsWith, out, "[Overlay]\nSymbols=0\n[M");
}

}  // namespace
