// The 3D scene of whole runs: which layer files are written, what they hold,
// the confidence ellipsoids of the bundled example against independently
// computed half-axes and bearings, and that every written world parses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/run_gelvo.h"
#include "tests/plot/tovrml.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct SceneRun {
    e2e::Sandbox box;
    e2e::Sandbox::Result result;
};

// Runs gelvo on `input` with the shipped skeleton in the directory.
void RunScene(SceneRun* run, const std::string& input, const std::vector<std::string>& options, bool skeleton = true)
{
    run->box.write("netz.nvk", input);
    if (skeleton)
        run->box.write("control.skel", e2e::Skeleton());
    std::vector<std::string> args = {"netz.nvk"};
    args.insert(args.end(), options.begin(), options.end());
    run->result = run->box.run(args);
}

using e2e::Example;

// The fields of the qxx.txt line of a point.
std::vector<double> QxxLine(const std::string& qxx, const std::string& name)
{
    std::istringstream in(qxx);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first != name)
            continue;
        std::vector<double> v;
        for (double d; words >> d;)
            v.push_back(d);
        return v;
    }
    return {};
}

double Mod200(double hz) { return std::fmod(hz, 200.0); }

TEST(Scene, ExampleWritesEveryLayerAndTheEllipsoidsOfTheNewPoints)
{
    SceneRun run;
    RunScene(&run, Example(), {"-a", "-3"});
    ASSERT_EQ(run.result.code, 0) << run.result.err;
    EXPECT_NE(run.result.err.find("\n3DPlot on 'toc.wrl'"), std::string::npos);
    for (const char* f : {"toc_kachsen.wrl", "toc_gk3d.wrl", "toc_pktnr.wrl", "toc_konfellachs.wrl", "toc_konfellipsoide.wrl",
                          "toc_beob_H.wrl", "toc_beob_S.wrl", "toc_beob_V.wrl", "toc.wrl"}) {
        ASSERT_TRUE(e2e::exists(run.box.path(f))) << f;
        EXPECT_TRUE(vrmlcheck::ParsesCleanly(run.box.path(f)));
    }

    // Half-axes in mm, bearing and zenith angle of each axis; the values
    // come from the error ellipsoid of the adjusted covariances (the 2D
    // error ellipse of the same point has the same horizontal axes).
    const std::string qxx = run.box.read("qxx.txt");
    EXPECT_EQ(qxx.rfind("PktNr      Rechts     Hoch       Hoehe      |A|[mm] Hz [gon] V [gon]  ", 0), 0u);
    struct Want {
        const char* name;
        double a, b, c, hzB;
    };
    for (const Want& w : {Want{"C", 1.82, 0.84, 0.60, 83.86}, Want{"D", 1.71, 1.00, 0.55, 161.78}}) {
        const std::vector<double> v = QxxLine(qxx, w.name);
        ASSERT_GE(v.size(), 12u) << w.name;
        EXPECT_NEAR(v[3], w.a, 0.005) << w.name;
        EXPECT_NEAR(v[6], w.b, 0.005) << w.name;
        EXPECT_NEAR(v[9], w.c, 0.005) << w.name;
        EXPECT_NEAR(Mod200(v[7]), w.hzB, 0.005) << w.name;
        // The largest axis is the height's, nearly plumb.
        EXPECT_NEAR(std::sin(v[5] * kPi / 200), 0.0, 0.01) << w.name;
    }
    // Fixed points: zero axes and six zero covariances.
    const std::vector<double> a = QxxLine(qxx, "A");
    ASSERT_EQ(a.size(), 18u);
    for (int k : {3, 6, 9, 12, 13, 14, 15, 16, 17})
        EXPECT_EQ(a[k], 0.0);

    // A and B are fixed in all three coordinates: three red boxes each; C and
    // D are new points: a white sphere each.
    const std::string gk3d = run.box.read("toc_gk3d.wrl");
    EXPECT_EQ(e2e::count_of(gk3d, "Quader {pos"), 6);
    EXPECT_EQ(e2e::count_of(gk3d, "Kugel {pos"), 2);
    // A at (1000, 5000, 100) with the centre (1325.00005, 5199.99995, 105.1994)
    // of the points' box: the box around A, north fixed, 10 x 5 x 5.
    EXPECT_NE(gk3d.find("Quader {pos 1000.000000 100.000000 -5000.000000 size 20.000000 10.000000 10.000000 col 1 0 0}"),
              std::string::npos);
    EXPECT_NE(gk3d.find("  translation -1325.000"), std::string::npos);
    const std::string labels = run.box.read("toc_pktnr.wrl");
    EXPECT_NE(labels.find("Punktnummer {pos 1000.000000 110.000000 -5000.000000 string \"A\" size 20.000000 col 1 1 1}"),
              std::string::npos);

    // Ellipsoid of C: its local east axis, scaled by the first size and
    // turned by the written rotation, must point along C's first axis.
    const std::string ell = run.box.read("toc_konfellipsoide.wrl");
    const std::size_t at = ell.find("Ellipsoid {pos 1199.99");
    ASSERT_NE(at, std::string::npos);
    double p[3], size[3], r[4];
    ASSERT_EQ(std::sscanf(ell.c_str() + at, "Ellipsoid {pos %lf %lf %lf size %lf %lf %lf rot %lf %lf %lf %lf", &p[0],
                          &p[1], &p[2], &size[0], &size[1], &size[2], &r[0], &r[1], &r[2], &r[3]),
              10);
    const std::vector<double> c = QxxLine(qxx, "C");
    EXPECT_NEAR(size[0], c[3], 0.01);  // scale 1000: mm become m
    EXPECT_NEAR(size[1], c[9], 0.01);
    EXPECT_NEAR(size[2], c[6], 0.01);
    // Rodrigues: R = cos t I + sin t [u]x + (1 - cos t) u u'.
    const double n = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const double u[3] = {r[0] / n, r[1] / n, r[2] / n}, ct = std::cos(r[3]), st = std::sin(r[3]);
    auto rotate = [&](const double in[3], double out[3]) {
        const double d = u[0] * in[0] + u[1] * in[1] + u[2] * in[2];
        const double x[3] = {u[1] * in[2] - u[2] * in[1], u[2] * in[0] - u[0] * in[2], u[0] * in[1] - u[1] * in[0]};
        for (int k = 0; k < 3; ++k)
            out[k] = ct * in[k] + st * x[k] + (1 - ct) * d * u[k];
    };
    struct Axis {
        double local[3];
        int hz;  // index of Hz in the qxx fields
    };
    for (const Axis& ax : {Axis{{1, 0, 0}, 4}, Axis{{0, 0, -1}, 7}, Axis{{0, 1, 0}, 10}}) {
        double got[3];
        rotate(ax.local, got);
        const double hz = c[ax.hz] * kPi / 200, zen = c[ax.hz + 1] * kPi / 200;
        // (east, north, height) of the axis, mapped to the world's (x, y, z).
        const double want[3] = {std::sin(zen) * std::sin(hz), std::cos(zen), -std::sin(zen) * std::cos(hz)};
        const double dot = got[0] * want[0] + got[1] * want[1] + got[2] * want[2];
        EXPECT_NEAR(std::fabs(dot), 1.0, 1e-4) << "axis at qxx field " << ax.hz;
    }

    // One layer per observation type in the five colours' first three.
    EXPECT_NE(run.box.read("toc_beob_H.wrl").find("diffuseColor 0.800000 0.000000 1.000000}}"), std::string::npos);
    EXPECT_NE(run.box.read("toc_beob_S.wrl").find("diffuseColor 0.000000 0.400000 1.000000}}"), std::string::npos);
    EXPECT_NE(run.box.read("toc_beob_V.wrl").find("diffuseColor 0.000000 1.000000 0.400000}}"), std::string::npos);
    EXPECT_EQ(e2e::count_of(run.box.read("toc_beob_H.wrl"), " -1\n"), 12);

    const std::string toc = run.box.read("toc.wrl");
    const char* const names[] = {"Achsen", "3D-GK-Punkte", "Punktnummern", "K.-Ell.-Achs.1000.0", "K.-Ell.1000.0",
                                 "Horizontalrichtung", "Horizontalstrecke", "Vertikalwinkel"};
    std::size_t last = 0;
    for (const char* name : names) {
        const std::size_t pos = toc.find(std::string("string \"") + name + "\"");
        ASSERT_NE(pos, std::string::npos) << name;
        EXPECT_GT(pos, last) << name;
        last = pos;
    }
    EXPECT_NE(toc.find("DEF SWITCH7 Switch"), std::string::npos);
    EXPECT_EQ(toc.find("DEF SWITCH8 "), std::string::npos);
}

