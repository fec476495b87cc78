// The program's start-up as a user meets it: error file, banner, options and
// the exit codes of its numbered errors.
#include <gtest/gtest.h>

#include "tests/e2e/run_gelvo.h"

namespace {

using e2e::Sandbox;

// An error ends the run with its message number as exit code, so E0029 gives 29 here and the tests
// below pair E0028 with 28 and E0066 with 66.
TEST(Startup, NoArgumentsShowsUsage)
{
    Sandbox box;
    auto r = box.run({});
    EXPECT_EQ(r.code, 29);
    std::string err = box.read("gelvo.err");
    // rfind with position 0 matches only at the start of the text, so nothing may precede the
    // banner in the error file.
    EXPECT_EQ(err.rfind("W0073 :  " " Gelvo 1.8.39 (16.08.2005)", 0), 0u) << err;
    EXPECT_NE(err.find("\nW0073 : .\nE0029 : Aufruf: Gelvo <Eingabedatei> [Optionen]\n"), std::string::npos);
    // Latin-1 bytes, percent signs printed once, the closing full stop.
    EXPECT_NE(err.find("durchf\xfc" "hren (L2-Norm)"), std::string::npos);
    EXPECT_NE(err.find("(Irrt.wahr. in %)"), std::string::npos);
    EXPECT_NE(err.find("x|y entweder x oder y.  \n"), std::string::npos);
    // One W0073 is the banner and the other the lone full stop after it; a third would mean the
    // banner was repeated.
    EXPECT_EQ(e2e::count_of(err, "W0073"), 2);
    // The console gets the same messages.
    EXPECT_NE(r.err.find("E0029 : Aufruf: Gelvo"), std::string::npos);
}

TEST(Startup, ErrorFileNamedByEnvironment)
{
    Sandbox box;
    auto r = box.run({}, "GELVOERR=mine.err");
    EXPECT_EQ(r.code, 29);
    EXPECT_TRUE(e2e::exists(box.path("mine.err")));
    // The variable replaces the default name; it does not add a second file.
    EXPECT_FALSE(e2e::exists(box.path("gelvo.err")));

    // Here the error file itself cannot be opened, so the message is looked for on the console
    // instead.
    auto bad = box.run({}, "GELVOERR=/nonexistent/dir/x.err");
    EXPECT_EQ(bad.code, 28);
    EXPECT_NE(bad.err.find("E0028 : '/nonexistent/dir/x.err' No such file or directory"), std::string::npos);
}

TEST(Startup, ArgumentTextAndQuietRun)
{
    Sandbox box;
    auto r = box.run({"missing.nvk", "-v"});
    EXPECT_EQ(r.code, 28);
    std::string err = box.read("gelvo.err");
    EXPECT_NE(err.find(";\n; "), std::string::npos);
    EXPECT_NE(err.find(" missing.nvk -v \n;.\n"), std::string::npos) << err;
    EXPECT_NE(err.find("E0028 : 'missing.nvk' No such file or directory.  \n"), std::string::npos);
    // -v keeps the console silent; the error file still has everything.
    EXPECT_EQ(r.err, "");
}

TEST(Startup, OnlyOptionsMeansTmpNvk)
{
    Sandbox box;
    // With no file name among the arguments the program falls back to TMP.NVK, which the sandbox
    // lacks, so the message reveals the name tried.
    auto r = box.run({"-a"});
    EXPECT_EQ(r.code, 28);
    EXPECT_NE(box.read("gelvo.err").find("'TMP.NVK'"), std::string::npos);
}

TEST(Startup, OptionErrors)
{
    Sandbox box;
    // The option under test must stay at args[1], which labels a failure.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* text;
    } cases[] = {
        {{"net.nvk", "-C"}, 7, "E0007 : Option 'C' falsch.  \n"},
        {{"net.nvk", "-c", "10"}, 7, "E0007 : Option 'c' falsch.  \n"},
        {{"net.nvk", "-T"}, 7, "E0007 : Option 'T' falsch.  \n"},
        {{"net.nvk", "-Pgif"}, 66, "E0066 : Plot-Format 'gif' unbekannt..  \n"},
    };
    // net.nvk is never written, so getting 7 or 66 instead of 28 shows that options are checked
    // before the input is opened. The sandbox is shared, but the four texts differ, so one case's
    // message cannot satisfy another.
    for (const Case& c : cases) {
        auto r = box.run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[1];
        EXPECT_NE(box.read("gelvo.err").find(c.text), std::string::npos) << box.read("gelvo.err");
    }
}

TEST(Startup, UnknownLetterWarnsAndGoesOn)
{
    Sandbox box;
    auto r = box.run({"missing.nvk", "-xq", "-a"});
    std::string err = box.read("gelvo.err");
    EXPECT_NE(err.find("W0031 : Option 'x' unbekannt.\n"), std::string::npos) << err;
    // The q behind the unknown x must not bring a warning of its own.
    EXPECT_EQ(e2e::count_of(err, "W0031"), 1);
    // The run went on to the input file.
    EXPECT_EQ(r.code, 28);
}

TEST(Startup, VeryLongArgumentsDoNotOverflow)
{
    Sandbox box;
    // A name of 3004 characters exceeds the usual 255-byte limit, so opening it fails; code 28
    // shows the run reached its regular error exit instead of crashing.
    std::string longname(3000, 'n');
    auto r = box.run({longname + ".nvk", "-p" + std::string(2000, 'p'), "-o" + std::string(2000, 'o')});
    EXPECT_EQ(r.code, 28);
}

}  // namespace
