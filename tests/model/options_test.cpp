#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/driver.h"
#include "plot/plotsettings.h"
#include "support/getopt.h"
#include "support/messages.h"

namespace {

// Reads a command line through the driver's option reading.
void read_options(std::vector<std::string> words)
{
    words.insert(words.begin(), "gelvo");
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(&w[0]);
    init_getopt(1, 0, '-');
    LeseOpt(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, FlagsAndValues)
{
    read_options({"net.nvk", "-a", "-l2.5", "-d", "-C100", "-V10", "-T1", "-P", "-fgt"});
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
    for (const char* w : {"-C", "-c", "-T"})
        EXPECT_EXIT(read_options({"net.nvk", w, "100"}), ::testing::ExitedWithCode(7), "Option '.' falsch") << w;
}

TEST(Options, LongCommandLineIsCutSafely)
{
    std::string huge(5000, 'z');
    read_options({"net.nvk", huge});
    EXPECT_LT(std::string(Arguments).size(), static_cast<std::size_t>(kTextSize));
    EXPECT_NE(std::string(Arguments).find(";\n; gelvo net.nvk zzz"), std::string::npos);
}

}  // namespace
