// Model files from templates, written by the built program: every field of
// every kind, default and explicit formats, directives that are none,
// unknown names and fields, several placeholders in a line; the template
// copied byte for byte where it holds none; and the output that would
// destroy its own template.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/run_gelvo.h"

namespace {

const char* const kNetwork =
    "s Ebene 0.001\n"
    ".Modell File=t.tpl Output=t.out\n"
    ".Datumspunkte\n.End\n"
    "P 17 00 5000.25 3000.5 \"K<1>\"\n"
    "P x 00 1.0 2.0\n"
    "H B7 00 123.4567\n"
    "K Q 000 1.5 -2.25 3.125 \"qc\"\n"
    "p pl 000 0.6 0.8 0.0\n"
    "p one 000 0.6 0.8 0.0\n"
    "Ebene pl Q 0.0\n";

// Each template line with what it must give (values of the records as
// read; pl is a plane because a plane observation names it, one is not).
struct Line {
    const char* in;
    const char* out;
};
const Line kLines[] = {
    {"Point $(P(17).pnr) at $(P(17).re), $(-P(17).ho)\n", "Point 17 at 3000.500000, -5000.250000\n"},
    {"code $(P(17).pc) none $(P(x).pc) x-named $(P(x).re) $(P(x).ho)\n",
     "code \"K<1>\" none \"\" x-named 2.000000 1.000000\n"},
    {"height $(H(B7).hoe) neg $(-H(B7).hoe) name $(H(B7).pnr) code $(H(B7).pc) sign-on-name $(-H(B7).pnr)\n",
     "height 123.456700 neg -123.456700 name B7 code \"\" sign-on-name B7\n"},
    {"3d $(K(Q).x) $(K(Q).y) $(-K(Q).z) $(K(Q).pnr) $(K(Q).pc)\n", "3d 1.500000 -2.250000 -3.125000 Q \"qc\"\n"},
    {"plane $(E(pl).nx) $(E(pl).ny) $(-E(pl).nz) other $(E(one).nx) unknown $(E(nope).nx)\n",
     "plane 0.600000000 0.800000000 -0.000000000 other  unknown \n"},
    {"wrong field [$(P(17).x)] [$(H(B7).re)] [$(E(pl).re)] [$(K(Q).hoe)] [$(E(pl).pnr)]\n",
     "wrong field [] [] [] [] []\n"},
    {"not placeholders $(Q(17).re) $(P(a b).re) $(P(17).foo) $(P(17)re) $(P(17).re\n",
     "not placeholders $(Q(17).re) $(P(a b).re) $(P(17).foo) $(P(17)re) $(P(17).re\n"},
    // A name of 26 characters is longer than any stored name: simply absent.
    {"unknown [$(P(nobody).re)] long [$(P(abcdefghijklmnopqrstuvwxyz).re)]\n", "unknown [] long []\n"},
    // A directive takes effect on its own line already.
    {"# .Format(re)=%.2lf now $(P(17).re) but ho $(P(17).ho)\n", "# .Format(re)=%.2lf now 3000.50 but ho 5000.250000\n"},
    {".Format(ho) =%10.3lf [$(P(17).ho)]\n", ".Format(ho) =%10.3lf [  5000.250]\n"},
    {".Format(re) = %10.3lf stays [$(P(17).re)]\n", ".Format(re) = %10.3lf stays [3000.50]\n"},
    {".Format(re)=%d stays [$(P(17).re)]\n", ".Format(re)=%d stays [3000.50]\n"},
    // Names and codes are texts: number formats for them are ignored.
    {".Format(pnr)=%.3lf keeps [$(P(17).pnr)] .Format(pc)=%5.1lf\n",
     ".Format(pnr)=%.3lf keeps [17] .Format(pc)=%5.1lf\n"},
    {".Format(pc)=%5.1lf keeps [$(P(17).pc)]\n", ".Format(pc)=%5.1lf keeps [\"K<1>\"]\n"},
    {".Format(x)=%.1lf [$(K(Q).x)] [$(K(Q).y)]\n", ".Format(x)=%.1lf [1.5] [-2.250000]\n"},
    // Widths and precisions beyond 4096 are ignored.
    {".Format(hoe)=%5000.1lf ignored [$(H(B7).hoe)]\n", ".Format(hoe)=%5000.1lf ignored [123.456700]\n"},
    {".Format(nx)=%.99999999999999999999lf ignored [$(E(pl).nx)]\n",
     ".Format(nx)=%.99999999999999999999lf ignored [0.600000000]\n"},
    {".Format(hoe)=%4096.0lf wide [$(H(B7).hoe)]\n", nullptr},
    {"two $(P(17).re)$(P(17).ho)\n", "two 3000.50  5000.250\n"},
    {"last line without newline $(P(17).pnr)", "last line without newline 17"},
};

TEST(Modell, EveryFieldFormatAndPlaceholderGivesTheExpectedBytes)
{
    e2e::Sandbox box;
    std::string in, out;
    for (const Line& l : kLines) {
        in += l.in;
        out += l.out != nullptr ? l.out : ".Format(hoe)=%4096.0lf wide [" + std::string(4093, ' ') + "123]\n";
    }
    box.write("n.nvk", kNetwork);
    box.write("t.tpl", in);
    const e2e::Sandbox::Result r = box.run({"n.nvk"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    EXPECT_EQ(box.read("t.out"), out);
    EXPECT_EQ(box.read("t.tpl"), in);
}

// Without placeholders the template comes out byte for byte: carriage
// returns, Latin-1, a NUL byte (after which nothing is replaced), a line far
// longer than any line buffer with a placeholder at its end.
TEST(Modell, TemplatesAreCopiedByteForByteAroundThePlaceholders)
{
    e2e::Sandbox box;
    const std::string plain = std::string("a\r\nM\xfc" "ller\n\n") + std::string("x\0$(P(17).pnr)\n", 15) + "end";
    const std::string longLine = std::string(9000, 'a') + "$(P(17).pnr)|\n";
    box.write("n.nvk", std::string(kNetwork) + ".Modell File=p.tpl Output=p.out\n.Modell File=l.tpl Output=l.out\n");
    box.write("t.tpl", "");
    box.write("p.tpl", plain);
    box.write("l.tpl", longLine);
    const e2e::Sandbox::Result r = box.run({"n.nvk"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    EXPECT_EQ(box.read("t.out"), "");
    EXPECT_EQ(box.read("p.out"), plain);
    EXPECT_EQ(box.read("l.out"), std::string(9000, 'a') + "17|\n");
}

// Models are written in input order after the listing, with the adjusted
// values: the later of two models with one output file is what remains.
// The levelling gives N = 105.012 (weights 4 : 1 of +5.010 and -4.980).
TEST(Modell, AdjustedValuesAndTheLaterOfTwoModelsWithOneOutput)
{
    e2e::Sandbox box;
    box.write("n.nvk",
              "s h 0.01\n.Modell File=a.tpl Output=o.out\n.Modell File=b.tpl Output=o.out Typ=VRML\n"
              ".Datumspunkte\n.End\nH A 00 100.0\nH B 00 110.0\nH N 10 105.0\n"
              "S A 00 0.0 0.0\nM N h 5.010 0.01\nS B 00 0.0 0.0\nM N h -4.980 0.02\n");
    box.write("a.tpl", "first $(H(N).hoe)\n");
    box.write("b.tpl", "N = $(H(N).hoe)\n");
    const e2e::Sandbox::Result r = box.run({"n.nvk", "-a"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    EXPECT_EQ(box.read("o.out"), "N = 105.012000\n");
}

// An output that is the template itself, by any path, stops with message 28
// before the template is touched; a missing template leaves an older output
// as it was.
TEST(Modell, AnOutputThatIsItsTemplateOrAMissingTemplateStopsWith28)
{
    struct Case {
        const char* file;
        const char* output;
    };
    const Case cases[] = {
        {"t.tpl", "t.tpl"},
        {"t.tpl", "./t.tpl"},
        {"t.tpl", "link.tpl"},
        {"link.tpl", "t.tpl"},
        {"missing.tpl", "old.out"},
    };
    const std::string tpl = "keep $(P(17).pnr)\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        e2e::Sandbox box;
        box.write("t.tpl", tpl);
        box.write("old.out", "old\n");
        ASSERT_EQ(symlink("t.tpl", box.path("link.tpl").c_str()), 0);
        box.write("n.nvk", std::string("P 17 00 1 2\n.Modell File=") + c.file + " Output=" + c.output + "\n");
        const e2e::Sandbox::Result r = box.run({"n.nvk"});
        EXPECT_EQ(r.code, 28);
        const std::string err = box.read("gelvo.err");
        const std::string named = std::string(c.file) == "missing.tpl" ? c.file : c.output;
        EXPECT_NE(err.find("E0028 : '" + named + "' "), std::string::npos) << err;
        EXPECT_EQ(box.read("t.tpl"), tpl);
        EXPECT_EQ(box.read("old.out"), "old\n");
    }
}

}  // namespace
