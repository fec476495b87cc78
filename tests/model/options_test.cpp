/*
 * Feeds made-up command lines to LeseOpt and checks the global option variables it leaves behind.
 * Those globals outlive a call, so a value set by one command line is still there for the next;
 * tests that depend on a starting value set it first, and a few put it back at the end. Command
 * lines that must end the run go through EXPECT_EXIT, whose child process keeps its changes away
 * from the later tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MAT/matfile.h"
#include "model/options.h"
#include "model/plotsettings.h"
#include "ndx/recfile.h"
#include "support/alloc.h"
#include "support/getopt.h"
#include "support/messages.h"
#include "support/patterns.h"
#include "tests/e2e/run_gelvo.h"

namespace {

// Reads a command line through the driver's option reading.
void read_options(std::vector<std::string> words)
{
    // The static's initialiser runs on the first call only, so a style sheet name set by a later
    // -X is not put back to this default.
    static const bool patterns = (InitPatternSupport(), gXSLFileName = dynstring("xmlgelvo.xsl"), true);
    (void)patterns;
    words.insert(words.begin(), "gelvo");
    std::vector<char*> argv;
    // The pointers refer to the strings inside words, so the program name must be inserted before
    // this loop: a later insert could move the strings and leave argv dangling.
    for (auto& w : words)
        argv.push_back(&w[0]);
    init_getopt(1, 0, '-');
    LeseOpt(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, FlagsAndValues)
{
    // Significance levels are given in percent: -V10 yields 0.1 and -T1 yields 0.01. The word -fgt
    // sets three flags at once.
    read_options({"net.nvk", "-a", "-l2.5", "-d", "-C100", "-c20", "-V10", "-T1", "-P", "-fgt"});
    EXPECT_EQ(CacheSize, 20);
    EXPECT_TRUE(isAusgleichung);
    EXPECT_TRUE(isL1Norm);
    EXPECT_DOUBLE_EQ(L1Test, 2.5);
    EXPECT_TRUE(isDataSnoop);
    EXPECT_DOUBLE_EQ(GWDS, 3.6);
    EXPECT_EQ(MaxAvlAnz, 100);
    EXPECT_TRUE(isVarianzkomp);
    EXPECT_DOUBLE_EQ(FTest_alpha, 0.1);
    EXPECT_DOUBLE_EQ(TTest_alpha, 0.01);
    EXPECT_TRUE(isFrei);
    EXPECT_TRUE(isTeilspur);
    EXPECT_TRUE(isGesamtspur);
    EXPECT_FALSE(isNoDatumRotation);
}

TEST(Options, PlotFileAsSeparateWordIsPassedOver)
{
    // Only a name attached to -p is taken; after a lone -p the name is TMP.PLT and the next word
    // is skipped.
    read_options({"net.nvk", "-p", "my.plt"});
    EXPECT_TRUE(isPlot);
    EXPECT_STREQ(PlotName, "TMP.PLT");
    read_options({"net.nvk", "-pnet.plt"});
    EXPECT_STREQ(PlotName, "net.plt");
}

TEST(Options, SceneNameDoesNotSwitchOnSimulation)
{
    isSimulation = false;
    read_options({"net.nvk", "-3scene.wrl"});
    EXPECT_TRUE(isPlot3D);
    EXPECT_STREQ(PlotName3D, "scene.wrl");
    EXPECT_FALSE(isSimulation);
}

TEST(Options, GroupedLettersEndAtALetterWithValue)
{
    isNaeherung = isPolyMode = isNoPoly = false;
    // The flag may already be set by an earlier command line, so the test compares with its
    // previous value instead of expecting false.
    bool quiet = isQuit;
    read_options({"net.nvk", "-anY"});
    EXPECT_TRUE(isNaeherung);
    EXPECT_TRUE(isNoPoly);
    EXPECT_FALSE(isPolyMode);
    // 'n' takes the rest of its word, so -anv does not make the run quiet.
    read_options({"net.nvk", "-anv"});
    EXPECT_EQ(isQuit, quiet);
}

TEST(Options, PlotFormats)
{
    struct Case {
        const char* word;
        int type;
    } cases[] = {{"-Phpgl", 1}, {"-PHPGL", 1}, {"-Psvg", 2}, {"-Ppostscript", 3}, {"-Pps", 3}, {"-PTOP50", 4},
                 {"-Ptop50", 4}};
    for (const Case& c : cases) {
        read_options({"net.nvk", c.word});
        EXPECT_EQ(gPlotType, c.type) << c.word;
    }
    gPlotType = 1;
}

TEST(OptionsDeath, BadValues)
{
    EXPECT_EXIT(read_options({"net.nvk", "-Pundefiend"}), ::testing::ExitedWithCode(66),
                "Plot-Format 'undefiend' unbekannt\\.");
    EXPECT_EXIT(read_options({"net.nvk", "-Pjpeg"}), ::testing::ExitedWithCode(66), "'jpeg'");
    // These options need their value in the same word; a separate "100" does not count, and the
    // run ends with code 7.
    for (const char* w : {"-C", "-c", "-T"})
        EXPECT_EXIT(read_options({"net.nvk", w, "100"}), ::testing::ExitedWithCode(7), "Option '.' falsch") << w;
}

TEST(Options, BinaryMatrixFiles)
{
    FileMode = 1;
    read_options({"net.nvk", "-ab"});
    EXPECT_EQ(FileMode, 2);
    FileMode = 1;
}

TEST(Options, CommaLists)
{
    // Known starting values show which fields an empty list entry leaves alone: "-i,5" changes
    // only the second maxIter, and "-I0.001,,1e-8" skips the second threshold.
    for (Iteration& it : Iterationen)
        it = Iteration{10, 1e-6, 0, 0.0};
    isIteration = false;
    read_options({"net.nvk", "-i,5", "-I0.001,,1e-8"});
    EXPECT_TRUE(isIteration);
    EXPECT_EQ(Iterationen[0].maxIter, 10);
    EXPECT_EQ(Iterationen[1].maxIter, 5);
    EXPECT_DOUBLE_EQ(Iterationen[0].threshold, 0.001);
    EXPECT_DOUBLE_EQ(Iterationen[1].threshold, 1e-6);
    EXPECT_DOUBLE_EQ(Iterationen[2].threshold, 1e-8);

    // The first -Y value is scaled, 50 giving 0.5, while the second stays 20.
    read_options({"net.nvk", "-tt,w,x", "-Y50,20", "-Xa.xml,,e"});
    EXPECT_TRUE(gIsTriangulation);
    EXPECT_TRUE(gVRMLBackgroundWhite);
    EXPECT_FALSE(gVRMLBackgroundBlack);
    EXPECT_DOUBLE_EQ(SymSize, 0.5);
    EXPECT_DOUBLE_EQ(gSymSize3DPlot, 20.0);
    EXPECT_DOUBLE_EQ(gResiduumSize3DPlot, 1000.0);
    EXPECT_TRUE(isXMLgelvo);
    EXPECT_STREQ(XMLgelvoFileName, "a.xml");
    EXPECT_STREQ(gXSLFileName, "xmlgelvo.xsl");
    EXPECT_FALSE(gXMLAttributeOriented);
    // The empty first field of -X keeps a.xml from the previous call, and -tb also clears the
    // white background set there.
    read_options({"net.nvk", "-tb", "-X,my.xsl,a"});
    EXPECT_TRUE(gVRMLBackgroundBlack);
    EXPECT_FALSE(gVRMLBackgroundWhite);
    EXPECT_STREQ(XMLgelvoFileName, "a.xml");
    EXPECT_STREQ(gXSLFileName, "my.xsl");
    EXPECT_TRUE(gXMLAttributeOriented);
}

TEST(Options, OutputAndLogFile)
{
    e2e::Sandbox box;
    std::string out = box.path("out.lst"), log = box.path("run.log");
    read_options({"net.nvk", "-o" + out + "," + log});
    EXPECT_TRUE(isOutName);
    EXPECT_EQ(std::string(OutName), out);
    Log(50, 1.5);
    // Closing the log before reading it ensures that buffered text has reached the file.
    CloseLogFile();
    EXPECT_EQ(box.read("run.log"), ";0050: \t\t-> do = 1.5000.\n");
}

TEST(OptionsDeath, LogFileThatCannotBeOpened)
{
    EXPECT_EXIT(read_options({"net.nvk", "-oa.lst,/nonexistent/dir/x.log"}), ::testing::ExitedWithCode(1),
                "Error: can't open file '/nonexistent/dir/x.log'");
}

TEST(Options, LongCommandLineIsCutSafely)
{
    std::string huge(5000, 'z');
    read_options({"net.nvk", huge});
    // The strict bound leaves room for the terminating null; the start of the command line must
    // survive the cut.
    EXPECT_LT(std::string(Arguments).size(), static_cast<std::size_t>(kTextSize));
    EXPECT_NE(std::string(Arguments).find(";\n; gelvo net.nvk zzz"), std::string::npos);
}

}  // namespace
