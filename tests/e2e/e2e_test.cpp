// The built program on small input files, each run in a fresh directory:
// exit code, the error file and the network summary on standard error.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_gelvo.h"

namespace {

std::string ReadFile(const std::string& path) { return e2e::read_file(path); }

struct Result {
    int code;
    std::string err;     // gelvo.err
    std::string stderr_; // the console
    std::string dir;
    std::shared_ptr<e2e::Sandbox> box;  // keeps the directory while the result is read
};

// Runs gelvo in a new directory with the input text as "netz.nvk"; `args` are
// blank-separated options.
Result RunGelvo(const std::string& input, const std::string& args)
{
    auto box = std::make_shared<e2e::Sandbox>();
    box->write("netz.nvk", input);
    std::vector<std::string> words = {"netz.nvk"};
    for (const std::string& w : e2e::Words(args))
        words.push_back(w);
    const auto run = box->run(words);
    Result r;
    r.code = run.code;
    r.dir = box->dir;
    r.err = box->read("gelvo.err");
    r.stderr_ = run.err;
    r.box = box;
    return r;
}

// The count lines of the summary, without the progress bar and the timings.
std::vector<std::string> Summary(const std::string& console)
{
    std::vector<std::string> lines;
    std::istringstream in(console);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t i = line.find_first_not_of(' ');
        if (i != std::string::npos && std::isdigit(static_cast<unsigned char>(line[i])))
            lines.push_back(line);
    }
    return lines;
}

std::string DataFile(const std::string& name)
{
    return ReadFile(std::string(GELVO_SOURCE_DIR) + "/tests/e2e/data/" + name);
}

