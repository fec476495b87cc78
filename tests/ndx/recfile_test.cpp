/*
 * Checks fixed-size record files from two sides: by the offsets and results the calls return, and
 * by the raw bytes in the file. A record's address is its byte offset, a 24-byte header plus k
 * times the record size. Changes belong to the current action and stay cached until NewTransaktion
 * starts a later one and Transaktion writes the older ones out, or until the file is closed. Each
 * test has to close its files, because the fixture checks this through the action counter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ndx/blockfile.h"
#include "ndx/recfile.h"
#include "tests/ndx/tmpdir.h"

namespace {

constexpr long n = 16; // record size of these tests

struct Rec {
    unsigned char bytes[n];
};

Rec Filled(unsigned char value)
{
    Rec r;
    std::memset(r.bytes, value, n);
    return r;
}

// Reads the file itself, past the record cache, so a change still held in the cache shows up here
// as the old content.
std::string OnDisk(const char* path, long offset)
{
    return FileBytes(path).substr(offset, n);
}

// The explicit length keeps zero bytes inside the record; a plain C string would stop at the
// first.
std::string Bytes(const Rec& r)
{
    return std::string(reinterpret_cast<const char*>(r.bytes), n);
}

class RecFileTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_EQ(AktuelleAktion(), 0) << "a file was left open";
        BlockPufferBytes = saved;
    }
    // The file read between actions: every write-back goes straight to it
    // instead of into the block buffer, which the file gets at the close.
    void WriteThrough() { BlockPufferBytes = 0; }
    ScopedTempDir tmp;
    // Initialised when the fixture is constructed, before a test body can call WriteThrough, so
    // TearDown puts the global back to its earlier value.
    long saved = BlockPufferBytes;
};

// The file grows by ten records at a time. The first ten appends return record 9 (offset 168) down
// to record 0 (offset 24) and use up the free chain; the eleventh grows the file again and gets
// record 19 at 328, leaving record 18 at 312 as the head.
TEST_F(RecFileTest, GrowthTakesRecordsFromTheTopDown)
{
    int f = InitFile("PUNKT.DAT", n, 10, 1);
    ASSERT_GE(f, 0);
    for (long k = 9; k >= 0; --k) {
        NewTransaktion();
        Rec r = Filled(static_cast<unsigned char>(k + 1));
        EXPECT_EQ(AppendRecord(&r, f), 24 + k * n);
    }
    EXPECT_EQ(FreeHead(f), -1);
    NewTransaktion();
    Rec last = Filled(0xee);
    EXPECT_EQ(AppendRecord(&last, f), 24 + 19 * n);
    EXPECT_EQ(FreeHead(f), 24 + 18 * n);
    EXPECT_TRUE(ExitRecFile(f));

    std::string file = FileBytes("PUNKT.DAT");
    ASSERT_EQ(file.size(), static_cast<std::size_t>(24 + 20 * n));
    // The header keeps just eight characters of the name, so the final T is cut off.
    EXPECT_EQ(file.substr(0, 8), "PUNKT.DA");
    EXPECT_EQ(LE32At(file, 8), -1);
    EXPECT_EQ(LE32At(file, 12), -1);
    EXPECT_EQ(LE32At(file, 16), -1);
    EXPECT_EQ(LE32At(file, 20), 24 + 18 * n);
    // the free chain runs down the second growth and ends at its lowest record
    long at = LE32At(file, 20);
    for (long k = 18; k >= 10; --k) {
        ASSERT_EQ(at, 24 + k * n);
        // A free record holds the offset of the next free one in its first four bytes and zeros in
        // the other twelve.
        EXPECT_EQ(file.substr(at + 4, n - 4), std::string(n - 4, '\0'));
        at = LE32At(file, at);
    }
    EXPECT_EQ(at, -1);
    for (long k = 0; k <= 9; ++k)
        EXPECT_EQ(file.substr(24 + k * n, n), Bytes(Filled(static_cast<unsigned char>(k + 1))));
    EXPECT_EQ(file.substr(24 + 19 * n, n), Bytes(last));
}

TEST_F(RecFileTest, RecordRewrittenInOneActionReachesTheDiskOnce)
{
    WriteThrough();
    int f = InitFile("R.DAT", n, 10, 1);
    NewTransaktion();
    Rec r = Filled(1);
    long at = AppendRecord(&r, f);
    // The append must belong to an earlier action before Transaktion will write it.
    NewTransaktion();
    ASSERT_TRUE(Transaktion());
    EXPECT_EQ(OnDisk("R.DAT", at), Bytes(r));

    long before = RecordWrites();
    NewTransaktion();
    for (unsigned char v = 2; v <= 6; ++v) {
        Rec w = Filled(v);
        EXPECT_EQ(RewriteRecord(at, &w, f), at);
    }
    ASSERT_TRUE(Transaktion()); // the current action stays in the cache
    EXPECT_EQ(RecordWrites(), before);
    EXPECT_EQ(OnDisk("R.DAT", at), Bytes(r));
    NewTransaktion();
    ASSERT_TRUE(Transaktion());
    // Five rewrites in one action cost a single write, carrying the last value, 6.
    EXPECT_EQ(RecordWrites(), before + 1);
    EXPECT_EQ(OnDisk("R.DAT", at), Bytes(Filled(6)));
    Rec back;
    EXPECT_EQ(ReadRecord(at, &back, f), at);
    EXPECT_EQ(Bytes(back), Bytes(Filled(6)));
    EXPECT_TRUE(ExitRecFile(f));
}

TEST_F(RecFileTest, FullOneEntryCacheStartsANewActionAndWritesTheChange)
{
    WriteThrough();
    int f = InitFile("R.DAT", n, 1, 1);
    NewTransaktion();
    Rec a = Filled(0xaa);
    long at = AppendRecord(&a, f);
    EXPECT_EQ(at, 24 + 9 * n);
    // the append is a change of the current action, the only entry's content
    EXPECT_NE(OnDisk("R.DAT", at), Bytes(a));
    Rec other;
    // Reading a different record needs the sole cache entry, which forces the pending append out
    // to disk.
    EXPECT_EQ(ReadRecord(24, &other, f), 24);
    EXPECT_EQ(OnDisk("R.DAT", at), Bytes(a));
    EXPECT_TRUE(ExitRecFile(f));
}

// No action has been started, so both changes carry action number 0 and must still count as
// unsaved when the file closes.
TEST_F(RecFileTest, ChangesBeforeTheFirstActionAreWritten)
{
    ASSERT_EQ(AktuelleAktion(), 0);
    int f = InitFile("R.DAT", n, 10, 1);
    Rec r = Filled(0x5a);
    long at = AppendRecord(&r, f);
    ASSERT_GE(at, 24);
    Rec w = Filled(0x66);
    EXPECT_EQ(RewriteRecord(at, &w, f), at);
    EXPECT_TRUE(ExitRecFile(f));
    EXPECT_EQ(OnDisk("R.DAT", at), Bytes(w));
    EXPECT_EQ(FileBytes("R.DAT").size(), static_cast<std::size_t>(24 + 10 * n));
}

TEST_F(RecFileTest, ReopenReadsTheFreeHeadBack)
{
    int f = InitFile("R.DAT", n, 10, 1);
    Rec r = Filled(3);
    NewTransaktion();
    long first = AppendRecord(&r, f);
    NewTransaktion();
    AppendRecord(&r, f);
    // Two appends took records 9 and 8, so the head is now record 7 at offset 136.
    long head = FreeHead(f);
    EXPECT_TRUE(ExitRecFile(f));
    f = InitFile("R.DAT", n, 10, 0);
    ASSERT_GE(f, 0);
    EXPECT_EQ(FreeHead(f), head);
    Rec back;
    EXPECT_EQ(ReadRecord(first, &back, f), first);
    EXPECT_EQ(Bytes(back), Bytes(r));
    NewTransaktion();
    EXPECT_EQ(AppendRecord(&r, f), head);
    EXPECT_TRUE(ExitRecFile(f));
    EXPECT_EQ(InitFile("MISSING.DAT", n, 10, 0), -1);
}

TEST_F(RecFileTest, SixFilesAtOnce)
{
    int files[6];
    for (int i = 0; i < 6; ++i)
        files[i] = InitFile(("F" + std::to_string(i)).c_str(), n, 2, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(files[i], i);
    // Six slots, numbered 0 to 5, are all taken, so a seventh file is refused.
    EXPECT_EQ(InitFile("F6", n, 2, 1), -1);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(ExitRecFile(files[i]));
}

// Three bytes could not hold the four-byte link of a free record.
TEST_F(RecFileTest, TinyRecordSizeIsAnInternalError)
{
    EXPECT_EXIT(InitFile("R.DAT", 3, 10, 1), ::testing::ExitedWithCode(1), "");
}

TEST_F(RecFileTest, FailingAccessReturnsMinusOne)
{
    int f = InitFile("R.DAT", n, 10, 1);
    Rec r;
    EXPECT_EQ(ReadRecord(24 + 100 * n, &r, f), -1); // beyond the end of the file
    // 5 is a valid slot number, but no file is open in it.
    EXPECT_EQ(ReadRecord(24, &r, 5), -1);            // no such file
    EXPECT_EQ(AppendRecord(&r, -1), -1);
    EXPECT_TRUE(ExitRecFile(f));
}

} // namespace
