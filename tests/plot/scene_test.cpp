// The scene of a loaded network with rejected shape observations: the
// rejected points become small red spheres and draw no residual, and a plane
// left with two usable points draws nothing.
#include <gtest/gtest.h>

#include <string>

#include "approx/paramlists.h"
#include "model/network.h"
#include "model/options.h"
#include "plot/scene.h"
#include "plot/vrml.h"
#include "tests/adjust/network_fixture.h"
#include "tests/e2e/run_gelvo.h"
#include "tests/plot/tovrml.h"

namespace {

TEST(SceneContents, RejectedShapeObservationsAreMarkedAndDrawNoLine)
{
    LoadNetwork("shapes.nvk",
                "s Kugel 0.001\ns Ebene 0.001\np r1 0 5.0\np e1 0 0 0 0.01\n"
                "P M 00 5000 1000\nH M 0 100\nP K1 00 5000 1005.002\nH K1 0 100\nP K2 00 5000 995\nH K2 0 100\n"
                "P E1 00 5010 1000\nH E1 0 100.001\nP E2 00 5010 1010\nH E2 0 99.999\nP E3 00 5020 1000\nH E3 0 100\n"
                ".Beobachtungen\nKugel r1 M K1 0.0\nKugel r1 M K2 0.0\n"
                "Ebene e1 E1 0.0\nEbene e1 E2 0.0\nEbene e1 E3 0.0\n.End\n");
    // Reject the first sphere and the second plane observation, as an L1
    // test or data snooping would.
    int nr = 0;
    for (int ok = FirstRec(&MWerte); ok; ok = NextRec(&MWerte), ++nr) {
        ReadRec(&MWerte);
        if (nr == 0 || nr == 3) {
            MW.elim = nr == 0 ? 1 : -2;
            RewriteRec(&MWerte);
        }
    }
    e2e::write_file("mini.skel", "#VRML V2.0 utf8\n%SWITCHES\n");
    gIsResiduum = true;
    gIsTriangulation = true;
    PlotVRML("toc.wrl", "mini.skel", 10.0, 1000.0, false);
    gIsResiduum = gIsTriangulation = false;
    EXPECT_EQ(anzlayer, 0);
    EXPECT_EQ(Layers, nullptr);

    EXPECT_NE(e2e::read_file("toc_kugel-ausreisser-world.wrl")
                  .find("Kugel {pos 1005.002000 100.000000 -5000.000000 rad 0.010000 col 1 0 0}\n"),
              std::string::npos);
    // Only K2 (exactly on the sphere, west of the centre) has a line.
    const std::string lines = e2e::read_file("toc_kugel-abstaende-world.wrl");
    EXPECT_NE(lines.find("      point [\n995.000000 100.000000 -5000.000000\n995.000000 100.000000 -5000.000000\n    ]}"),
              std::string::npos);
    EXPECT_EQ(e2e::read_file("gelvo.kugel_r1.residuum").find("K1"), std::string::npos);

    EXPECT_NE(e2e::read_file("toc_ebene-ausreisser-world.wrl")
                  .find("Kugel {pos 1010.000000 99.999000 -5010.000000 rad 0.010000 col 1 0 0}\n"),
              std::string::npos);
    EXPECT_EQ(e2e::read_file("toc_ebene-abstaende-world.wrl").find("IndexedLineSet"), std::string::npos);
    EXPECT_EQ(e2e::read_file("toc_ebenen.wrl").find("IndexedFaceSet"), std::string::npos);
    const std::string e1 = e2e::read_file("gelvo.ebene_e1.residuum");
    EXPECT_EQ(e2e::count_of(e1, "\n"), 2);
    EXPECT_EQ(e1.find("E2"), std::string::npos);
    for (const char* f : {"toc_kugel-ausreisser-world.wrl", "toc_kugel-abstaende-world.wrl", "toc_ebene-ausreisser-world.wrl",
                          "toc_ebenen.wrl", "toc.wrl"})
        EXPECT_TRUE(vrmlcheck::ParsesCleanly(f));

    FreeParameterListen();
    UnloadNetwork();
}

}  // namespace