TEST(Scene, WithoutAdjustmentNoEllipsoidsAndWithoutPointsOnlyTheAxes)
{
    SceneRun plain;
    RunScene(&plain, Example(), {"-3"});
    ASSERT_EQ(plain.result.code, 0) << plain.result.err;
    EXPECT_FALSE(e2e::exists(plain.box.path("qxx.txt")));
    EXPECT_FALSE(e2e::exists(plain.box.path("toc_konfellipsoide.wrl")));
    EXPECT_FALSE(e2e::exists(plain.box.path("toc_konfellachs.wrl")));
    EXPECT_TRUE(e2e::exists(plain.box.path("toc_gk3d.wrl")));

    // A pure levelling network adjusts; its lines have no plane points to
    // run between and are left out.
    SceneRun level;
    RunScene(&level,
             "s h 0.001\nH 1 0 100.000\nH 2 1 101.000\nH 3 1 99.000\n"
             "S 1 00 0.0\nM 2 h 1.002\nM 3 h -1.001\nS 2 00 0.0\nM 3 h -1.998\n",
             {"-a", "-3"});
    ASSERT_EQ(level.result.code, 0) << level.result.err;
    EXPECT_NE(level.box.read("gelvo.err").find("W0030"), std::string::npos);
    for (const char* f : {"toc_gk3d.wrl", "toc_pktnr.wrl", "qxx.txt"})
        EXPECT_FALSE(e2e::exists(level.box.path(f))) << f;
    const std::string axes = level.box.read("toc_kachsen.wrl");
    EXPECT_NE(axes.find("PROTO Punktnummer ["), std::string::npos);
    EXPECT_EQ(axes.find("Quader {pos"), std::string::npos);
    const std::string h = level.box.read("toc_beob_h.wrl");
    EXPECT_NE(h.find("point [\n    ]}\n    coordIndex [\n]\n"), std::string::npos);
    for (const char* f : {"toc_kachsen.wrl", "toc_beob_h.wrl", "toc.wrl"})
        EXPECT_TRUE(vrmlcheck::ParsesCleanly(level.box.path(f)));
}

