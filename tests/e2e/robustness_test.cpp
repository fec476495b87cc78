// Bad input never crashes, hangs or passes unnoticed: the example and the test
// networks, mutated line by line and field by field with a fixed seed, are
// read (without an adjustment) by the built program, which must either succeed
// or end with a numbered message ("E%04d" with that number as exit code) or
// with its free-text "Error" (exit 1).
//
// A case that fails leaves its input as robustness_<n>.nvk in the working
// directory, so it can be run again by hand.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_gelvo.h"

namespace {

constexpr int kCases = 300;
constexpr std::uint64_t kSeed = 0x6765'6c76'6f21ULL;

// splitmix64: the same sequence on every platform and library.
struct Rng {
    std::uint64_t s;
    std::uint64_t next()
    {
        std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }
};

using Lines = std::vector<std::string>;

Lines SplitLines(const std::string& text)
{
    Lines out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

std::string JoinLines(const Lines& lines, const char* eol = "\n")
{
    std::string out;
    for (const std::string& l : lines)
        out += l + eol;
    return out;
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::string JoinWords(const std::vector<std::string>& w)
{
    std::string out;
    for (std::size_t i = 0; i < w.size(); ++i)
        out += (i ? " " : "") + w[i];
    return out;
}

bool IsNumber(const std::string& w)
{
    char* end = nullptr;
    std::strtod(w.c_str(), &end);
    return end != w.c_str() && *end == '\0';
}

const std::vector<std::string> kSections = {".Ausgleichung", ".Funktionen", ".Unbekannte",
                                            ".Beobachtungen", ".Bedingungsgleichungen", ".Modell",
                                            ".Plot", ".Datumspunkte", ".Kommentar", ".End"};
const std::vector<std::string> kOddNumbers = {"1e308", "-1e308", "1e999", "99999999999999999999",
                                              "2147483648", "-2147483649", "-9223372036854775808", "nan", "NaN", "inf",
                                              "-inf", "Infinity", "0", "-0", "1e-320"};
const std::vector<std::string> kTexts = {"abc", "x", "\"", "=", ";", "(", ".", "-", "P", ".End"};
// Record lines of every kind, several of them not in the seed files.
const std::vector<std::string> kRecords = {
    "P N1 11 100.0 200.0", "K N2 111 1.0 2.0 3.0", "H N1 1 10.0", "S N1 10 0.0 1.5",
    "M N2 H 12.3456", "M N2 S 100.0 0.01", "T T1 1111111 0 0 0 0 0 0 1",
    "A A1 111111111111 0 0 0 1 0 0 0 1 0 0 0 1", "s H 0.001", "s D 0.01 0.000001",
    "p P1 111 1.0 2.0 3.0", "B Abstand N1 N2 P1", "GWDS 3.29", "e E1 00 6378137.0 298.257",
    "q 1.0 0.0 0.0", "C C1 111111111111 0.1 0 0 0 0 0 0 0 0 0 0 0", "I Bild1 C1 P1", "y Sys1",
    "a P2 11 1.0 2.0", "Ho N1 100.0", "Re N1 200.0 0.01", "D N1 N2 5.0", "F 3 N1 N2 N3 10.0",
    "X N1 1.0", "Kreis.P1 N1 0.0", "Projekt = \"x\"", "EinheitWinkel = grad", "t = 1.5"};

struct Case {
    std::string what;
    std::string text;
    std::string option = "";  // "-C1": every store on disk
};

// One mutation of the lines; returns what it did.
std::string Mutate(Lines& lines, Rng& rng)
{
    if (lines.empty())
        lines.push_back(rng.pick(kRecords));
    const std::size_t i = rng.below(lines.size());
    std::string& line = lines[i];
    std::vector<std::string> w = Words(line);
    const std::string at = " line " + std::to_string(i + 1);
    switch (rng.below(19)) {
    case 0:
        lines.erase(lines.begin() + static_cast<long>(i));
        return "drop" + at;
    case 1:
        lines.insert(lines.begin() + static_cast<long>(i), line);
        return "duplicate" + at;
    case 2: {
        const std::size_t j = rng.below(lines.size());
        std::swap(lines[i], lines[j]);
        return "swap" + at + " with " + std::to_string(j + 1);
    }
    case 3:
        line = line.substr(0, rng.below(line.size() + 1));
        return "cut" + at;
    case 4:
        if (!w.empty())
            w.erase(w.begin() + static_cast<long>(rng.below(w.size())));
        line = JoinWords(w);
        return "delete field" + at;
    case 5:
        if (!w.empty()) {
            const std::size_t k = rng.below(w.size());
            w.insert(w.begin() + static_cast<long>(k), w[k]);
        }
        line = JoinWords(w);
        return "duplicate field" + at;
    case 6:
    case 7: {
        std::vector<std::size_t> numbers;
        for (std::size_t k = 0; k < w.size(); ++k)
            if (IsNumber(w[k]))
                numbers.push_back(k);
        if (numbers.empty())
            return "no number" + at;
        const std::size_t k = rng.pick(numbers);
        w[k] = rng.below(2) ? rng.pick(kOddNumbers) : rng.pick(kTexts);
        line = JoinWords(w);
        return "number to " + w[k] + at;
    }
    case 8:
        if (!w.empty())
            w[rng.below(w.size())] = std::string(5000, 'N');
        line = JoinWords(w);
        return "long name" + at;
    case 9:
        line += " " + std::string(5000 - std::min<std::size_t>(line.size(), 4000), 'x');
        return "long line" + at;
    case 10: {
        std::string bytes;
        for (std::size_t k = 0, n = 1 + rng.below(16); k < n; ++k)
            bytes += static_cast<char>(rng.below(256));
        line.insert(rng.below(line.size() + 1), bytes);
        return "binary bytes" + at;
    }
    case 11:
        line.insert(rng.below(line.size() + 1), "\"");
        return "unbalanced quote" + at;
    case 12: {
        const auto end = std::remove_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind(".End", 0) == 0 || l.rfind(".end", 0) == 0;
        });
        lines.erase(end, lines.end());
        return "no .End";
    }
    case 13:
        lines.insert(lines.begin() + static_cast<long>(i), rng.pick(kSections));
        return "section before" + at;
    case 14:
        line += "\r";
        return "CR" + at;
    case 15:
    case 16:
        lines.insert(lines.begin() + static_cast<long>(i), rng.pick(kRecords));
        return "record before" + at;
    case 17:
        // The reader takes at most 4097 characters as a line: the rest of
        // this one becomes a line of its own, which the pre-scan does not see
        // as one.
        line = ";" + std::string(4096, 'x') + line;
        return "overlong remark before" + at;
    default:
        if (w.size() > 1) {
            const std::size_t a = rng.below(w.size()), b = rng.below(w.size());
            std::swap(w[a], w[b]);
        }
        line = JoinWords(w);
        return "swap fields" + at;
    }
}

std::vector<Case> MakeCases()
{
    std::vector<std::string> seeds;
    const std::string src = GELVO_SOURCE_DIR;
    seeds.push_back(e2e::Example());
    std::vector<std::string> names;
    if (DIR* d = opendir((src + "/tests/e2e/data").c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".nvk") == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());  // directory order is not fixed
    for (const std::string& n : names)
        seeds.push_back(e2e::read_file(src + "/tests/e2e/data/" + n));

    std::string binary;
    for (int k = 0; k < 4096; ++k)
        binary += static_cast<char>((k * 131 + 7) & 0xff);
    std::vector<Case> cases = {
        {"empty file", ""},
        {"only a section header", ".Beobachtungen\n"},
        {"only .Ausgleichung", ".Ausgleichung\n"},
        {"only .End", ".End\n"},
        {"binary bytes", binary},
        {"one line of 5000 characters", std::string(5000, 'P') + "\n"},
        {"record with a name of 5000 characters", "P " + std::string(5000, 'A') + " 00 1 2\n"},
        {"no newline at the end", "s H 0.001\nP A 00 1.0 2.0"},
        {"nested sections", ".Ausgleichung\n.Beobachtungen\n.Funktionen\n.Plot\n.Modell\n"},
        {"ends in open comment", ".Kommentar\nP A 00 1 2\n"},
        {"CRLF example", JoinLines(SplitLines(seeds[0]), "\r\n")},
        {"unbalanced quote in a setting", ".Ausgleichung\nProjekt = \"offen\n.End\n"},
    };
    for (const std::string& r : kRecords)
        cases.push_back({"lone record '" + r + "'", r + "\n"});

    Rng rng{kSeed};
    while (static_cast<int>(cases.size()) < kCases) {
        const std::size_t s = cases.size() % seeds.size();
        Lines lines = SplitLines(seeds[s]);
        std::string what = "seed " + std::to_string(s) + ":";
        for (std::size_t k = 0, n = 1 + rng.below(3); k < n; ++k)
            what += " " + Mutate(lines, rng) + ";";
        const bool crlf = rng.below(10) == 0;
        // Every fifth case puts the stores on disk, where names and keys go
        // through the index files.
        const bool disk = cases.size() % 5 == 0;
        cases.push_back({what + (disk ? " -C1" : ""), JoinLines(lines, crlf ? "\r\n" : "\n"),
                         disk ? "-C1" : ""});
    }
    return cases;
}

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = MakeCases();
    return cases;
}

