// The input form of a run that computes nothing: the network written back in
// the syntax of the input file reads in again to the same network, so that
// writing it a second time gives the same file but for the header comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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
.Datumspunkte
H           P1 00     100.0000       0.5000 
.End
P           P3 11    1200.0000    2400.0000 
P Langer_Name_123 11    1300.0000    2300.0000 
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

namespace {

// Every end-to-end network, written in the input form and read back, lists
// as the network itself under each option set it is adjusted with, and its
// input form written again is the same file (but for the header).
struct Net {
    const char* file;  // below the source folder
    std::vector<const char*> options;
};

const std::vector<const char*> kFixed = {"-a", "-a -i -d", "-a -V -i"};
const std::vector<const char*> kFree = {"-a -f", "-a -f -i -d"};
const std::vector<const char*> kApprox = {"-n -a -i"};
const std::vector<const char*> kTrue = {"-a -i"};

std::vector<Net> Nets()
{
    return {
        {"examples/netz.nvk", kFixed},
        {"tests/e2e/data/adjust_baumann_hoehe_fest.nvk", kFixed},
        {"tests/e2e/data/adjust_benning_strecken.nvk", kFixed},
        {"tests/e2e/data/adjust_ghilani_hoehe_fest.nvk", kFixed},
        {"tests/e2e/data/adjust_grossmann_richtungen.nvk", kFixed},
        {"tests/e2e/data/adjust_hoepke_frei.nvk", kFree},
        {"tests/e2e/data/adjust_niemeier_hoehe_fest.nvk", kFixed},
        {"tests/e2e/data/adjust_niemeier_hoehe_frei.nvk", kFixed},
        {"tests/e2e/data/adjust_niemeier_richtung_strecke.nvk", kFixed},
        {"tests/e2e/data/adjust_strangborre_frei.nvk", kFree},
        {"tests/e2e/data/adjust_wolf_raumstrecken.nvk", kFixed},
        {"tests/e2e/data/niemeier_hoehe.nvk", kFixed},
        {"tests/e2e/data/niemeier_richtung.nvk", {"-a", "-a -i -d"}},
        {"tests/e2e/data/photos.nvk", kTrue},
        {"tests/e2e/data/photos_azimuth.nvk", kTrue},
        {"tests/e2e/data/scene_shapes.nvk", {}},  // nothing to adjust: its form only
        {"tests/e2e/data/strangborre_frei.nvk", kFree},
        {"tests/e2e/data/wolf_raum.nvk", kFixed},
        {"tests/e2e/data/approx/ebene.nvk", kApprox},
        {"tests/e2e/data/approx/ebene_true.nvk", kTrue},
        {"tests/e2e/data/approx/formen.nvk", kApprox},
        {"tests/e2e/data/approx/formen_true.nvk", kTrue},
        {"tests/e2e/data/approx/gnss.nvk", kApprox},
        {"tests/e2e/data/approx/gnss_true.nvk", kTrue},
        {"tests/e2e/data/approx/ghilani_angles.nvk", kApprox},
        {"tests/e2e/data/approx/ghilani_angles_start.nvk", kTrue},
        {"tests/e2e/data/approx/kugel.nvk", kApprox},
        {"tests/e2e/data/approx/kugel_true.nvk", kTrue},
        {"tests/e2e/data/approx/polar.nvk", kApprox},
        {"tests/e2e/data/approx/polar_true.nvk", kTrue},
        {"tests/e2e/data/approx/schnitte.nvk", kApprox},
        {"tests/e2e/data/approx/schnitte_true.nvk", kTrue},
        {"tests/e2e/data/approx/trans3d.nvk", kApprox},
        {"tests/e2e/data/approx/trans3d_true.nvk", {"-a", "-a -i"}},
        {"tests/e2e/data/approx/zug.nvk", {"-n -a -i", "-ny -a -i"}},
        {"tests/e2e/data/approx/zug_ohne_rueckblick.nvk", kApprox},
        {"tests/e2e/data/approx/zug_ohne_rueckblick_true.nvk", kTrue},
        {"tests/e2e/data/approx/zug_rauschen.nvk", kApprox},
        {"tests/e2e/data/approx/zug_rauschen_true.nvk", kTrue},
        {"tests/e2e/data/approx/zug_true.nvk", kTrue},
        {"tests/e2e/data/approx/zug_zwei_aufstellungen.nvk", kApprox},
        {"tests/e2e/data/approx/zug_zwei_aufstellungen_true.nvk", kTrue},
    };
}

using e2e::Words;

// A listing without its first line, which holds the date.
std::string WithoutDate(const std::string& listing) { return listing.substr(listing.find('\n') + 1); }

// A sandbox with the network under one name, and the template its .Modell
// line names (the runs that write the form write the models too).
void Prepare(const e2e::Sandbox& box, const std::string& network)
{
    box.write("netz.nvk", network);
    box.write("modell.tpl", "#VRML V2.0 utf8\n");
}

class FormOfEveryNetwork : public ::testing::TestWithParam<int> {};

TEST_P(FormOfEveryNetwork, ListsAsTheNetworkItself)
{
    const Net net = Nets()[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(net.file);
    e2e::Sandbox original, reread;
    Prepare(original, e2e::read_file(std::string(GELVO_SOURCE_DIR) + "/" + net.file));
    ASSERT_EQ(original.run({"netz.nvk", "-oform.nvk", "-v"}).code, 0) << original.read("gelvo.err");
    const std::string form = original.read("form.nvk");
    Prepare(reread, form);
    ASSERT_EQ(reread.run({"netz.nvk", "-oform.nvk", "-v"}).code, 0) << reread.read("gelvo.err");
    EXPECT_EQ(e2e::Body(reread.read("form.nvk")), e2e::Body(form));
    for (const char* options : net.options) {
        SCOPED_TRACE(options);
        std::vector<std::string> args = {"netz.nvk", "-oout.lst", "-v"};
        for (const std::string& w : Words(options))
            args.push_back(w);
        const auto a = original.run(args);
        const auto b = reread.run(args);
        ASSERT_EQ(a.code, 0) << original.read("gelvo.err");
        ASSERT_EQ(b.code, 0) << reread.read("gelvo.err");
        EXPECT_EQ(WithoutDate(reread.read("out.lst")), WithoutDate(original.read("out.lst")));
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, FormOfEveryNetwork, ::testing::Range(0, static_cast<int>(Nets().size())));

// The table above holds every network file of the end-to-end tests.
TEST(FormOfEveryNetworkTable, NamesEveryNetworkFile)
{
    std::vector<std::string> files;
    for (const char* dir : {"examples", "tests/e2e/data", "tests/e2e/data/approx"})
        for (const auto& entry : std::filesystem::directory_iterator(std::string(GELVO_SOURCE_DIR) + "/" + dir))
            if (entry.path().extension() == ".nvk")
                files.push_back(std::string(dir) + "/" + entry.path().filename().string());
    std::vector<std::string> listed;
    for (const Net& n : Nets())
        listed.push_back(n.file);
    std::sort(files.begin(), files.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, files);
}

}  // namespace

namespace {

// The words of the first line of a form that begins with `head`.
std::vector<std::string> LineWords(const std::string& form, const std::string& head)
{
    std::istringstream in(form);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(head, 0) == 0)
            return Words(line);
    return {};
}

// Values typed with more digits than the formats of the form have come back
// as typed: standard deviations, scales, rotations, polynomial and camera
// values, coordinates, observations, the carrier wavelength, orientations
// below zero or of a whole turn. A photo that nothing observes keeps its I
// line.
TEST(InputForm, ValuesComeBackAsTyped)
{
    e2e::Sandbox box;
    box.write("a.nvk", R"(.Ausgleichung
Erdradius = 6383000.12345
.End
s S 0.0010976426
.Datumspunkte
P A 00 5430000.1234567 3480000.0
H A 0 310.000001
.End
P B 11 5430100.0 3480100.0
H B 1 300.0
K G 000 4140889.65215 637803.9347 4793387.50838
e BESSEL 00 6377397.155 6356078.962818 3.0 500000.0 0.99960001 0.0
T DHDN 0000000 598.1 73.7 418.2 0.000062345679 0.000013888889 -0.000757716049 1.0000083
a E1 111 1.0000123456 0.00123456 0.0000001
a P1 11 1.5 2.123456789012
C K 000000000000 1500.0001 0.0 2.0 -3.0 2.123456789e-7 0 0 0 0 0 0 0
p R 000 123.456789012 0.1 0
p G 00 100.0123456789 50.5
p S1 0 1.5
p S2 0 2.5
I A K R
.Beobachtungen
S A 10 -12.5
M B S 141.42136 0.001097642600
M B S.E1 141.4213562
S B 10 400.0
M A S 141.4213562373
.End
.Ausgleichung
Traegerwellenlaenge = 0.190293672798
.End
.Beobachtungen
pr A B S1 S2 20000000.123456
Gerade G A B 0.0
.End
)");
    ASSERT_EQ(box.run({"a.nvk", "-ob.nvk", "-v"}).code, 0) << box.read("gelvo.err");
    const std::string b = box.read("b.nvk");
    struct Case {
        const char* head;
        std::size_t from;  // the first word that is a value
        std::vector<double> values;
    };
    const Case cases[] = {
        {"Erdradius=", 0, {}},
        {"s S ", 2, {0.0010976426, 0.0}},
        {"P            A", 3, {5430000.1234567, 3480000.0}},
        {"H            A", 3, {310.000001, 0.0}},
        {"K            G", 3, {4140889.65215, 637803.9347, 4793387.50838}},
        {"e         BESSEL", 3, {6377397.155, 6356078.962818, 3.0, 500000.0, 0.99960001, 0.0}},
        {"T           DHDN", 3, {598.1, 73.7, 418.2, 0.000062345679, 0.000013888889, -0.000757716049, 1.0000083}},
        {"a             E1", 3, {1.0000123456, 0.00123456, 0.0000001}},
        {"a             P1", 3, {1.5, 2.123456789012}},
        {"C                  K", 3, {1500.0001, 0, 2.0, -3.0, 2.123456789e-7, 0, 0, 0, 0, 0, 0, 0}},
        {"p              R", 3, {123.456789012, 0.1, 0}},
        {"p              G", 3, {100.0123456789, 50.5}},
        {"S              A", 3, {-12.5, 0.0}},
        {"M              B      S ", 3, {141.42136, 0.0010976426}},
        {"M              B      S.E1", 3, {141.4213562}},
        {"S              B", 3, {400.0, 0.0}},
        {"M              A", 3, {141.4213562373}},
        {"Traegerwellenlaenge", 2, {0.190293672798}},
        {"pr ", 5, {20000000.123456}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> w = LineWords(b, c.head);
        ASSERT_FALSE(w.empty()) << c.head << "\n" << b;
        if (c.values.empty())
            continue;
        ASSERT_EQ(w.size(), c.from + c.values.size()) << c.head;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(std::strtod(w[c.from + i].c_str(), nullptr), c.values[i]) << c.head << " " << w[c.from + i];
    }
    EXPECT_EQ(LineWords(b, "Erdradius="), std::vector<std::string>{"Erdradius=6383000.12345"});
    EXPECT_EQ(LineWords(b, "I "), (std::vector<std::string>{"I", "A", "K", "R"}));
    ASSERT_EQ(box.run({"b.nvk", "-oc.nvk", "-v"}).code, 0) << box.read("gelvo.err");
    EXPECT_EQ(e2e::Body(box.read("c.nvk")), e2e::Body(b));
}

// What a run computed keeps the form's precision: approximate coordinates
// and orientations, simulated observations.
TEST(InputForm, ComputedValuesKeepTheFormatsPrecision)
{
    e2e::Sandbox box;
    box.write("zug.nvk", e2e::read_file(GELVO_SOURCE_DIR "/tests/e2e/data/approx/zug.nvk"));
    ASSERT_EQ(box.run({"zug.nvk", "-n", "-v", "-oform.nvk,log.txt"}).code, 0) << box.read("gelvo.err");
    const std::string n = box.read("form.nvk");
    const std::vector<std::string> t1 = LineWords(n, "P           T1");
    ASSERT_EQ(t1.size(), 5u) << n;
    EXPECT_EQ(t1[3], "1180.0000");
    EXPECT_EQ(t1[4], "1260.0000");
    const std::vector<std::string> a = LineWords(n, "S              A");
    ASSERT_GE(a.size(), 4u) << n;
    EXPECT_EQ(a[3], "10.00000");
    // the typed observations come back with their digits
    const std::vector<std::string> t1h = LineWords(n, "M             T1      H");
    ASSERT_GE(t1h.size(), 4u) << n;
    EXPECT_EQ(t1h[3], "51.4498294");
    ASSERT_EQ(box.run({"zug.nvk", "-s", "-v", "-oform.nvk,log.txt"}).code, 0) << box.read("gelvo.err");
    const std::string s = box.read("form.nvk");
    const std::vector<std::string> h = LineWords(s, "M             T1      H");
    ASSERT_EQ(h.size(), 4u) << s;
    EXPECT_EQ(h[3].size() - h[3].find('.'), 6u) << h[3];  // five decimals
}

// Each photo goes into the form once and in its place, also one that no
// image coordinate observes: the re-read network has the same photos in the
// same order.
TEST(InputForm, EveryPhotoOnceInItsPlace)
{
    e2e::Sandbox box;
    box.write("a.nvk", e2e::read_file(GELVO_SOURCE_DIR "/tests/e2e/data/photos.nvk") +
                           "p W3 000 1.0 2.0 29.0\nP O3 00 2020.0 1040.0\nH O3 0 301.0\n"
                           "I O2 K1 W2\nI O3 K1 W3\n.Beobachtungen\npx N1 400.0\npy N1 -300.0\n"
                           "dAzimuth W1 W2 3.0\n.End\n");
    const auto a = box.run({"a.nvk", "-ob.nvk"});
    ASSERT_EQ(a.code, 0) << box.read("gelvo.err");
    const std::string b = box.read("b.nvk");
    std::vector<std::string> photos;
    std::istringstream in(b);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("I ", 0) == 0)
            photos.push_back(line);
    // O2 is named twice in the input: two photos, as the reader counts them
    const std::vector<std::string> expect = {"I O1 K1 W1 ", "I O2 K1 W2 ", "I O2 K1 W2 ", "I O3 K1 W3 "};
    EXPECT_EQ(photos, expect) << b;
    EXPECT_LT(b.find("I O3 K1 W3"), b.rfind("px N1 "));  // the image coordinate of O3 after it
    const auto c = box.run({"b.nvk", "-oc.nvk"});
    ASSERT_EQ(c.code, 0) << box.read("gelvo.err");
    EXPECT_NE(a.err.find("   4 Photos"), std::string::npos) << a.err;
    EXPECT_NE(c.err.find("   4 Photos"), std::string::npos) << c.err;
    EXPECT_EQ(e2e::Body(box.read("c.nvk")), e2e::Body(b));
}

}  // namespace

namespace {

// Variants of the networks above that the form must carry as they are:
// functions (written as the form, their a-priori listing after it as a
// comment), the critical value of data snooping, set-ups without
// observations, angles beyond one turn and below zero, an orientation that
// the approximation leaves just below 400 gon, and heights whose names come
// before the plane points' names, and a plot selection that names points in
// another order than the network.
const char* const kTwoFixed = "s H 0.0003\ns S 0.002\ns V 0.0005\ns h 0.001\n.Datumspunkte\n"
                              "P A 00 1000.0 2000.0\nP B 00 1500.0 2000.0\nH A 0 100.0\n.End\n";

struct Variant {
    const char* name;
    std::string network;
    const char* formOptions;  // the run that writes the form
    // The runs whose listings must agree (none after -n or -s: the form then
    // holds what the run computed, not the network).
    std::vector<const char*> options;
};

// Plane points and heights read in turn, observed with classes of 1e-9: a
// free adjustment of so weak a network lists digits that depend on the order
// of its unknowns, which follows the order of the lines read.
std::string InTurn()
{
    struct Pt {
        const char* name;
        double x, y, h;
    };
    const Pt pts[] = {{"A", 5000, 1000, 100}, {"B", 5050, 1620, 112.5}, {"C", 5480, 1350, 131}, {"D", 5390, 820, 104.2}};
    std::ostringstream net;
    net << "s H 1e-9\ns S 1e-9 0\ns V 1e-9\ns D 1e-9\n";
    for (const Pt& p : pts)
        net << "P " << p.name << " 00 " << p.x << " " << p.y << "\nH " << p.name << " 0 " << p.h << "\n";
    net << ".Beobachtungen\n";
    for (const Pt& p : pts) {
        net << "S " << p.name << " 00 0.0 1.5\n";
        for (const Pt& q : pts)
            for (const char* t : {"H", "S", "V", "D"})
                if (&q != &p)
                    net << "M " << q.name << " " << t << " 1\n";
    }
    return net.str();
}

// An EDM set declared before the points, in a network whose observations
// contradict each other by metres: its unknowns are numbered before the
// points', and the huge statistics of so bad a network list digits that
// follow that order.
const char* const kSetsFirst = "s H 0.0003\ns S 0.002 0.000002\na E1 110 1.00001 0.002 0.13\n.Datumspunkte\n"
                               "P A 00 1000.0 2000.0\nP B 00 1500.0 2000.0\n.End\nP C 11 1200.0 2400.0\n"
                               "P D 11 1300.0 1700.0\n.Beobachtungen\nS A 1 0.0 0\nM B H 0.0\nM C H 70.4833\n"
                               "M D H 367.9\nM C S.E1 447.2136\nM D S.E1 424.26\nS B 1 0.0 0\nM A H 0.0\n"
                               "M C H 370.0\nM D H 34.0\nM C S.E1 500.0\nM D S.E1 360.55\nS C 1 0 0\nM A H 0\n"
                               "M B H 60\nM D S 700.7\n";

// A traverse whose set-up at T1 starts below zero, -0.00003 gon where 77 gon
// would fit: the start 400 gon away rounds the sums with the directions
// otherwise, which the huge statistics show in their last digits.
const char* const kBelowZero = "s H 0.0003\ns S 0.001\nP A 00 1000.0 1000.0\nP E 00 1290.0 2100.0\n"
                               "P T1 11 1180.0 1260.0\nP T2 11 1150.0 1560.0\nP T3 11 1320.0 1820.0\n"
                               ".Beobachtungen\nS A 10 10.0 0.0\nM T1 H 51.4498294\nM T1 S 316.22777\n"
                               "S T1 10 -0.00003 0.0\nM A H 184.4498294\nM A S 316.22777\nM T2 H 29.3451035\n"
                               "M T2 S 301.49627\nS T2 10 -260.0 0.0\nM T1 H 166.3451035\nM T1 S 301.49627\n"
                               "M T3 H 323.1349870\nM T3 S 310.64449\nS T3 10 333.0 0.0\nM T2 H 330.1349870\n"
                               "M T2 S 310.64449\nM E H 173.7950040\nM E S 281.60256\nS E 10 201.0 0.0\n"
                               "M T3 H 105.7950040\nM T3 S 281.60256\n";

std::vector<Variant> Variants()
{
    const std::string net = kTwoFixed;
    // N at (1200, 2400): from A at 70.4833 gon and 447.2136 m, from B at
    // 140.9666 gon and 500 m; B is at 0 gon from A.
    const std::string polar = net + "P N 11 1200.0 2400.0\nH N 1 101.0\nS A 10 0.0\nM B H 0.0\nM N H 70.4833\n"
                                    "M N S 447.2136\nM N V 99.8577\nS B 10 0.0\nM A H 200.0\nM N H 140.9666\n"
                                    "M N S 500.0\n";
    const std::string functions = ".Funktionen\nS A 00 0.0\nM N S 0.0\nHo N 0.0\n.End\n";
    const std::string newPoint = net + "P N 11 0 0\nS A 10 0.0\nM B H 0.0\nM N H 70.4833\nM N S 447.2136\n"
                                       "S B 10 0.0\nM A H 200.0\nM N H 140.9666\nM N S 500.0\n";
    return {
        {"functions, no options", polar + functions, "", {"-a", "-a -i -d"}},
        {"functions, -n", newPoint + functions, "-n", {}},
        {"functions, -s", polar + functions, "-s", {}},
        {"GWDS", polar + "GWDS 2.0\n", "", {"-a", "-a -d4", "-a -i -d"}},
        {"GWDS without data snooping", "GWDS 3.6\n" + polar, "", {"-a -d2.5"}},
        {"set-up without observations, fixed", polar + "S A 00 0.0\n", "", {"-a"}},
        {"set-up without observations, unknown", polar + "S A 10 0.0\n", "", {"-a"}},
        {"set-ups without observations among others", net + "P N 11 1200.0 2400.0\nS B 10 0.0\nS A 10 0.0\n"
                                                            "M B H 0.0\nM N H 70.4833\nM N S 447.2136\nS N 00 0.0\n"
                                                            "S B 10 0.0\nM A H 200.0\nM N H 140.9666\nM N S 500.0\n"
                                                            ".Funktionen\nS N 10 0.0\nM A S 0.0\n.End\nS N 00 1.0\n",
         "", {"-a"}},
        {"angles beyond one turn", net + "P N 11 1200.0 2400.0\nH N 1 101.0\nS A 10 0.0\nM B H 1000.0\n"
                                         "M N H -329.5167\nM N S 447.2136\nM N V 899.8577\nM N V -99.8577\n"
                                         "M N V 450.0\nS B 10 0.0\nM A H2 -400.0\nM N H2 740.9666\nM N S 500.0\n",
         "", {"-a"}},
        {"orientation just below 400", net + "P N 11 0 0\nS A 10 0.0\nM B H 0.000004\nM N H 70.483304\n"
                                             "M N S 447.2136\nS B 10 0.0\nM A H 200.0\nM N H 140.9666\n"
                                             "M N S 500.0\n",
         "-n", {}},
        {"heights before plane points", "s h 0.001\n.Datumspunkte\nH X 0 5.0\n.End\nP Y 00 0 0\nP Z 00 10 0\n"
                                        "H Y 1 1.0\nH W 1 2.0\nH Z 1 3.0\nK V 000 1 2 3\nH V 1 4.0\nS X 00 0\n"
                                        "M Y h -4.0\nM W h -3.0\nM Z h -2.001\nM V h -1.0\nS Y 00 0\nM Z h 2.002\n"
                                        "M W h 1.0\n",
         "", {"-a"}},
        {"plot selection out of the points' order", polar + ".Plot\nSelection = N B\n.End\n", "", {"-a"}},
        {"plane points and heights in turn", InTurn(), "", {"-a -i -f", "-a -i", "-V -a -i"}},
        {"a set before the points", kSetsFirst, "", {"-a", "-a -i", "-a -i -f", "-V -a -i", "-8 -a"}},
        {"orientations below zero", kBelowZero, "", {"-a", "-a -i", "-a -i -f", "-V -a -i", "-8 -a"}},
    };
}

std::vector<std::string> Args(const std::string& out, const char* options)
{
    std::vector<std::string> args = {"netz.nvk", "-o" + out, "-v"};
    for (const std::string& w : Words(options))
        args.push_back(w);
    return args;
}

// The error line of gelvo.err ("E0002 : ..."), for a run that stops.
std::string ErrorLine(const std::string& err)
{
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("E0", 0) == 0)
            return line;
    return "";
}

// The warnings of gelvo.err other than the banner's and the closing line.
std::string Warnings(const std::string& err)
{
    std::istringstream in(err);
    std::string found;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("W", 0) == 0 && line.rfind("W0073", 0) != 0 && line.rfind("W0030", 0) != 0)
            found += line + "\n";
    return found;
}

