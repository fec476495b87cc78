/*
 * Checks the matrix files from both ends: matrices are saved and read back, saved bytes are
 * compared with literal layouts, and handwritten or cut-off files are given to the reader.
 * FileMode, shared by the whole process, selects text (1) or binary (2) for saving and loading, so
 * a test sets it before the call and the fixture puts it back to 1. File names are relative, so
 * the tests depend on the fixture having changed into its temporary folder. Runs that must fail
 * are started as death tests, which leaves the test process itself alive.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "MAT/matfile.h"
#include "mat_helpers.h"

namespace {

std::string slurp(const char* path)
{
    // Binary mode keeps NUL bytes and line ends as they are; a file that cannot be opened gives an
    // empty string, which the size checks then catch.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    std::string line;
    // A final newline adds no empty line, so "1\n2\n" gives two entries, and a last line without a
    // newline counts too.
    while (std::getline(s, line))
        lines.push_back(line);
    return lines;
}

int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search resumes one character after each hit, so overlapping hits would count as well.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Each test works in a fresh folder of its own.
class MatFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/gelvo_matfile_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(chdir(tmpl), 0);
        FileMode = 1;
    }
    void TearDown() override
    {
        FileMode = 1;
        // Leave the folder before deleting it, so that the next test does not start in a directory
        // that is gone.
        ASSERT_EQ(chdir(old_), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    char old_[PATH_MAX];
    std::string dir_;
};

// The empty middle row makes the sparse formats keep a row without entries, and 1/3 would reveal
// digits lost in the text form.
const Dense kGeneral = {{1.5, -2, 0, 1e-300}, {0, 0, 0, 0}, {3.25, 0, 1.0 / 3.0, -7}};
const Dense kSymmetric = {{4, 1, -2}, {1, 5, 0}, {-2, 0, 6}};
const Dense kDiagonal = {{2, 0, 0}, {0, -3, 0}, {0, 0, 0.1}};

TEST_F(MatFile, EveryKindReadsBackInBothModes)
{
    struct Case {
        int kind;
        const Dense* d;
    };
    const Case cases[] = {{NORM_TYP, &kGeneral},   {SYM_TYP, &kSymmetric},       {DIAG_TYP, &kDiagonal},
                          {SPARSE_TYP, &kGeneral}, {SPARSESYM_TYP, &kSymmetric}};
    for (int mode : {1, 2}) {
        for (const Case& c : cases) {
            FileMode = mode;
            matrix m, r;
            make(&m, "m.mat", c.kind, *c.d, 2.0);
            SaveMat(&m);
            MatDef(&r, "m.mat");
            EXPECT_TRUE(LoadMatrix(&r));
            EXPECT_EQ(r.type, c.kind) << mode;
            // Saving multiplies the factor 2 into the values, so the matrix read back has factor 1
            // and the same true values.
            EXPECT_EQ(r.factor, 1.0);
            // Tolerance 0 demands exact equality; the text form's 19 significant digits are enough
            // to restore a double.
            expect_near(dense(&r), dense(&m), 0.0);
            MatExit(&m);
            MatExit(&r);
        }
    }
}

TEST_F(MatFile, TextLayout)
{
    matrix m;
    make(&m, "n.mat", NORM_TYP, {{1, 2, 3}, {4, 5, 6}}, 2.0);
    SaveMat(&m);
    std::vector<std::string> l = lines_of(slurp("n.mat"));
    // Three header lines (kind, rows, columns) and 2 x 3 values; the last is 6 times the factor 2,
    // thus 12.
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l[0], "1");
    EXPECT_EQ(l[1], "2");
    EXPECT_EQ(l[2], "3");
    EXPECT_EQ(l[3], "  2.000000000000000000e+00");
    EXPECT_EQ(l[8], "  1.200000000000000000e+01");
    MatExit(&m);

    make(&m, "s.mat", SYM_TYP, kSymmetric);
    SaveMat(&m);
    l = lines_of(slurp("s.mat"));
    ASSERT_EQ(l.size(), 2u + 6u);  // no column line, the upper triangle
    EXPECT_EQ(l[0], "4");
    EXPECT_EQ(l[1], "3");
    MatExit(&m);

    // rows (column 2), (empty), (column 1)
    make(&m, "p.spr", SPARSE_TYP, {{0, 0, 5}, {0, 0, 0}, {0, 7, 0}});
    SaveMat(&m);
    l = lines_of(slurp("p.spr"));
    // Each row is written with its column 0 even when that is zero, which marks where the row
    // begins: three such lines plus the entries 5 and 7 make five.
    ASSERT_EQ(l.size(), 3u + 5u);
    EXPECT_EQ(l[3], "0   0.000000000000000000e+00");
    EXPECT_EQ(l[4], "2   5.000000000000000000e+00");
    EXPECT_EQ(l[5], l[3]);
    EXPECT_EQ(l[6], l[3]);
    EXPECT_EQ(l[7], "1   7.000000000000000000e+00");
    matrix r;
    MatDef(&r, "p.spr");
    LoadMatrix(&r);
    // The zero written as a row's start is not stored on reading, so row 0 counts only its 5.
    EXPECT_EQ(r.rowtab[0].count, 1);
    EXPECT_EQ(r.rowtab[1].count, 0);
    EXPECT_EQ(r.Get(&r, 2, 1), 7.0);
    MatExit(&r);
    MatExit(&m);
}

TEST_F(MatFile, ReaderTakesFactorAndDenseFilledSparseRows)
{
    {
        // The inner block closes the stream, so the text is on disk before LoadMatrix opens the
        // file.
        std::ofstream f("f.spr");
        // The factor may follow the kind. Column 1 after column 2 does not rise, so it opens the
        // second row without a column 0 line; 4.0 and 3.0 times 0.5 give 2 and 1.5.
        f << "8 0.5\n2\n3\n0 0.0\n2 4.0\n1 3.0\n";
    }
    matrix r;
    MatDef(&r, "f.spr");
    LoadMatrix(&r);
    EXPECT_EQ(r.factor, 0.5);
    expect_near(dense(&r), {{0, 0, 2}, {0, 1.5, 0}}, 0.0);
    {
        std::ofstream f("g.spr");
        // Here the lines hold bare values without column numbers, and an empty line parts the
        // rows.
        f << "8\n2\n2\n1\n2\n\n3\n4\n";
    }
    MatExit(&r);
    MatDef(&r, "g.spr");
    LoadMatrix(&r);
    expect_near(dense(&r), {{1, 2}, {3, 4}}, 0.0);
    MatExit(&r);
}

TEST_F(MatFile, BinaryLayoutIsLittleEndianFromOffset64)
{
    FileMode = 2;
    matrix m;
    make(&m, "b.spr", SPARSE_TYP, {{0, 2.5, 0, -1}, {0, 0, 0, 0}}, 1.0);
    SaveMat(&m);
    std::string b = slurp("b.spr");
    // After the padded header, each row is a 4-byte count followed by 12 bytes per entry (4-byte
    // column, 8-byte value): row 0 takes 4 + 24 bytes, the empty row 1 just its count at byte 92.
    ASSERT_EQ(b.size(), 64u + 4 + 2 * 12 + 4);
    EXPECT_EQ(b.substr(0, 6), "8\n2\n4\n");
    EXPECT_EQ(b.substr(6, 58), std::string(58, '\0'));
    // The explicit length is needed because a plain literal would end at its first NUL.
    EXPECT_EQ(b.substr(64, 4), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(b.substr(68, 4), std::string("\x01\0\0\0", 4));
    EXPECT_EQ(b.substr(72, 8), std::string("\0\0\0\0\0\0\x04\x40", 8));  // 2.5
    EXPECT_EQ(b.substr(80, 4), std::string("\x03\0\0\0", 4));
    EXPECT_EQ(b.substr(92, 4), std::string(4, '\0'));
    MatExit(&m);

    make(&m, "d.mat", DIAG_TYP, {{1, 0}, {0, 2}}, 1.0);
    SaveMat(&m);
    b = slurp("d.mat");
    ASSERT_EQ(b.size(), 64u + 16);
    EXPECT_EQ(b.substr(64, 8), std::string("\0\0\0\0\0\0\xf0\x3f", 8));  // 1.0
    MatExit(&m);
}

TEST_F(MatFile, TemporaryFileIsBinaryAndRestoresModeAndName)
{
    matrix m, r;
    make(&m, "a.spr", SPARSE_TYP, kGeneral, 3.0);
    SaveMatrixTMP(&m, "a.tmp");
    EXPECT_EQ(FileMode, 1);
    EXPECT_STREQ(m.name, "a.spr");
    // Three row counts and five stored entries, 64 + 12 + 60 = 136 bytes, although FileMode was 1
    // when the call was made.
    EXPECT_EQ(slurp("a.tmp").size(), 64u + 3 * 4 + 5 * 12);
    MatDef(&r, "other.spr");
    EXPECT_TRUE(LoadMatrixTMP(&r, "a.tmp"));
    EXPECT_STREQ(r.name, "other.spr");
    expect_near(dense(&r), dense(&m), 0.0);
    MatExit(&m);
    MatExit(&r);
}

TEST_F(MatFile, MatlabFilesAndResults)
{
    matrix d;
    make(&d, "qlldach.mat", DIAG_TYP, {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}, 2.0);
    SaveMatrix(&d);
    std::string t = slurp("qlldach.m");
    // rfind with start 0 can match only at the beginning, so this tests a prefix.
    EXPECT_EQ(t.rfind("Xqlldach=[", 0), 0u);
    // Only the six zeros off the diagonal match; the diagonal appears as 2, 4 and 6, factor
    // included.
    EXPECT_EQ(count_of(t, "0 "), 6);
    EXPECT_NE(t.find("=[               2 0 0 \n0                4 0 \n0 0                6 \n]\n"), std::string::npos);
    EXPECT_EQ(t.substr(t.size() - 2), "]\n");

    matrix v;
    make(&v, "x.mat", NORM_TYP, {{0.5}, {-1}});
    Out("xyz", &v, &v, &v);
    // The second call must append to xerg.m: two calls with three matrices each leave six blocks.
    Out("tT1", &v, &v, &v);
    t = slurp("xerg.m");
    EXPECT_EQ(count_of(t, "=["), 6);
    EXPECT_EQ(t.rfind("Xxyzx=[             0.5 \n              -1 \n]\nXxyzs=[", 0), 0u);
    EXPECT_NE(t.find("XtT1k=["), std::string::npos);
    MatExit(&d);
    MatExit(&v);
}

// A file that ends before its header says (cut off while it was written, a
// full disk) ends the run naming the file and where the data stop, instead
// of leaving the rest of the matrix zero.
TEST_F(MatFile, FileCutShortEndsWithTheLineOrValueMissing)
{
    struct Case {
        int mode;
        std::string bytes;
        const char* message;
    };
    const std::string header64 = std::string("1\n2\n2\n") + std::string(58, '\0');
    const std::string one = std::string("\0\0\0\0\0\0\xf0\x3f", 8);
    // Text cases count lines from 1, header included: a 2 x 2 general matrix needs 3 + 4 = 7
    // lines. A last line without its newline is refused too, since its number may be cut off. In
    // binary, three values end at 64 + 3 x 8 = 88, the byte where value 4 is missing.
    const Case cases[] = {
        {1, "", "'c\\.mat' ist zu kurz: Zeile 1 fehlt"},
        {1, "1\n2\n", "'c\\.mat' ist zu kurz: Zeile 3 fehlt"},
        {1, "1\n2\n2\n1.0\n2.0\n3.0\n", "'c\\.mat' ist zu kurz: Zeile 7 fehlt"},
        {1, "1\n2\n2\n1.0\n2.0\n3.0\n4.0", "'c\\.mat' ist zu kurz: das Ende von Zeile 7 fehlt"},
        {1, "4\n3\n1\n2\n3\n4\n", "'c\\.mat' ist zu kurz: Zeile 7 fehlt"},
        {1, "1\n2\n2\n1.0\nx\n", "'c\\.mat' Zeile 5: 'x' ist keine Zahl"},
        // rows (column 2), (empty), (column 1): the last row is gone
        {1, "8\n3\n3\n0 0.0\n2 5.0\n0 0.0\n", "'c\\.mat' ist zu kurz: Zeile 7 fehlt"},
        {1, "8\n3\n3\n0 0.0\n2 5.0\n0 0.0\n0 0.0\n1 7.", "'c\\.mat' ist zu kurz: das Ende von Zeile 8 fehlt"},
        {2, header64 + one + one + one, "'c\\.mat' ist zu kurz: Wert 4 \\(Byte 88\\) fehlt"},
        {2, std::string("8\n2\n4\n") + std::string(58, '\0') + std::string("\x01\0\0\0\x01\0\0\0", 8),
         "'c\\.mat' ist zu kurz: Matrixzeile 1 fehlt"},
        {2, std::string("8\n2\n4\n") + std::string(58, '\0') + std::string("\0\0\0\0", 4),
         "'c\\.mat' ist zu kurz: Matrixzeile 2 fehlt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        {
            std::ofstream f("c.mat", std::ios::binary);
            f << c.bytes;
        }
        FileMode = c.mode;
        matrix r;
        MatDef(&r, "c.mat");
        // The load runs in a child process whose standard error is matched as a regular
        // expression, hence the escaped dots and brackets; r in this process stays unloaded and is
        // still released below.
        EXPECT_EXIT(LoadMatrix(&r), ::testing::ExitedWithCode(28), std::string("E0028 : ") + c.message);
        MatExit(&r);
    }
    FileMode = 1;
}

TEST_F(MatFile, MissingFileEndsWithMessage28)
{
    matrix r;
    MatDef(&r, "missing.mat");
    EXPECT_EXIT(LoadMatrix(&r), ::testing::ExitedWithCode(28), "missing.mat");
    MatExit(&r);
}

}  // namespace
