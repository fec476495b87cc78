// The XML export on records set by the test: escaping, unbounded values, the
// results texts of observations, and the elements of every unknown-bearing
// record kind with hand-computed standard deviations, corrections and
// correlations from a cofactor matrix the test chooses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "MAT/matrix.h"
#include "MAT/quantiles.h"
#include "adjust/engine.h"
#include "model/network.h"
#include "model/options.h"
#include "report/xmlexport.h"
#include "tests/adjust/network_fixture.h"
#include "tests/e2e/run_gelvo.h"
#include "tests/report/xml_reader.h"
#include "tests/report/capture.h"

namespace {

std::string Captured(void (*write)(FILE*)) { return Capture(write); }

TEST(XMLEscape, SpecialCharactersControlBytesAndLatin1)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"A&B", "A&amp;B"},
        {"<C>", "&lt;C&gt;"},
        {"say \"x\"", "say &quot;x&quot;"},
        {"&amp;", "&amp;amp;"},
        {"a\x01" "b\x1f" "c\x7f", "a?b?c\x7f"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {"M\xfcller \xe4\xdf", "M\xfcller \xe4\xdf"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XMLEscape(c.in), c.out) << c.in;
}

// Values have whatever room they need: 1e300 with six decimals is 308
// characters and reads back as the same number; a name with specials is
// escaped in both forms.
TEST(XMLAttribut, UnboundedValuesInBothForms)
{
    const bool was = gXMLAttributeOriented;
    gXMLAttributeOriented = true;
    const std::string a = Captured([](FILE* f) { XMLAttribut(f, "val", "%.6lf", 1e300); });
    ASSERT_EQ(a.size(), 5 + 308 + 2u);
    EXPECT_EQ(a.substr(0, 5), "val=\"");
    EXPECT_EQ(std::strtod(a.c_str() + 5, nullptr), 1e300);
    EXPECT_EQ(a.substr(a.size() - 9), ".000000\" ");
    EXPECT_EQ(Captured([](FILE* f) { XMLAttribut(f, "Name", "%s", "a<b"); }), "Name=\"a&lt;b\" ");
    gXMLAttributeOriented = false;
    const std::string e = Captured([](FILE* f) { XMLAttribut(f, "val", "%.6lf", 1e300); });
    EXPECT_EQ(e, "<val>" + a.substr(5, 308) + "</val>\n");
    EXPECT_EQ(Captured([](FILE* f) { XMLAttribut(f, "Name", "%s", "a&\"b"); }),
              "<Name>a&amp;&quot;b</Name>\n");
    gXMLAttributeOriented = was;
}

mwert Obs(int elim, double v, double r, double w, double s)
{
    mwert m{};
    m.elim = elim;
    m.v = v;
    m.r = r;
    m.w = w;
    m.sAdj = s;
    return m;
}

// The five results of an observation by hand: nab = GWDS s / sqrt(r), the
// redundancy in percent, the test value of a rejected observation (stored
// divided by 1000) multiplied back, and the texts of the other cases.
TEST(ResultELEMENT, EveryCaseOfAnObservationOrFunction)
{
    struct Case {
        mwert obs;
        bool withResults;
        bool functions;
        bool has;
        const char* text;
    };
    const double q = tinv(1000, 0.025);  // the quantile the function is tested against
    ASSERT_GT(q, 1.96);
    ASSERT_LT(q, 1.97);
    char qText[64];
    std::snprintf(qText, sizeof qText, "%.9lf", q);
    const Case cases[] = {
        // GWDS 3.6: 3.6 x 0.002 / sqrt(0.25) = 0.0144.
        {Obs(0, 0.0012, 0.25, 1.5, 0.002), true, false, true,
         "<obsresults rd=\"0.001200000\" std=\"0.002000000\" nrd=\"1.500000000\" r=\"25.000000000\" "
         "nab=\"0.014400000\"/>\n"},
        // No redundancy: no Nabla; no normalised residual formed.
        {Obs(0, 0.0, 0.0, -1.0, 0.0), true, false, true,
         "<obsresults rd=\"0.000000000\" std=\"0.000000000\" nrd=\"infinity\" r=\"0.000000000\" "
         "nab=\"infinity\"/>\n"},
        // Data snooping, pass 3, test value 4.2; also without results.
        {Obs(-3, 0.0123, 0.4, 9.0, 0.0042), false, false, true,
         "<obsresults rd=\"0.012300000\" std=\"deleted\" nrd=\"4.200000000\" r=\"check\" "
         "nab=\"data snopping(3)\"/>\n"},
        {Obs(1, -0.0004, 0.4, 9.0, 0.0025), true, false, true,
         "<obsresults rd=\"-0.000400000\" std=\"deleted\" nrd=\"2.500000000\" r=\"check\" nab=\"L1(1)\"/>\n"},
        {Obs(0, 0.0012, 0.25, 1.5, 0.002), false, false, false, ""},
    };
    const double gwds = GWDS;
    GWDS = 3.6;
    gXMLAttributeOriented = true;
    for (const Case& c : cases) {
        std::string text = "unchanged";
        EXPECT_EQ(ResultELEMENT(c.obs, c.withResults, c.functions, &text), c.has);
        EXPECT_EQ(text, c.text);
    }
    // A function: T = 2.10 fails against 1.96..., T = 1.50 passes.
    Freigrad = 1000;
    TTest_alpha = 0.025;
    std::string text;
    ASSERT_TRUE(ResultELEMENT(Obs(0, 0.0021, 0.0, 2.10, 0.0015), false, true, &text));
    EXPECT_EQ(text, std::string("<obsresults rd=\"0.002100000\" std=\"0.001500000\" nrd=\"") + qText +
                        "\" r=\"2.100000000\" nab=\"H0 not excepted\"/>\n");
    ASSERT_TRUE(ResultELEMENT(Obs(0, 0.0021, 0.0, 1.50, 0.0015), false, true, &text));
    EXPECT_NE(text.find("nab=\"H0 excepted\"/>\n"), std::string::npos) << text;
    // The element form: each value a child element.
    gXMLAttributeOriented = false;
    ASSERT_TRUE(ResultELEMENT(Obs(-2, 0.5, 0.4, 9.0, 0.0031), true, false, &text));
    EXPECT_EQ(text, "<obsresults>\n<rd>0.500000000</rd>\n<std>deleted</std>\n<nrd>3.100000000</nrd>\n"
                    "<r>check</r>\n<nab>data snopping(2)</nab>\n</obsresults>\n");
    gXMLAttributeOriented = true;
    GWDS = gwds;
    Freigrad = 0;
    TTest_alpha = 5.0;
}

