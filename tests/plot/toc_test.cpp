// The table-of-contents world: skeleton tokens, placeholder expansions, the
// menu of the layers and the shipped skeleton as a whole world.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "model/options.h"
#include "plot/scene.h"
#include "plot/vrml.h"
#include "tests/e2e/run_gelvo.h"
#include "tests/plot/tovrml.h"

namespace {

// Runs one skeleton text through PlotVRMLtoc and returns the world it writes. The layers come from
// the global list, so a test must add them before this call and free them after it.
std::string World(const std::string& skeleton)
{
    {
        // The inner block closes the stream, so the skeleton is complete on disk before
        // PlotVRMLtoc opens it; binary mode keeps the line ends as given.
        std::ofstream out("test.skel", std::ios::binary);
        out << skeleton;
    }
    FILE* f = std::fopen("toc-test.wrl", "wt");
    PlotVRMLtoc(f, "test.skel");
    // Closing the file flushes it; read_file opens it again by name.
    std::fclose(f);
    return e2e::read_file("toc-test.wrl");
}

TEST(VrmlToc, SkeletonTokensAndPlaceholders)
{
    struct Case {
        const char* skeleton;
        const char* world;
    };
    // Tabs separate the tokens. A token is expanded only when the whole of it is a placeholder,
    // and most are followed by one blank, hence the blank before the line feed. %TEXTCOLOR adds
    // none, which is why "1 1 1" and "}" touch. A leading tab leaves nothing behind, and empty
    // lines stay empty.
    const Case cases[] = {
        {"%PLIGHTX\t%PLIGHTY\t%PLIGHTZ\n", "8.500000 3.000000 -12.000000 \n"},
        {"\t%VIEWPOINTPOSX\t%VIEWPOINTPOSY\t%VIEWPOINTPOSZ\n", "0.000000 0.000000 0.000000 \n"},
        {"%VIEWPOINTORIX\t%VIEWPOINTORIY\t%VIEWPOINTORIZ\t%VIEWPOINTORIW\t%VIEWPOINTDESC\n",
         "0.000000 1.000000 0.000000 4.450000 \"Here\" \n"},
        {"diffuseColor\t%TEXTCOLOR\t}\n", "diffuseColor 1 1 1} \n"},
        // A blank belongs to the token: no placeholder.
        {" %PLIGHTX\n", " %PLIGHTX \n"},
        // Digits, blanks and the header stay as they are.
        {"#VRML V2.0 utf8\n", "#VRML V2.0 utf8 \n"},
        {"Kugel {rad 0.25}\n", "Kugel {rad 0.25} \n"},
        {"a\tb   c\n", "a b   c \n"},
        {"no line feed at the end", "no line feed at the end \n"},
        {"\n\n", "\n\n"},
        {"", ""},
        // Without layers the lists are empty.
        {"%SENSOREN\t%CYCLES\t%SWITCHES\t%ROUTES\n", "\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(World(c.skeleton), c.world) << c.skeleton;

    // A line longer than any piece size keeps its numbers whole.
    std::string longLine = "point [";
    // 60 numbers of 10 characters with their blanks, between 7 and 2 others, give a line of 609
    // characters.
    for (int i = 0; i < 60; ++i)
        longLine += " 1234.5678";
    longLine += " ]";
    EXPECT_EQ(World(longLine + "\n"), longLine + " \n");
    // A line longer than the input's line buffer is one line too: its tail
    // is expanded where it stands, never read as a line of its own.
    const std::string wide = ";" + std::string(4096, 'x');
    // The first %PLIGHTX hangs on the 4097 characters before it without a tab, so it is part of
    // their token and stays. The second stands after a tab and is expanded. If the line were read
    // in pieces, the first could start a piece and be replaced as well.
    EXPECT_EQ(World(wide + "%PLIGHTX\t%PLIGHTX\n"), wide + "%PLIGHTX 8.500000 \n");
}

TEST(VrmlToc, BackgroundAndTextColourFollowTheOptions)
{
    // The options are globals; each is set back before the next is tried, and the last lines check
    // the default again.
    gVRMLBackgroundWhite = true;
    EXPECT_EQ(World("%TEXTCOLOR\n"), "0 0 0\n");
    EXPECT_NE(World("%BACKGROUND\n").find("  groundColor [1 1 1,"), std::string::npos);
    gVRMLBackgroundWhite = false;
    gVRMLBackgroundBlack = true;
    // A black background needs no node: the placeholder expands to nothing and only the line feed
    // remains.
    EXPECT_EQ(World("%BACKGROUND\n"), "\n");
    gVRMLBackgroundBlack = false;
    EXPECT_NE(World("%BACKGROUND\n").find("  groundColor [0 0.333 0,"), std::string::npos);
}

TEST(VrmlToc, MenuEntriesStandOneHundredthApartAndEachLayerIsSwitched)
{
    for (const char* name : {"Achsen", "beob \"H\"", "Modell"})
        AddLayer(&Layers, &anzlayer, name, "layer.wrl");
    const std::string world = World("%SENSOREN\n%CYCLES\n%SWITCHES\n%ROUTES\n");
    // The list must be emptied here, since the other skeleton tests count on a world without
    // layers.
    FreeAllLayer(&Layers, &anzlayer);
    // Entry i stands at height 0.11 - 0.01 i, so the three layers come to 0.11, 0.10 and 0.09;
    // sensors, scripts and switches are numbered from 0 in the same order.
    EXPECT_NE(world.find("Transform { translation 0.160000 0.110000 -0.300000 \n  children [\n"
                         "    DEF SENSOR0 TouchSensor {}\n    Kugel {col 0.3 0.1 0.3 rad 0.005}\n"),
              std::string::npos);
    EXPECT_NE(world.find("Transform { translation 0.160000 0.100000 -0.300000 \n"), std::string::npos);
    EXPECT_NE(world.find("Transform { translation 0.160000 0.090000 -0.300000 \n"), std::string::npos);
    EXPECT_NE(world.find("        string \"beob \\\"H\\\"\" fontStyle FontStyle {size 0.01}}} \n"),
              std::string::npos);
    EXPECT_NE(world.find("DEF CYCLE2 Script {\n"), std::string::npos);
    // A whichChoice of -1 selects no child, so a layer stays hidden until its script sends another
    // value.
    EXPECT_NE(world.find("DEF SWITCH2 Switch { whichChoice -1 choice [\n"
                         "  Transform { translation 0.000000 0.000000 -0.000000 children [Inline{url [\"layer.wrl\"]}] }\n"
                         "] }\n"),
              std::string::npos);
    // A touch passes from the sensor to the script and from there to the switch of the same
    // number.
    EXPECT_NE(world.find("ROUTE SENSOR1.touchTime TO CYCLE1.touchTime    \n"
                         "ROUTE CYCLE1.output     TO SWITCH1.whichChoice \n"),
              std::string::npos);
}

TEST(VrmlToc, TheShippedSkeletonGivesAWorldThatParses)
{
    FILE* f;
    NewLayer(&Layers, &anzlayer, "Achsen", "kachsen.wrl", &f);
    // AddLayer only lists a file, so the test writes gk3d.wrl itself.
    AddLayer(&Layers, &anzlayer, "3D-GK-Punkte", "gk3d.wrl");
    {
        std::ofstream("gk3d.wrl") << "#VRML V2.0 utf8\n";
    }
    FILE* toc = std::fopen("shipped-toc.wrl", "wt");
    PlotVRMLtoc(toc, GELVO_SOURCE_DIR "/examples/control.skel");
    std::fclose(toc);
    FreeAllLayer(&Layers, &anzlayer);
    const std::string world = e2e::read_file("shipped-toc.wrl");
    EXPECT_EQ(world.rfind("#VRML V2.0 utf8", 0), 0u);
    EXPECT_NE(world.find("PROTO Kugel ["), std::string::npos);
    EXPECT_NE(world.find("location 8.500000 3.000000 -12.000000 "), std::string::npos);
    EXPECT_NE(world.find("DEF SWITCH1 Switch"), std::string::npos);
    // This looks for any percent sign, so the skeleton may not hold one in a comment or text
    // either.
    EXPECT_EQ(world.find('%'), std::string::npos) << "a placeholder was left in the world";
    EXPECT_TRUE(vrmlcheck::ParsesCleanly("shipped-toc.wrl"));
}

TEST(VrmlToc, AMissingSkeletonEndsTheRun)
{
    FILE* f = std::fopen("toc-missing.wrl", "wt");
    // The call runs in a child process, which ends with code 28; the parent's stream stays open
    // and is closed below.
    EXPECT_EXIT(PlotVRMLtoc(f, "no-such.skel"), ::testing::ExitedWithCode(28), "");
    std::fclose(f);
}

}  // namespace
