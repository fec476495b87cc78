// Network simulation end to end: the simulated observations against values
// computed here from the chosen coordinates, the records it leaves alone, and
// the noise it adds.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_gelvo.h"

namespace {

// Gon per radian: a full circle is 400, which is the period used wherever angles are wrapped
// below.
constexpr double kRho = 200.0 / 3.14159265358979323846;

struct Pt {
    const char* name;
    double x, y, h;  // north, east, height
};

// Six points on a slope; every station sights every other point.
const Pt kPts[] = {{"A", 5000, 1000, 100}, {"B", 5050, 1620, 112.5}, {"C", 5480, 1350, 131},
                   {"D", 5390, 820, 104.2},  {"E", 4700, 1250, 97.7},  {"F", 5200, 1200, 150}};
constexpr double kIh = 1.50, kT = 1.60;
// Circle orientation of each station, in the order of kPts; it goes into the S records and is
// subtracted from the bearings in Exact.
constexpr double kOri[6] = {0.0, 50.0, 123.4, 0.0, 301.0, 0.0};

// Builds the input with the caller's accuracy classes placed ahead of the points. Each of the 30
// sights gets four M records with the dummy value 1, which the simulation has to replace.
std::string Network(const std::string& classes)
{
    std::ostringstream t;
    // The 1.60 here is the target height and must stay equal to kT, which only Exact uses.
    t << ".Ausgleichung\nt = 1.60\n.End\n" << classes;
    // Four decimals hold the constants above exactly; a finer one would be rounded in the input
    // but not in Exact.
    t.setf(std::ios::fixed);
    t.precision(4);
    for (const Pt& p : kPts)
        t << "P " << p.name << " 00 " << p.x << " " << p.y << "\nH " << p.name << " 0 " << p.h << "\n";
    t << ".Beobachtungen\n";
    for (int i = 0; i < 6; ++i) {
        t << "S " << kPts[i].name << " 00 " << kOri[i] << " " << kIh << "\n";
        // Exact walks stations, targets and the four types in this same order; the tests pair
        // values by index alone.
        for (int j = 0; j < 6; ++j)
            if (j != i)
                for (const char* k : {"H", "S", "V", "D"})
                    t << "M " << kPts[j].name << " " << k << " 1\n";
    }
    // Both values differ from A's coordinates 1000 and 5000, so a simulated replacement would
    // show.
    t << "Re A 1000.1234\nHo A 5000.4321\n.End\n";
    return t.str();
}

// The simulated values in input order: one per M line of the input form.
std::vector<double> MValues(const std::string& form)
{
    std::vector<double> v;
    std::istringstream in(form);
    for (std::string l; std::getline(in, l);) {
        std::istringstream w(l);
        std::string m, target, type;
        double value;
        if (w >> m >> target >> type >> value && m == "M")
            v.push_back(value);
    }
    return v;
}

// The exact values and the standard deviations of the classes used below.
struct Expected {
    // Parallel vectors, four entries per sight in the order H, S, V, D.
    std::vector<double> value, sigma;
};

Expected Exact(double sH, double sS0, double sS1, double sV, double sD)
{
    Expected e;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            if (j == i)
                continue;
            const Pt& a = kPts[i];
            const Pt& b = kPts[j];
            const double s = std::hypot(b.x - a.x, b.y - a.y);
            // Bearing from north minus orientation. B to A: atan2(-620, -50) is -105.123 gon, less
            // 50 gives -155.123, wrapped to 244.877.
            double t = std::atan2(b.y - a.y, b.x - a.x) * kRho - kOri[i];
            while (t < 0)
                t += 400.0;
            // Height difference from instrument to target; A to B: 114.1 - 101.5 = 12.6.
            const double dh = (b.h + kT) - (a.h + kIh);
            // The vertical angle counts from the zenith, so 100 is horizontal: A to B, with s =
            // 622.013 and dh = 12.6, gives 98.711.
            e.value.insert(e.value.end(), {t, s, std::atan2(s, dh) * kRho, std::hypot(s, dh)});
            // The second distance term grows per 1000 units of length: 0.002 and 0.003 over
            // 622.013 give 0.003866.
            e.sigma.insert(e.sigma.end(), {sH, s * sS1 / 1000.0 + sS0, sV, sD});
        }
    return e;
}

