// The files of whole runs: no output is opened over a file the run reads,
// every write that fails ends the run with a message, file names built from
// names of the input stay plain names in the working directory, and the
// messages of a run reach the console and name the line they concern.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_gelvo.h"
#include "tests/plot/tovrml.h"

namespace {

using e2e::Example;
using e2e::RunIn;
using e2e::Sandbox;
using e2e::Skeleton;

constexpr const char* kTemplate = "C $(P(C).re) $(P(C).ho)\n";

// The bundled example with a model whose output is `output`, its template
// and the skeleton, in a fresh directory.
void WriteExample(const Sandbox& box, const std::string& output)
{
    box.write("in.nvk", ".Modell File=t.tpl Output=" + output + "\n" + Example());
    box.write("t.tpl", kTemplate);
    box.write("control.skel", Skeleton());
}

// An output named like a file the run reads, or will read later in the
// run, is refused with message 28 naming it; the input, the template and
// the skeleton keep every byte. The error file and the log open before
// the input, its templates and the skeleton are read, the listing before
// the templates and the skeleton: they are refused all the same.
TEST(ReadFiles, AnOutputOverAFileTheRunReadsIsRefused)
{
    struct Case {
        std::vector<std::string> options;
        const char* env;
        const char* modelOutput;
        const char* refused;
    };
    const Case cases[] = {
        {{"-oin.nvk"}, "", "m.out", "in.nvk"},
        {{"-pin.nvk"}, "", "m.out", "in.nvk"},
        {{"-Xin.nvk"}, "", "m.out", "in.nvk"},
        {{"-3in.nvk"}, "", "m.out", "in.nvk"},
        {{}, "", "in.nvk", "in.nvk"},
        {{"-3control.skel"}, "", "m.out", "control.skel"},
        {{"-o,in.nvk"}, "", "m.out", "in.nvk"},
        {{}, "GELVOERR=in.nvk", "m.out", "in.nvk"},
        {{}, "", "t.tpl", "t.tpl"},
        {{"-o./in.nvk"}, "", "m.out", "./in.nvk"},
        {{"-olink.nvk"}, "", "m.out", "link.nvk"},
        {{"-ot.tpl"}, "", "m.out", "t.tpl"},
        {{"-ocontrol.skel", "-3"}, "", "m.out", "control.skel"},
        {{"-oout.lst,t.tpl"}, "", "m.out", "t.tpl"},
        {{}, "GELVOERR=t.tpl", "m.out", "t.tpl"},
        {{"-3"}, "GELVOERR=control.skel", "m.out", "control.skel"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        WriteExample(box, c.modelOutput);
        ASSERT_EQ(symlink("in.nvk", box.path("link.nvk").c_str()), 0);
        const std::string input = box.read("in.nvk");
        std::vector<std::string> args = {"in.nvk", "-a", "-v"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Sandbox::Result r = box.run(args, c.env);
        const std::string trace = (c.options.empty() ? std::string(c.env) : c.options[0]) + " " + c.modelOutput;
        SCOPED_TRACE(trace);
        EXPECT_EQ(r.code, 28);
        // Before the error file is open, messages go to standard error.
        const std::string err = std::string(c.env).rfind("GELVOERR", 0) == 0 ? r.err : box.read("gelvo.err");
        EXPECT_NE(err.find(std::string("E0028 : '") + c.refused + "' ist "), std::string::npos) << err;
        EXPECT_EQ(box.read("in.nvk"), input);
        EXPECT_EQ(box.read("t.tpl"), kTemplate);
        EXPECT_EQ(box.read("control.skel"), Skeleton());
        // A refused world leaves no layer of its scene behind.
        EXPECT_FALSE(e2e::exists(box.path("toc_kachsen.wrl")));
    }
}

// A file that is no input of this run is written as before, also when its
// name is another run's input.
TEST(ReadFiles, OtherFilesAreWrittenAsBefore)
{
    Sandbox box;
    WriteExample(box, "m.out");
    box.write("other.nvk", "old\n");
    const Sandbox::Result r = box.run({"in.nvk", "-a", "-v", "-oother.nvk", "-3", "-X"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    EXPECT_NE(box.read("other.nvk").find("Freiheitsgrade"), std::string::npos);
    EXPECT_EQ(box.read("m.out").rfind("C 1199.", 0), 0u) << box.read("m.out");
}

// A circle, a sphere and a plane for the plot and the scene, with names
// that hold '/', '\' and dots.
std::string HostileShapes()
{
    std::string text = e2e::read_file(GELVO_SOURCE_DIR "/tests/e2e/data/scene_shapes.nvk");
    auto rename = [&text](const std::string& from, const std::string& to) {
        for (std::size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
            text.replace(p, from.size(), to);
    };
    rename(" r1 ", " r/1 ");
    rename(" e1 ", " /../e ");
    rename("S1", "/../../x");
    return text +
           "s Kreis 0.001\nP /../../k 00 5000 1000\nP C1 00 5010.002 1000\nP C2 00 5000 1010.003\n"
           "P C3 00 4990 1000\np .. 1 10\n"
           ".Beobachtungen\nKreis .. /../../k C1 0\nKreis .. /../../k C2 0\nKreis .. /../../k C3 0\n.End\n";
}

// Every file of -p and -3 lands in the working directory under a plain
// name, also where a folder of the name's first part exists; the scene
// ends with its table of contents and the XML export after it.
TEST(PlainNames, HostileNamesWriteOnlyPlainFilesInTheWorkingDirectory)
{
    Sandbox box;
    namespace fs = std::filesystem;
    const fs::path work = fs::path(box.dir) / "work";
    fs::create_directories(work / "kugel-abstaende-");
    fs::create_directories(work / "gelvo.kugel_r");
    fs::create_directories(work / "gelvo.kreis_");
    e2e::write_file((work / "netz.nvk").string(), HostileShapes());
    e2e::write_file((work / "control.skel").string(), Skeleton());
    e2e::write_file((work / "modell.tpl").string(), "#VRML V2.0 utf8\n");
    const int code = RunIn(work.string(), {"netz.nvk", "-v", "-p", "-Psvg", "-3", "-R", "-X"},
                           "> stdout.txt 2> stderr.txt");
    ASSERT_EQ(code, 0) << e2e::read_file((work / "gelvo.err").string());
    for (const auto& entry : fs::recursive_directory_iterator(box.dir)) {
        const fs::path rel = fs::relative(entry.path(), work);
        EXPECT_FALSE(rel.empty() || *rel.begin() == "..") << entry.path();
        EXPECT_EQ(std::distance(rel.begin(), rel.end()), 1) << entry.path();
    }
    for (const char* name : {"toc_kugel-abstaende-_.._.._x.wrl", "toc_ebene-abstaende-_.._.._x.wrl",
                             "gelvo.kugel_r_1.residuum", "gelvo.kugel_r2.residuum", "gelvo.ebene__.._e.residuum",
                             "gelvo.kreis__.._.._k_...residuum", "toc.wrl", "xmlgelvo.xml"})
        EXPECT_TRUE(fs::is_regular_file(work / name)) << name;
    // The names themselves stay in what the files show.
    EXPECT_NE(e2e::read_file((work / "toc.wrl").string()).find("v_Kugel (/../../x)"), std::string::npos);
    EXPECT_EQ(e2e::read_file((work / "gelvo.kreis__.._.._k_...residuum").string()).rfind("C1 0.000000 0.002000\n", 0),
              0u);
}

// The first words of the lines of a text.
std::vector<std::string> Names(const std::string& text)
{
    std::vector<std::string> names;
    for (const std::string& line : e2e::Lines(text))
        names.push_back(line.substr(0, line.find(' ')));
    return names;
}

// Two names of the input that make one file name keep a file each: circle
// centre A_B with radius C and centre A with radius B_C, spheres and planes
// of the sets r/1 and r_1, e/1 and e_1. The second file gets a number
// before its extension.
TEST(PlainNames, NamesThatComeOutAlikeKeepAFileEach)
{
    Sandbox box;
    box.write("in.nvk",
              "s Kreis 0.001\ns Kugel 0.001\ns Ebene 0.001\n"
              "p C 1 10\np B_C 1 20\np r/1 0 5.0\np r_1 0 5.0\np e/1 0 0 0 0.01\np e_1 0 0 0 0.01\n"
              "P A_B 00 5000 1000\nP P1 11 5010.002 1000\nP P2 11 5000 1010.003\nP P3 11 4990 1000\n"
              "P A 00 6000 1000\nP Q1 11 6020.005 1000\nP Q2 11 6000 1020\nP Q3 11 5980 1000\n"
              "P M 00 7000 1000\nH M 0 100\nP K1 00 7000 1005.002\nH K1 0 100\nP K3 00 7000 994.997\nH K3 0 100\n"
              "P E1 00 8010 1000\nH E1 0 100.001\nP E2 00 8010 1010\nH E2 0 99.999\nP E3 00 8020 1000\nH E3 0 100\n"
              "P G1 00 8030 1000\nH G1 0 100.004\nP G2 00 8030 1010\nH G2 0 100\nP G3 00 8040 1000\nH G3 0 100\n"
              ".Beobachtungen\nKreis C A_B P1 0\nKreis C A_B P2 0\nKreis C A_B P3 0\n"
              "Kreis B_C A Q1 0\nKreis B_C A Q2 0\nKreis B_C A Q3 0\nKugel r/1 M K1 0.0\nKugel r_1 M K3 0.0\n"
              "Ebene e/1 E1 0.0\nEbene e/1 E2 0.0\nEbene e/1 E3 0.0\nEbene e_1 G1 0.0\nEbene e_1 G2 0.0\n"
              "Ebene e_1 G3 0.0\n.End\n");
    box.write("control.skel", Skeleton());
    const Sandbox::Result r = box.run({"in.nvk", "-p", "-Psvg", "-3"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    struct Pair {
        const char* first;
        const char* second;
        std::vector<std::string> one, other;  // the point names of each shape
    };
    const Pair pairs[] = {
        {"gelvo.kreis_A_B_C.residuum", "gelvo.kreis_A_B_C-2.residuum", {"P1", "P2", "P3"}, {"Q1", "Q2", "Q3"}},
        {"gelvo.kugel_r_1.residuum", "gelvo.kugel_r_1-2.residuum", {"K1"}, {"K3"}},
        {"gelvo.ebene_e_1.residuum", "gelvo.ebene_e_1-2.residuum", {"E1", "E2", "E3"}, {"G1", "G2", "G3"}},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.first);
        const std::vector<std::string> a = Names(box.read(p.first)), b = Names(box.read(p.second));
        EXPECT_TRUE((a == p.one && b == p.other) || (a == p.other && b == p.one)) << box.read(p.first);
        // The console says where the second went.
        EXPECT_NE(r.err.find(std::string("'") + p.first + "' -> '" + p.second + "'"), std::string::npos) << r.err;
    }
    // Each residual is the one of its own circle: P1 2 mm and Q1 5 mm
    // outside their radius, due north of the centre.
    const std::string circles = box.read("gelvo.kreis_A_B_C.residuum") + box.read("gelvo.kreis_A_B_C-2.residuum");
    EXPECT_NE(circles.find("P1 0.000000 0.002000\n"), std::string::npos) << circles;
    EXPECT_NE(circles.find("Q1 0.000000 0.005000\n"), std::string::npos) << circles;
}

// A system named "world" makes its sphere layer the name of the layer of
// the network's own frame: both layers keep a file, and the world loads
// each of them.
TEST(PlainNames, ASystemNamedLikeALayerKeepsItsOwnLayer)
{
    Sandbox box;
    std::string input = e2e::read_file(GELVO_SOURCE_DIR "/tests/e2e/data/scene_shapes.nvk");
    for (std::size_t p = input.find("S1"); p != std::string::npos; p = input.find("S1", p))
        input.replace(p, 2, "world");
    box.write("in.nvk", input);
    box.write("modell.tpl", "#VRML V2.0 utf8\n");
    box.write("control.skel", Skeleton());
    const Sandbox::Result r = box.run({"in.nvk", "-v", "-3"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    const std::string toc = box.read("toc.wrl");
    EXPECT_NE(toc.find("Inline{url [\"toc_kugel-abstaende-world.wrl\"]}"), std::string::npos);
    EXPECT_NE(toc.find("Inline{url [\"toc_kugel-abstaende-world-2.wrl\"]}"), std::string::npos);
    // Q1 of the system and K1 of the network's own frame, each in its layer.
    EXPECT_NE(box.read("toc_kugel-abstaende-world.wrl").find("2008.000000 100.000000 -5000.000000"),
              std::string::npos);
    EXPECT_NE(box.read("toc_kugel-abstaende-world-2.wrl").find("1007.000000 100.000000 -5000.000000"),
              std::string::npos);
    EXPECT_TRUE(vrmlcheck::ParsesCleanly(box.path("toc.wrl")));
}

// The camera files are named after the input's own name and written into
// the working directory: with the input /dev/stdin (a file led in) they
// are stdin.radial and stdin.residuum, and nothing is made in /dev; with an
// input in another folder they stay beside the other files of the run.
TEST(PlainNames, FilesNamedAfterTheInputAreWrittenInTheWorkingDirectory)
{
    Sandbox box;
    box.write("in.nvk", Example());
    const std::string cmd = "cd '" + box.dir + "' && '" GELVO_BIN "' /dev/stdin -v -p < in.nvk > out.txt 2> err.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << box.read("gelvo.err");
    EXPECT_TRUE(e2e::exists(box.path("stdin.radial")));
    EXPECT_TRUE(e2e::exists(box.path("stdin.residuum")));
    EXPECT_FALSE(e2e::exists("/dev/stdin.radial"));
    EXPECT_FALSE(e2e::exists("/dev/stdin.residuum"));

    ASSERT_EQ(mkdir(box.path("sub").c_str(), 0755), 0);
    box.write("sub/net.nvk", Example());
    const Sandbox::Result r = box.run({"sub/net.nvk", "-v", "-p"});
    ASSERT_EQ(r.code, 0) << box.read("gelvo.err");
    EXPECT_TRUE(e2e::exists(box.path("net.nvk.radial")));
    EXPECT_TRUE(e2e::exists(box.path("net.nvk.residuum")));
    EXPECT_FALSE(e2e::exists(box.path("sub/net.nvk.radial")));
}

// Each output on a full device ends the run with message 28 naming it and
// the system's reason: the options' files, the model file, the files
// written beside them and the matrix files of -D. A write that fails is
// never a success.
TEST(FullDevice, EveryOutputOnAFullDeviceEndsWith28)
{
    struct Case {
        std::vector<std::string> options;
        const char* modelOutput;
        const char* full;  // made a link to /dev/full when it is no device itself
        const char* input;  // "" the example with its model
    };
    const Case cases[] = {
        {{"-a", "-o/dev/full"}, "m.out", "/dev/full", ""},
        {{"-a", "-n", "-oout.lst,/dev/full"}, "m.out", "/dev/full", ""},
        {{"-a", "-p/dev/full"}, "m.out", "/dev/full", ""},
        {{"-a", "-X/dev/full"}, "m.out", "/dev/full", ""},
        {{"-a", "-3/dev/full"}, "m.out", "/dev/full", ""},
        {{"-a"}, "/dev/full", "/dev/full", ""},
        {{"-a", "-3"}, "m.out", "toc_gk3d.wrl", ""},
        {{"-a", "-3"}, "m.out", "qxx.txt", ""},
        {{"-a", "-D"}, "m.out", "qxx.m", ""},
        {{"-a", "-l"}, "m.out", "a.tmp", ""},
        {{"-p"}, "m.out", "gelvo.kreis_12_3_R_1.residuum", "circle"},
        {{"-3", "-R"}, "m.out", "gelvo.kugel_r1.residuum", "shapes"},
    };
    const std::string circle =
        "s Kreis 0.001\nP 12/3 00 5000 1000\nP P1 11 5010.002 1000\nP P2 11 5000 1010.003\nP P3 11 4990 1000\n"
        "p R\\1 1 10\n.Beobachtungen\nKreis R\\1 12/3 P1 0\nKreis R\\1 12/3 P2 0\nKreis R\\1 12/3 P3 0\n.End\n";
    for (const Case& c : cases) {
        Sandbox box;
        WriteExample(box, c.modelOutput);
        if (std::string(c.input) == "circle")
            box.write("in.nvk", circle);
        if (std::string(c.input) == "shapes") {
            box.write("in.nvk", e2e::read_file(GELVO_SOURCE_DIR "/tests/e2e/data/scene_shapes.nvk"));
            box.write("modell.tpl", kTemplate);
        }
        if (c.full[0] != '/') {
            ASSERT_EQ(symlink("/dev/full", box.path(c.full).c_str()), 0);
        }
        std::vector<std::string> args = {"in.nvk", "-v", "-oout.lst"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Sandbox::Result r = box.run(args);
        SCOPED_TRACE(c.full + std::string(" ") + c.options.back());
        EXPECT_EQ(r.code, 28);
        // The model file's message names its .Modell line.
        const std::string err = box.read("gelvo.err");
        EXPECT_NE(err.find(std::string("E0028 : '") + c.full + "' No space left on device"), std::string::npos)
            << err;
        EXPECT_EQ(err.find("W0030"), std::string::npos);
    }
}

// Standard output and the error file on a full device: the run ends with
// message 28; for the error file the message goes to standard error, with
// -v too, and the message that ended the run is not lost with it.
TEST(FullDevice, StandardOutputAndTheErrorFile)
{
    Sandbox box;
    WriteExample(box, "m.out");
    EXPECT_EQ(RunIn(box.dir, {"in.nvk", "-a", "-v"}, "> /dev/full 2> stderr.txt"), 28);
    std::string err = box.read("gelvo.err");
    EXPECT_NE(err.find("E0028 : 'Standardausgabe' No space left on device.  \n"), std::string::npos) << err;
    EXPECT_EQ(err.find("W0030"), std::string::npos);
    // The input form goes to standard output too.
    EXPECT_EQ(RunIn(box.dir, {"in.nvk", "-v"}, "> /dev/full 2> stderr.txt"), 28);
    EXPECT_NE(box.read("gelvo.err").find("E0028 : 'Standardausgabe' No space left on device"), std::string::npos);

    for (const char* quiet : {"-v", "-a"}) {
        SCOPED_TRACE(quiet);
        const Sandbox::Result r = box.run({"in.nvk", "-a", quiet, "-oout.lst"}, "GELVOERR=/dev/full");
        EXPECT_EQ(r.code, 28);
        EXPECT_NE(r.err.find("\nE0028 : '/dev/full' No space left on device.  \n"), std::string::npos) << r.err;
    }
    const Sandbox::Result r = box.run({"in.nvk", "-a", "-v", "-ono/such/dir/x.lst"}, "GELVOERR=/dev/full");
    EXPECT_EQ(r.code, 28);
    EXPECT_NE(r.err.find("E0028 : 'no/such/dir/x.lst' No such file or directory.  \n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("E0028 : '/dev/full' No space left on device"), std::string::npos) << r.err;
}

// Free-text errors reach the console as the numbered ones do, ended by a
// line feed, and -v silences them there; the error file has them always.
// Coincident new points without -n, the commonest slip, name the line of
// the observation; a negative standard deviation the line being read.
TEST(Messages, FreeTextErrorsReachStandardError)
{
    struct Case {
        const char* input;
        const char* text;
    };
    const Case cases[] = {
        {"s S 0.001\nP A 00 0 0\nP B 11 0 0\n.Beobachtungen\nS A 10 0.0 0.0\nM B S 100.0\n.End\n",
         "Error in Zeile 6   : Ableitung nicht endlich (NaN): fallen Punkte zusammen?"},
        {"s S -0.001\nP A 00 0 0\n", "Error in Zeile 1   : Standardabweichung -0.001 ist negativ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Sandbox box;
        box.write("n.nvk", c.input);
        Sandbox::Result r = box.run({"n.nvk", "-a"});
        EXPECT_EQ(r.code, 1);
        const std::string line = std::string("\n") + c.text + "\n";
        ASSERT_GE(r.err.size(), line.size());
        EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line) << r.err;
        EXPECT_NE(box.read("gelvo.err").find(c.text), std::string::npos);
        r = box.run({"n.nvk", "-a", "-v"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(box.read("gelvo.err").find(c.text), std::string::npos);
    }
}

// Once the input is read, messages name no input line, or the line they
// concern: a model's template and output its .Modell line.
TEST(Messages, AfterReadingMessagesNameTheirOwnLine)
{
    Sandbox box;
    WriteExample(box, "m.out");
    Sandbox::Result r = box.run({"in.nvk", "-a", "-v", "-oout.lst"});
    ASSERT_EQ(r.code, 0);
    std::string err = box.read("gelvo.err");
    EXPECT_NE(err.find("\nW0030 :  ("), std::string::npos) << err;

    // The models stand first; the old line of every message was the last.
    box.write("in.nvk", ".Modell File=fehlt.tpl Output=m.out\n.Modell File=t.tpl Output=in.nvk\n" + Example());
    r = box.run({"in.nvk", "-a", "-v", "-oout.lst"});
    EXPECT_EQ(r.code, 28);
    err = box.read("gelvo.err");
    EXPECT_NE(err.find("E0028 : 'fehlt.tpl' No such file or directory in Zeile    1 \n.  \n"), std::string::npos) << err;
    box.write("fehlt.tpl", "");
    r = box.run({"in.nvk", "-a", "-v", "-oout.lst"});
    EXPECT_EQ(r.code, 28);
    err = box.read("gelvo.err");
    EXPECT_NE(err.find("E0028 : 'in.nvk' ist die Eingabedatei in Zeile    2 \n.  \n"), std::string::npos) << err;
}

// -3 without a skeleton stops before it writes any layer, and names no line.
TEST(Messages, AMissingSkeletonLeavesNoLayers)
{
    Sandbox box;
    box.write("in.nvk", Example());
    const Sandbox::Result r = box.run({"in.nvk", "-a", "-v", "-oout.lst", "-3"});
    EXPECT_EQ(r.code, 28);
    EXPECT_NE(box.read("gelvo.err").find("E0028 : 'control.skel' No such file or directory.  \n"), std::string::npos)
        << box.read("gelvo.err");
    for (const auto& entry : std::filesystem::directory_iterator(box.dir))
        EXPECT_NE(entry.path().extension(), ".wrl") << entry.path();
    EXPECT_FALSE(e2e::exists(box.path("qxx.txt")));
}

// A .Modell key whose value does not follow its '=' at once names the line
// and says the value is missing; nothing is written.
TEST(Messages, AModellKeyWithoutItsValueNamesTheLine)
{
    struct Case {
        const char* line;
        const char* key;
    };
    const Case cases[] = {
        {".Modell File = t.tpl Output=m.out", "File"},
        {".Modell Output=m.out File=", "File"},
        {".Modell File=t.tpl Output= Typ=VRML", "Output"},
        {".Modell File=t.tpl Output=m.out Typ =", "Typ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Sandbox box;
        box.write("in.nvk", "P A 00 1 2\n" + std::string(c.line) + "\nP B 00 3 4\n");
        box.write("t.tpl", kTemplate);
        const Sandbox::Result r = box.run({"in.nvk", "-v"});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(box.read("gelvo.err").find(std::string("\nError in Zeile 2   : .Modell: der Wert von '") + c.key +
                                             "' fehlt"),
                  std::string::npos)
            << box.read("gelvo.err");
        EXPECT_FALSE(e2e::exists(box.path("m.out")));
        EXPECT_EQ(box.read("t.tpl"), kTemplate);
    }
}

// A file name too long for its model entry is refused with its line: cut,
// it would name another file, and that file would be written.
TEST(Messages, AModellFileNameTooLongForItsEntryNamesTheLine)
{
    const std::string name(300, 'x');
    for (const std::string key : {"Output", "File"}) {
        SCOPED_TRACE(key);
        Sandbox box;
        box.write("in.nvk", "P A 00 1 2\n.Modell File=t.tpl Output=m.out " + key + "=" + name + "\nP B 00 3 4\n");
        box.write("t.tpl", kTemplate);
        const Sandbox::Result r = box.run({"in.nvk", "-v"});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(box.read("gelvo.err").find("\nError in Zeile 2   : .Modell: der Wert von '" + key +
                                             "' ist l\xe4" "nger als 255 Zeichen"),
                  std::string::npos)
            << box.read("gelvo.err");
        EXPECT_FALSE(e2e::exists(box.path(name.substr(0, 255))));
        EXPECT_FALSE(e2e::exists(box.path("m.out")));
    }
}

}  // namespace