// Every kind of unknown-bearing record. Unknowns, in reading order: 0 the
// northing of A&B, 1 the height of N"q, 2 Z of the 3D point, 3 the scale of
// tr, 4 and 5 values a and c of pl, 6 the value of one, 7 and 8 m and a0 of
// edm, 9 and 10 cx and K1 of cam, 11 the orientation at A&B. The cofactors
// on the diagonal are chosen as squares (S0 = 1), so s is their root; pl
// has Q45 = 3e-6 against s 0.002 and 0.003, a correlation of 50 %.
const char* const kNetwork =
    ".Datumspunkte\n.End\n"
    "P A&B 10 100.0 200.0 \"c<d\"\n"
    "H N\"q 10 50.0 1.5\n"
    "K M\xfcller 001 1.0 2.0 3.0\n"
    "T tr 0000001 10 20 30 300 0 0 1.000002\n"
    "p pl 101 0.1 0.2 0.3\n"
    "p one 1 5.0\n"
    "a edm 11 1.000001 0.002\n"
    "C cam 100010000000 100.0 0.5 0.01 0.02 0.00001 0.0000002 0 0 0.000003 0 0 0\n"
    "p rot 000 0 0 0\n"
    "I A&B cam rot\n"
    "S A&B 10 399.9999\n"
    "p five 00000 1 2 3 4 5\n"
    "a ten 0000000000 1 2 3 4 5 6 7 8 9 10\n";

class Unknowns : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadNetwork("unknowns.nvk", kNetwork);
        ASSERT_EQ(anz_ubk, 12);
        const double diag[12] = {4e-6, 9e-6, 1.6e-5, 2.5e-13, 4e-6, 9e-6, 1e-4, 1e-12, 2.5e-7, 1e-6, 1e-14, 2.5e-9};
        MatInit(&Qxx, SYM_TYP, 12, 12, 1.0);
        for (int i = 0; i < 12; ++i)
            Qxx.Put(&Qxx, i, i, diag[i]);
        Qxx.Put(&Qxx, 4, 5, 3e-6);
        S0 = 1.0;
        ASSERT_TRUE(ShiftUnknown(0, 0.0123));
        // K1 moves by 5e-6; the orientation moves across 0 gon by 0.0002.
        FirstRec(&Cameras);
        ReadRec(&Cameras);
        CAMERA.val[4] += 5e-6;
        RewriteRec(&Cameras);
        FirstRec(&StdPkte);
        ReadRec(&StdPkte);
        STD.ori = 0.0001;
        RewriteRec(&StdPkte);
    }
    void TearDown() override
    {
        gXMLAttributeOriented = true;
        UnloadNetwork();
    }
    static std::string Export(bool attributes, bool withResults)
    {
        gXMLAttributeOriented = attributes;
        XMLExport("u.xml", withResults, false, &HeadInfo, false);
        return e2e::read_file("u.xml");
    }
};