TEST(EndToEnd, ExampleNetworkReadsWithItsSummary)
{
    const Result r = RunGelvo(e2e::Example(), "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err.find("E0"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("W0030"), std::string::npos);
    // 4 points, 2 of them new; 2 new heights; 4 stations with one orientation
    // each; per station 3 directions, 3 distances, 3 zenith angles; 4
    // coordinate observations.
    const std::vector<std::string> expect = {
        "   4 Punkte (Gauss-Krueger) (   4 Koord.werte unbekannt)",
        "   4 Hoehenpunkte           (   2 Hoehen unbekannt)",
        "   4 Standpunkte            (   4 Orientierungsunbekannte)",
        "  40 Messwerte ",
        "       12 H          (HorizDirection)",
        "       12 S          (HorizDistance)",
        "       12 V          (VerticalAngle)",
        "        2 Re         (East)",
        "        2 Ho         (North)",
        "  10 Unbekannte",
    };
    EXPECT_EQ(Summary(r.stderr_), expect);
}

struct Network {
    const char* file;
    const char* args;
    std::vector<std::string> summary;
};

TEST(EndToEnd, TextbookNetworksReadWithTheirCounts)
{
    const Network nets[] = {
        // Niemeier: six benchmarks, 6 fixed, nine levelled lines from five set-ups.
        {"niemeier_hoehe.nvk", "",
         {"   6 Punkte (Gauss-Krueger) (   0 Koord.werte unbekannt)",
          "   6 Hoehenpunkte           (   5 Hoehen unbekannt)",
          "   5 Standpunkte            (   0 Orientierungsunbekannte)", "   9 Messwerte ",
          "        9 h          (Height)", "   5 Unbekannte"}},
        // Niemeier: Z108 and Z110 new, seven directions and seven distances.
        {"niemeier_richtung.nvk", "",
         {"   6 Punkte (Gauss-Krueger) (   4 Koord.werte unbekannt)",
          "   2 Standpunkte            (   2 Orientierungsunbekannte)", "  14 Messwerte ",
          "        7 H          (HorizDirection)", "        7 S          (HorizDistance)",
          "   6 Unbekannte"}},
        // Strang/Borre: six distances; free network: every datum point's
        // coordinates are unknowns.
        {"strangborre_frei.nvk", "-f",
         {"   4 Punkte (Gauss-Krueger) (   8 Koord.werte unbekannt)",
          "   3 Standpunkte            (   0 Orientierungsunbekannte)", "   6 Messwerte ",
          "        6 S          (HorizDistance)", "   8 Unbekannte"}},
        {"strangborre_frei.nvk", "",
         {"   4 Punkte (Gauss-Krueger) (   0 Koord.werte unbekannt)",
          "   3 Standpunkte            (   0 Orientierungsunbekannte)", "   6 Messwerte ",
          "        6 S          (HorizDistance)", "   0 Unbekannte"}},
        // Wolf: point P new in all three coordinates, four slope distances.
        {"wolf_raum.nvk", "",
         {"   5 Punkte (Gauss-Krueger) (   2 Koord.werte unbekannt)",
          "   5 Hoehenpunkte           (   1 Hoehen unbekannt)",
          "   4 Standpunkte            (   0 Orientierungsunbekannte)", "   4 Messwerte ",
          "        4 D          (Distance)", "   3 Unbekannte"}},
    };
    for (const Network& n : nets) {
        const Result r = RunGelvo(DataFile(n.file), n.args);
        EXPECT_EQ(r.code, 0) << n.file << r.err;
        EXPECT_EQ(Summary(r.stderr_), n.summary) << n.file << " " << n.args;
    }
}

TEST(EndToEnd, DiskTablesGiveTheSameSummary)
{
    for (const char* file : {"niemeier_richtung.nvk", "niemeier_hoehe.nvk"}) {
        const std::string text = DataFile(file);
        const Result memory = RunGelvo(text, "");
        const Result disk = RunGelvo(text, "-C2");
        EXPECT_EQ(disk.code, 0) << disk.err;
        EXPECT_EQ(Summary(disk.stderr_), Summary(memory.stderr_)) << file;
        // The point table went to disk.
        EXPECT_TRUE(std::ifstream(disk.dir + "/PUNKT.IDX").good()) << file;
        EXPECT_FALSE(std::ifstream(memory.dir + "/PUNKT.IDX").good()) << file;
    }
}

TEST(EndToEnd, SixDiskTablesAtMost)
{
    // Each line kind reaches -C1; with ten point lines the two name tables
    // would be the seventh and eighth disk table.
    std::string six = "S 0 0 0\nM 1 S 10\n";
    for (int i = 0; i < 3; ++i)
        six += "P p" + std::to_string(i) + " 0 1 2\nH h" + std::to_string(i) + " 0 1\nK k" +
               std::to_string(i) + " 0 1 2 3\n";
    const Result r6 = RunGelvo(six, "-C1");
    EXPECT_EQ(r6.code, 0) << r6.err;
    EXPECT_EQ(Summary(r6.stderr_), Summary(RunGelvo(six, "").stderr_));
    // Seven tables bound for disk: the six with the most lines go there, the
    // seventh stays in memory, and the run reads what memory tables read.
    const std::string seven = six + "P p9 0 1 2\n";
    const Result r7 = RunGelvo(seven, "-C1");
    EXPECT_EQ(r7.code, 0) << r7.err;
    EXPECT_EQ(Summary(r7.stderr_), Summary(RunGelvo(seven, "").stderr_));
    int onDisk = 0;
    for (const char* stem : {"PUNKT", "HOEHEN", "PKTXY", "MWERT", "STDPKTE", "NAMEN", "NAMENX"})
        onDisk += std::ifstream(r7.dir + "/" + stem + ".DAT").good() ? 1 : 0;
    EXPECT_EQ(onDisk, 6);
    EXPECT_FALSE(std::ifstream(r7.dir + "/STDPKTE.DAT").good());
}

TEST(EndToEnd, WindowsLineEndsReadAlike)
{
    std::string text = DataFile("niemeier_richtung.nvk");
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    EXPECT_EQ(Summary(RunGelvo(crlf, "").stderr_), Summary(RunGelvo(text, "").stderr_));
}

struct BadFile {
    const char* text;
    int code;
    const char* err;  // in gelvo.err
};

TEST(EndToEnd, BadFilesStopWithTheirMessageAndLine)
{
    const BadFile cases[] = {
        {"; Punkt\nP 1 0 1 2\nP 2 0 100\n", 51, "E0051 : 5 Eingabefelder erwartet in Zeile    3 "},
        {"s Xyz 0.1\n", 8, "E0008 : Messwerttyp Xyz ist unbekannt in Zeile    1 "},
        {"P 1 0 1 2\nP 1 0 3 4\n", 4, "E0004 : Key '         0' doppelt in AVL-Tree? in Zeile    2 "},
        {"s S 0.0\n", 121, "E0121 : Standardabweichung a prior darf nicht 0.0 sein in Zeile    1 "},
        {"\n\nGWDS\n", 51, "E0051 : 2 Eingabefelder erwartet in Zeile    3 "},
        {"Re(x) 1 10.0\n", 9, "E0009 : Parameter Re(x) unbekannt in Zeile    1 "},
        {"Ho 1\n", 10, "E0010 : Messwert erwartet in Zeile    1 "},
    };
    for (const BadFile& c : cases) {
        const Result r = RunGelvo(c.text, "");
        EXPECT_EQ(r.code, c.code) << c.text;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.text << "\n" << r.err;
    }
}

TEST(EndToEnd, OverlongLineIsRefusedWithItsNumber)
{
    // 4097 characters make a line; the rest of a longer one is never a line
    // of its own, and the error names the line before the one after it.
    const std::string text = "P 1 0 1 2\n;" + std::string(5000, 'x') + "\nP 1 0 1\n";
    const Result r = RunGelvo(text, "");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Error in Zeile 2   : Zeile l\xe4" "nger als 4097 Zeichen"), std::string::npos) << r.err;
}

TEST(EndToEnd, DebugRunWritesTheCofactorsAsMatlab)
{
    const Result r = RunGelvo("S 1 0 0\nM 2 S 10\nM 3 S 20\nq 4 0.5\nq 2\n", "-D -v");
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string m = ReadFile(r.dir + "/qq.m");
    EXPECT_EQ(m.rfind("Xqq=[", 0), 0u) << m;
    std::istringstream in(m.substr(5));
    double q[4] = {};
    for (double& x : q)
        in >> x;
    EXPECT_EQ(q[0], 4.0);
    EXPECT_EQ(q[1], 0.5);
    EXPECT_EQ(q[2], 0.0);  // the lower triangle is not written by the input
    EXPECT_EQ(q[3], 2.0);
}

TEST(EndToEnd, MissingInputFile)
{
    e2e::Sandbox box;
    EXPECT_EQ(box.run({"fehlt.nvk"}).code, 28);
    EXPECT_NE(box.read("gelvo.err").find("E0028 : 'fehlt.nvk'"), std::string::npos);
}

}  // namespace
