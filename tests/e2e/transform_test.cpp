// Local systems tied in by a 7-parameter similarity and by a 12-parameter
// affine transformation, and Gauss-Krueger points observed through the
// geocentric frame, adjusted by the built program (-a -i) and checked against
// independent least-squares solutions (tests/e2e/data/transform7_lsq.py,
// affine_lsq.py) and against coordinates computed by PROJ's cs2cs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/run_gelvo.h"

namespace {

const char* const kPunkte7 = R"(.Datumspunkte
.End
K P1 000 1000.0 2000.0 300.0
K P2 000 1800.0 2100.0 320.0
K P3 000 1500.0 2900.0 280.0
K P4 000 900.0 2600.0 350.0
)";
// Start 0.15 gon short of 200 gon in kappa: the correction crosses 200 gon.
const char* const kTrans7 = "T T1 1111111 99.0 -49.0 21.0 0.0 0.0 199.9 1.0\n";
const char* const kBeob7[] = {
    "X' P1 T1 -903.9234",  "Y' P1 T1 -2054.2035", "Z' P1 T1 275.9626",  "X' P2 T1 -1704.1099",
    "Y' P2 T1 -2154.8851", "Z' P2 T1 279.6282",   "X' P3 T1 -1402.7633", "Y' P3 T1 -2954.1673",
    "Z' P3 T1 235.2528",   "X' P4 T1 -804.4167",  "Y' P4 T1 -2654.7269", "Z' P4 T1 320.3084",
};

const char* const kPunkteA = R"(K Q1 000 5000.0 1000.0 100.0
K Q2 000 5400.0 1300.0 130.0
K Q3 000 5200.0 1800.0 90.0
K Q4 000 4700.0 1600.0 160.0
K Q5 000 5100.0 1400.0 400.0
)";
const char* const kTransA = "A TA 111111111111 4000.5 499.5 -19.5 0 0 0 0 0 0 1 1 1\n";
const char* const kBeobA[] = {
    "X' Q1 TA 980.6465",  "Y' Q1 TA 528.9812",  "Z' Q1 TA 138.4886",  "X' Q2 TA 1369.6529", "Y' Q2 TA 840.8464",
    "Z' Q2 TA 177.9077",  "X' Q3 TA 1152.9688", "Y' Q3 TA 1335.0648", "Z' Q3 TA 146.2936",  "X' Q4 TA 659.4975",
    "Y' Q4 TA 1118.3035", "Z' Q4 TA 207.9865",  "X' Q5 TA 1063.4593", "Y' Q5 TA 926.7528",  "Z' Q5 TA 447.2279",
};

std::string Klassen(double s)
{
    std::ostringstream o;
    for (const char* k : {"X'", "Y'", "Z'"})
        o << "s " << k << " " << s << "\n";
    return o.str();
}

std::string Zeilen(const char* const* lines, int n)
{
    std::string t;
    for (int i = 0; i < n; ++i)
        t += std::string(lines[i]) + "\n";
    return t;
}

std::string Netz7(const std::string& settings = "")
{
    return settings + kPunkte7 + kTrans7 + Klassen(0.005) + ".Beobachtungen\n" + Zeilen(kBeob7, 12) + ".End\n";
}

std::string NetzA()
{
    return std::string(".Datumspunkte\n.End\n") + kPunkteA + kTransA + Klassen(0.004) + ".Beobachtungen\n" +
           Zeilen(kBeobA, 15) + ".End\n";
}

// Both systems in one file, their points, records and observations
// interleaved line by line.
std::string NetzBeide()
{
    std::string t = std::string(kPunkte7) + kPunkteA + kTransA + kTrans7 + Klassen(0.005) + ".Beobachtungen\n";
    for (int i = 0; i < 15; ++i) {
        if (i < 12)
            t += std::string(kBeob7[i]) + "\n";
        t += std::string(kBeobA[i]) + "\n";
    }
    return t + ".End\n";
}