class FormOfEveryVariant : public ::testing::TestWithParam<int> {};

TEST_P(FormOfEveryVariant, ListsAsTheNetworkItself)
{
    const Variant v = Variants()[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(v.name);
    e2e::Sandbox original, reread;
    Prepare(original, v.network);
    ASSERT_EQ(original.run(Args("form.nvk", v.formOptions)).code, 0) << original.read("gelvo.err");
    const std::string form = original.read("form.nvk");
    Prepare(reread, form);
    // The form reads back without a message, and the form of the form is the
    // same file, also in the comment of the functions' listing.
    ASSERT_EQ(reread.run(Args("form.nvk", "")).code, 0) << reread.read("gelvo.err");
    EXPECT_EQ(Warnings(reread.read("gelvo.err")), "") << reread.read("gelvo.err");
    EXPECT_EQ(e2e::Body(reread.read("form.nvk")), e2e::Body(form));
    for (const char* options : v.options) {
        SCOPED_TRACE(options);
        const auto a = original.run(Args("out.lst", options));
        const auto b = reread.run(Args("out.lst", options));
        ASSERT_EQ(b.code, a.code) << original.read("gelvo.err") << reread.read("gelvo.err");
        if (a.code != 0) {
            EXPECT_EQ(ErrorLine(reread.read("gelvo.err")), ErrorLine(original.read("gelvo.err")));
            continue;
        }
        EXPECT_EQ(WithoutDate(reread.read("out.lst")), WithoutDate(original.read("out.lst")));
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, FormOfEveryVariant, ::testing::Range(0, static_cast<int>(Variants().size())));

// What the variants' forms hold, line by line.
TEST(InputForm, VariantsKeepWhatTheNetworkSays)
{
    struct Case {
        int variant;
        std::vector<const char*> lines;  // in this order in the form
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        // The form, not the a-priori listing; the listing after it as a
        // comment, its lines that would end the comment behind ';'.
        {0,
         {"P            N 11    1200.0000    2400.0000 ", ".Funktionen", "M              N      S      0.0000 ",
          "Ho N       0.0000 ", ".End", ".Kommentar", ";Funktionen ", ".End"},
         {"Transformation"}},
        // The approximation's coordinates and orientations, then the functions
        // (N's coordinates, which the directions' last digit bends, checked
        // apart below).
        {1,
         {"P            N 11 ", "S              B 10     0.00000 ", ".Funktionen",
          ".Kommentar"},
         {}},
        {3, {"s V 0.000500 0.000000", "GWDS 2.000000", ".Datumspunkte"}, {}},
        // A GWDS of the input's is set again, also when it is the default.
        {4, {"GWDS 3.600000"}, {}},
        {6, {"M              N      S    447.2136 ", "S              A 10     0.00000   0.00000 \n"}, {}},
        // Set-ups in the order of the input, the empty ones included, the
        // one in the functions inside their section.
        {7,
         {"S              B 10 ", "S              A 10 ", "M              B      H ", "S              N 00 ",
          "S              B 10 ", ".Funktionen", "S              N 10 ", "M              A      S ", ".End",
          "S              N 00     1.00000   0.00000 "},
         {}},
        // 1000 gon is 200 gon, -329.5167 gon 70.4833; zenith angles of 899.8577
        // and -99.8577 are 99.8577 gon, 450 gon is 50 gon of the first face;
        // second-face directions of -400 and 740.9666 gon are 0 and 340.9666.
        // A sum that is not the double nearest to its decimal keeps the
        // digits that give it back.
        {8,
         {"M              B      H    200.00000", "M              N      H 70.48329999999999",
          "M              N      V 99.85770000000002", "M              N      V 99.85770000000002",
          "M              N      V     50.00000", "M              A     H2      0.00000",
          "M              N     H2    340.96660"},
         {"600.00000", "-50.00000"}},
        // Rounded first, then taken into [0, 400).
        {9, {"S              A 10     0.00000 "}, {"400.00000", "-0.00000"}},
        // The heights in the order of the network's names: X, Y, Z, W, V;
        // among the lines that keep it, in the order they were read.
        {10,
         {"H            X 00 ", "P            Y 00 ", "P            Z 00 ", "H            Y 10 ",
          "H            Z 10 ", "H            W 10 ", "K            V 000 ", "H            V 10 "},
         {}},
        // Named before the points, N and B would come first in the re-read.
        {11, {"P            A 00 ", "P            N 11 ", ".Plot", "Selection = N B ", ".End"}, {}},
        // Where the network has it: before the points.
        {13, {"a             E1    110 ", "P            A 00 ", "P            D 11 ", "S              A 10 "}, {}},
        // Orientations as read, below zero and beyond a turn.
        {14, {"S             T1 10    -0.00003 ", "S             T2 10  -260.00000 ", "S             T3 10   333.00000 "},
         {"399.99997", "140.00000"}},
    };
    const std::vector<Variant> variants = Variants();
    for (const Case& c : cases) {
        const Variant& v = variants[static_cast<std::size_t>(c.variant)];
        SCOPED_TRACE(v.name);
        e2e::Sandbox box;
        Prepare(box, v.network);
        ASSERT_EQ(box.run(Args("form.nvk", v.formOptions)).code, 0) << box.read("gelvo.err");
        const std::string form = box.read("form.nvk");
        std::size_t at = 0;
        for (const char* line : c.lines) {
            const std::size_t next = form.find(std::string("\n") + line, at);
            ASSERT_NE(next, std::string::npos) << line << "\n" << form;
            at = next + 1;
        }
        for (const char* text : c.absent)
            EXPECT_EQ(form.find(text), std::string::npos) << text << "\n" << form;
        if (c.variant == 1) {
            // N lies at (1200, 2400); the approximation finds it within a
            // millimetre from the observations rounded to their last digit.
            const std::size_t n = form.find("\nP            N 11 ");
            ASSERT_NE(n, std::string::npos) << form;
            std::istringstream line(form.substr(n + 18, 40));
            double x = 0.0, y = 0.0;
            line >> x >> y;
            EXPECT_NEAR(x, 1200.0, 1e-3) << form;
            EXPECT_NEAR(y, 2400.0, 1e-3) << form;
        }
    }
}

}  // namespace