class Robustness : public ::testing::TestWithParam<int> {};

TEST_P(Robustness, ReadsOrEndsWithAMessage)
{
    const Case& c = Cases()[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(c.what);
    e2e::Sandbox box;
    box.write("in.nvk", c.text);
    std::vector<std::string> args = {"in.nvk"};
    if (!c.option.empty())
        args.push_back(c.option);
    const e2e::Sandbox::Result r = box.run(args, "timeout 20");
    const std::string err = box.read("gelvo.err");

    bool ok = r.code == 0;
    if (r.code > 0 && r.code < 124) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "E%04d", r.code);
        ok = err.find(tag) != std::string::npos || (r.code == 1 && err.find("Error") != std::string::npos);
    }
    // A sanitizer that does not stop the run still leaves its report.
    if (r.err.find("runtime error") != std::string::npos || r.err.find("Sanitizer") != std::string::npos)
        ok = false;
    if (!ok)
        e2e::write_file("robustness_" + std::to_string(GetParam()) + ".nvk", c.text);
    EXPECT_TRUE(ok) << "exit code " << r.code << " (-1: killed, 124: no end in time)\n"
                    << "gelvo.err:\n" << err.substr(0, 2000) << "\nstderr:\n" << r.err.substr(0, 4000);
}

INSTANTIATE_TEST_SUITE_P(Mutations, Robustness, ::testing::Range(0, kCases));

}  // namespace

