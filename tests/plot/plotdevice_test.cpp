/*
 * Draws through the device layer into a memory stream and compares the result with text worked out
 * by hand for HP-GL, PostScript and SVG; TOP50 is only checked for marks it must refuse. Page,
 * format and settings are globals. Capture sets the format and a simple page before it calls the
 * lambda, so a test that needs another scale, dash length or mode changes gPlotPage inside it.
 * Text widths are measured without a capture, against Ghostscript's font, and therefore set the
 * format by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "model/plotsettings.h"
#include "plot/plotdevice.h"
#include "plot/plotprolog.h"
#include "plot/top50.h"
#include "page_check.h"
#include "plot_capture.h"

namespace {

using plottest::Capture;
using plottest::Count;

// One call in one format with the exact text it must write; an empty text means that the format
// leaves the mark out. draw is a plain function pointer, so a lambda in the table can capture
// nothing and brings its own coordinates.
struct PrimitiveCase {
    const char* what;
    int type;
    void (*draw)();
    const char* expected;
};

// The end lands at x = 6.8 on the paper, so PostScript and SVG show the fraction that HP-GL cuts
// to 6.
void Line() { PlotLinie(11, 21, 13.4, 25); }
void Circle() { PlotKreis(11, 21, 1.5); }
void Text() { Plottext(11, 21, "  P 1"); }

// Paper positions by hand: x = (x - 10) * 2, HP-GL/PostScript y = (y - 20) * 2,
// SVG y = (110 - y) * 2.
const PrimitiveCase kPrimitives[] = {
    {"line", kPlotHPGL, Line, "PU2,2;PD6,10;\n"},
    {"line", kPlotPS, Line, "2.000000 2.000000 m 6.800000 10.000000 L S\n"},
    {"line", kPlotSVG, Line,
     "<line \n  style=\"stroke:#FF00FF;\n          stroke-width:1.000000;\n\"\n  x1=\"2.000000\"\n"
     "  y1=\"178.000000\"\n  x2=\"6.800000\"\n  y2=\"170.000000\"\n/>\n"},
    {"circle", kPlotHPGL, Circle, "PU2,2;PD;CI3;\n"},
    {"circle", kPlotPS, Circle, "2.000000 2.000000 3.000000 C4\n"},
    {"circle", kPlotSVG, Circle,
     "<ellipse\n style=\"stroke:#FF00FF;\n    stroke-width:1.000000;\n    stroke-opacity:1;\n"
     "    fill-opacity:0\"\n    cx=\"2.000000\"\n    cy=\"178.000000\"\n    rx=\"3.000000\"\n"
     "    ry=\"3.000000\"\n    />\n"},
    {"text keeps blanks", kPlotHPGL, Text, "PU2,2;PD;LB  P 1\x03\n"},
    {"text keeps blanks", kPlotPS, Text, "2.000000 2.000000 m 12 F0 (  P 1) Z S\n"},
    {"text without leading blanks", kPlotSVG, Text,
     "<text\n  style=\"stroke:#FF00FF;\n     stroke-width:1.000000;\n     stroke-opacity:1;\n"
     "     font-size:12;\n     font-family:Arial;\n     fill:#FF00FF;\n     fill-opacity:1\"\n"
     "  x=\"2.000000\"\n  y=\"178.000000\"\n>P 1</text>\n"},
    {"polygon only in PostScript and SVG", kPlotHPGL,
     [] {
         const double xs[3] = {11, 12, 13}, ys[3] = {21, 22, 21};
         PlotPolygon(3, xs, ys);
     },
     ""},
    {"polygon", kPlotPS,
     [] {
         const double xs[3] = {11, 12, 13}, ys[3] = {21, 22, 21};
         PlotPolygon(3, xs, ys);
     },
     "N 2.000000 2.000000 m 4.000000 4.000000 L 6.000000 2.000000 L F\n"},
    {"ellipse only in SVG", kPlotPS, [] { PlotEllipse(11, 21, 2, 1, 0.5); }, ""},
};

TEST(PlotDevice, PrimitivesPerFormat)
{
    for (const PrimitiveCase& c : kPrimitives)
        EXPECT_EQ(Capture(c.type, c.draw), c.expected) << c.what << " in format " << c.type;
}

TEST(PlotDevice, HpglTruncatesTowardZero)
{
    // Scale 1 keeps the values below one unit. Rounding to the nearest would turn 0.7 and -0.7
    // into 1 and -1, and rounding down would turn -0.7 into -1; cutting gives 0 for all four.
    const std::string out = Capture(kPlotHPGL, [] {
        gPlotPage.MASSTAB = 1.0;
        gPlotPage.DX = gPlotPage.DY = 0.0;
        PlotLinie(-0.7, 0.7, 0.7, -0.7);
    });
    EXPECT_EQ(out, "PU0,0;PD0,0;\n");
}

TEST(PlotDevice, ColourAndWidthAreWrittenOnlyWhenTheyChange)
{
    // The same calls run once per format. Each run must begin again at colour 0 and width 1, or
    // the second would find colour 4 already current and write no colour.
    auto changes = [] {
        PlotSetColor(0);  // the start colour
        PlotSetStrokeWidth(1.0f);
        PlotSetColor(4);
        PlotSetColor(4);
        PlotSetStrokeWidth(0.5f);
        PlotSetStrokeWidth(0.5f);
    };
    EXPECT_EQ(Capture(kPlotHPGL, changes), "SP4;");
    EXPECT_EQ(Capture(kPlotPS, changes), "1.000000 0.000000 0.000000 C\n0.500000 W\n");
    // In SVG both values travel in the style of the elements, so setting them writes nothing by
    // itself.
    EXPECT_EQ(Capture(kPlotSVG, changes), "");
}

TEST(PlotDevice, ColourOutsideTheTableIsBlackInSvgAndPostScript)
{
    EXPECT_EQ(Capture(kPlotPS, [] { PlotSetColor(12); }), "0.000000 0.000000 0.000000 C\n");
    EXPECT_EQ(Capture(kPlotPS, [] { PlotSetColor(-3); }), "0.000000 0.000000 0.000000 C\n");
    // HP-GL passes the number on as a pen without falling back to black.
    EXPECT_EQ(Capture(kPlotHPGL, [] { PlotSetColor(12); }), "SP12;");
    const std::string svg = Capture(kPlotSVG, [] {
        PlotSetColor(1000000);
        Plottext(11, 21, "x");
    });
    EXPECT_EQ(Count(svg, "#000000"), 2) << svg;
}

TEST(PlotDevice, PlotTextUsesTheSettingsAndRestoresTheCurrentValues)
{
    gPlotParameters.TextColor = 4;
    gPlotParameters.TextSize = 10;
    gPlotParameters.StrokeWidth = 0.25f;
    const std::string out = Capture(kPlotPS, [] {
        PlotText(11, 21, "N");
        EXPECT_EQ(PlotGetColor(), 0);
        EXPECT_EQ(PlotGetTextSize(), 12);
        EXPECT_EQ(PlotGetStrokeWidth(), 1.0f);
    });
    // The second pair of colour and width is the restore: 1 0 1 is colour 0 again. The size needs
    // no restore in the output, because each text carries its own, here 10 F0.
    EXPECT_EQ(out,
              "1.000000 0.000000 0.000000 C\n0.250000 W\n2.000000 2.000000 m 10 F0 (N) Z S\n"
              "1.000000 0.000000 1.000000 C\n1.000000 W\n");
    FreePlotParameters();
}

TEST(PlotDevice, SvgPolygonAndEllipseUseColourOneAndRestore)
{
    const std::string out = Capture(kPlotSVG, [] {
        // A current colour other than the start value tells a true restore from a plain reset to
        // 0.
        PlotSetColor(4);
        const double xs[3] = {11, 12, 13}, ys[3] = {21, 22, 21};
        PlotPolygon(3, xs, ys);
        EXPECT_EQ(PlotGetColor(), 4);
        EXPECT_EQ(PlotGetStrokeWidth(), 1.0f);
        PlotEllipse(11, 21, 2, 1, M_PI / 2);
        EXPECT_EQ(PlotGetColor(), 4);
        EXPECT_EQ(PlotGetStrokeWidth(), 1.0f);
    });
    EXPECT_EQ(Count(out, "stroke:#00C0C0;"), 2);
    EXPECT_EQ(Count(out, "stroke-width:0.000000;"), 2);
    EXPECT_NE(out.find("points=\" 2.000000,178.000000 4.000000,176.000000 6.000000,178.000000 "), std::string::npos);
    // The ellipse is drawn about its own origin, with an outer group to move it into place and an
    // inner one to turn it. The angle goes in as radians and comes out as degrees, pi / 2 as 90.
    EXPECT_NE(out.find("<g transform=\"translate(2.000000,178.000000)\">\n  <g transform=\"rotate(90.000000)\">"),
              std::string::npos);
    EXPECT_NE(out.find("rx=\"4.000000\"\n         ry=\"2.000000\""), std::string::npos);
}

TEST(PlotDevice, DashedLines)
{
    // A dash starts every 2 * dash while the start lies before the end of the line. A length of 10
    // gets dashes at 0, 2, 4, 6 and 8; 10.5 gets a sixth from 10 to 11. last is the end of the
    // expected output.
    struct Case {
        double length, dash;
        int lines;
        const char* last;
    };
    // Dash and gap equally long from the first point on; the last dash may
    // pass the end; no usable dash length draws the line solid.
    const Case cases[] = {
        {10.0, 1.0, 5, "PU8,0;PD9,0;\n"},
        {10.5, 1.0, 6, "PU10,0;PD11,0;\n"},
        {0.0, 1.0, 0, ""},
        {10.0, 0.0, 1, "PU0,0;PD10,0;\n"},
        {10.0, -1.0, 1, "PU0,0;PD10,0;\n"},
        {10.0, std::numeric_limits<double>::quiet_NaN(), 1, "PU0,0;PD10,0;\n"},
        {10.0, std::numeric_limits<double>::infinity(), 1, "PU0,0;PD10,0;\n"},
        {10.0, 1e-7, 1, "PU0,0;PD10,0;\n"},  // 5e7 dashes
    };
    // The unusable lengths include a positive but tiny one: 10 / 2e-7 would be 5e7 strokes, so the
    // line comes out solid.
    for (const Case& c : cases) {
        const std::string out = Capture(kPlotHPGL, [&] {
            gPlotPage.MASSTAB = 1.0;
            gPlotPage.DX = gPlotPage.DY = 0.0;
            gPlotPage.SchraffWeite = c.dash;
            PlotLinieTyp(0, 0, c.length, 0, 2);
        });
        EXPECT_EQ(Count(out, "PD"), c.lines) << c.length << " / " << c.dash;
        // For the line without length, last is empty and matches anything; there the count alone
        // shows that no stroke was drawn.
        EXPECT_EQ(out.substr(out.size() - std::string(c.last).size()), c.last) << c.length << " / " << c.dash;
    }
    const std::string solid = Capture(kPlotHPGL, [] { PlotLinieTyp(11, 21, 13.4, 25, 1); });
    EXPECT_EQ(solid, "PU2,2;PD6,10;\n");
}

TEST(PlotDevice, TriangleSymbolOfAFixedPoint)
{
    // A RADIUS of 1000 leaves enough digits to tell the corners after HP-GL has cut the fractions:
    // 1732.75 becomes 1732 and -866.375 becomes -866.
    const std::string out = Capture(kPlotHPGL, [] {
        gPlotPage.MASSTAB = 1.0;
        gPlotPage.DX = gPlotPage.DY = 0.0;
        gPlotPage.RADIUS = 1000.0;
        PlotSymbol(0, 0, 2, "A", 0);
    });
    // k = 1.73275: apex (0, 1732.75), base corners (-+1501.21, -866.375).
    EXPECT_PRED2(plottest::StartsWith, out, "PU-1501,-866;PD0,1732;\nPU0,1732;PD1501,-866;\nPU1501,-866;PD-1501,-866;\n");
    EXPECT_NE(out.find("PU500,500;PD;LBA\x03\n"), std::string::npos);
}

TEST(PlotDevice, SvgGroupsCarryClassesAfterTheFirstSymbol)
{
    // Before the first symbol a group writes its style out; after it, a group only names the class
    // of its colour, lt04 for 4. The order of these calls is therefore part of the test.
    const std::string out = Capture(kPlotSVG, [] {
        PlotStartGroup("before %d", 1);
        PlotEndGroup();
        PlotSymbol(11, 21, 1, "A", 7);
        PlotSetColor(4);
        PlotStartGroup("after");
        PlotEndGroup();
    });
    EXPECT_NE(out.find("<!-- before 1 -->\n<g   style=\"stroke:#FF00FF;"), std::string::npos);
    EXPECT_NE(out.find("<g id=\"pkt-00007\">\n<ellipse"), std::string::npos);
    EXPECT_NE(out.find("<!-- after -->\n<g   class=\"lt04\"\n>\n</g>\n"), std::string::npos);
    EXPECT_EQ(Count(out, "<g"), Count(out, "</g>"));
}

TEST(PlotDevice, TextsAreEscapedForTheirFormat)
{
    // PostScript strings need a backslash before brackets and backslashes and take the other bytes
    // here unchanged. In SVG a byte outside a complete UTF-8 sequence becomes a character
    // reference, so a Latin-1 letter survives, and the control character \x01, which XML forbids,
    // is dropped while the tab stays.
    struct Case {
        const char* text;
        const char* svg;
        const char* ps;
    };
    const Case cases[] = {
        {"A&B", "A&amp;B", "A&B"},
        {"P<1>", "P&lt;1&gt;", "P<1>"},
        {"P(1", "P(1", "P\\(1"},
        {"a\\b)", "a\\b)", "a\\\\b\\)"},
        {"M\xfc" "ller", "M&#xFC;ller", "M\xfc" "ller"},         // Latin-1
        {"M\xc3\xbc" "ller", "M\xc3\xbc" "ller", "M\xc3\xbc" "ller"},  // UTF-8 stays
        {"x\x01y\tz", "xy\tz", "x\x01y\tz"},
        {"\xe2\x82", "&#xE2;&#x82;", "\xe2\x82"},  // a cut UTF-8 sequence
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SVGEscape(c.text, false), c.svg) << c.text;
        EXPECT_EQ(PSEscape(c.text), c.ps) << c.text;
    }
    EXPECT_EQ(SVGEscape("'a' \"b\"", true), "&apos;a&apos; &quot;b&quot;");
    EXPECT_EQ(SVGEscape("'a' \"b\"", false), "'a' \"b\"");
    // Plottext must apply the escaping itself, so callers pass the text as it is.
    const std::string svg = Capture(kPlotSVG, [] { Plottext(11, 21, "A&B<"); });
    EXPECT_NE(svg.find(">A&amp;B&lt;</text>"), std::string::npos);
    const std::string ps = Capture(kPlotPS, [] { Plottext(11, 21, "P(1"); });
    EXPECT_NE(ps.find("(P\\(1) Z S"), std::string::npos);
}

TEST(PlotDevice, InfoTextsOnlyInTheClickableMode)
{
    char line[] = "A<1>";
    // The count passed below is 2 and includes the null entry, which must add no text.
    char* lines[2] = {line, nullptr};
    EXPECT_EQ(Capture(kPlotSVG, [&] { PlotInfo("", 3, 11, 21, lines, 2); }), "");
    const std::string out = Capture(kPlotSVG, [&] {
        gPlotPage.gisPlotClickable = true;
        PlotInfo("", 3, 11, 21, lines, 2);
    });
    EXPECT_EQ(out,
              "<g id=\"info-00003\" class=\"hiddentext\" >\n<text\n  x=\"5.000000\"\n  y=\"178.000000\"\n>\n"
              "A&lt;1&gt;\n</text>\n</g>\n");
}

TEST(PlotDevice, MarksWithoutAFinitePositionAreLeftOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // draw puts the bad value in one place and good values in the others, so an empty result can
    // only come from that place.
    struct Mark {
        const char* what;
        void (*draw)(double bad);
    };
    // Each mark with one coordinate or size that has no place on the paper.
    const Mark marks[] = {
        {"line", [](double v) { PlotLinie(11, 21, v, 25); }},
        {"dashed line", [](double v) { PlotLinieTyp(v, 21, 13, 25, 2); }},
        {"circle centre", [](double v) { PlotKreis(11, v, 1.5); }},
        {"circle radius", [](double v) { PlotKreis(11, 21, v); }},
        {"text", [](double v) { Plottext(v, 21, "P1"); }},
        {"symbol", [](double v) { PlotSymbol(11, v, 1, "P1", 0); }},
        {"triangle", [](double v) { PlotSymbol(v, 21, 2, "P1", 0); }},
        {"polygon", [](double v) {
             const double xs[3] = {11, 12, v}, ys[3] = {21, 22, 21};
             PlotPolygon(3, xs, ys);
         }},
        {"ellipse axis", [](double v) { PlotEllipse(11, 21, v, 1, 0.5); }},
        {"ellipse angle", [](double v) { PlotEllipse(11, 21, 2, 1, v); }},
        {"rectangle", [](double v) { PlotRechteck(11, 21, 12, v); }},
    };
    for (const int type : {kPlotHPGL, kPlotPS, kPlotSVG, kPlotTOP50}) {
        for (const Mark& m : marks) {
            // 1e300 is finite, and still is after the scale of 2, so a check for finite values
            // alone would let it through; it has to be refused for its size.
            for (const double v : {nan, inf, -inf, 1e300}) {
                if (v == 1e300 && std::string(m.what) == "ellipse angle")
                    continue;  // a turn, however many times round
                const std::string out = Capture(type, [&] {
                    // TOP50 keeps a count of its symbols once started, so a refused mark must
                    // leave the count at 0 as well as the text empty.
                    if (type == kPlotTOP50)
                        StartTOP50("Bessel", "GK");
                    m.draw(v);
                    EXPECT_EQ(gTOP50.symbols, 0);
                });
                EXPECT_EQ(out, "") << m.what << " at " << v << " in format " << type;
            }
        }
    }
    // The same marks where they can be drawn are written.
    for (const Mark& m : marks)
        EXPECT_NE(Capture(kPlotSVG, [&] { m.draw(std::string(m.what) == "ellipse angle" ? 0.5 : 23.0); }), "")
            << m.what;
    // A width the settings could not hold keeps the current one.
    EXPECT_EQ(Capture(kPlotPS, [] { PlotSetStrokeWidth(std::numeric_limits<float>::infinity()); }), "");
}

TEST(PlotDevice, TextWidthsAreThoseOfHelvetica)
{
    // Reference: Ghostscript's own Helvetica, 1000 units high.
    ASSERT_TRUE(pagecheck::HasTool("gs"));
    e2e::Sandbox box;
    std::string out;
    // Prints the widths for codes 32 to 126, 95 numbers. Each code is put into a string of one
    // character; stringwidth leaves x and y on the stack, pop drops y and = prints x.
    ASSERT_EQ(pagecheck::Shell(box.dir,
                               "gs -q -dNODISPLAY -dBATCH -dSAFER -c '/Helvetica findfont 1000 scalefont setfont "
                               "32 1 126 { ( ) dup 0 4 -1 roll put stringwidth pop = } for'",
                               &out),
              0)
        << out;
    std::istringstream widths(out);
    gPlotType = kPlotPS;
    for (int c = 32; c <= 126; ++c) {
        double gs = 0;
        // The numbers come without their codes, so this loop must run in the order in which
        // Ghostscript printed them.
        ASSERT_TRUE(widths >> gs) << out;
        const std::string text(1, static_cast<char>(c));
        // '`' is the grave accent in SVG, wider than PostScript's quote.
        if (c == '`')
            EXPECT_NEAR(PlotTextWidth(text.c_str(), 1000), 333.0, 1e-9);
        else
            EXPECT_NEAR(PlotTextWidth(text.c_str(), 1000), gs, 1e-9) << text;
    }
    // Other bytes take an em; in SVG a UTF-8 sequence is one character and
    // a run of white space one blank, with a reserve for the viewer's face.
    EXPECT_NEAR(PlotTextWidth("M\xfc" "ller", 10), 10 * (0.833 + 1.0 + 2 * 0.222 + 0.556 + 0.333), 1e-9);
    gPlotType = kPlotSVG;
    // The two bytes count as one character of one em. The widths add up to 3.166, so size 10 gives
    // 31.66, and 39.575 with the reserve of a quarter.
    EXPECT_NEAR(PlotTextWidth("M\xc3\xbc" "ller", 10), 1.25 * 10 * (0.833 + 1.0 + 2 * 0.222 + 0.556 + 0.333),
                1e-9);
    // Two blanks, a line break and a blank shrink to one blank of 0.278: 1.39 * 12.5 = 17.375.
    EXPECT_NEAR(PlotTextWidth("a  \n b", 10), 1.25 * 10 * (0.556 + 0.278 + 0.556), 1e-9);
    gPlotType = kPlotHPGL;
}

TEST(PlotProlog, PostScriptProlog)
{
    const std::string out = Capture(kPlotPS, [] { PlotPostscriptProlog(); });
    // The samples below cannot show a line lost or doubled elsewhere; the count can.
    EXPECT_EQ(Count(out, "\n"), 119);
    EXPECT_PRED2(plottest::StartsWith, out, "% Begin pslib header\n250 dict begin\n\n");
    EXPECT_PRED2(plottest::EndsWith, out, "/#copies 1 def\n");
    const char* const lines[] = {
        "/C0 {0 360 arc V A F U N} bind def\n",
        "/C4 {0 360 arc S} bind def\n",
        "/A3 {0 exch M 0 D D D D D 0 D P V C F U S} bind def\n",
        "/E0 {V T dup 0 exch M 0.726542528 mul -72 R dup 0 D 4 {72 R dup 0 D -144 R dup 0 D} repeat pop "
        "P V A F U N U} bind def\n",
        "/H4 {V T dup dup 0.5 mul exch 0.866025404 mul M 5 {-60 R dup 0 D} repeat pop P S U} bind def\n",
        "/P2 {arc P V C F U N} bind def\n",
        "/F0 {/Helvetica Y} bind def\n",
        "/F33 {/ZapfChancery-MediumItalic Y} bind def\n",
        "/Z /show load def\n",
        "/p {P S} def\n",
    };
    for (const char* l : lines)
        EXPECT_NE(out.find(l), std::string::npos) << l;
    // 34 of these are the fonts F0 to F33. Z and p are not counted, as their definitions do not
    // end in bind def.
    EXPECT_EQ(Count(out, "} bind def\n"), 5 + 50 + 34);
}

TEST(PlotProlog, SvgDefinitionsOnlyWithClassStyling)
{
    EXPECT_EQ(Capture(kPlotSVG, [] { SVGDefs(); }), "");
    const std::string out = Capture(kPlotSVG, [] {
        gPlotPage.isPlotType = true;
        SVGDefs();
    });
    EXPECT_PRED2(plottest::StartsWith, out, "<defs> <style type=\"text/css\">\n  <![CDATA[\n.lt00 {\n");
    // One class for each colour from lt00 to lt11, which is why colour 12 above already falls
    // outside the table.
    EXPECT_EQ(Count(out, "{\n  stroke:"), 12);
    EXPECT_NE(out.find(".lt11 {\n  stroke:#EAD692;"), std::string::npos);
    EXPECT_PRED2(plottest::EndsWith, out, "  ]]>\n </style>\n</defs>\n");
}

}  // namespace
