/*
 * Exercises a small regex engine and the awk-style field splitting and in-place string editing
 * that go with it. A pattern passes through two stages: makepat turns source text into a compact
 * byte string, and re_match runs that string over a subject, so the bytes expected in the Makepat
 * tests are the contract between the two. Results travel partly through globals such as RSTART,
 * RLENGTH, NF and FS, which makes the order of calls inside a test matter.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/regex.h"

namespace {

// Stops at the first zero byte, which loses nothing for the patterns compared here, since their
// count bytes are nonzero.
std::string compiled(const char* src)
{
    char buf[kPatternSize];
    return makepat(src, buf) == nullptr ? std::string("<error>") : std::string(buf);
}

// start is a zero-based offset into the subject; without a match both numbers are expected to be
// 0.
struct Found {
    bool found;
    int start;
    int length;
};

// Copies RSTART and RLENGTH right after re_match, because the next match overwrites them.
Found search(const std::string& subject, const char* src)
{
    char pat[kPatternSize];
    EXPECT_NE(makepat(src, pat), nullptr) << src;
    const char* at = re_match(subject.c_str(), pat);
    return {at != nullptr, RSTART, RLENGTH};
}

TEST(Makepat, CompiledBytesOfClosureAndAlternation)
{
    // A closure is its operator, a one-byte body length and the body. Here the body is '[', the
    // member count 10 and ten digits: 12 bytes, hence \x0c. The literal is cut after \x0a because
    // a hex escape would swallow the digits behind it.
    EXPECT_EQ(compiled("[0-9]+"), std::string("+\x0c[\x0a") + "0123456789" + "e");
    // An alternative ends with its own 'e'. In "cee" the first 'e' is the letter from "true", the
    // second the terminator.
    EXPECT_EQ(compiled("true|1|wahr"), "|ctcrcucee|c1ecwcachcre");
    EXPECT_EQ(compiled("a.$"), "ca.$e");
    EXPECT_EQ(compiled("[^,]*"), std::string("*\x03]\x01,e"));
}

TEST(Makepat, ClassesEscapesAndRanges)
{
    // A leading or trailing '-' is a member; a range adds the bytes after the
    // previous member up to its end; a range downwards adds nothing.
    EXPECT_EQ(compiled("[-+]"), "[\x02-+e");
    EXPECT_EQ(compiled("[a-]"), "[\x02" "a-e");
    // 'c' is already a member when the range is read, so only 'd' and 'e' are added, giving four.
    EXPECT_EQ(compiled("[ac-e]"), "[\x04" "acdee");
    EXPECT_EQ(compiled("[z-a]"), "[\x01ze");
    EXPECT_EQ(compiled("\\t\\n\\101\\.\\\""), "c\tc\ncAc.c\"e");
    EXPECT_EQ(compiled("[\\t\\]]"), "[\x02\t]e");
}

TEST(Makepat, SyntaxErrorsFailWithoutTouchingTheBuffer)
{
    // Lengths must fit one byte, so 255 is the limit. A literal compiles to two bytes: 126 of them
    // make 252, plus 2 for the group is 254, while one more literal gives 256.
    const std::string members255(255, 'a');
    const std::string body_ok = "(" + std::string(126, 'a') + ")*";   // body of 254 bytes
    const std::string body_long = "(" + std::string(127, 'a') + ")*"; // body of 256 bytes
    EXPECT_NE(compiled(("[" + members255 + "]").c_str()), "<error>");
    EXPECT_NE(compiled(body_ok.c_str()), "<error>");
    for (const std::string& bad :
         {std::string("a**"), std::string("a+?"), std::string("(ab"), std::string("[ab"),
          std::string("a)"), std::string("a]"), std::string("x^y"), std::string(""),
          std::string("a|"), std::string("|a"), std::string("()"), std::string("*a"),
          std::string("(a|)"), std::string("a(b(c|)d)"), std::string("\\"),
          std::string("\\0"), "[" + members255 + "a]", body_long}) {
        // The preset text proves that a failed compile writes nothing, so a caller's earlier
        // pattern survives.
        char buf[kPatternSize] = "untouched";
        EXPECT_EQ(makepat(bad.c_str(), buf), nullptr) << bad;
        EXPECT_STREQ(buf, "untouched") << bad;
    }
}

TEST(ReMatch, LeftmostMatchTable)
{
    struct Case {
        const char* pattern;
        const char* subject;
        bool found;
        int start;
        int length;
    };
    // In " 12." the first digit run gives back the '2' so that the last [0-9]+ has something to
    // take; the match is "12", without the dot. A lone "7" cannot feed both runs and fails.
    const Case cases[] = {
        {"[0-9]+", "x 12345", true, 2, 5},
        {"[-+]?[0-9]+[.]?[0-9]+", "7", false, 0, 0},
        {"[-+]?[0-9]+[.]?[0-9]+", " 12.", true, 1, 2},
        {"[^,]*", ",b", true, 0, 0},
        {"[^,]*", "", false, 0, 0},
        {"true|1|wahr", " 0 1", true, 3, 1},
        {"true|1|wahr", "truex", true, 0, 4},
        {"^([ ]*[;:#])[ ]*", "  ; hallo", true, 0, 4},
        {"^([ ]*[;:#])[ ]*", "# x", true, 0, 2},
        {"^([ ]*[;:#])[ ]*", "x ; y", false, 0, 0},
        {"a*b*x", "x", true, 0, 1},
        {"a*ab", "ab", false, 0, 0},      // zero repetitions only when the body fails
        {"a*ab", "aab", true, 0, 3},
        {"a+", "bbaaab", true, 2, 3},
        {"ab?c", "xacx", true, 1, 2},
        {"a$", "aba", true, 2, 1},
        {"^a", "ba", false, 0, 0},
        {"a[^b]", "a", false, 0, 0},      // a negated class never takes the end
        {"a.c", "xabc", true, 1, 3},
        {"a\\.c", "abc a.c", true, 4, 3},
        {"(ab)+c", "xababc", true, 1, 5},
        {"x(ab|cd)*y", "xabcdaby", true, 0, 8},
        {"x(ab)y|z", "xaby", true, 0, 4},  // a group inside an alternative
        {"x(ab)y|z", "xay z", true, 4, 1},
        {"(xab|y)z", "yz", true, 0, 2},
    };
    for (const Case& c : cases) {
        const Found f = search(c.subject, c.pattern);
        EXPECT_EQ(f.found, c.found) << c.pattern << " in '" << c.subject << "'";
        // Checked for failures too: the globals must be reset to 0, not keep the values of the
        // previous row.
        EXPECT_EQ(f.start, c.start) << c.pattern << " in '" << c.subject << "'";
        EXPECT_EQ(f.length, c.length) << c.pattern << " in '" << c.subject << "'";
    }
}

TEST(ReMatch, AlternationKeepsTheLongerMatch)
{
    const char* fields = "(re|ho|hoe|pnr|x|y|z|pc|nx|ny|nz)";
    EXPECT_EQ(search("hoe", fields).length, 3);
    EXPECT_EQ(search("hoex", fields).length, 3);  // 'ho' does not reach the end: try on
    EXPECT_EQ(search("ho.", fields).length, 2);
    EXPECT_EQ(search("xab", "x(a|ab)").length, 3);
    // 'a' matches first but 'c' then fails on 'b', so the second alternative has to be tried with
    // the rest of the pattern.
    EXPECT_EQ(search("abc", "(a|ab)c").length, 3);
    EXPECT_EQ(search("abc", "(ab|a)bc").length, 3);
}

TEST(ReMatch, LongSubjectsDoNotExhaustTheStack)
{
    // A matcher that recursed once per character would need 200000 nested calls here.
    const std::string line(200000, 'x');
    Found f = search(line + "\n", "[^\n]*");
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.length, 200000);

    std::string pairs;
    for (int i = 0; i < 50000; ++i)
        pairs += "ab";
    f = search(pairs + "c", "(ab|ba)*c");
    EXPECT_EQ(f.start, 0);
    EXPECT_EQ(f.length, 100001);
    // Behind each 'b' comes an 'a' or the end, so the final 'b' can't match. The 3000 pairs are
    // retried from each later start, so the work grows with the square of the length.
    f = search(pairs.substr(0, 6000), "(ab)+b");  // backtracks over every run and fails
    EXPECT_FALSE(f.found);
}

TEST(ReMatch, UnknownItemEndsTheProcess)
{
    // The pattern is handed over in compiled form, bypassing makepat. EXPECT_EXIT runs the call in
    // a child process, so the exit doesn't stop the other tests.
    EXPECT_EXIT(re_match("x", "Z"), ::testing::ExitedWithCode(1), "In match_term:  can't happen");
}

TEST(Split, FieldsWithoutEmptyOnes)
{
    awk_init();
    char* fields[kFieldSlots] = {};
    // Marker values: split has to leave the caller's last match result intact although it looks
    // for separators itself.
    RSTART = 7;
    RLENGTH = 3;
    EXPECT_EQ(split("  a b\t c  ", fields, "[ \t]+"), 3);
    EXPECT_EQ(NF, 3);
    EXPECT_STREQ(fields[0], "  a b\t c  ");
    EXPECT_STREQ(fields[1], "a");
    EXPECT_STREQ(fields[2], "b");
    EXPECT_STREQ(fields[3], "c");
    EXPECT_EQ(RSTART, 7);
    EXPECT_EQ(RLENGTH, 3);

    EXPECT_EQ(split("alpha,beta", fields, "[,"), 1);  // does not compile: no split
    EXPECT_STREQ(fields[1], "alpha,beta");
    EXPECT_EQ(split("", fields, ","), 0);

    std::string many;
    for (int i = 0; i < 200; ++i)
        many += "f ";
    // Slot 0 holds the whole subject, so one slot fewer is left for fields and the surplus is not
    // stored.
    EXPECT_EQ(split(many.c_str(), fields, " "), kFieldSlots - 1);
    // The field strings belong to the caller; free accepts the slots that are still null.
    for (char*& f : fields)
        std::free(f);
}

TEST(Setfs, KeepsTheSeparatorOnFailure)
{
    awk_init();
    ASSERT_NE(FS, nullptr);
    EXPECT_STREQ(FS, "[ \t]+");
    EXPECT_EQ(setfs("[,"), nullptr);
    EXPECT_STREQ(FS, "[ \t]+");
    ASSERT_NE(setfs(","), nullptr);
    EXPECT_STREQ(FS, ",");
    EXPECT_EQ(std::string(FS_PAT), "c,e");
    // re_split takes the compiled separator, whereas split takes its source text.
    EXPECT_EQ(re_split("x,y", FIELDS, FS_PAT), 2);
    EXPECT_STREQ(FIELDS[2], "y");
    awk_exit();
    EXPECT_EQ(FS, nullptr);
    EXPECT_EQ(FIELDS[1], nullptr);
}

TEST(Match, PatternText)
{
    EXPECT_EQ(match("abc", "[b"), nullptr);
    // Kept in a variable because two equal literals need not share an address, and match returns a
    // pointer into its subject.
    const char* s = "abc";
    EXPECT_EQ(match(s, "bc"), s + 1);
}

TEST(TextEditing, BoundedInsertAndDelete)
{
    char buf[8] = "ace";
    strcins(buf, sizeof buf, 1, 'b');
    EXPECT_STREQ(buf, "abce");
    strins(buf, sizeof buf, 3, "d");
    strccat(buf, sizeof buf, 'f');
    EXPECT_STREQ(buf, "abcdef");
    // Six characters plus two and the terminator need 9 bytes of 8; the insert is dropped whole,
    // not truncated.
    strins(buf, sizeof buf, 0, "xy");  // would not fit
    EXPECT_STREQ(buf, "abcdef");
    strdel(buf, 1, 2);
    EXPECT_STREQ(buf, "adef");
    strcdel(buf, 3);
    // Position 9 lies past the end of "ade", so nothing is deleted.
    strdel(buf, 9, 1);
    EXPECT_STREQ(buf, "ade");
}

}  // namespace