TEST_F(Unknowns, AttributeFormWithResults)
{
    const std::string x = Export(true, true);
    EXPECT_EQ(xmltest::Xmllint("u.xml"), 0) << "xmllint must be installed and accept the document";
    const char* const expected[] = {
        "<CoordsGK Name=\"A&amp;B\" Unknown=\"10\" isDatum=\"false\" North=\"100.012300\" East=\"200.000000\" "
        "pc=\"c&lt;d\" >\n<resultsGK sNorth=\"0.002000\" dNorth=\"0.012300\" />\n</CoordsGK>\n",
        "<CoordsH Name=\"N&quot;q\" Unknown=\"10\" isDatum=\"false\" Up=\"50.000000\" Undulation=\"1.500000\" >\n"
        "<resultsH sUp=\"0.003000\" dUp=\"0.000000\" />\n</CoordsH>\n",
        "<CoordsXYZ Name=\"M\xfcller\" Unknown=\"001\" isDatum=\"false\" X=\"1.000000\" Y=\"2.000000\" "
        "Z=\"3.000000\" >\n<resultsXYZ sZ=\"0.004000\" dZ=\"0.000000\" />\n</CoordsXYZ>\n",
        // 300 gon is written as -100 gon; the scale's s of 5e-7 keeps its digits.
        "<Transformation Name=\"tr\" Unknown=\"0000001\" X0=\"10.000000\" Y0=\"20.000000\" Z0=\"30.000000\" "
        "Alpha=\"-100.000000000\" Beta=\"0.000000000\" Gamma=\"0.000000000\" Scale=\"1.000002000000\" >\n"
        "<resultsTransformation sScale=\"0.000000500000\" dScale=\"0.000000000000\" />\n</Transformation>\n",
        "<Parameter Name=\"pl\" type=\"default\" Unknown=\"101\" a=\"0.100000\" b=\"0.200000\" c=\"0.300000\" >\n"
        "<resultsParameter sa=\"0.002000\" da=\"0.000000\" sc=\"0.003000\" dc=\"0.000000\" />\n<Correlation>\n"
        "               100.00      .  50.00\n"
        "                    .      .      .\n"
        "                    .      . 100.00\n"
        "</Correlation>\n</Parameter>\n",
        "<Parameter Name=\"one\" type=\"default\" Unknown=\"1\" a=\"5.000000\" >\n"
        "<resultsParameter sa=\"0.010000\" da=\"0.000000\" />\n<Correlation>\n</Correlation>\n</Parameter>\n",
        "<Parameter Name=\"rot\" type=\"camerarot\" Unknown=\"000\" a=\"0.000000\" b=\"0.000000\" c=\"0.000000\" />\n",
        // Every value has a name of its own.
        "<Parameter Name=\"five\" type=\"default\" Unknown=\"00000\" a=\"1.000000\" b=\"2.000000\" c=\"3.000000\" "
        "d=\"4.000000\" e=\"5.000000\" />\n",
        "<EDMParameter Name=\"edm\" type=\"default\" Unknown=\"11\" m=\"1.000001000\" a0=\"0.002000000\" >\n"
        "<resultsEDMParameter sm=\"0.000001000\" dm=\"0.000000000\" sa0=\"0.000500000\" da0=\"0.000000000\" />\n"
        "<Correlation>\n               100.00   0.00\n                    . 100.00\n</Correlation>\n"
        "</EDMParameter>\n",
        "<EDMParameter Name=\"ten\" type=\"default\" Unknown=\"0000000000\" m=\"1.000000000\" a0=\"2.000000000\" "
        "rk=\"3.000000000\" K11=\"4.000000000\" K21=\"5.000000000\" K12=\"6.000000000\" K22=\"7.000000000\" "
        "p8=\"8.000000000\" p9=\"9.000000000\" p10=\"10.000000000\" />\n",
        "<Camera Name=\"cam\" Unknown=\"100010000000\" XFocalLength=\"100.000000\" YFocalLengthAdd=\"0.500000\" "
        "XPrincipalPoint=\"0.010000\" YPrincipalPoint=\"0.020000\" SymRadialDistortionK0=\"1.500000e-05\" "
        "SymRadialDistortionK1=\"2.000000e-07\" SymRadialDistortionK2=\"0.000000e+00\" "
        "SymRadialDistortionK3=\"0.000000e+00\" AsymTangentialDistortionP0=\"3.000000e-06\" "
        "AsymTangentialDistortionP1=\"0.000000e+00\" AffinSherDistortionC0=\"0.000000e+00\" "
        "AffinSherDistortionC1=\"0.000000e+00\" >\n"
        "<resultsCamera sfx=\"1.000000e-03\" dfx=\"0.000000\" sK1=\"1.000000e-07\" dK1=\"5.000000e-06\" />\n"
        "</Camera>\n",
        "<Photo StationN=\"A&amp;B\" CameraN=\"cam\" ParaN=\"rot\" Unknown=\"0\" />\n",
        // From 399.9999 to 0.0001 gon is a correction of +0.0002 gon.
        "<Occupation Name=\"11\" Unknown=\"10\" o=\"0.000100\" >\n"
        "<resultsOccupation so=\"0.000050\" do=\"0.000200\" />\n</Occupation>\n",
    };
    std::size_t at = 0;
    for (const char* e : expected) {
        const std::size_t found = x.find(e);
        EXPECT_NE(found, std::string::npos) << e << "\nin\n" << x;
        if (found != std::string::npos) {
            EXPECT_GE(found, at) << "out of order: " << e;
            at = found;
        }
    }
    // The classes the reader knows have no active observation: an empty
    // classes element; and there are no observations.
    EXPECT_NE(x.find("</Unknowns>\n<ObservationClasses>\n</ObservationClasses>\n<Observations>\n</Observations>\n"
                     "</XMLgelvo>\n"),
              std::string::npos);
}