std::string Adjust(const std::string& text, const std::vector<std::string>& extra = {"-a", "-i"})
{
    e2e::Sandbox box;
    box.write("netz.nvk", text);
    std::vector<std::string> args = {"netz.nvk"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = box.run(args);
    EXPECT_EQ(r.code, 0) << box.read("gelvo.err");
    return r.out;
}

std::vector<double> Numbers(const std::string& line)
{
    std::istringstream in(line);
    std::vector<double> v;
    std::string w;
    while (in >> w) {
        char* end = nullptr;
        const double d = std::strtod(w.c_str(), &end);
        if (end != w.c_str() && *end == '\0')
            v.push_back(d);
    }
    return v;
}

// value, standard deviation and correction of every parameter of a
// transformation's block.
std::vector<std::vector<double>> Parameter(const std::string& listing, const std::string& name, int n)
{
    const std::string head = std::string(14 - name.size(), ' ') + name + " ";
    std::size_t p = listing.find("\n" + head);
    std::vector<std::vector<double>> rows;
    if (p == std::string::npos)
        return rows;
    std::istringstream in(listing.substr(p + 1));
    std::string line;
    for (int i = 0; i < n && std::getline(in, line); ++i)
        rows.push_back(Numbers(i == 0 ? line.substr(head.size()) : line));
    return rows;
}

// The text from the line that begins with `from` to the next that begins with `to`.
std::string Block(const std::string& listing, const std::string& from, const std::string& to)
{
    const std::size_t a = listing.find("\n" + from);
    const std::size_t b = listing.find("\n" + to, a + 1);
    if (a == std::string::npos || b == std::string::npos)
        return "";
    return listing.substr(a, b - a);
}

double S0(const std::string& listing)
{
    const std::string line = Block(listing, ";s0 ", ";");
    const std::vector<double> v = Numbers(line);
    return v.size() > 3 ? v[3] : -1.0;
}

struct Erwartet {
    double value, sd, tolValue, tolSd;
};

// sdFactor scales the expected standard deviations (a pooled variance factor).
void Vergleiche(const std::vector<std::vector<double>>& rows, const Erwartet* e, int n, double sdFactor = 1.0)
{
    ASSERT_EQ(static_cast<int>(rows.size()), n);
    for (int i = 0; i < n; ++i) {
        ASSERT_GE(rows[i].size(), 4u) << i;
        EXPECT_NEAR(rows[i][0], e[i].value, e[i].tolValue) << "parameter " << i;
        EXPECT_NEAR(rows[i][1], e[i].sd * sdFactor, e[i].tolSd * std::max(1.0, sdFactor)) << "parameter " << i;
        EXPECT_EQ(rows[i][3], 100.0) << "diagonal correlation of parameter " << i;
    }
}

// transform7_lsq.py: T [m], rotations [gon] (kappa 200.0502922058 shown as
// -199.9497077942), scale (1 - m) 1e6 [ppm]; standard deviations in mm,
// mgon and ppm; s0 1.31580.
const Erwartet k7[] = {
    {99.9822125673, 17.8151616, 1.5e-4, 6e-3},   {-49.9937296029, 17.7960469, 1.5e-4, 6e-3},
    {19.9720236437, 24.8907617, 1.5e-4, 6e-3},   {0.7996810553, 0.5688414, 5e-8, 6e-3},
    {-1.1992337833, 0.5686464, 5e-8, 6e-3},      {-199.9497077942, 0.4034298, 5e-8, 6e-3},
    {-19.8259102433, 6.3228361, 2e-5, 6e-3},
};
// affine_lsq.py: T [m], six angles [gon], (1 - m) 1e6 of the three scales.
const Erwartet kA[] = {
    {3999.994480337, 9.736863, 1.5e-4, 6e-3},  {500.007642455, 9.730925, 1.5e-4, 6e-3},
    {-19.999751591, 9.737683, 1.5e-4, 6e-3},   {1.099985462, 0.838237, 5e-8, 6e-3},
    {1.299721701, 0.356378, 5e-8, 6e-3},       {-0.699309267, 0.838684, 5e-8, 6e-3},
    {-0.500241878, 0.415446, 5e-8, 6e-3},      {2.199822037, 0.356419, 5e-8, 6e-3},
    {2.000101724, 0.415198, 5e-8, 6e-3},       {-110.871, 6.521036, 2e-3, 6e-3},
    {207.088, 5.591426, 2e-3, 6e-3},           {-296.870, 13.180011, 2e-3, 6e-3},
};

TEST(Transformation7, AgreesWithAnIndependentAdjustment)
{
    const std::string out = Adjust(Netz7());
    const auto rows = Parameter(out, "T1", 7);
    Vergleiche(rows, k7, 7);
    EXPECT_NEAR(S0(out), 1.3158, 6e-5);
    // kappa went from 199.9 to 200.0503 gon: a correction of 0.1503, not -399.85
    EXPECT_NEAR(rows[5][2], 200.0502922058 - 199.9, 5e-8);
    EXPECT_NEAR(rows[0][2], 99.9822125673 - 99.0, 1.5e-4);
    const std::string axis = Block(out, "  T1 [m]/[gon]", "+/-");
    const std::vector<double> aa = Numbers(axis.substr(axis.find(']', 10) + 1));
    ASSERT_EQ(aa.size(), 4u);
    // the rotation angle of Rx Ry Rz of the adjusted angles, by numpy
    EXPECT_NEAR(aa[3], 199.9572428599, 2e-6);
}

TEST(Transformation7, RotationSettingChangesNothingInTheTransformation)
{
    const std::string opk = Adjust(Netz7());
    const std::string ats = Adjust(Netz7("RotationsMatrixTyp=AzimuthTiltSwing\n"));
    const std::string aa = Adjust(Netz7("RotationsMatrixTyp=AxisAngle\n"));
    const std::string block = Block(opk, ";Transformation", ";                   [gon]");
    ASSERT_NE(block.find("; Axis/Angle"), std::string::npos);
    EXPECT_EQ(Block(ats, ";Transformation", ";                   [gon]"), block);
    EXPECT_EQ(Block(aa, ";Transformation", ";                   [gon]"), block);
    const std::string obs = Block(opk, ";Beobachtungen", ";Funktionen");
    EXPECT_EQ(Block(ats, ";Beobachtungen", ";Funktionen"), obs);
}

TEST(TransformationAffin, AgreesWithAnIndependentAdjustmentAlsoBesideASimilarity)
{
    const std::string out = Adjust(NetzA());
    Vergleiche(Parameter(out, "TA", 12), kA, 12);
    EXPECT_NEAR(S0(out), 0.8421, 6e-5);
    // no azimuth/tilt/swing for an affine transformation
    EXPECT_EQ(out.find("TA [gon]"), std::string::npos);

    // One class of 0.005 for both: the variance factor is pooled over the
    // 5 + 3 degrees of freedom, s0^2 = (1.31580^2 5 + 0.84206^2 3 (4/5)^2) / 8.
    const std::string beide = Adjust(NetzBeide());
    const double s0 = std::sqrt((1.3158033167 * 1.3158033167 * 5 + 0.8420626809 * 0.8420626809 * 3 * 0.64) / 8);
    EXPECT_NEAR(S0(beide), s0, 6e-5);
    Vergleiche(Parameter(beide, "TA", 12), kA, 12, s0 * 0.005 / (0.8420626809 * 0.004));
    Vergleiche(Parameter(beide, "T1", 7), k7, 7, s0 / 1.3158033167);
    const std::string solo7 = Adjust(Netz7());
    for (const char* name : {"T1", "TA"}) {
        const auto a = Parameter(beide, name, name[1] == '1' ? 7 : 12);
        const auto b = Parameter(name[1] == '1' ? solo7 : out, name, name[1] == '1' ? 7 : 12);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(a[i][0], b[i][0]) << name << " " << i;  // the same solution to the last digit
    }
}

// The start values written by the input form and read back give the same
// listing, transformation block included.
TEST(Transformation7, InputFormReadsBackToTheSameListing)
{
    e2e::Sandbox box;
    box.write("netz.nvk", Netz7() + "e BES 00 6377397.155 6356078.963 3 500000 1 0\n");
    ASSERT_EQ(box.run({"netz.nvk"}).code, 0);
    const std::string form = box.read("stdout.txt");
    ASSERT_NE(form.find("T             T1 1111111         99.0000"), std::string::npos) << form;
    ASSERT_NE(form.find("   199.900000000        1.000000"), std::string::npos) << form;
    ASSERT_NE(form.find("e            BES 00   6377397.155000   6356078.963000    3.0000 500000.0 1.000000    0.0000"),
              std::string::npos)
        << form;
    box.write("form.nvk", form);
    const auto first = box.run({"netz.nvk", "-a", "-i"});
    const auto second = box.run({"form.nvk", "-a", "-i"});
    ASSERT_EQ(first.code, 0);
    ASSERT_EQ(second.code, 0) << box.read("gelvo.err");
    const std::string a = Block(first.out, "; Projekt", ";Funktionen");
    ASSERT_NE(a.find(";Ellipsoide"), std::string::npos);
    EXPECT_EQ(Block(second.out, "; Projekt", ";Funktionen"), a);
}

// Gauss-Krueger points and a 3D point, each started metres off, reach the
// positions cs2cs gives (Bessel, 3-degree strips): latitude 50.5, longitude
// 9.3 degrees, height 100 m is easting 3521282.2180, northing 5595933.1518,
// geocentric (4011244.1633, 656866.4227, 4897930.8943); latitude 50.51,
// longitude 9.32, height 150 m is (3522696.2360, 5597051.3331) and
// (4010199.0139, 658132.7165, 4898676.9025).
TEST(GaussKrueger, ObservationsThroughTheGeocentricFrameMoveThePointsHome)
{
    const std::string out = Adjust(R"(.Datumspunkte
.End
P G0 00 5595933.1518 3521282.2180
H G0 0 60.0 40.0
P G1 11 5597049.0 3522698.5
H G1 1 147.0 0.0
P G2 11 5595931.0 3521285.0
H G2 1 97.0 0.0
K P1 111 4011241.0 656869.0 4897928.0
T TI 0000000 0 0 0 0 0 0 1
e BES 00 6377397.155 6356078.963 3 500000 1 0
s Xg 0.002
s Yg 0.002
s Zg 0.002
s dXg 0.002
s dYg 0.002
s dZg 0.002
s Reg 0.002
s Hog 0.002
s hog 0.002
s Re 0.01
s Ho 0.01
s hoe 0.01
.Beobachtungen
dXg G0 G1 TI BES -1045.1494
dYg G0 G1 TI BES 1266.2938
dZg G0 G1 TI BES 746.0082
Xg G2 TI BES 4011244.1633
Yg G2 TI BES 656866.4227
Zg G2 TI BES 4897930.8943
Re G2 3521282.2180
Ho G2 5595933.1518
hoe G2 100.0
Reg P1 TI BES 3521282.2180
Hog P1 TI BES 5595933.1518
hog P1 TI BES 100.0
.End
)");
    struct Punkt {
        const char* line;
        double a, b, c;
        int n;
    };
    const Punkt points[] = {
        {"          G1 ", 5597051.3331, 3522696.2360, 0, 2},
        {"          G2 ", 5595933.1518, 3521282.2180, 0, 2},
        {"          P1 ", 4011244.1633, 656866.4227, 4897930.8943, 3},
    };
    for (const Punkt& p : points) {
        const std::size_t at = out.find(std::string("\n") + p.line);
        ASSERT_NE(at, std::string::npos) << p.line;
        const std::vector<double> v = Numbers(out.substr(at + 1, out.find('\n', at + 1) - at - 1));
        ASSERT_GE(static_cast<int>(v.size()), p.n) << p.line;
        EXPECT_NEAR(v[0], p.a, 1e-3) << p.line;
        EXPECT_NEAR(v[1], p.b, 1e-3) << p.line;
        if (p.n == 3) {
            EXPECT_NEAR(v[2], p.c, 1e-3) << p.line;
        }
    }
    // the heights, in the line after the plane points: G1 150 m (all of it
    // ellipsoidal), G2 100 m
    for (const auto& h : {std::make_pair("          G1 ", 150.0), std::make_pair("          G2 ", 100.0)}) {
        const std::size_t plane = out.find(std::string("\n") + h.first);
        const std::size_t at = out.find(std::string("\n") + h.first, plane + 1);
        ASSERT_NE(at, std::string::npos) << h.first;
        const std::vector<double> v = Numbers(out.substr(at + 1, out.find('\n', at + 1) - at - 1));
        ASSERT_FALSE(v.empty());
        EXPECT_NEAR(v[0], h.second, 1e-3) << h.first;
    }
}

}  // namespace