TEST(Scene, HeightDifferencesBetweenPlanePointsAndPointsWithoutHeights)
{
    // 'h' lines between plane points, one of them without a height record:
    // both lines are drawn, the point without height at height 0, and the
    // point list holds every point met once.
    SceneRun run;
    RunScene(&run,
             "s h 0.001\ns S 0.002\nP 1 00 0 0\nP 2 00 100 0\nP 3 00 0 100\nH 1 0 10\nH 2 1 11\n"
             "S 1 00 0.0\nM 2 h 1.0\nM 2 S 100.001\nS 3 00 0.0\nM 2 S 141.420\n",
             {"-a", "-3"});
    ASSERT_EQ(run.result.code, 0) << run.result.err;
    const std::string h = run.box.read("toc_beob_h.wrl");
    EXPECT_NE(h.find("point [\n0.000000 10.000000 -0.000000\n0.000000 11.000000 -100.000000\n"
                     "100.000000 0.000000 -0.000000\n    ]}\n    coordIndex [\n0 1 -1\n]"),
              std::string::npos)
        << h;
    EXPECT_NE(run.box.read("toc_beob_S.wrl").find("coordIndex [\n0 1 -1\n2 1 -1\n]"), std::string::npos);
    EXPECT_NE(h.find("diffuseColor 1.000000 0.000000 0.000000}}"), std::string::npos);
}

