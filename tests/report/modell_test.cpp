// Model templates only look names up: names that no record has, and names
// too long for the name stores, add nothing to the point or parameter space.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/network.h"
#include "report/modell.h"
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
