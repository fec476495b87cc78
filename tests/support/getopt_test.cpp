/*
 * Checks a command-line option scanner and a few keyword lookups against short literal inputs. The
 * helper scan turns a whole command line into a list of strings, one per option or argument
 * reported, so that letters, values and their order are compared at once. The scanner keeps its
 * position between calls, so init_getopt has to run before a new command line is read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/getopt.h"

namespace {

// Runs the scanner over the words and records "letter[=value]" per call.
std::vector<std::string> scan(std::vector<std::string> words, const char* options)
{
    std::vector<char*> argv;
    // By reference, because argv must point into the strings of words, which outlive the loop;
    // pointers into copies would dangle after their iteration.
    for (auto& w : words)
        argv.push_back(&w[0]);
    init_getopt(1, 0, '-');
    std::vector<std::string> seen;
    char* value = nullptr;
    int c;
    while ((c = Xgetopt(static_cast<int>(argv.size()), argv.data(), options, &value)) != -1) {
        std::string s(1, static_cast<char>(c));
        if (value != nullptr)
            s += "=" + std::string(value);
        seen.push_back(s);
    }
    return seen;
}

using V = std::vector<std::string>;

TEST(Xgetopt, ValuesOnlyFromTheSameWord)
{
    EXPECT_EQ(scan({"prog", "-a", "-bX"}, "ab:"), (V{"a", "b=X"}));
    EXPECT_EQ(scan({"prog", "-ab"}, "ab:"), (V{"a", "b"}));
    // A value in the next word is not joined: b comes back bare, and 100 follows as a plain
    // argument under the letter '!'.
    EXPECT_EQ(scan({"prog", "-b", "100"}, "ab:"), (V{"b", "!=100"}));
}

TEST(Xgetopt, GroupsEndMarkAndUnknownLetters)
{
    EXPECT_EQ(scan({"prog", "-avpnet.plt"}, "avp:"), (V{"a", "v", "p=net.plt"}));
    EXPECT_EQ(scan({"prog", "-a", "--", "-b"}, "ab"), (V{"a"}));
    // The rest of a word with an unknown letter is dropped.
    EXPECT_EQ(scan({"prog", "-xa", "-b"}, "ab"), (V{"?=xa", "b"}));
    // A lone mark is the letter blank, which no option string holds.
    EXPECT_EQ(scan({"prog", "-"}, "ab"), (V{"?="}));
    EXPECT_EQ(scan({"prog", "net.nvk", "-a"}, "ab"), (V{"!=net.nvk", "a"}));
}

TEST(Xgetopt, ColonIsNoLetter)
{
    EXPECT_EQ(scan({"prog", "-:"}, "ab:"), (V{"?=:"}));
}

TEST(Xgetopt, SecondScanStartsClean)
{
    // The first scan stops inside a letter group.
    EXPECT_EQ(scan({"prog", "-a-b"}, "ab"), (V{"a"}));
    EXPECT_EQ(scan({"prog", "-b"}, "ab"), (V{"b"}));
}

TEST(Keywords, ExactAlternativesAndTruth)
{
    const char* const list[] = {"alpha", "beta", nullptr};
    const char* const empty[] = {nullptr};
    EXPECT_EQ(isKeyword("beta", list), 1);
    EXPECT_EQ(isKeyword("bet", list), -1);
    EXPECT_EQ(isKeyword("alpha", empty), -1);

    const char* const alt[] = {".Ende", ".Kommentar | .REM | /*", nullptr};
    // Alternatives are parted by " | " and match as a prefix: ".Kommentarzeile" starts with
    // ".Kommentar", so the result is 1, the index of that entry.
    EXPECT_EQ(isKeywordAlternativen(".Kommentarzeile", alt), 1);
    EXPECT_EQ(isKeywordAlternativen("/**", alt), 1);
    EXPECT_EQ(isKeywordAlternativen(".REM x", alt), 1);
    EXPECT_EQ(isKeywordAlternativen(".Endemarke", alt), 0);
    EXPECT_EQ(isKeywordAlternativen("REM", alt), -1);
    EXPECT_EQ(isKeywordAlternativen("x", empty), -1);

    EXPECT_EQ(isKeywordTrueFalse("ja"), 1);
    EXPECT_EQ(isKeywordTrueFalse("no"), 0);
    EXPECT_EQ(isKeywordTrueFalse("vielleicht"), -1);
}

}  // namespace
