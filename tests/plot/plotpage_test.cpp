#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "model/plotsettings.h"
#include "plot/plotdevice.h"
#include "plot/plotpage.h"
#include "page_check.h"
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
    // 628.4 down, beyond the 600 of the paper; the labels of the vertical
    // axis run on above the top (y 125 is drawn at -10 R), those of the
    // horizontal axis to the right of the paper (x 205 at 829).
    e2e::Sandbox box;
    box.write("p.svg", Capture(kPlotSVG, [] {
        PlotStart(gPlotPage.FP, 0, 0, 200, 120, 0, 0, 800, 600, 0.01, "netz.nvk", 1, "[m]", "run", 15);
        PlotEnde();
    }));
    const std::string svg = box.read("p.svg");
    pagecheck::Box canvas, ink;
    ASSERT_TRUE(pagecheck::Svg(box.dir, "p.svg", &canvas, &ink));
    EXPECT_TRUE(pagecheck::Holds(canvas, ink));
    EXPECT_LT(canvas.y0, 0);
    EXPECT_GT(canvas.x1, 829);
    EXPECT_GE(canvas.y1, 629);
    EXPECT_EQ(canvas.x0, 0);
    // The paper background covers the whole canvas.
    char rect[128];
    std::snprintf(rect, sizeof rect, "  x=\"0.000000\"\n  y=\"%.6f\"\n  width=\"%.6f\"\n  height=\"%.6f\"\n/>",
                  canvas.y0, canvas.x1 - canvas.x0, canvas.y1 - canvas.y0);
    EXPECT_NE(svg.find(rect), std::string::npos) << rect;
    // Scale label "0" at (xmax - t - 10 u, ymin - 4 t + t + t / 2) = (181.2, -22),
    // the title at (t, ymin - 4 t + t) = (8.8, -17.6).
    EXPECT_NE(svg.find("  x=\"690.909091\"\n  y=\"596.363636\"\n>0</text>"), std::string::npos);
    EXPECT_NE(svg.find("  x=\"64.000000\"\n  y=\"580.363636\"\n>'netz.nvk'</text>"), std::string::npos);
    EXPECT_NE(svg.find(">run</text>"), std::string::npos);
    EXPECT_NE(svg.find(">Gelvo  1.8.39 (16.08.2005) (c) gelvo developers</text>"), std::string::npos);
    EXPECT_EQ(Count(svg, "<g"), Count(svg, "</g>"));
}

// An 80 x 80 network on 800 x 600 (legend right, R = 0.88, t = 3.52, 6.82
// points a metre): the layout's page runs from (-3.52, -3.52) to (92.3,
// 83.52) in world units, the axes to 86.8, the title block to about 112, and
// SVG draws 8.8 above the top. Each mark reaches past one edge: texts with
// the widest, the lowest and the leftmost glyphs and letters beyond ASCII, a
// circle, a turned ellipse and a line.
enum Side { kLeft, kBottom, kRight, kTop };
struct EdgeCase {
    const char* name;
    Side side;
    void (*draw)();
};
const EdgeCase kEdgeCases[] = {
    {"WideText", kRight, [] { PlotTextWAttr(115, 40, "WWW@__", 6, 20, 0.5f); }},
    {"TextBeyondAscii", kTop, [] { PlotTextWAttr(20, 95, "J\xc3\x9c\xc3\x85\xe6\xbc\xa2", 6, 20, 0.5f); }},
    {"Descenders", kBottom, [] { PlotTextWAttr(30, -10, "gjpqy|", 6, 20, 0.5f); }},
    {"GlyphsLeftOfTheStart", kLeft, [] { PlotTextWAttr(-10, 40, "jJ/Ty", 6, 20, 0.5f); }},
    {"Circle", kLeft, [] { PlotKreis(0, 0, 15); }},
    {"Ellipse", kTop, [] { PlotEllipse(80, 80, 25, 5, 0.7); }},
    {"Line", kRight, [] { PlotLinie(40, 40, 140, 60); }},
};

std::string EdgePlot(int type, void (*draw)())
{
    return Capture(type, [&] {
        PlotStart(gPlotPage.FP, 0, 0, 80, 80, 0, 0, 800, 600, 0.01, "t", 1, "[m]", "h", 15);
        if (draw != nullptr)
            draw();
        PlotEnde();
    });
}

// How far a box reaches out on a side of the page.
double Reach(const pagecheck::Box& b, Side side, bool svg)
{
    switch (side) {
    case kLeft:
        return -b.x0;
    case kRight:
        return b.x1;
    case kBottom:
        return svg ? b.y1 : -b.y0;
    default:
        return svg ? -b.y0 : b.y1;
    }
}

class MarkPastAnEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(MarkPastAnEdge, GrowsThePageToHoldIt)
{
    const EdgeCase& c = GetParam();
    e2e::Sandbox box;
    for (const bool svg : {false, true}) {
        if (!svg && c.side == kTop && std::string(c.name) == "Ellipse")
            continue;  // only SVG draws ellipses
        SCOPED_TRACE(svg ? "SVG" : "EPS");
        const int type = svg ? kPlotSVG : kPlotPS;
        const char* name = svg ? "p.svg" : "p.eps";
        pagecheck::Box layout, page, ink;
        const std::string bare = EdgePlot(type, nullptr);
        ASSERT_TRUE(svg ? pagecheck::SvgCanvas(bare, &layout) : pagecheck::EpsPage(bare, &layout));
        box.write(name, EdgePlot(type, c.draw));
        ASSERT_TRUE(svg ? pagecheck::Svg(box.dir, name, &page, &ink) : pagecheck::Eps(box.dir, name, &page, &ink));
        EXPECT_TRUE(pagecheck::Holds(page, ink));
        EXPECT_GT(Reach(page, c.side, svg), Reach(layout, c.side, svg) + 1);
        // PostScript shows the texts in Helvetica, whose widths are known:
        // the page ends within 0.06 em (and the rounding) of the ink at the
        // side, within 0.3 em above or below (a text is taken as one em above
        // its baseline and a quarter below, whatever its glyphs); circles and
        // lines are measured exactly.
        if (!svg) {
            const double slack = c.side == kLeft || c.side == kRight ? 2.3 : 7.3;
            EXPECT_LT(Reach(page, c.side, false) - Reach(ink, c.side, false), slack);
        }
        // A canvas that starts above or left of the origin says so.
        if (svg && (c.side == kLeft || c.side == kTop)) {
            EXPECT_NE(box.read(name).find(" viewBox=\""), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PlotPage, MarkPastAnEdge, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST(PlotPage, ExtentsWithoutAPageDrawNothingAndDeclareAFinitePage)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    for (const int type : {kPlotHPGL, kPlotPS, kPlotSVG}) {
        for (const double xmax : {inf, nan, 1e308}) {
            const std::string out = Capture(type, [&] {
                PlotStart(gPlotPage.FP, -1e308, 0, xmax, 100, 0, 0, 800, 600, 0.01, "t", 1, "[m]", "h", 15);
                PlotLinie(0, 0, 100, 100);
                PlotEnde();
            });
            EXPECT_FALSE(std::regex_search(out, std::regex("(nan|inf|-2147483648)"))) << type << " " << xmax;
            EXPECT_GT(out.size(), 0u);
        }
    }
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
