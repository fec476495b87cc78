// VRML primitives: the coordinate mapping, the node writers, line sets and
// triangulated surfaces, each also parsed as part of a whole layer file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "geodesy/delaunay.h"
#include "model/options.h"
#include "plot/vrml.h"
#include "tests/e2e/run_gelvo.h"
#include "tests/plot/tovrml.h"

namespace {

// What `write` puts into a stream.
std::string Written(const std::function<void(FILE*)>& write)
{
    // The temporary file is open for writing and reading and vanishes when it is closed. C
    // requires a flush or a repositioning between the last write and the first read.
    FILE* f = std::tmpfile();
    write(f);
    std::fflush(f);
    std::rewind(f);
    std::string text;
    // An int holds EOF apart from every byte value, so a byte 0xFF does not end the loop.
    for (int c; (c = std::fgetc(f)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(f);
    return text;
}

// A layer file with header and prototypes plus what `write` adds; it must
// parse cleanly.
std::string LayerFile(const std::string& file, const std::function<void(FILE*)>& write)
{
    FILE* f;
    // The list keeps the stream it hands out, so `write` must not close it. FreeAllLayer finishes
    // the file and empties the list, and therefore has to come before the parser and read_file.
    NewLayer(&Layers, &anzlayer, "test", file.c_str(), &f);
    write(f);
    FreeAllLayer(&Layers, &anzlayer);
    EXPECT_TRUE(vrmlcheck::ParsesCleanly(file));
    return e2e::read_file(file);
}

// Sets the global centre for one scope. The destructor puts it back to zero even when a failed
// assertion leaves the test early, so later tests see unshifted prototypes.
struct Centre {
    explicit Centre(double e, double n, double h) { Set(e, n, h); }
    ~Centre() { Set(0, 0, 0); }
    static void Set(double e, double n, double h)
    {
        gCenterVRML[0] = e;
        gCenterVRML[1] = n;
        gCenterVRML[2] = h;
    }
};

TEST(VrmlNodes, PointsAreWrittenHeightUpAndTheCentreMovesTheWorld)
{
    const double p[3] = {100, 200, 50};
    // East, north, height (e, n, h) become the world's (e, h, -n): (100, 200, 50) is written as
    // 100 50 -200.
    EXPECT_EQ(Written([&](FILE* f) { VRML_Kugel(f, p, 2.5, "1 1 1"); }),
              "Kugel {pos 100.000000 50.000000 -200.000000 rad 2.500000 col 1 1 1}\n");
    // The sizes are half-lengths along east, north and height: 1, 2, 3 are doubled and reordered
    // to 2 6 4.
    EXPECT_EQ(Written([&](FILE* f) { VRML_Quader(f, p, 1, 2, 3, "1 0 0"); }),
              "Quader {pos 100.000000 50.000000 -200.000000 size 2.000000 6.000000 4.000000 col 1 0 0}\n");
    EXPECT_EQ(Written([&](FILE* f) { VRML_Punktnummer(f, p, "P 1", 20, "0 0 0"); }),
              "Punktnummer {pos 100.000000 50.000000 -200.000000 string \"P 1\" size 20.000000 col 0 0 0}\n");

    // Every prototype sits in the translation that takes the centre to 0.
    Centre c(1000, 5000, 100);
    // The centre (1000, 5000, 100) maps to (1000, 100, -5000) and is negated. The shift stands in
    // the prototypes, not in the points, so the centre must be set before the prototypes are
    // written.
    const std::string proto = Written(VRML_PROTOKugel);
    EXPECT_NE(proto.find("  translation -1000.000000 -100.000000 5000.000000\n"), std::string::npos) << proto;
}

TEST(VrmlNodes, EllipsoidSizesFollowTheAxesAndTheRotationIsMapped)
{
    // The rotation axis is mapped like a point, (0.6, 0.8, 0) to (0.6, 0, -0.8), while the angle
    // 0.5 stays.
    const double p[3] = {0, 0, 0}, axis[3] = {0.6, 0.8, 0.0};
    // 0.0001 is added to each half-axis, so an ellipsoid without extent still has a size above
    // zero.
    EXPECT_EQ(Written([&](FILE* f) { VRML_Ellipsoid(f, p, 0, 0, 0, axis, 0.5, "1 1 0"); }),
              "Ellipsoid {pos 0.000000 0.000000 -0.000000 size 0.000100 0.000100 0.000100 "
              "rot 0.600000 0.000000 -0.800000 0.500000 col 1 1 0 transpy 0.25}\n");
    // Half-axes along east, north, height go to the world's x, z and y.
    EXPECT_NE(Written([&](FILE* f) { VRML_Ellipsoid(f, p, -3, 2, 1, axis, 0.5, "1 1 0"); })
                  .find(" size 3.000100 1.000100 2.000100 rot"),
              std::string::npos);
}

TEST(VrmlNodes, TextInStringsIsEscaped)
{
    // Quote and backslash each get a backslash in front; a bare quote would end the VRML string
    // early.
    EXPECT_EQ(VRML_Escape("a\"b\\c"), "a\\\"b\\\\c");
    const double p[3] = {1, 2, 3};
    // This one goes through a whole layer file, so the parser has to accept the escaped string
    // too.
    const std::string text = LayerFile("escaped.wrl", [&](FILE* f) { VRML_Punktnummer(f, p, "7\"\\x", 1, "1 1 1"); });
    EXPECT_NE(text.find("string \"7\\\"\\\\x\""), std::string::npos);
    const double pos[3] = {0, 0, 0};
    EXPECT_NE(Written([&](FILE* f) { VRMLSwitch(3, "my \"dir\"\\a.wrl", pos, f); }).find("url [\"my \\\"dir\\\"\\\\a.wrl\"]"),
              std::string::npos);
}

TEST(VrmlNodes, LineSetUsesItsColoursInTurnAndCompletesTheLastRound)
{
    // Four corners of a square at heights 1 to 4; from[i] and to[i] are the indices of the ends of
    // line i, and the last line closes the ring.
    const double x[4] = {0, 10, 10, 0}, y[4] = {0, 0, 10, 10}, z[4] = {1, 2, 3, 4};
    const int from[4] = {0, 1, 2, 3}, to[4] = {1, 2, 3, 0};
    const char* const colours[3] = {"1 0 0", "0 1 0", "0 0 1"};
    const std::string text =
        LayerFile("lines.wrl", [&](FILE* f) { VRMLLineSet(f, 4, x, y, z, 4, from, to, 3, colours); });
    // The material takes the first colour of the list.
    EXPECT_NE(text.find("diffuseColor 1 0 0}}\n  geometry IndexedLineSet {"), std::string::npos);
    EXPECT_NE(text.find("10.000000 3.000000 -10.000000\n"), std::string::npos);
    EXPECT_NE(text.find("coordIndex [\n0 1 -1\n1 2 -1\n2 3 -1\n3 0 -1\n]"), std::string::npos);
    EXPECT_NE(text.find("color Color { color [\n1 0 0 0 1 0 0 0 1 \n]}"), std::string::npos);
    // The colour indices are written in whole rounds of three. Four lines need two rounds, so
    // there are six indices, two more than lines; VRML asks for at least one per line.
    EXPECT_NE(text.find(" colorIndex [\n0 1 2 0 1 2 \n]}}\n]}\n"), std::string::npos);
}

TEST(VrmlNodes, DistanceLinesWithAndWithoutLines)
{
    const double a[2] = {0, 1}, b[2] = {5, 6};
    const std::string two =
        LayerFile("two.wrl", [&](FILE* f) { VRMLAbstaende(f, 2, a, a, a, b, b, b, "0.5 0.5 0.5"); });
    // Each start is followed by its own end, so line i joins the points 2i and 2i + 1, and both
    // lines use colour 0.
    EXPECT_NE(two.find("point [\n0.000000 0.000000 -0.000000\n5.000000 5.000000 -5.000000\n"
                       "1.000000 1.000000 -1.000000\n6.000000 6.000000 -6.000000\n    ]}"),
              std::string::npos);
    EXPECT_NE(two.find("0 1 -1\n2 3 -1\n]\n colorPerVertex FALSE\n color Color{color 0.5 0.5 0.5}\n colorIndex [\n0 0 \n]"),
              std::string::npos);
    // With a count of zero the lists are empty, but the nodes around them are still written and
    // must parse.
    const std::string none =
        LayerFile("none.wrl", [&](FILE* f) { VRMLAbstaende(f, 0, a, a, a, b, b, b, "1 0 0"); });
    EXPECT_NE(none.find("point [\n    ]}\n    coordIndex [\n]\n"), std::string::npos);
    EXPECT_NE(none.find("colorIndex [\n\n]}}"), std::string::npos);
}

TEST(VrmlNodes, TriangulatedSurfaceShowsEachTriangleFromBothSides)
{
    // u and v are the plane in which the points are triangulated; x, y and z are the positions
    // written for the same indices.
    const double u[5] = {0, 10, 10, 0, 5}, v[5] = {0, 0, 10, 10, 5};
    const double x[5] = {100, 110, 110, 100, 105}, y[5] = {200, 200, 210, 210, 205}, z[5] = {1, 1, 1, 1, 1};
    tVertex vs;
    tEdge es;
    tFace fs;
    // Five points with four on the hull give 2 * 5 - 2 - 4 = 4 triangles. The assertion stops the
    // test before a failed triangulation is used.
    ASSERT_EQ(DelaunayTriangulation(5, u, v, &vs, &es, &fs), 4);
    const std::string text = LayerFile(
        "surface.wrl", [&](FILE* f) { VRMLTriangulation(f, vs, es, fs, x, y, z, "1 1 1", 0.5); });
    // The writer walks the vertex, edge and face lists, so they are released only after the file
    // is done.
    FreeDelaunayTriangulation();
    EXPECT_NE(text.find("diffuseColor 1 1 1 transparency 0.500000 }}\n  geometry IndexedFaceSet {"),
              std::string::npos);
    // Five points, the centre among them, and four faces written twice.
    const std::size_t start = text.find("coordIndex [\n") + 13;
    // Keeps just the rows between the opening line of the list, 13 characters long, and its
    // closing brackets.
    const std::string faces = text.substr(start, text.find("]}}", start) - start);
    int rows = 0, a, b, c, d, e, g;
    std::istringstream in(faces);
    for (std::string row; std::getline(in, row);) {
        ASSERT_EQ(std::sscanf(row.c_str(), "%d %d %d -1 %d %d %d -1", &a, &b, &c, &d, &e, &g), 6) << row;
        // The second face of a row is the first one backwards, as in "0 1 4 -1 4 1 0 -1". The
        // reversed winding makes it face the other way.
        EXPECT_EQ(a, g);
        EXPECT_EQ(b, e);
        EXPECT_EQ(c, d);
        ++rows;
    }
    EXPECT_EQ(rows, 4);
    EXPECT_NE(text.find("105.000000 1.000000 -205.000000\n"), std::string::npos);
    // Two end marks in a row would be a face without points.
    EXPECT_EQ(text.find("-1 -1"), std::string::npos);
}

TEST(VrmlLayers, HeaderPrototypesAndBackgroundsOfALayerFile)
{
    struct Case {
        bool white, black;
        const char* has;
        const char* hasNot;
    };
    // Each case names a text that must be there and one that must not: the default sky has no
    // white end, the white sky keeps none of the default colours, and black has no Background node
    // at all.
    const Case cases[] = {
        {false, false, "  skyColor [ 0.21 0.18 0.66,", "1 1 1]}"},
        {true, false, "  skyColor [1 1 1,\n            1 1 1,\n            1 1 1,\n            1 1 1]}", "0.21"},
        {false, true, "Weitwinkel 120", "Background"},
    };
    for (const Case& c : cases) {
        gVRMLBackgroundWhite = c.white;
        gVRMLBackgroundBlack = c.black;
        const std::string text = LayerFile("layer.wrl", [](FILE*) {});
        // rfind from position 0 only matches at the very start, so nothing may precede the VRML
        // header.
        EXPECT_EQ(text.rfind("#VRML V2.0 utf8\n\n# created by\n#   Gelvo 1.8.39 (16.08.2005)", 0), 0u);
        EXPECT_NE(text.find(c.has), std::string::npos) << c.has;
        EXPECT_EQ(text.find(c.hasNot), std::string::npos) << c.hasNot;
        for (const char* proto : {"PROTO Kugel [", "PROTO Ellipsoid [", "PROTO Quader [", "PROTO Punktnummer ["})
            EXPECT_NE(text.find(proto), std::string::npos);
        EXPECT_NE(text.find("description \"Tele 30\"}\n"), std::string::npos);
    }
    // The options are globals that the other layer files read too.
    gVRMLBackgroundWhite = gVRMLBackgroundBlack = false;
}

TEST(VrmlLayers, NamesAreStoredAsGivenAndTheListIsEmptiedAfterwards)
{
    FILE* f;
    NewLayer(&Layers, &anzlayer, "100% \"sure\"", "a.wrl", &f);
    AddLayer(&Layers, &anzlayer, "Modell", "model.wrl");
    ASSERT_EQ(anzlayer, 2);
    // The percent sign must not be taken as a format and the quotes are kept bare; escaping is
    // left to the writing of the world.
    EXPECT_STREQ(Layers[0].name, "100% \"sure\"");
    EXPECT_EQ(Layers[0].fp, f);
    // AddLayer opens no file, so its entry has no stream, and FreeAllLayer has to cope with both
    // kinds.
    EXPECT_EQ(Layers[1].fp, nullptr);
    EXPECT_EQ(Layers[1].pos[0], 0.0);
    FreeAllLayer(&Layers, &anzlayer);
    // Count and pointer are passed by address and reset together, so the next layer starts a new
    // list.
    EXPECT_EQ(anzlayer, 0);
    EXPECT_EQ(Layers, nullptr);
}

TEST(VrmlLayers, ALayerFileThatCannotBeOpenedEndsTheRun)
{
    // The exit takes place in a child process, so the list of this process stays as it was.
    EXPECT_EXIT(
        {
            FILE* f;
            NewLayer(&Layers, &anzlayer, "x", "no/such/dir/x.wrl", &f);
        },
        ::testing::ExitedWithCode(28), "");
}

}  // namespace
