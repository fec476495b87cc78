#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <algorithm>

#include "support/alloc.h"
#include "support/messages.h"
#include "support/util.h"

// Under AddressSanitizer an impossible request must come back as null, as it
// does from the C library, so that the exhaustion path itself is tested.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:detect_leaks=0"; }
#endif

namespace {

TEST(MachEps, IsTwoToMinus52)
{
    InitMachEps();
    EXPECT_EQ(mach_eps, std::ldexp(1.0, -52));
    EXPECT_EQ(two_mach_eps, std::ldexp(1.0, -51));
}

TEST(Alloc, ZeroedResizableAndZeroSized)
{
    int* p = CallocOf<int>(100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(p[i], 0);
    p[99] = 7;
    p = static_cast<int*>(REALLOC(p, 1000 * sizeof(int)));
    EXPECT_EQ(p[99], 7);
    FREE(p);
    void* z = CALLOC(0, 8);
    EXPECT_NE(z, nullptr);
    FREE(z);
    FREE(nullptr);
}

TEST(AllocDeath, ExhaustionIsMessage18)
{
    CallocInit(1);
    EXPECT_EXIT(CALLOC(static_cast<std::size_t>(1) << 62, 16), ::testing::ExitedWithCode(18),
                "E0018 : \\(Max:0\\.000 Min:0\\.000 KByte\\) No Memory");
}

TEST(Strings, DynstringAndNoquotes)
{
    char* s = dynstring("abc %d");
    EXPECT_STREQ(s, "abc %d");
    freedynstring(&s);
    EXPECT_EQ(s, nullptr);
    freedynstring(&s);

    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"\"abc\"", "abc"}, {"abc\"", "abc"}, {"\"abc", "abc"},
                 {"", ""},           {"\"", ""},       {"a\"b", "a\"b"}};
    for (const Case& c : cases)
        EXPECT_STREQ(noquotes(c.in), c.out) << c.in;
}

TEST(Stopwatch, RestartsOnEveryStop)
{
    double watch;
    TimeStart(&watch);
    volatile double x = 0;
    for (int i = 0; i < 2000000; ++i)
        x = x + std::sqrt(static_cast<double>(i));
    double first = TimeStop(&watch);
    double second = TimeStop(&watch);
    EXPECT_GE(first, 0.0);
    EXPECT_GE(second, 0.0);
    EXPECT_LE(second, first + 1e5);
}

std::string bar(int steps, int counts)
{
    bool quiet = isQuit;
    isQuit = false;
    ::testing::internal::CaptureStderr();
    InitCount(steps);
    for (int i = 0; i < counts; ++i)
        Count();
    isQuit = quiet;
    return ::testing::internal::GetCapturedStderr();
}

TEST(ProgressBar, FillsItsDotsExactlyOnce)
{
    EXPECT_EQ(bar(5, 5), ".....\b\b\b\b\b#####");
    std::string big = bar(100, 100);
    EXPECT_EQ(std::count(big.begin(), big.end(), '.'), 40);
    EXPECT_EQ(std::count(big.begin(), big.end(), '\b'), 40);
    long hashes = std::count(big.begin(), big.end(), '#');
    EXPECT_GE(hashes, 39);
    EXPECT_LE(hashes, 40);
    EXPECT_EQ(bar(0, 3), "###");
}

TEST(ProgressBar, SilentWhenQuiet)
{
    isQuit = true;
    ::testing::internal::CaptureStderr();
    InitCount(5);
    Count();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    isQuit = false;
}

TEST(FileOpenDeath, MissingFileIsMessage28)
{
    Znum = -1;
    EXPECT_EXIT(myfopen("/nonexistent/dir/x.nvk", "rt"), ::testing::ExitedWithCode(28),
                "E0028 : '/nonexistent/dir/x.nvk' No such file or directory\\.  ");
}

}  // namespace

