// The input form of a run that computes nothing: the network written back in
// the syntax of the input file reads in again to the same network, so that
// writing it a second time gives the same file but for the header comments.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "run_gelvo.h"

namespace {

// Every record kind the input form writes: settings (with an angle unit
// other than gon), plot settings, classes (one below the six decimals, one
// with a long name), datum and new points with codes, heights, 3D points,
// stations with both unknown flags, station observations with target
// heights, a second-face direction, an own standard deviation, a value that
// fills its field, observations of their own with a chain of points, a local
// system with its point and observation, and a condition.
const char* const kNetwork = R"(; round trip
Projekt = "Netz Test"
Bearbeiter = "ich"
EinheitWinkel = deg
Erdradius = 6380000.0
.Plot
Selection = P1 P2
TextSize = 10
SelectionWithBorder = true
.End
s H 0.0003
s H2 0.0003
s S 0.002 0.000002
s S(Band1234) 0.003
s V 0.0005
s h 0.001
s X 0.0000004
s F 0.1
s X' 0.005
.Datumspunkte
P P1 00 1000.0 2000.0 "Bolzen"
P P2 00 1500.0 2000.0
H P1 00 100.0 0.5
.End
P P3 11 1200.0 2400.0
P Langer_Name_123 11 1300.0 2300.0
H P3 10 105.0
K Q1 111 10.0 20.0 30.0 "Pfeiler"
K Q2 000 11.0 21.0 31.0
S P1 11 9.0 1.55
M P3 H 45.0
M P2 H2 180.0
M Langer_Name_123 S(Band1234) 500.1234
M P3 S 447.2136 0.004
t = 1.7
M P3 V 90.0
M P3 h 5.001
M Q1 dX -150000.0
S P3 00 0.0 0.0
M P1 h -5.0
t = 0.0
X Q1 10.002
F 3 P1 P2 P3 12345.0
B w P1 P2 P3
y Sys1
K L1 111 1.0 2.0 3.0
X' L1 Q1 10.0
)";

// The same network as the input form must write it: angles in gon (9 deg is
// 10 gon, 45 deg 50 gon, 90 deg 100 gon; the second face of 180 deg is read
// as 400 gon and written back as 200 gon), the plot section closed, every
// class that an observation names (dX with its default), the tiny class in
// exponent form, datum points bracketed, blanks where a long name or a full
// value would touch the field before it, the chain with its count, and the
// system where its observations begin.
const char* const kInputForm = R"(Projekt             ="Netz Test"
Bearbeiter          ="ich"
Quelle              =
EinheitWinkel=gon
EinheitStrecke=m
Erdradius=6380000.0000
RotationsMatrixTyp=OmegaPhiKappa
KonfidenzBereichAzimut=1000.0000
.Plot
Selection = P1 P2 
SelectionWithBorder = true
TextSize = 10
TextColor = 6
StrokeWidth = 0.100000
ScaleResiduum = 1.000000
ScaleOutlier = 1.000000
Symbols = true
.End

s H 0.000300 0.000000
s H2 0.000300 0.000000
s S 0.002000 0.000002
s V 0.000500 0.000000
s h 0.001000 0.000000
s dX 1.000000 0.000000
s X 4.000000e-07 0.000000
s X' 0.005000 0.000000
s F 0.100000 0.000000
s S(Band1234) 0.003000 0.000000
.Datumspunkte
P           P1 00    1000.0000    2000.0000 "Bolzen" 
P           P2 00    1500.0000    2000.0000 
.End
P           P3 11    1200.0000    2400.0000 
P Langer_Name_123 11    1300.0000    2300.0000 
.Datumspunkte
H           P1 00     100.0000       0.5000 
.End
H           P3 10     105.0000       0.0000 
K           Q1 111      10.0000      20.0000      30.0000 "Pfeiler" 
K           Q2 000      11.0000      21.0000      31.0000 
S             P1 11    10.00000   1.55000 
M             P3      H     50.00000
M             P2     H2    200.00000
M Langer_Name_123 S(Band1234)    500.1234 
M             P3      S    447.2136  0.004000
t = 1.700000
M             P3      V    100.00000
M             P3      h      5.0010 
M             Q1     dX -150000.0000 
S             P3 00     0.00000   0.00000 
M             P1      h     -5.0000 
X Q1      10.0020 
F 3 P1 P2 P3   12345.0000 
y Sys1
K           L1 111       1.0000       2.0000       3.0000 
X' L1 Q1      10.0000 
B        w P1 P2 P3 
)";

// A -> B -> C: returns B and C.
std::pair<std::string, std::string> RoundTrip(const e2e::Sandbox& box, const std::string& a)
{
    box.write("a.nvk", a);
    e2e::Sandbox::Result rb = box.run({"a.nvk", "-ob.nvk"});
    EXPECT_EQ(rb.code, 0) << rb.err;
    e2e::Sandbox::Result rc = box.run({"b.nvk", "-oc.nvk"});
    EXPECT_EQ(rc.code, 0) << rc.err;
    return {box.read("b.nvk"), box.read("c.nvk")};
}

