// The 2D network plot of the built program: the bundled example in every
// format opened by the viewers people use (xmllint and rsvg-convert for SVG,
// Ghostscript for EPS, hp2xx for HP-GL), TOP50 positions, selections and
// names that would break the markup of a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/run_gelvo.h"
#include "tests/plot/page_check.h"

namespace {

using e2e::count_of;
using e2e::Example;

// A calibration baseline: every point on easting 1000.
const char* const kBaseline =
    ".Ausgleichung\n.End\ns S 0.001\n"
    "P A 00 5000.000 1000.000\nP B 11 5100.000 1000.000\nP C 11 5250.000 1000.000\n"
    ".Beobachtungen\nS A 10 0.0 0.0\nM B S 100.0\nM C S 250.0\nS B 10 0.0 0.0\nM C S 150.0\n.End\n";

const char* const kMarkupNames =
    ".Ausgleichung\n.End\ns S 0.001\n"
    "P A&B 00 5000.000 1000.000\nP P<1> 00 5000.000 1500.000\nP P(1 11 5400.000 1200.000\n"
    "P Q\\2 11 5300.000 1650.000\nP 12/3 11 5200.000 1300.000\nP M\xfcller 11 5100.000 1400.000\n"
    ".Beobachtungen\nS A&B 10 0.0 0.0\nM P(1 S 447.0\nM 12/3 S 360.0\nS P<1> 10 0.0 0.0\nM Q\\2 S 350.0\n.End\n"
    ".Plot\nTextColor = 12\n.End\n";

// Centre 12/3 at (5000, 1000), radius 10; by hand the points lie at the
// bearings 0, 100 and 200 gon, 2 mm, 3 mm and 0 mm outside the circle. Its
// western half lies beyond the points, 10 m past the left edge of the page.
const char* const kCircle =
    ".Ausgleichung\n.End\ns Kreis 0.001\n"
    "P 12/3 00 5000 1000\nP P1 11 5010.002 1000\nP P2 11 5000 1010.003\nP P3 11 4990 1000\n"
    "p R\\1 1 10\n"
    ".Beobachtungen\nKreis R\\1 12/3 P1 0\nKreis R\\1 12/3 P2 0\nKreis R\\1 12/3 P3 0\n.End\n";

// A photo at A looking south-west (azimuth 250 gon).
const char* const kPhoto =
    ".Ausgleichung\nRotationsMatrixTyp = AzimuthTiltSwing\n.End\ns S 0.001\ns Re 0.01\ns Ho 0.01\n"
    "P A 00 5000 1000\nP B 11 5100 1100\nP C 00 5100 1000\n"
    "p ROT 000 250 100 0\nC K1 000000000000 0.1 0 0 0 0 0 0 0 0 0 0 0\nI A K1 ROT\n"
    ".Beobachtungen\nS A 00 0 0\nM B S 141.4214\nRe B 1100.0\nHo B 5100.0\n.End\n";

struct Plot {
    int code;
    std::string file;
};

Plot RunPlot(const e2e::Sandbox& box, const std::string& input, const std::string& format, const std::string& name,
             const std::string& extra = "-a")
{
    box.write("netz.nvk", input);
    std::vector<std::string> args = {"netz.nvk", "-v", "-p" + name, "-P" + format};
    if (!extra.empty())
        args.push_back(extra);
    const auto r = box.run(args);
    return {r.code, box.read(name)};
}

double Attribute(const std::string& svg, const std::string& name)
{
    const std::size_t p = svg.find(" " + name + "=\"");
    return p == std::string::npos ? -1.0 : std::atof(svg.c_str() + p + name.size() + 3);
}

// The anchors of all texts and the centres of all circles in the SVG.
std::vector<std::pair<double, double>> Positions(const std::string& svg)
{
    std::vector<std::pair<double, double>> r;
    const std::regex pair(R"(\b(x|cx)="([-0-9.e]+)\"\s*\n\s*(y|cy)="([-0-9.e]+)\")");
    for (std::sregex_iterator it(svg.begin(), svg.end(), pair), end; it != end; ++it)
        r.emplace_back(std::atof((*it)[2].str().c_str()), std::atof((*it)[4].str().c_str()));
    return r;
}

// The viewers the checks need: a missing one fails the test, it is never
// skipped.
void CheckSvg(const e2e::Sandbox& box, const std::string& name)
{
    ASSERT_TRUE(pagecheck::HasTool("xmllint"));
    ASSERT_TRUE(pagecheck::HasTool("rsvg-convert"));
    std::string out;
    EXPECT_EQ(pagecheck::Shell(box.dir, "xmllint --noout '" + name + "'", &out), 0) << out;
    EXPECT_EQ(pagecheck::Shell(box.dir, "rsvg-convert -o plot.png '" + name + "'", &out), 0) << out;
    EXPECT_TRUE(e2e::exists(box.path("plot.png")));
}

void CheckEps(const e2e::Sandbox& box, const std::string& name)
{
    ASSERT_TRUE(pagecheck::HasTool("gs"));
    const std::string gs = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -sOutputFile=eps.png ";
    std::string out;
    EXPECT_EQ(pagecheck::Shell(box.dir, gs + "'" + name + "'", &out), 0) << out;
    EXPECT_EQ(out, "");
    // Embedded in a host page, between save and restore.
    box.write("host.ps", "%!PS\nsave\n" + box.read(name) + "restore\nshowpage\n");
    EXPECT_EQ(pagecheck::Shell(box.dir, gs + "host.ps", &out), 0) << out;
    EXPECT_EQ(out, "");
}

void CheckHpgl(const e2e::Sandbox& box, const std::string& name)
{
    ASSERT_TRUE(pagecheck::HasTool("hp2xx"));
    std::string out;
    EXPECT_EQ(pagecheck::Shell(box.dir, "hp2xx -q -m png -f hpgl.png '" + name + "'", &out), 0) << out;
    EXPECT_TRUE(e2e::exists(box.path("hpgl.png")));
}

TEST(Plot, BundledExampleSvg)
{
    e2e::Sandbox box;
    const Plot p = RunPlot(box, Example(), "svg", "netz.svg");
    ASSERT_EQ(p.code, 0);
    CheckSvg(box, "netz.svg");
    EXPECT_EQ(p.file.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width="), p.file.find("<svg "));
    // Four points, six connections, an ellipse per point (of size 0 at the
    // fixed ones); the legend with its
    // scale, the title block and both axes.
    EXPECT_EQ(count_of(p.file, "<g id=\"pkt-"), 4);
    EXPECT_EQ(count_of(p.file, "<!-- connection -->"), 6);
    EXPECT_EQ(count_of(p.file, "<g transform=\"translate("), 4);
    EXPECT_EQ(count_of(p.file, "<!-- legend -->"), 1);
    EXPECT_EQ(count_of(p.file, "<!-- axis -->"), 1);
    EXPECT_NE(p.file.find(">'netz.nvk'</text>"), std::string::npos);
    EXPECT_NE(p.file.find(">Gelvo  1.8.39 (16.08.2005) (c) gelvo developers</text>"), std::string::npos);
    EXPECT_EQ(count_of(p.file, "<g"), count_of(p.file, "</g>"));
    // Every text and circle lies on the canvas, the legend below the network
    // included.
    const double width = Attribute(p.file, "width"), height = Attribute(p.file, "height");
    ASSERT_GE(width, 800);
    ASSERT_GE(height, 600);
    const auto pos = Positions(p.file);
    ASSERT_GT(pos.size(), 25u);
    for (const auto& xy : pos) {
        EXPECT_GE(xy.first, -1e-6);
        EXPECT_LE(xy.first, width);
        EXPECT_GE(xy.second, -1e-6);
        EXPECT_LE(xy.second, height);
    }
}

TEST(Plot, BundledExampleEps)
{
    e2e::Sandbox box;
    const Plot p = RunPlot(box, Example(), "ps", "netz.eps");
    ASSERT_EQ(p.code, 0);
    CheckEps(box, "netz.eps");
    EXPECT_EQ(p.file.rfind("%!PS-Adobe-2.0 EPSF-3.0\n%%BoundingBox: 0 0 ", 0), 0u);
    const std::string tail = "\nstroke\nshowpage\nend\n%%EOF\n";
    EXPECT_EQ(p.file.substr(p.file.size() - tail.size()), tail);
    EXPECT_EQ(count_of(p.file, "% connection\n"), 6);
}

TEST(Plot, BundledExampleHpgl)
{
    e2e::Sandbox box;
    const Plot p = RunPlot(box, Example(), "hpgl", "netz.plt");
    ASSERT_EQ(p.code, 0);
    CheckHpgl(box, "netz.plt");
    EXPECT_EQ(p.file.rfind("IN;PU;SP0;LT;VS36;SC0,32000,0,24000,1;\n", 0), 0u);
    EXPECT_EQ(p.file.substr(p.file.size() - 26), "PU;PA0,0;SP;EC;PG1;EC1;OE;");
}

TEST(Plot, DefaultFileAndFormat)
{
    e2e::Sandbox box;
    box.write("netz.nvk", Example());
    ASSERT_EQ(box.run({"netz.nvk", "-v", "-p"}).code, 0);
    EXPECT_EQ(box.read("TMP.PLT").rfind("IN;PU;SP0;LT;VS36;", 0), 0u);
}

TEST(Plot, Top50PositionsInWgs84)
{
    // Reference: PROJ cs2cs from Bessel Gauss-Krueger (strip 3) with
    // +towgs84=591.28,81.35,396.39,1.477,-0.0736,-1.458,9.82, height 0.
    e2e::Sandbox box;
    const Plot p = RunPlot(box,
                           ".Ausgleichung\n.End\n"
                           "P P1 11 5800000.000 3500000.000\n"
                           "P P2 11 5934567.891 3571234.567\n",
                           "TOP50", "netz.top", "");
    ASSERT_EQ(p.code, 0);
    // The point circles sit on the points themselves.
    EXPECT_NE(p.file.find("Typ=6\n"), std::string::npos);
    EXPECT_NE(p.file.find("Area=1\nXKoord=8.99889959\nYKoord=52.33339464\n"), std::string::npos) << p.file;
    EXPECT_NE(p.file.find("Area=1\nXKoord=10.07332135\nYKoord=53.53779865\n"), std::string::npos);
    EXPECT_NE(p.file.find("Text=P1\n"), std::string::npos);
    const int sections = count_of(p.file, "[Symbol ");
    EXPECT_NE(p.file.find("[Overlay]\nSymbols=" + std::to_string(sections) + "\n"), std::string::npos);
    EXPECT_EQ(p.file.find("nan"), std::string::npos);
    EXPECT_EQ(p.file.substr(p.file.size() - 8), "RefOn=0\n");
}

TEST(Plot, SelectionsChooseThePointsAndTheirConnections)
{
    struct Case {
        const char* plot;
        int points, connections;
    };
    // Without border the corners of the polygon A B C are not inside it; X
    // Y Z lie far off the network, so their polygon holds no point at all.
    const Case cases[] = {
        {"", 4, 6},
        {".Plot\nSelection = A B C\nSelectionWithBorder = true\n.End\n", 3, 3},
        {".Plot\nSelection = A B C\n.End\n", 0, 0},
        {".Plot\nSelection = B D C\nSelectionWithBorder = wahr\n.End\n", 3, 3},
        {"P X 00 9000 9000\nP Y 00 9000 9010\nP Z 00 9010 9000\n.Plot\nSelection = X Y Z\n.End\n", 0, 0},
    };
    for (const Case& c : cases) {
        e2e::Sandbox box;
        const Plot p = RunPlot(box, Example() + c.plot, "svg", "netz.svg");
        ASSERT_EQ(p.code, 0) << c.plot;
        EXPECT_EQ(count_of(p.file, "<g id=\"pkt-"), c.points) << c.plot;
        EXPECT_EQ(count_of(p.file, "<!-- connection -->"), c.connections) << c.plot;
        EXPECT_LT(p.file.size(), 200000u) << c.plot;
        EXPECT_EQ(p.file.find("nan"), std::string::npos) << c.plot;
        CheckSvg(box, "netz.svg");
    }
}

TEST(Plot, ASelectionPointWithoutCoordinatesEndsTheRun)
{
    e2e::Sandbox box;
    const Plot p = RunPlot(box, Example() + ".Plot\nSelection = A B X9\n.End\n", "svg", "netz.svg");
    EXPECT_EQ(p.code, 17);
    EXPECT_NE(box.read("gelvo.err").find("E0017"), std::string::npos);
}

TEST(Plot, PointsOnOneEastingGiveAFewTicks)
{
    const std::string input = kBaseline;
    for (const char* format : {"svg", "ps", "hpgl"}) {
        e2e::Sandbox box;
        const Plot p = RunPlot(box, input, format, "base.plt", "");
        ASSERT_EQ(p.code, 0) << format;
        EXPECT_LT(p.file.size(), 100000u) << format;
        EXPECT_EQ(p.file.find("nan"), std::string::npos) << format;
        if (std::string(format) == "svg") {
            EXPECT_EQ(count_of(p.file, "<!-- connection -->"), 3);
            EXPECT_LT(count_of(p.file, "<line"), 1000);
            CheckSvg(box, "base.plt");
        }
    }
}

TEST(Plot, NamesThatWouldBreakTheMarkup)
{
    const std::string input = kMarkupNames;
    e2e::Sandbox box;
    Plot p = RunPlot(box, input, "svg", "n.svg", "");
    ASSERT_EQ(p.code, 0);
    CheckSvg(box, "n.svg");
    EXPECT_NE(p.file.find(">A&amp;B</text>"), std::string::npos);
    EXPECT_NE(p.file.find(">P&lt;1&gt;</text>"), std::string::npos);
    EXPECT_NE(p.file.find(">M&#xFC;ller</text>"), std::string::npos);
    EXPECT_NE(p.file.find(">12/3</text>"), std::string::npos);
    p = RunPlot(box, input, "ps", "n.eps", "");
    ASSERT_EQ(p.code, 0);
    CheckEps(box, "n.eps");
    EXPECT_NE(p.file.find("(P\\(1) Z S"), std::string::npos);
    EXPECT_NE(p.file.find("(Q\\\\2) Z S"), std::string::npos);
    p = RunPlot(box, input, "hpgl", "n.plt", "");
    ASSERT_EQ(p.code, 0);
    CheckHpgl(box, "n.plt");
    p = RunPlot(box, input, "TOP50", "n.top", "");
    ASSERT_EQ(p.code, 0);
    EXPECT_NE(p.file.find("Text=P<1>\n"), std::string::npos);
}

TEST(Plot, CirclesWithTheirResidualFiles)
{
    const std::string input = kCircle;
    for (const char* format : {"svg", "ps", "hpgl", "TOP50"}) {
        e2e::Sandbox box;
        const Plot p = RunPlot(box, input, format, "k.plt", "");
        ASSERT_EQ(p.code, 0) << format;
        // The name stays in the plot; '/' and '\\' leave the file name.
        EXPECT_EQ(box.read("gelvo.kreis_12_3_R_1.residuum"),
                  "P1 0.000000 0.002000\nP2 100.000000 0.003000\nP3 200.000000 0.000000\n")
            << format;
        if (std::string(format) == "svg") {
            CheckSvg(box, "k.plt");
            EXPECT_NE(p.file.find(">r(R\\1)=10.0000</text>"), std::string::npos);
            EXPECT_NE(p.file.find(">12/3</text>"), std::string::npos);
            EXPECT_EQ(count_of(p.file, "<!-- Kreise -->"), 1);
        }
    }
}

// x1 y1 x2 y2 of the first SVG line drawn in a colour.
std::vector<double> FirstLine(const std::string& svg, const std::string& colour)
{
    const std::size_t p = svg.find("<line \n  style=\"stroke:" + colour + ";");
    if (p == std::string::npos)
        return {};
    const std::string rest = svg.substr(p);
    return {Attribute(rest, "x1"), Attribute(rest, "y1"), Attribute(rest, "x2"), Attribute(rest, "y2")};
}

TEST(Plot, PhotoViewingDirection)
{
    // The points span 100 m, so the direction is 5 x 0.01 x 100 = 5 m long
    // and its 15 m of reserved room widen the page to 110.61 m: the symbol
    // radius is 0.01 x 1.1 x 110.61 = 1.2167 m, and the direction 4.110
    // radii long. With error ellipses the direction keeps its length.
    const std::string input = kPhoto;
    for (const char* adjust : {"", "-a"}) {
        e2e::Sandbox box;
        const Plot p = RunPlot(box, input, "svg", "f.svg", adjust);
        ASSERT_EQ(p.code, 0) << adjust;
        const std::vector<double> l = FirstLine(p.file, "#C0C000");
        ASSERT_EQ(l.size(), 4u) << adjust;
        const double dx = l[2] - l[0], dy = l[3] - l[1];
        EXPECT_LT(dx, 0.0);  // west
        EXPECT_GT(dy, 0.0);  // south, the SVG y axis points down
        EXPECT_NEAR(dx, -dy, 1e-5);
        const std::size_t circle = p.file.find("<g id=\"pkt-00001\">\n<ellipse");
        ASSERT_NE(circle, std::string::npos);
        const double radius = Attribute(p.file.substr(circle), "rx");
        const double ratio = std::hypot(dx, dy) / radius;
        if (std::string(adjust).empty())
            EXPECT_NEAR(ratio, 5.0 / (0.011 * 110.6066), 1e-4);
        else
            EXPECT_GT(ratio, 3.0);
        EXPECT_NE(p.file.find("<polygon"), std::string::npos);
        CheckSvg(box, "f.svg");
    }
}

TEST(Plot, PhotoWithUnknownAnglesBeforeAnyAdjustment)
{
    // No solution yet, so no cofactors: the fan has no width.
    e2e::Sandbox box;
    const Plot p = RunPlot(box,
                           ".Ausgleichung\n.End\nP A 00 5000 1000\nP B 11 5100 1100\n"
                           "p ROT 111 250 100 0\nC K1 000000000000 0.1 0 0 0 0 0 0 0 0 0 0 0\nI A K1 ROT\n",
                           "svg", "f.svg", "");
    ASSERT_EQ(p.code, 0);
    EXPECT_EQ(count_of(p.file, "<polygon"), 1);
    CheckSvg(box, "f.svg");
}

TEST(Plot, OnePointGivesAFinitePage)
{
    for (const char* format : {"svg", "ps", "hpgl"}) {
        e2e::Sandbox box;
        const Plot p = RunPlot(box, ".Ausgleichung\n.End\nP A 11 5000 1000\n", format, "one.plt", "");
        ASSERT_EQ(p.code, 0) << format;
        EXPECT_EQ(p.file.find("nan"), std::string::npos) << format;
        EXPECT_EQ(p.file.find("inf"), std::string::npos) << format;
        EXPECT_EQ(p.file.find("-2147483648"), std::string::npos) << format;
        if (std::string(format) == "hpgl")
            CheckHpgl(box, "one.plt");
    }
}

// Every network the tests hold, with the options it runs under: the free
// networks need their datum, and the shapes of the scene have no unknowns.
struct PlotInput {
    std::string name, text, options;
};

std::vector<PlotInput> PlotInputs()
{
    std::vector<PlotInput> r = {{"example", Example(), "-a"},
                                {"circle", kCircle, ""},
                                {"markup_names", kMarkupNames, ""},
                                {"photo", kPhoto, "-a"},
                                {"baseline", kBaseline, ""}};
    const std::map<std::string, std::string> own = {{"adjust_hoepke_frei", "-n -a -f"},
                                                    {"adjust_strangborre_frei", "-n -a -f"},
                                                    {"strangborre_frei", "-n -a -f"},
                                                    {"scene_shapes", "-n"}};
    namespace fs = std::filesystem;
    for (const char* dir : {"/tests/e2e/data", "/tests/e2e/data/approx"}) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(std::string(GELVO_SOURCE_DIR) + dir))
            if (entry.path().extension() == ".nvk")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            const std::string stem = f.stem().string();
            const auto o = own.find(stem);
            r.push_back({stem, e2e::read_file(f.string()), o == own.end() ? "-n -a" : o->second});
        }
    }
    return r;
}