namespace {

// Names from the input become plain names in the working directory; every
// ordinary name stays byte for byte.
TEST(PlainFileName, SeparatorsAndDotNamesLeaveNoPath)
{
    const struct {
        std::string name, plain;
    } cases[] = {
        {"gelvo.kugel_r1.residuum", "gelvo.kugel_r1.residuum"},
        {"M\xfcller-3.wrl", "M\xfcller-3.wrl"},
        {"kugel-abstaende-/../../x.wrl", "kugel-abstaende-_.._.._x.wrl"},
        {"a\\b", "a_b"},
        {std::string("a\0b", 3), "a_b"},
        {"/", "_"},
        {".", "_."},
        {"..", "_.."},
        {"...", "_..."},
        {"", "_"},
        {"..x", "..x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlainFileName(c.name), c.plain) << c.name;
}

// A name given before in the run gets the next free number in front of its
// last extension; once the run is over the names are free again.
TEST(UniqueFileName, ANameGivenBeforeGetsTheNextNumber)
{
    ForgetFileNames();
    const struct {
        std::string name, given;
    } cases[] = {
        {"gelvo.kreis_A_B_C.residuum", "gelvo.kreis_A_B_C.residuum"},
        {"gelvo.kreis_A_B_C.residuum", "gelvo.kreis_A_B_C-2.residuum"},
        {"gelvo.kreis_A/B_C.residuum", "gelvo.kreis_A_B_C-3.residuum"},
        {"gelvo.kreis_A_B_C-2.residuum", "gelvo.kreis_A_B_C-2-2.residuum"},
        {"x", "x"},
        {"x", "x-2"},
        {".wrl", ".wrl"},
        {".wrl", ".wrl-2"},
        {"a.", "a."},
        {"a.", "a.-2"},
        {"..", "_.."},
        {"_..", "_..-2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UniqueFileName(c.name), c.given) << c.name;
    ForgetFileNames();
    EXPECT_EQ(UniqueFileName("x"), "x");
    ForgetFileNames();
}

class ReadFilesDeathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Znum = -1;
        isQuit = true;
        ForgetReadFiles();
        std::FILE* f = std::fopen("read.nvk", "w");
        std::fputs("P A 00 1 2\n", f);
        std::fclose(f);
    }
    void TearDown() override
    {
        ForgetReadFiles();
        isQuit = false;
    }
};

// A file the run reads is refused as an output by any path that reaches
// it, before it is touched; other files, new files and devices pass.
TEST_F(ReadFilesDeathTest, AnOutputOverAReadFileIsRefusedBeforeItOpens)
{
    ReadsFile("read.nvk", "ist die Eingabedatei");
    ASSERT_EQ(symlink("read.nvk", "link.nvk"), 0);
    ASSERT_EQ(link("read.nvk", "hard.nvk"), 0);
    for (const char* path : {"read.nvk", "./read.nvk", "link.nvk", "hard.nvk"}) {
        EXPECT_EXIT(myfopen(path, "wt"), ::testing::ExitedWithCode(28),
                    std::string("E0028 : '") + path + "' ist die Eingabedatei\\.  ")
            << path;
        EXPECT_EXIT(myfopen(path, "a"), ::testing::ExitedWithCode(28), "ist die Eingabedatei") << path;
    }
    std::FILE* in = myfopen("link.nvk", "rt");
    std::fclose(in);
    CloseOutput(myfopen("other.txt", "wt"), "other.txt");
    CloseOutput(myfopen("/dev/null", "wt"), "/dev/null");
    ReadsFile("/dev/null", "ist die Eingabedatei");
    CloseOutput(myfopen("/dev/null", "wt"), "/dev/null");
    std::FILE* f = std::fopen("read.nvk", "r");
    char line[32] = "";
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(line, "P A 00 1 2\n");
    // The run is over: the file may be written again.
    ForgetReadFiles();
    CloseOutput(myfopen("read.nvk", "a"), "read.nvk");
}

// Two outputs of one run that are one file, by the same name, another
// spelling or a link, are message 28 naming the later one and the earlier
// one's kind; outputs of one kind, other files and devices pass. Once
// checked, an output named later is checked at once.
TEST(OutputsApartDeath, TwoOutputsThatAreOneFileAreRefused)
{
    Znum = -1;
    isQuit = true;
    std::fclose(std::fopen("there.txt", "w"));
    ASSERT_EQ(symlink("there.txt", "there.lnk"), 0);
    const struct {
        const char* first;
        const char* second;
    } clashes[] = {
        {"new.txt", "new.txt"}, {"new.txt", "./new.txt"}, {"there.txt", "there.lnk"}, {"there.lnk", "./there.txt"}};
    for (const auto& c : clashes) {
        ForgetOutputs();
        WillWrite(c.first, "die Ergebnisdatei");
        WillWrite(c.second, "die XML-Datei");
        EXPECT_EXIT(CheckOutputsApart(), ::testing::ExitedWithCode(28),
                    std::string("E0028 : '") + c.second + "' ist auch die Ergebnisdatei\\.  ")
            << c.first << " " << c.second;
    }
    ForgetOutputs();
    WillWrite("new.txt", "die Modelldatei");
    WillWrite("./new.txt", "die Modelldatei");
    WillWrite("other.txt", "die Ergebnisdatei");
    WillWrite("/dev/null", "die Fehlerdatei");
    WillWrite("/dev/null", "die XML-Datei");
    CheckOutputsApart();
    EXPECT_EXIT(WillWrite("other.txt", "eine Tabellendatei"), ::testing::ExitedWithCode(28),
                "E0028 : 'other.txt' ist auch die Ergebnisdatei");
    ForgetOutputs();
    isQuit = false;
}

// A write that the device refuses is an error when the file is closed, and
// so is one that failed on the way while the buffer filled.
TEST(CloseOutputDeath, AFullDeviceIsMessage28)
{
    Znum = -1;
    EXPECT_EXIT(
        {
            std::FILE* f = myfopen("/dev/full", "wt");
            std::fputs("x\n", f);
            CloseOutput(f, "/dev/full");
        },
        ::testing::ExitedWithCode(28), "E0028 : '/dev/full' No space left on device\\.  ");
    EXPECT_EXIT(
        {
            OutputPtr f = OpenOutput("/dev/full");
            for (int i = 0; i < 100000; ++i)
                std::fputc('x', f.get());
        },
        ::testing::ExitedWithCode(28), "E0028 : '/dev/full' No space left on device\\.  ");
    std::FILE* f = myfopen("empty.txt", "wt");
    EXPECT_EQ(CloseStream(f), 0);
}

}  // namespace
