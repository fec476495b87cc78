// What a network leaves undetermined, end to end: a condition on a parameter
// that no line declares is refused by the reader naming it.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/run_gelvo.h"

namespace {

// Two conditions and a point whose x alone is unknown; `p R0` missing.
const char* const kOhneR0 =
    "s S 0.001\n"
    "P N 00 100.0 0.0\n"
    "P E 10 0.0 100.0\n"
    "P S 00 -100.0 0.0\n"
    "P U 11 0.5 0.5\n"
    "p dx 0 100.0\n"
    "S U 00 0.0\n"
    "M N S 100.010\n"
    "M E S 99.990\n"
    "M S S 100.020\n"
    "B W R0 U N U E\n"
    "B X dx N U\n";

TEST(Undetermined, AConditionOnAnUndeclaredParameterIsRefusedNamingItAndItsLine)
{
    e2e::Sandbox box;
    box.write("netz.nvk", kOhneR0);
    const auto r = box.run({"netz.nvk", "-a", "-i"});
    EXPECT_EQ(r.code, 9);
    const std::string err = box.read("gelvo.err");
    EXPECT_NE(err.find("E0009 : Parameter R0 unbekannt in Zeile   11"), std::string::npos) << err;
    EXPECT_EQ(err.find("E0017"), std::string::npos) << err;
    EXPECT_NE(r.err.find("E0009 : Parameter R0 unbekannt"), std::string::npos) << r.err;

    // declared, the same network adjusts
    box.write("netz.nvk", std::string("p R0 0 100.0\n") + kOhneR0);
    EXPECT_EQ(box.run({"netz.nvk", "-a", "-i"}).code, 0) << box.read("gelvo.err");
}

}  // namespace
