#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <algorithm>
#include <unistd.h>

#include "support/messages.h"

namespace {

// Captures what the message functions write to the error and log streams.
class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_err_ = fperr;
        saved_log_ = _fplog;
        saved_quit_ = isQuit;
        fperr = std::tmpfile();
        _fplog = std::tmpfile();
        isQuit = true;  // keep the console quiet; the streams still receive everything
        Znum = -1;
    }
    void TearDown() override
    {
        std::fclose(fperr);
        std::fclose(_fplog);
        fperr = saved_err_;
        _fplog = saved_log_;
        isQuit = saved_quit_;
        Znum = -1;
    }
    static std::string contents(FILE* f)
    {
        std::fflush(f);
        std::rewind(f);
        std::string s;
        int c;
        while ((c = std::fgetc(f)) != EOF)
            s += static_cast<char>(c);
        return s;
    }

    FILE* saved_err_ = nullptr;
    FILE* saved_log_ = nullptr;
    bool saved_quit_ = false;
};

TEST_F(MessagesTest, WarningWithAndWithoutCurrentLine)
{
    Warning(31, 'x');
    Znum = 7;
    Warning(58, ".Foo");
    EXPECT_EQ(contents(fperr),
              "W0031 : Option 'x' unbekannt.\n"
              "W0058 [   7]: unbekannter Abschnitt '.Foo'.\n");
}

TEST_F(MessagesTest, LogLineGoesToTheLogStream)
{
    Log(50, 0.12345);
    EXPECT_EQ(contents(_fplog), ";0050: \t\t-> do = 0.1235.\n");
    EXPECT_EQ(contents(fperr), "");
}

TEST_F(MessagesTest, LongTextsAreKeptWhole)
{
    std::string name(1000, 'n');
    Warning(58, name.c_str());
    EXPECT_EQ(contents(fperr), "W0058 : unbekannter Abschnitt '" + name + "'.\n");
}

TEST_F(MessagesTest, WarningStringIsBounded)
{
    char small[16];
    std::memset(small, '#', sizeof small);
    GetWarningStr(small, 12, 31, 'q');
    EXPECT_STREQ(small, "W0031 : Opt");
    EXPECT_EQ(small[12], '#');
}

TEST(MessageTable, SharedTextsAndBytes)
{
    EXPECT_STREQ(ret_msg[15], ret_msg[4]);
    for (int n : {94, 113, 116})
        EXPECT_STREQ(ret_msg[n], ret_msg[90]);
    EXPECT_STREQ(ret_msg[95], ret_msg[91]);
    EXPECT_STREQ(ret_msg[96], ret_msg[92]);
    EXPECT_STREQ(ret_msg[117], ret_msg[114]);
    EXPECT_STREQ(ret_msg[118], ret_msg[115]);
    // Code page 850 u-umlaut in 60, Latin-1 in the others.
    EXPECT_NE(std::strchr(ret_msg[60], '\x81'), nullptr);
    EXPECT_NE(std::strstr(ret_msg[120], "f\xfc" "r"), nullptr);
    EXPECT_NE(std::strstr(ret_msg[89], "N\xe4" "herungswerte"), nullptr);
    EXPECT_EQ(std::strncmp(ret_msg[29], "Aufruf: %s <Eingabedatei> [Optionen]\nOptionen:", 46), 0);
    std::string usage = ret_msg[29];
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 38);
}

// Fatal errors end the process with the message number as exit code.
TEST(MessagesDeath, ExitErrorFormats)
{
    Znum = -1;
    EXPECT_EXIT(ExitError(7, 'C'), ::testing::ExitedWithCode(7), "E0007 : Option 'C' falsch\\.  ");
    EXPECT_EXIT((Znum = 12, ExitError(9, "xyz")), ::testing::ExitedWithCode(9),
                "E0009 : Parameter xyz unbekannt in Zeile   12 \n\\.  ");
    // Message 0 never names a line and exits with 0.
    EXPECT_EXIT((Znum = 12, ExitError(0)), ::testing::ExitedWithCode(0), "E0000 : ok\\.  ");
    Znum = -1;
}

TEST(MessagesDeath, FreeTextErrorExitsWithOne)
{
    EXPECT_EXIT((Znum = -1, Error("kaputt %d", 5)), ::testing::ExitedWithCode(1), "\nError: kaputt 5");
    EXPECT_EXIT((Znum = 3, Error("kaputt")), ::testing::ExitedWithCode(1), "Error in Zeile 3   : kaputt");
    Znum = -1;
}

TEST(MessagesDeath, ErrorFileIsComplete)
{
    // The error file must hold the whole message even though the process ends at once.
    char path[] = "/tmp/gelvo_errXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EXIT(
        {
            fperr = std::fopen(path, "w");
            isQuit = true;
            ExitError(28, "a.nvk", "No such file or directory");
        },
        ::testing::ExitedWithCode(28), "");
    FILE* f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    char buf[200] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    std::remove(path);
    EXPECT_EQ(std::string(buf, n), "E0028 : 'a.nvk' No such file or directory.  \n");
}

}  // namespace

namespace {

// A free-text error reaches the console as the numbered ones do, with its
// line ended; -v keeps it in the error file only.
TEST(MessagesDeath, FreeTextErrorIsEchoedWithALineFeed)
{
    EXPECT_EXIT(
        {
            fperr = std::tmpfile();
            isQuit = false;
            Znum = 6;
            Error("Ableitung nicht endlich (NaN): fallen Punkte zusammen?");
        },
        ::testing::ExitedWithCode(1), "^\nError in Zeile 6   : Ableitung nicht endlich \\(NaN\\): fallen Punkte zusammen\\?\n$");
    EXPECT_EXIT(
        {
            fperr = std::tmpfile();
            isQuit = true;
            Znum = -1;
            Error("kaputt");
        },
        ::testing::ExitedWithCode(1), "^$");
    Znum = -1;
}

// An error file that loses what is written to it (a full disk) does not
// swallow the message that ends the run: standard error gets it and the
// reason, also under -v.
TEST(MessagesDeath, AnErrorFileThatFailsStillShowsTheMessage)
{
    EXPECT_EXIT(
        {
            InitGelvoErrName("/dev/full");
            fperr = std::fopen("/dev/full", "w");
            isQuit = true;
            Znum = 12;
            ExitError(9, "xyz");
        },
        ::testing::ExitedWithCode(9),
        "^E0009 : Parameter xyz unbekannt in Zeile   12 \n\\.  \n\nE0028 : '/dev/full' No space left on device\\.  \n$");
    EXPECT_EXIT(
        {
            InitGelvoErrName("/dev/full");
            fperr = std::fopen("/dev/full", "w");
            isQuit = true;
            Znum = -1;
            Warning(31, 'x');
            CloseErrorFile();
        },
        ::testing::ExitedWithCode(28), "^\nE0028 : '/dev/full' No space left on device\\.  \n$");
    Znum = -1;
}

}  // namespace