TEST(Scene, WhiteBackgroundGivesBlackTexts)
{
    SceneRun run;
    RunScene(&run, Example(), {"-a", "-3", "-tw"});
    ASSERT_EQ(run.result.code, 0) << run.result.err;
    EXPECT_NE(run.box.read("toc_pktnr.wrl").find("string \"C\" size 20.000000 col 0 0 0}"), std::string::npos);
    EXPECT_NE(run.box.read("toc_gk3d.wrl").find("  groundColor [1 1 1,"), std::string::npos);
    const std::string toc = run.box.read("toc.wrl");
    EXPECT_NE(toc.find("diffuseColor 0 0 0}} \n      geometry  DEF SENSOR0Text Text {"), std::string::npos);
    EXPECT_TRUE(vrmlcheck::ParsesCleanly(run.box.path("toc.wrl")));
}

// Lines of the point list of a line set in a layer, as written.
std::vector<std::string> Points(const std::string& layer, std::size_t from = 0)
{
    std::vector<std::string> out;
    const std::size_t start = layer.find("      point [\n", from);
    if (start == std::string::npos)
        return out;
    std::istringstream in(layer.substr(start + 14, layer.find("    ]}", start) - start - 14));
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(Scene, SpheresPlanesAndModelsWithTheirResiduals)
{
    SceneRun run;
    run.box.write("modell.tpl",
                  "#VRML V2.0 utf8\nTransform { translation $(P(M).re) 0 0 children [ Shape { geometry Box {} } ] }\n");
    RunScene(&run, e2e::read_file(GELVO_SOURCE_DIR "/tests/e2e/data/scene_shapes.nvk"), {"-3", "-R", "-tt,m", "-X"});
    ASSERT_EQ(run.result.code, 0) << run.result.err;
    // The plane of three points has no triangulation: said once, and the run
    // goes on to the XML export and its last warning.
    EXPECT_EQ(e2e::count_of(run.result.out, "DoubleTriangle:  All points are coplanar!\n"), 1);
    EXPECT_TRUE(e2e::exists(run.box.path("xmlgelvo.xml")));
    EXPECT_NE(run.box.read("gelvo.err").find("W0030"), std::string::npos);

    const char* const files[] = {"toc_kugeln.wrl", "toc_kugel-abstaende-S1.wrl", "toc_kugel-abstaende-world.wrl",
                                 "toc_kugel-ausreisser-world.wrl", "toc_ebenen.wrl", "toc_ebene-abstaende-S1.wrl",
                                 "toc_ebene-abstaende-world.wrl", "toc_ebene-ausreisser-world.wrl", "toc.wrl"};
    for (const char* f : files) {
        const std::string text = run.box.read(f);
        ASSERT_FALSE(text.empty()) << f;
        EXPECT_EQ(text.find("nan"), std::string::npos) << f;
        EXPECT_EQ(text.find("inf"), std::string::npos) << f;
        EXPECT_TRUE(vrmlcheck::ParsesCleanly(run.box.path(f)));
    }

    // Only the sphere of the network's own frame is drawn.
    const std::string spheres = run.box.read("toc_kugeln.wrl");
    EXPECT_EQ(e2e::count_of(spheres, "Kugel {pos"), 1);
    EXPECT_NE(spheres.find("Kugel {pos 1000.000000 100.000000 -5000.000000 rad 5.000000 col 1 1 1}"),
              std::string::npos);
    // K1 lies 2 mm outside radius 5 east of the centre: from the foot on the
    // sphere 2 m (scale 1000) outwards. The point at the centre is taken
    // straight up: foot 5 m above, residual -5 m, drawn 5000 m down.
    const std::string world = run.box.read("toc_kugel-abstaende-world.wrl");
    EXPECT_EQ(Points(world), (std::vector<std::string>{
                                 "1005.000000 100.000000 -5000.000000", "1007.000000 100.000000 -5000.000000",
                                 "1000.000000 105.000000 -5000.000000", "1000.000000 -4895.000000 -5000.000000"}));
    EXPECT_NE(world.find("color Color{color 1.000000 0.000000 0.000000}"), std::string::npos);
    // Q1 of system S1 (translated by 2000, 5000, 100): the one system's
    // lines get the ramp's middle entry, cyan.
    const std::string s1 = run.box.read("toc_kugel-abstaende-S1.wrl");
    EXPECT_EQ(Points(s1), (std::vector<std::string>{"2005.000000 100.000000 -5000.000000",
                                                    "2008.000000 100.000000 -5000.000000"}));
    EXPECT_NE(s1.find("color Color{color 0.000000 1.000000 1.000000}"), std::string::npos);

    std::istringstream r1(run.box.read("gelvo.kugel_r1.residuum"));
    std::string name;
    double hz, v, res;
    ASSERT_TRUE(r1 >> name >> hz >> v >> res);
    EXPECT_EQ(name, "K1");
    EXPECT_NEAR(hz, 100.0, 0.002);
    EXPECT_NEAR(v, 100.0, 1e-9);
    EXPECT_NEAR(res, 0.002, 1e-9);
    ASSERT_TRUE(r1 >> name >> hz >> v >> res);
    EXPECT_EQ(name, "M");
    EXPECT_NEAR(res, -5.0, 1e-9);

    // Planes: the residual runs from the foot on the plane along the
    // normal, S r long (E1 1 mm above h = 100, E2 1 mm below).
    const std::string planeLines = run.box.read("toc_ebene-abstaende-world.wrl");
    EXPECT_EQ(Points(planeLines), (std::vector<std::string>{
                                      "1000.000000 100.000000 -5010.000000", "1000.000000 101.000000 -5010.000000",
                                      "1010.000000 100.000000 -5010.000000", "1010.000000 99.000000 -5010.000000",
                                      "1000.000000 100.000000 -5020.000000", "1000.000000 100.000000 -5020.000000"}));
    std::istringstream e1(run.box.read("gelvo.ebene_e1.residuum"));
    for (double want : {0.001, -0.001, 0.0}) {
        double u, w;
        ASSERT_TRUE(e1 >> name >> u >> v >> w);
        EXPECT_NEAR(w, want, 1e-9) << name;
    }
    // e2, a square with its centre: the surface, then the surfaces through
    // the smallest (0) and the largest residual (2 mm, drawn 2 m higher).
    const std::string planes = run.box.read("toc_ebenen.wrl");
    EXPECT_EQ(e2e::count_of(planes, "geometry IndexedFaceSet"), 3);
    EXPECT_EQ(e2e::count_of(planes, "diffuseColor 1 1 1 transparency 0.000000 }}"), 1);
    EXPECT_EQ(e2e::count_of(planes, "diffuseColor 1 0 0 transparency 0.500000 }}"), 1);
    EXPECT_EQ(e2e::count_of(planes, "diffuseColor 0 1 0 transparency 0.500000 }}"), 1);
    const std::size_t green = planes.find("diffuseColor 0 1 0");
    const std::vector<std::string> top = Points(planes, green);
    ASSERT_EQ(top.size(), 5u);
    EXPECT_NE(std::find(top.begin(), top.end(), "1025.000000 92.000000 -5005.000000"), top.end());
    // Four triangles, each through the centre.
    const std::size_t centre = std::find(top.begin(), top.end(), "1025.000000 92.000000 -5005.000000") - top.begin();
    std::istringstream faces(planes.substr(planes.find("coordIndex [\n", green) + 13));
    int tris = 0;
    for (std::string line; std::getline(faces, line) && line != "]}}"; ++tris) {
        int a, b, c;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d", &a, &b, &c), 3) << line;
        EXPECT_TRUE(a == static_cast<int>(centre) || b == static_cast<int>(centre) || c == static_cast<int>(centre))
            << line;
    }
    EXPECT_EQ(tris, 4);

    // The model of type VRML is a layer of its own, written from its template.
    EXPECT_EQ(run.box.read("modell.wrl"),
              "#VRML V2.0 utf8\nTransform { translation 1000.000000 0 0 children [ Shape { geometry Box {} } ] }\n");
    const std::string toc = run.box.read("toc.wrl");
    std::size_t last = 0;
    for (const char* layer : {"Punktnummern", "Kugeln", "v_Kugel (S1)", "v_Kugel (world)", "x_Kugel (world)",
                              "Ebenen", "v_Ebene (S1)", "v_Ebene world", "x_Ebene world", "Modell"}) {
        const std::size_t pos = toc.find(std::string("string \"") + layer + "\"");
        ASSERT_NE(pos, std::string::npos) << layer;
        EXPECT_GT(pos, last) << layer;
        last = pos;
    }
    EXPECT_NE(toc.find("Inline{url [\"modell.wrl\"]}"), std::string::npos);
}

TEST(Scene, AdjustedShapesWithADegeneratePlaneKeepTheRestOfTheRun)
{
    // The same shapes with their radius and planes adjusted: the plane of
    // three points still has no surface, and the run still writes the XML
    // export and ends with its warning 30.
    std::string input = e2e::read_file(GELVO_SOURCE_DIR "/tests/e2e/data/scene_shapes.nvk");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"p r1 0 ", "p r1 1 "},
                                   {"p e1 0 ", "p e1 111 "}, {"p e2 0 ", "p e2 111 "}}) {
        const std::size_t at = input.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        input.replace(at, from.size(), to);
    }
    SceneRun run;
    run.box.write("modell.tpl", "#VRML V2.0 utf8\n");
    RunScene(&run, input, {"-a", "-3", "-tt", "-X"});
    ASSERT_EQ(run.result.code, 0) << run.result.err;
    EXPECT_EQ(e2e::count_of(run.result.out, "DoubleTriangle:  All points are coplanar!\n"), 1);
    EXPECT_TRUE(e2e::exists(run.box.path("xmlgelvo.xml")));
    EXPECT_NE(run.box.read("gelvo.err").find("W0030"), std::string::npos);
    EXPECT_EQ(e2e::count_of(run.box.read("toc_ebenen.wrl"), "geometry IndexedFaceSet"), 1);
    for (const char* f : {"toc_kugeln.wrl", "toc_kugel-abstaende-world.wrl", "toc_ebenen.wrl", "toc_ebene-abstaende-world.wrl",
                          "toc_gk3d.wrl", "toc_konfellipsoide.wrl", "toc_konfellachs.wrl", "toc.wrl"}) {
        const std::string text = run.box.read(f);
        ASSERT_FALSE(text.empty()) << f;
        EXPECT_EQ(text.find("nan"), std::string::npos) << f;
        EXPECT_TRUE(vrmlcheck::ParsesCleanly(run.box.path(f)));
    }
}