std::string WithoutComments(const std::string& text)
{
    std::istringstream in(text);
    std::string out;
    for (std::string l; std::getline(in, l);)
        if (l.empty() || l[0] != ';')
            out += l + "\n";
    return out;
}

TEST(Simulation, NoiseFreeClassesGiveTheComputedValues)
{
    e2e::Sandbox box;
    // A class cannot have no accuracy; 1e-9 leaves no visible noise.
    box.write("netz.nvk", Network("s H 1e-9\ns S 1e-9 0\ns V 1e-9\ns D 1e-9\ns Re 0.01\ns Ho 0.01\n"));
    auto r = box.run({"netz.nvk", "-s", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string form = box.read("form.nvk");
    const std::vector<double> got = MValues(form);
    const Expected want = Exact(0, 0, 0, 0, 0);
    ASSERT_EQ(got.size(), want.value.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        // Remainders 0 and 2 are H and V. Their difference is taken modulo 400, so 399.99999
        // against 0.00001 counts as -0.00002 and not as nearly a full circle.
        const bool angle = k % 4 == 0 || k % 4 == 2;
        double d = got[k] - want.value[k];
        if (angle)
            d = std::remainder(d, 400.0);
        EXPECT_NEAR(d, 0.0, angle ? 2e-5 : 2e-4) << k;
    }
    // Coordinate observations are no station observations: left as they were.
    EXPECT_NE(form.find("Re A    1000.1234"), std::string::npos) << form;
    EXPECT_NE(form.find("Ho A    5000.4321"), std::string::npos);
}

TEST(Simulation, NoiseFollowsTheClassesAndRepeats)
{
    const std::string classes = "s H 0.001\ns S 0.002 0.003\ns V 0.002\ns D 0.003\ns Re 0.01\ns Ho 0.01\n";
    e2e::Sandbox box;
    box.write("netz.nvk", Network(classes));
    ASSERT_EQ(box.run({"netz.nvk", "-s", "-v", "-oeins.nvk,log1.txt"}).code, 0);
    ASSERT_EQ(box.run({"netz.nvk", "-s", "-v", "-ozwei.nvk,log2.txt"}).code, 0);
    EXPECT_EQ(WithoutComments(box.read("eins.nvk")), WithoutComments(box.read("zwei.nvk")));
    const std::vector<double> got = MValues(box.read("eins.nvk"));
    const Expected want = Exact(0.001, 0.002, 0.003, 0.002, 0.003);
    ASSERT_EQ(got.size(), want.value.size());
    double sum = 0.0;
    for (std::size_t k = 0; k < got.size(); ++k) {
        double d = got[k] - want.value[k];
        if (k % 4 == 0 || k % 4 == 2)
            d = std::remainder(d, 400.0);
        // Dividing by each value's own sigma makes angles and distances comparable; the sigmas
        // passed to Exact must therefore not be zero here.
        sum += (d / want.sigma[k]) * (d / want.sigma[k]);
    }
    const double rms = std::sqrt(sum / static_cast<double>(got.size()));
    // With 120 normalised deviations the rms of normal noise scatters by about 0.065 around 1, so
    // the band is some three times that wide on either side. As the noise repeats, the result does
    // not vary from run to run.
    EXPECT_GE(rms, 0.8);
    EXPECT_LE(rms, 1.2);
}

TEST(Simulation, BundledExampleRunsAndDisablesTheApproximation)
{
    e2e::Sandbox box;
    box.write("netz.nvk", e2e::Example());
    auto r = box.run({"netz.nvk", "-s", "-n", "-v", "-oform.nvk,log.txt"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    // The second name after -o receives the log; messages are matched by number, so their wording
    // may change.
    const std::string log = box.read("log.txt");
    EXPECT_NE(log.find(";0046:"), std::string::npos);
    EXPECT_EQ(log.find(";0038:"), std::string::npos);  // no approximation ran
    EXPECT_NE(box.read("form.nvk").find("Re D    1649.9950  0.015000"), std::string::npos);
}

}  // namespace