TEST(InputForm, EveryRecordKindReadsBackToTheSameNetwork)
{
    e2e::Sandbox box;
    auto [b, c] = RoundTrip(box, kNetwork);
    EXPECT_EQ(b.substr(0, 1), ";");
    EXPECT_EQ(e2e::Body(b), kInputForm);
    EXPECT_EQ(e2e::Body(c), e2e::Body(b));
}

TEST(InputForm, DatumSectionOfTheInputIsKept)
{
    struct Case {
        const char* input;
        const char* points;  // the point lines of the input form
        bool emptyPair;      // an empty datum bracket before the plot section
    };
    const Case cases[] = {
        // No datum section: the reader starts in it, so all are datum points.
        {"P A 11 1.0 2.0\nP B 00 3.0 4.0\n",
         ".Datumspunkte\nP            A 11       1.0000       2.0000 \nP            B 00       3.0000       4.0000 \n.End\n",
         false},
        // An empty datum section: no point is a datum point, and the form
        // keeps the empty bracket so that the re-read does not make them so.
        {".Datumspunkte\n.End\nP A 11 1.0 2.0\nP B 00 3.0 4.0\n",
         "P            A 11       1.0000       2.0000 \nP            B 00       3.0000       4.0000 \n", true},
        // A datum point between new points gets a bracket of its own.
        {".Datumspunkte\n.End\nP A 11 1.0 2.0\n.Datumspunkte\nP B 00 3.0 4.0\n.End\nP C 11 5.0 6.0\n",
         "P            A 11       1.0000       2.0000 \n.Datumspunkte\nP            B 00       3.0000       4.0000 \n"
         ".End\nP            C 11       5.0000       6.0000 \n",
         false},
    };
    for (const Case& k : cases) {
        e2e::Sandbox box;
        auto [b, c] = RoundTrip(box, k.input);
        EXPECT_NE(b.find(std::string("\n\n") + k.points), std::string::npos) << b;
        EXPECT_EQ(b.find(".Datumspunkte\n.End\n.Plot\n") != std::string::npos, k.emptyPair) << b;
        EXPECT_EQ(e2e::Body(c), e2e::Body(b)) << k.input;
    }
}

}  // namespace

namespace {

// The cofactors of the observations go back as "q" rows after the
// observations (the reader counts their columns against the observations
// read so far), each from its diagonal on, without trailing zeros.
TEST(InputForm, CofactorRowsReadBack)
{
    e2e::Sandbox box;
    auto [b, c] = RoundTrip(box,
                            "s S 0.005\n.Datumspunkte\n.End\nP A 00 0 0\nP B 11 100 0\nS A 00 0\n"
                            "M B S 100.01\nM B S 100.02\nM B S 99.99\nq 1.5 0 0.25\nq 2.0 0.125\nq 0.75\n");
    EXPECT_NE(b.find("M              B      S     99.9900 \nq 1.5 0 0.25\nq 2 0.125\nq 0.75\n"), std::string::npos)
        << b;
    EXPECT_EQ(e2e::Body(c), e2e::Body(b));
}

}  // namespace

namespace {

// The model files named in the input are named again, with their defaults
// filled in.
TEST(InputForm, ModelLinesReadBack)
{
    e2e::Sandbox box;
    // Both runs write the models, so their templates must exist.
    box.write("a.tpl", "A $(P(A).pnr)\n");
    box.write("c.tpl", "C\n");
    auto [b, c] = RoundTrip(box, ".Modell File=a.tpl Output=b.out Typ=VRML\n.Modell File=c.tpl\nP A 00 0 0\n");
    EXPECT_EQ(box.read("b.out"), "A A\n");
    EXPECT_EQ(box.read("gelvo.modell.out"), "C\n");
    EXPECT_NE(b.find("\n.Modell File=a.tpl Output=b.out Typ=VRML\n"
                     ".Modell File=c.tpl Output=gelvo.modell.out Typ=unknown\n"),
              std::string::npos)
        << b;
    EXPECT_EQ(e2e::Body(c), e2e::Body(b));
}

}  // namespace

namespace {

// A coordinate condition is written with the points it was read with: one
// or two. (The parameter sets themselves are not written yet, so the second
// form is compared in its conditions only.)
TEST(InputForm, CoordinateConditionsKeepTheirPoints)
{
    e2e::Sandbox box;
    auto [b, c] = RoundTrip(box, "p dx 0 5.0\nP A 00 0 0\nP C 11 5 0\nH C 1 3\n"
                                 "B X dx C A\nB Y dx C\nB Z dx C A\n");
    EXPECT_NE(b.find("B        X dx C A \nB        Y dx C \nB        Z dx C A \n"), std::string::npos)
        << b;
    EXPECT_NE(c.find("B        X dx C A \nB        Y dx C \nB        Z dx C A \n"), std::string::npos)
        << c;
}

}  // namespace