// The layer files a world loads, in the order of its switches.
std::vector<std::string> Inlines(const std::string& world)
{
    std::vector<std::string> urls;
    const std::string key = "Inline{url [\"";
    for (std::size_t at = world.find(key); at != std::string::npos; at = world.find(key, at + 1)) {
        const std::size_t from = at + key.size();
        urls.push_back(world.substr(from, world.find('"', from) - from));
    }
    return urls;
}

// Two networks drawn into one folder as the worlds first.wrl and
// second.wrl: each world loads its own layers, named after it, and the
// second run leaves every file of the first as it was.
TEST(Scene, TwoWorldsInOneFolderEachKeepTheirOwnLayers)
{
    e2e::Sandbox box;
    box.write("control.skel", e2e::Skeleton());
    box.write("first.nvk", Example());
    box.write("second.nvk",
              "s h 0.001\ns S 0.002\nP 1 00 0 0\nP 2 00 100 0\nP 3 00 0 100\nH 1 0 10\nH 2 1 11\nH 3 0 12\n"
              "S 1 00 0.0\nM 2 h 1.0\nM 2 S 100.001\nS 3 00 0.0\nM 2 S 141.420\n");
    ASSERT_EQ(box.run({"first.nvk", "-a", "-3first.wrl"}).code, 0) << box.read("gelvo.err");
    const std::string firstWorld = box.read("first.wrl");
    const std::vector<std::string> firstLayers = Inlines(firstWorld);
    ASSERT_EQ(firstLayers.size(), 8u);
    EXPECT_EQ(firstLayers[0], "first_kachsen.wrl");
    EXPECT_EQ(firstLayers[5], "first_beob_H.wrl");
    std::vector<std::string> firstTexts;
    for (const std::string& f : firstLayers)
        firstTexts.push_back(box.read(f));

    ASSERT_EQ(box.run({"second.nvk", "-a", "-3second.wrl"}).code, 0) << box.read("gelvo.err");
    const std::vector<std::string> secondLayers = Inlines(box.read("second.wrl"));
    ASSERT_EQ(secondLayers.size(), 7u);
    EXPECT_EQ(secondLayers.back(), "second_beob_h.wrl");
    for (const std::string& f : secondLayers) {
        EXPECT_EQ(f.rfind("second_", 0), 0u) << f;
        EXPECT_EQ(std::find(firstLayers.begin(), firstLayers.end(), f), firstLayers.end()) << f;
    }
    EXPECT_NE(box.read("second_pktnr.wrl").find("string \"3\""), std::string::npos);

    EXPECT_EQ(box.read("first.wrl"), firstWorld);
    for (std::size_t i = 0; i < firstLayers.size(); ++i)
        EXPECT_EQ(box.read(firstLayers[i]), firstTexts[i]) << firstLayers[i];
    EXPECT_NE(box.read("first_pktnr.wrl").find("string \"C\""), std::string::npos);
    // The worlds load every layer they name (tovrmlx3d reads the inlines and
    // warns of one that is missing or broken).
    EXPECT_TRUE(vrmlcheck::ParsesCleanly(box.path("first.wrl")));
    EXPECT_TRUE(vrmlcheck::ParsesCleanly(box.path("second.wrl")));
}