class PlotPage : public ::testing::TestWithParam<PlotInput> {};

TEST_P(PlotPage, EveryMarkOnThePageItDeclares)
{
    const PlotInput& in = GetParam();
    for (const std::string format : {"svg", "ps"}) {
        SCOPED_TRACE(in.name + " as " + format);
        e2e::Sandbox box;
        box.write("netz.nvk", in.text);
        box.write("modell.tpl", "#VRML V2.0 utf8\n");  // the scene's model file
        const std::string name = format == "svg" ? "netz.svg" : "netz.eps";
        std::vector<std::string> args = {"netz.nvk", "-v", "-p" + name, "-P" + format};
        for (const std::string& w : e2e::Words(in.options))
            args.push_back(w);
        ASSERT_EQ(box.run(args).code, 0) << box.read("gelvo.err");
        const std::string plot = box.read(name);
        if (plot.empty())
            continue;  // no plane points
        EXPECT_FALSE(std::regex_search(plot, std::regex(R"((^|[\s"=,(])-?(nan|inf)\b)"))) << plot;
        pagecheck::Box page, ink;
        if (format == "svg")
            ASSERT_TRUE(pagecheck::Svg(box.dir, name, &page, &ink));
        else
            ASSERT_TRUE(pagecheck::Eps(box.dir, name, &page, &ink));
        EXPECT_TRUE(pagecheck::Holds(page, ink));
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, PlotPage, ::testing::ValuesIn(PlotInputs()),
                         [](const ::testing::TestParamInfo<PlotInput>& info) { return info.param.name; });

TEST(Plot, NoPlanePointsLeaveAnEmptyFile)
{
    e2e::Sandbox box;
    const Plot p = RunPlot(box, ".Ausgleichung\n.End\nH A 0 100.000\nH B 1 101.000\n", "svg", "h.svg", "");
    ASSERT_EQ(p.code, 0);
    EXPECT_TRUE(e2e::exists(box.path("h.svg")));
    EXPECT_EQ(p.file, "");
}

}  // namespace