namespace {

// Inputs that once crashed or never ended, found by fuzzing (tests/fuzz) or
// by measurement and cut down by hand, each run under every option set the
// fuzzer uses. Each ends the same way under every set, or, where only one set
// reaches the fault, there with its own message and elsewhere in any of the
// ways above.
struct Regression {
    const char* what;
    const char* text;
    int code;             // expected exit code
    const char* message;  // expected in gelvo.err, nullptr: see `rounds`
    const char* only;     // the option that reaches the fault, nullptr: every set
};

// The L2 rounds of variance-component estimation of a run: one series of
// iterations each.
constexpr const char* kRound = "  1.Iteration in End-Ausgleichung";
constexpr const char* kRoundsBounded = "Iterations-Abbruch nach 10 Iterationen in Varianzkomponenten-Ausgleichung";

// A small net of fixed and new points that the cases below spoil.
#define GELVO_NETZ "s S 0.003\nP A 00 0 0\nP C 00 0 100\nP B 11 100.01 0.02\nS A 00 0\nM B S 100.0\nM C S 100.0\n"

const Regression kRegressions[] = {
    // Row 0 of the type tables has no equation: every run with it crashed.
    {"type ? in an M line", GELVO_NETZ "M B ? 12.0\n", 8, "E0008 : Messwerttyp ? ist unbekannt", nullptr},
    {"type ? with a name in a class line", GELVO_NETZ "s ?(x) 0.1\nM B ?(x) 1\n", 8, "Messwerttyp ?(x) ist unbekannt",
     nullptr},
    {"type ? in a class line", "s ? 0.1\n" GELVO_NETZ, 8, "Messwerttyp ? ist unbekannt", nullptr},
    {"type ? as a line of its own", GELVO_NETZ "? B 1.0\n", 8, "Messwerttyp ? ist unbekannt", nullptr},
    {"type ? with a set as a line of its own", "p x 0 1.0\n" GELVO_NETZ "?(x).x B 1.0\n", 8,
     "Messwerttyp ?(x) ist unbekannt", nullptr},
    {"condition type ?", "p L 0 1.0\n" GELVO_NETZ "B ? L B C\n", 8, "Messwerttyp ? ist unbekannt", nullptr},
    // A negative standard deviation made the search for the scale of the
    // cofactors run for ever.
    {"negative constant part", GELVO_NETZ "s S -.003\n", 1, "Standardabweichung -0.003 ist negativ", nullptr},
    {"negative height class", "s hoe -.005\nH A 1 0\nhoe A 0.1\nhoe A 0.2\n", 1, "Standardabweichung -0.005 ist negativ",
     nullptr},
    {"negative distance-dependent part", "s D 0.002 -.01\n" GELVO_NETZ, 1, "Standardabweichung -0.01 ist negativ", nullptr},
    {"negative own standard deviation", GELVO_NETZ "M B S 100.0 -0.002\n", 1,
     "Zeile 8   : Standardabweichung -0.002 ist negativ", nullptr},
    // Cofactors that are not positive definite (eigenvalues -1.37, 0 and
    // 4.37, the negative one along all three observations), which would give
    // a negative sum of redundancy numbers and so no estimate of the class:
    // refused before the weights are formed, naming the group.
    {"cofactors that are not positive definite",
     "s hoe 0.1\ns hoe(k1) 0.002\nH A 1 0.0\nhoe A -0.0005\nhoe A -0.0009\nhoe(k1) A -0.0006\n"
     "q 3 -2 1\nq 0 1\nq -1\n",
     2,
     "E0002 : Inverse gescheitert; Kofaktoren nicht positiv definit in 3 Beobachtungen (Zeile 4: hoe A, "
     "Zeile 5: hoe A, Zeile 6: hoe(k1) A)",
     "-V"},
    // Angles at a new point far from its start and contradicting distances:
    // the iterations never converge, and the class S flips between about
    // 0.19 m and tens of metres from round to round. The flips are chaotic
    // (an optimised build never settles, a debug build settles after seven
    // rounds), so the case pins the bound: at most 10 rounds, and 10 when the
    // warning says the estimation was broken off.
    {"variance components that never settle",
     "s dT 0.0001\ns S 0.1\ns Ho 1\nP N 00 100.0 0.0\nP E 00 0.0 100.0\nP S 00 -100.0 0.0\n"
     "P W 00 0.0 -100.0\nP U 11 -36.731 3.190\nS U 00 0.0\nM N S 99.7508\nM N S 100.0140\n"
     "dT U S U W 326.8552\ndT U E U S 179.0057\ndT U S U W 107.1893\nHo U 1.230\n",
     0, nullptr, "-V"},
    // A rotation of a transformation 1e300 away (the fuzzer found one of
    // -1e12, 2.7 s): the update brought it into a turn by subtracting whole
    // turns, a step a turn, and a turn is below the last digit of 1e300.
    {"a rotation of a transformation many turns away",
     "s Xg 0.01\ns Yg 0.01\ns Zg 0.01\ns dXg 0.005\ns dYg 0.005\ns dZg 0.005\n"
     "P G1 00 5430000.0 3480000.0\nP G2 11 0 0\nP G3 11 0 0\nH G1 0 310.0\nH G2 1 0.0\nH G3 1 0.0\n"
     "e BESSEL 00 6377397.155 6356078.962818 3.0 500000.0 1.0 0.0\n"
     "T DHDN 0000000 598.1 73.7 418.2 0.000062345679 0.000013888889 1e300 1.0000067000\n.Beobachtungen\n"
     "Xg G2 DHDN BESSEL 4140889.65215\nYg G2 DHDN BESSEL 637803.93470\nZg G2 DHDN BESSEL 4793387.50838\n"
     "dXg G1 G3 DHDN BESSEL 1769.98693\ndYg G1 G3 DHDN BESSEL -1845.89052\ndZg G1 G3 DHDN BESSEL -1293.50083\n"
     ".End\n",
     0, "W0030", nullptr},
};
#undef GELVO_NETZ

const std::vector<std::vector<std::string>> kOptionSets = {
    {"-a", "-i"}, {"-a", "-i", "-f"}, {"-l", "-a"}, {"-8", "-a"}, {"-d", "-a"}, {"-V", "-a", "-i"}, {"-C1", "-a"},
};

class FoundByFuzzing : public ::testing::TestWithParam<int> {};

TEST_P(FoundByFuzzing, EndsWithItsMessage)
{
    const int n = static_cast<int>(kOptionSets.size());
    const Regression& c = kRegressions[GetParam() / n];
    const std::vector<std::string>& options = kOptionSets[static_cast<std::size_t>(GetParam() % n)];
    std::string line;
    for (const std::string& o : options)
        line += " " + o;
    SCOPED_TRACE(std::string(c.what) + " with" + line);
    e2e::Sandbox box;
    box.write("in.nvk", c.text);
    std::vector<std::string> args = {"in.nvk", "-v"};
    args.insert(args.end(), options.begin(), options.end());
    const e2e::Sandbox::Result r = box.run(args, "timeout 60");
    const std::string err = box.read("gelvo.err");
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    const bool reached = c.only == nullptr || std::find(options.begin(), options.end(), c.only) != options.end();
    if (reached) {
        EXPECT_EQ(r.code, c.code) << err;
        if (c.message != nullptr) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        } else {
            const int rounds = e2e::count_of(err, kRound);
            EXPECT_GE(rounds, 2) << err;
            EXPECT_LE(rounds, 10) << err;
            if (err.find(kRoundsBounded) != std::string::npos) {
                EXPECT_EQ(rounds, 10) << err;
            }
        }
        return;
    }
    ASSERT_GE(r.code, 0) << "killed";
    ASSERT_LT(r.code, 124) << "no end in time";
    if (r.code > 0) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "E%04d", r.code);
        EXPECT_TRUE(err.find(tag) != std::string::npos || (r.code == 1 && err.find("Error") != std::string::npos))
            << err;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FoundByFuzzing,
                         ::testing::Range(0, static_cast<int>(std::size(kRegressions) * kOptionSets.size())));

}  // namespace