// A world written into another folder: its layers are plain names in the
// working directory, and the world names them and its model by their full
// paths, so that it still loads them.
TEST(Scene, AWorldInAnotherFolderLoadsItsLayersFromTheWorkingDirectory)
{
    SceneRun run;
    run.box.write("modell.tpl", "#VRML V2.0 utf8\n");
    ASSERT_EQ(mkdir(run.box.path("out").c_str(), 0755), 0);
    RunScene(&run, e2e::read_file(GELVO_SOURCE_DIR "/tests/e2e/data/scene_shapes.nvk"), {"-3out/third.wrl"});
    ASSERT_EQ(run.result.code, 0) << run.result.err;
    const std::vector<std::string> layers = Inlines(run.box.read("out/third.wrl"));
    ASSERT_FALSE(layers.empty());
    char cwd[4096];
    ASSERT_NE(realpath(run.box.dir.c_str(), cwd), nullptr);
    EXPECT_EQ(layers.front(), std::string(cwd) + "/third_kachsen.wrl");
    EXPECT_EQ(layers.back(), std::string(cwd) + "/modell.wrl");
    for (const std::string& f : layers)
        EXPECT_TRUE(e2e::exists(f)) << f;
    EXPECT_TRUE(vrmlcheck::ParsesCleanly(run.box.path("out/third.wrl")));
    // Through a path that is the working directory after all, the names stay
    // plain.
    RunScene(&run, Example(), {"-a", "-3./fourth.wrl"});
    ASSERT_EQ(run.result.code, 0) << run.result.err;
    EXPECT_EQ(Inlines(run.box.read("fourth.wrl")).front(), "fourth_kachsen.wrl");
}

TEST(Scene, AMissingSkeletonEndsTheRunWithMessage28)
{
    SceneRun run;
    RunScene(&run, Example(), {"-a", "-3"}, false);
    EXPECT_EQ(run.result.code, 28);
    EXPECT_NE(run.box.read("gelvo.err").find("control.skel"), std::string::npos);
}

}  // namespace
