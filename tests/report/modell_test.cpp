// Model templates only look names up: names that no record has, and names
// too long for the name stores, add nothing to the point or parameter space.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/network.h"
#include "model/options.h"
#include "report/modell.h"
#include "report/xmlexport.h"
#include "tests/adjust/network_fixture.h"
#include "tests/e2e/run_gelvo.h"

namespace {

TEST(ModellLookup, UnknownAndOverlongNamesAddNothingToTheNameSpaces)
{
    e2e::write_file("look.tpl",
                    "$(P(ghost).re)$(K(ghost2).x)$(H(ghost3).hoe)$(E(ghost4).nx)"
                    "$(P(a_name_of_twenty_six_chars).re)$(E(a_parameter_name_too_long).nx)[$(P(A).pnr)]\n");
    LoadNetwork("look.nvk", ".Modell File=look.tpl Output=look.out\nP A 00 1 2\np s 0 1\n");
    const int points = BezListe.count, params = BezListeP.count;
    ASSERT_EQ(ganz_Modelle, 1);
    FILE* f = std::tmpfile();
    CreateModell(0, f);
    std::rewind(f);
    char line[128] = "";
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(line, "[A]\n");
    EXPECT_EQ(BezListe.count, points);
    EXPECT_EQ(BezListeP.count, params);
    UnloadNetwork();
}

}  // namespace

namespace {

// An output that is its own template (here through another path) ends the
// run with message 28 naming the output, and the template keeps its bytes.
TEST(ModellDeathTest, OutputThatIsItsTemplateEndsWith28)
{
    e2e::write_file("self.tpl", "$(P(A).pnr)\n");
    EXPECT_EXIT(
        {
            LoadNetwork("self.nvk", ".Modell File=self.tpl Output=./self.tpl\nP A 00 1 2\n");
            WriteModellFile(0);
        },
        ::testing::ExitedWithCode(28), "E0028 : '\\./self\\.tpl'");
    EXPECT_EQ(e2e::read_file("self.tpl"), "$(P(A).pnr)\n");
}

TEST(XMLExportDeathTest, AnUnwritableFileEndsWith28)
{
    EXPECT_EXIT(
        {
            LoadNetwork("w.nvk", "P A 00 1 2\n");
            XMLExport("no/such/dir/x.xml", false, false, &HeadInfo, false);
        },
        ::testing::ExitedWithCode(28), "E0028 : 'no/such/dir/x\\.xml'");
}

}  // namespace