// Without an adjustment every element of the unknowns is a single empty one.
TEST_F(Unknowns, WithoutResultsEveryUnknownIsOneEmptyElement)
{
    const std::string x = Export(true, false);
    const std::size_t b = x.find("<Unknowns>\n"), e = x.find("</Unknowns>\n");
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(e, std::string::npos);
    const std::string unknowns = x.substr(b + 11, e - b - 11);
    int lines = 0;
    for (std::size_t p = 0; p < unknowns.size(); ++lines) {
        const std::size_t end = unknowns.find('\n', p);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(unknowns.substr(end - 2, 2), "/>") << unknowns.substr(p, end - p);
        p = end + 1;
    }
    EXPECT_EQ(lines, 13);  // 1 + 1 + 1 + 1 + 4 + 2 + 1 + 1 + 1 records
}

// The element form holds the same data, value for value, and every element
// is closed.
TEST_F(Unknowns, ElementFormHoldsTheSameData)
{
    const std::string a = Export(true, true);
    const std::string e = Export(false, true);
    EXPECT_EQ(xmltest::Xmllint("u.xml"), 0);
    EXPECT_NE(e.find("<Photo>\n<StationN>A&amp;B</StationN>\n<CameraN>cam</CameraN>\n<ParaN>rot</ParaN>\n"
                     "<Unknown>0</Unknown>\n</Photo>\n"),
              std::string::npos)
        << e;
    EXPECT_NE(e.find("<CoordsGK>\n<Name>A&amp;B</Name>\n<Unknown>10</Unknown>\n<isDatum>false</isDatum>\n"
                     "<N>100.012300</N>\n<E>200.000000</E>\n<pc>c&lt;d</pc>\n<resultsGK>\n<sN>0.002000</sN>\n"
                     "<dN>0.012300</dN>\n</resultsGK>\n</CoordsGK>\n"),
              std::string::npos)
        << e;
    std::string errA, errE;
    const xmltest::Node ra = xmltest::Parse(a, &errA), re = xmltest::Parse(e, &errE);
    ASSERT_EQ(errA, "");
    ASSERT_EQ(errE, "");
    EXPECT_EQ(ra.name, "XMLgelvo");
    EXPECT_EQ(re.name, "XMLgelvoe");
    const std::vector<std::string> skip = {"/Meta@created", "/Meta@modified"};
    const std::vector<std::string> fa = xmltest::Flat(ra, true, skip), fe = xmltest::Flat(re, false, skip);
    EXPECT_EQ(fa, fe);
    EXPECT_GT(fa.size(), 100u);
}

// An observation whose class has no type (row 0, no English name) would
// give an element without a name: it is left out, the others stay.
TEST(XMLObservations, ARecordWithoutTypeIsLeftOut)
{
    LoadNetwork("typeless.nvk", "s h 0.01\ns S 0.01\n.Datumspunkte\n.End\nH A 00 1\nH B 00 2\nP A 00 0 0\nP B 00 0 10\n"
                                "S A 00 0 0\nM B h 1.0\nM B S 10.0\n");
    FirstRec(&MWerte);
    ReadRec(&MWerte);
    FindRec(&Klasse, MW.klasse);
    KLASSE.typ = 0;
    RewriteRec(&Klasse);
    XMLExport("typeless.xml", false, false, &HeadInfo, false);
    UnloadNetwork();
    const std::string x = e2e::read_file("typeless.xml");
    EXPECT_EQ(xmltest::Xmllint("typeless.xml"), 0);
    EXPECT_NE(x.find("<Observations>\n<HorizDistance StationN=\"A\" TargetN=\"B\" val=\"10.000000000\" "
                     "std=\"0.000000000\" grp=\"S\" />\n</Observations>\n"),
              std::string::npos)
        << x;
}

}  // namespace
