#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <set>
#include <type_traits>
#include <vector>

#include "ndx/blockfile.h"
#include "ndx/recfile.h"
#include "ndx/table.h"
#include "support/messages.h"
#include "tests/ndx/tmpdir.h"

namespace {

struct Rec {
    int32_t nr;
    int32_t pad;
    double x;
    char name[16];
};
static_assert(std::is_trivially_copyable_v<Rec>);

Rec REC;
db Tab;
std::vector<long> visited;

void AppendNr(long n)
{
    REC = Rec{};
    REC.nr = static_cast<int32_t>(n);
    REC.x = n * 0.5;
    std::snprintf(REC.name, sizeof REC.name, "P%ld", n);
    Append(&Tab, KeyOf(n).c_str(), &REC);
}

std::vector<long> Walk()
{
    std::vector<long> nrs;
    for (int ok = FirstRec(&Tab); ok; ok = NextRec(&Tab)) {
        long nr = ReadRec(&Tab);
        EXPECT_EQ(REC.nr, nr);
        nrs.push_back(nr);
    }
    return nrs;
}

// One behaviour suite for both kinds of table.
class TableTest : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        Tab = db{};
        Tab.buffer = &REC;
        visited.clear();
        Create(&Tab, sizeof(Rec), "TAB", nullptr, GetParam());
    }
    void TearDown() override
    {
        if (Tab.tree != nullptr || Tab.index != nullptr)
            Close(&Tab);
    }
    bool disk() const { return GetParam() != kMemoryTable; }
    ScopedTempDir tmp;
};

TEST_P(TableTest, NewTableIsEmpty)
{
    EXPECT_EQ(FirstRec(&Tab), 0);
    EXPECT_EQ(NextRec(&Tab), 0);
    ForAllDo(&Tab, [] { visited.push_back(REC.nr); });
    EXPECT_TRUE(visited.empty());
    EXPECT_EQ(findRec(&Tab, 1), 0);
}

TEST_P(TableTest, NumericKeysWalkInNumericOrder)
{
    for (long n : {100L, 2L, 10L, 7L})
        AppendNr(n);
    EXPECT_EQ(Tab.count, 4);
    EXPECT_EQ(Walk(), (std::vector<long>{2, 7, 10, 100}));
    // after the end the last record stays current, and stepping again stays at the end
    REC = Rec{};
    EXPECT_EQ(ReadRec(&Tab), 100);
    EXPECT_STREQ(REC.name, "P100");
    EXPECT_EQ(NextRec(&Tab), 0);
    EXPECT_EQ(ReadRec(&Tab), 100);
}

TEST_P(TableTest, FindsByKeyAndWalksOnFromTheRecordFound)
{
    for (long n = 1; n <= 300; ++n)
        AppendNr(n * 3);
    ASSERT_EQ(findRec(&Tab, 150), 1);
    EXPECT_EQ(REC.nr, 150);
    EXPECT_DOUBLE_EQ(REC.x, 75.0);
    // the neighbours of the record found
    ASSERT_EQ(NextRec(&Tab), 1);
    EXPECT_EQ(ReadRec(&Tab), 153);
    // a miss changes neither the buffer nor the position
    Rec before = REC;
    EXPECT_EQ(findRec(&Tab, 151), 0);
    EXPECT_EQ(std::memcmp(&before, &REC, sizeof REC), 0);
    ASSERT_EQ(NextRec(&Tab), 1);
    EXPECT_EQ(ReadRec(&Tab), 156);
    EXPECT_EQ(FindRec(&Tab, 900), 1);
    EXPECT_EQ(REC.nr, 900);
    EXPECT_EQ(NextRec(&Tab), 0);
    EXPECT_EQ(findRec(&Tab, 0), 0);
    EXPECT_EQ(findRec(&Tab, 901), 0);
}

TEST_P(TableTest, AppendedRecordIsCurrent)
{
    for (long i = 1; i <= 400; ++i)
        if (i != 150)
            AppendNr(i);
    AppendNr(150);
    ASSERT_EQ(NextRec(&Tab), 1);
    EXPECT_EQ(ReadRec(&Tab), 151);
    AppendNr(150 * 1000);
    REC.x = -1.0;
    RewriteRec(&Tab);
    ASSERT_EQ(findRec(&Tab, 150 * 1000), 1);
    EXPECT_DOUBLE_EQ(REC.x, -1.0);
    EXPECT_EQ(NextRec(&Tab), 0);
}

TEST_P(TableTest, RewriteDuringWalkChangesEveryRecord)
{
    const long n = 25; // not a whole number of file growths
    for (long i = 1; i <= n; ++i)
        AppendNr(i);
    ForAllDo(&Tab, [] {
        visited.push_back(REC.nr);
        REC.x = REC.nr * 2.0;
        RewriteRec(&Tab);
    });
    EXPECT_EQ(visited.size(), static_cast<std::size_t>(n));
    for (int ok = FirstRec(&Tab); ok; ok = NextRec(&Tab)) {
        ReadRec(&Tab);
        EXPECT_DOUBLE_EQ(REC.x, REC.nr * 2.0);
    }
    if (!disk())
        return;
    Close(&Tab);
    // the record file alone now holds every change
    std::string bytes = FileBytes("TAB.DAT");
    ASSERT_EQ((bytes.size() - 24) % sizeof(Rec), 0u);
    std::set<long> freeRecs;
    for (long at = LE32At(bytes, 20); at != -1; at = LE32At(bytes, at))
        freeRecs.insert(at);
    EXPECT_EQ(freeRecs.size(), 5u);
    std::set<long> seen;
    for (std::size_t at = 24; at < bytes.size(); at += sizeof(Rec)) {
        Rec r;
        std::memcpy(&r, bytes.data() + at, sizeof r);
        if (freeRecs.count(static_cast<long>(at)) != 0)
            continue;
        EXPECT_DOUBLE_EQ(r.x, r.nr * 2.0);
        seen.insert(r.nr);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(n));
}

TEST_P(TableTest, FindsInsideAWalkMoveItOnlyWhenTheyHit)
{
    for (long i = 1; i <= 60; ++i)
        AppendNr(i);
    // a missed find inside the walk leaves the walk where it was
    ForAllDo(&Tab, [] {
        visited.push_back(REC.nr);
        EXPECT_EQ(findRec(&Tab, 1000 + REC.nr), 0);
    });
    EXPECT_EQ(visited.size(), 60u);
    // a hit moves it: the walk continues after the record found
    visited.clear();
    ForAllDo(&Tab, [] {
        visited.push_back(REC.nr);
        if (REC.nr == 5) {
            EXPECT_EQ(findRec(&Tab, 40), 1);
        }
    });
    std::vector<long> expected{1, 2, 3, 4, 5};
    for (long i = 41; i <= 60; ++i)
        expected.push_back(i);
    EXPECT_EQ(visited, expected);
}

TEST_P(TableTest, ManyRecordsInRandomOrder)
{
    std::vector<long> nrs(20000);
    for (std::size_t i = 0; i < nrs.size(); ++i)
        nrs[i] = static_cast<long>(i) * 7 + 1;
    std::mt19937 rng(4711);
    std::shuffle(nrs.begin(), nrs.end(), rng);
    for (long n : nrs)
        AppendNr(n);
    std::vector<long> sorted = nrs;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Walk(), sorted);
    for (std::size_t i = 0; i < nrs.size(); i += 97) {
        ASSERT_EQ(findRec(&Tab, nrs[i]), 1);
        EXPECT_EQ(REC.nr, nrs[i]);
        EXPECT_DOUBLE_EQ(REC.x, nrs[i] * 0.5);
        EXPECT_EQ(findRec(&Tab, nrs[i] + 1), 0);
    }
}

// findRec builds the key "%10ld" itself: negative numbers, zero and numbers
// wider than ten digits are found under the keys the print gives them.
TEST_P(TableTest, FindsNumbersUnderTheKeysThatPrintingGivesThem)
{
    std::vector<long> numbers = {0, 7, -5, 1234567890, -123456789, 12345678901, -9876543210, 99999999999999999};
    if (!disk())
        numbers.insert(numbers.end(), {LONG_MAX, LONG_MIN});  // wider than a disk key
    for (long n : numbers)
        AppendNr(n);
    for (long n : numbers) {
        REC = Rec{};
        ASSERT_EQ(findRec(&Tab, n), 1) << n;
        EXPECT_EQ(REC.nr, static_cast<int32_t>(n));
        EXPECT_EQ(REC.x, n * 0.5);
    }
    EXPECT_EQ(findRec(&Tab, 8), 0);
    EXPECT_EQ(findRec(&Tab, -7), 0);
}

// Records are found by their key number without the tree; what such a find
// makes current must be what a search of the tree would have: the record a
// rewrite replaces, the place a walk steps on from, also after a walk's end,
// and keys that are no small numbers (a name, a far number) must leave every
// record found all the same.
TEST_P(TableTest, FindsByNumberAsTheTreeWould)
{
    for (long n = 0; n < 500; ++n)
        AppendNr(2 * n);
    EXPECT_EQ(Walk().size(), 500u);  // at the end now
    ASSERT_EQ(findRec(&Tab, 40), 1);
    REC.x = -4.0;
    RewriteRec(&Tab);
    ASSERT_EQ(NextRec(&Tab), 1);
    EXPECT_EQ(ReadRec(&Tab), 42);
    EXPECT_DOUBLE_EQ(REC.x, 21.0);
    ASSERT_EQ(findRec(&Tab, 40), 1);
    EXPECT_DOUBLE_EQ(REC.x, -4.0);
    ASSERT_EQ(findRec(&Tab, 998), 1);
    EXPECT_EQ(NextRec(&Tab), 0);
    EXPECT_EQ(findRec(&Tab, 41), 0);
    EXPECT_EQ(findRec(&Tab, 1000), 0);
    EXPECT_EQ(findRec(&Tab, -2), 0);
    EXPECT_TRUE(KeyStored(&Tab, KeyOf(0).c_str()));
    EXPECT_TRUE(KeyStored(&Tab, KeyOf(998).c_str()));
    EXPECT_FALSE(KeyStored(&Tab, KeyOf(999).c_str()));
    EXPECT_FALSE(KeyStored(&Tab, "40"));

    // a far number, then a name: the tree alone holds the keys from then on
    AppendNr(123456789);
    REC = Rec{};
    REC.nr = -1;
    Append(&Tab, "name", &REC);
    for (long n : {0L, 40L, 998L, 123456789L}) {
        REC = Rec{};
        ASSERT_EQ(findRec(&Tab, n), 1) << n;
        EXPECT_EQ(REC.nr, n);
    }
    ASSERT_EQ(findRec(&Tab, 40), 1);
    EXPECT_DOUBLE_EQ(REC.x, -4.0);
    EXPECT_EQ(findRec(&Tab, 41), 0);
    EXPECT_TRUE(KeyStored(&Tab, "name"));
    EXPECT_TRUE(KeyStored(&Tab, KeyOf(123456789).c_str()));
    EXPECT_FALSE(KeyStored(&Tab, KeyOf(41).c_str()));
    ASSERT_EQ(findRec(&Tab, 996), 1);
    ASSERT_EQ(NextRec(&Tab), 1);
    EXPECT_EQ(ReadRec(&Tab), 998);
}

// A walk steps through the numbers in the order of the keys: over gaps,
// from a record appended or found in the middle of it, and on through the
// tree once a key that is no number has ended the numbers.
TEST_P(TableTest, WalksInKeyOrderOverGapsAndFromWhatWasAppended)
{
    std::set<long> keys;
    std::mt19937 rng(17);
    std::uniform_int_distribution<long> pick(0, 3000);
    for (int i = 0; i < 700; ++i) {
        const long n = pick(rng);
        if (keys.insert(n).second)
            AppendNr(n);
    }
    EXPECT_EQ(Walk(), std::vector<long>(keys.begin(), keys.end()));
    // walk a little, append a number not yet there, walk on from it
    ASSERT_EQ(FirstRec(&Tab), 1);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(NextRec(&Tab), 1);
    long fresh = 1500;
    while (keys.count(fresh) != 0)
        ++fresh;
    AppendNr(fresh);
    keys.insert(fresh);
    std::vector<long> rest;
    for (int ok = NextRec(&Tab); ok; ok = NextRec(&Tab))
        rest.push_back(ReadRec(&Tab));
    EXPECT_EQ(rest, std::vector<long>(keys.upper_bound(fresh), keys.end()));
    // a name ends the numbers; the tree walks the same records in the same order
    ASSERT_EQ(findRec(&Tab, *keys.begin()), 1);
    REC = Rec{};  // nr 0: the walk reads atoi of the key
    Append(&Tab, "zzname", &REC);
    std::vector<long> all = Walk();
    ASSERT_EQ(all.size(), keys.size() + 1);
    all.pop_back();  // the name, after every number
    EXPECT_EQ(all, std::vector<long>(keys.begin(), keys.end()));
}

// Keys that only look like the key of a number (a leading zero, blanks too
// few or too many) are keys of their own: the table keeps them in its tree,
// and what it finds and walks stays what the tree holds.
TEST_P(TableTest, KeysOfOtherFormsThanThePrintedNumberAreKeysOfTheirOwn)
{
    for (long n = 1; n <= 30; ++n)
        AppendNr(n);
    const char* odd[] = {"        05", "       5", "0000000007", "           9", "        +3"};
    for (const char* k : odd) {
        REC = Rec{};
        REC.nr = static_cast<int32_t>(std::atol(k));
        Append(&Tab, k, &REC);
    }
    for (long n = 1; n <= 30; ++n) {
        REC = Rec{};
        ASSERT_EQ(findRec(&Tab, n), 1) << n;
        EXPECT_DOUBLE_EQ(REC.x, n * 0.5);
    }
    std::vector<std::string> keys;
    for (long n = 1; n <= 30; ++n)
        keys.push_back(KeyOf(n));
    keys.insert(keys.end(), std::begin(odd), std::end(odd));
    std::sort(keys.begin(), keys.end());
    std::vector<long> expected;
    for (const std::string& k : keys)
        expected.push_back(std::atol(k.c_str()));
    EXPECT_EQ(Walk(), expected);
}

// The key number a read returns is atol's of the key.
TEST(KeyNumbers, AreWhatAtolReads)
{
    const char* keys[] = {"         0", "         5", "1234567890", "      -123", "  +77", "\t\n 12ab", "abc", "",
                          "-", "99999999999999999", "-99999999999999999", "123456789012345678901", " 0x10", "007"};
    for (const char* k : keys)
        EXPECT_EQ(KeyAtol(k), std::atol(k)) << k;
}

TEST_P(TableTest, DuplicateKeyEndsTheRun)
{
    AppendNr(5);
    int code = disk() ? 16 : 4;
    const char* text = disk() ? "Doppelter Key '         5' in TAB.IDX nicht erlaubt"
                              : "Key '         5' doppelt in AVL-Tree\\?";
    EXPECT_EXIT(AppendNr(5), ::testing::ExitedWithCode(code), text);
}

TEST_P(TableTest, FindRecOfAMissingNumberEndsTheRun)
{
    AppendNr(5);
    EXPECT_EXIT(FindRec(&Tab, 6), ::testing::ExitedWithCode(17), "Key=6 nicht in Database gefunden");
}

INSTANTIATE_TEST_SUITE_P(BothKinds, TableTest, ::testing::Values(kMemoryTable, kDiskTable),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return info.param == kMemoryTable ? std::string("Memory")
                                                               : std::string("Disk");
                         });

TEST(DiskTables, SeventhDiskTableEndsTheRun)
{
    ScopedTempDir tmp;
    db tabs[7] = {};
    for (int i = 0; i < 6; ++i)
        Create(&tabs[i], sizeof(Rec), ("T" + std::to_string(i)).c_str(), nullptr, kDiskTable);
    EXPECT_EXIT(Create(&tabs[6], sizeof(Rec), "T6", nullptr, kDiskTable),
                ::testing::ExitedWithCode(14),
                "Too many open files.*DAT-File T6.DAT kann nicht erstellt werden");
    for (int i = 0; i < 6; ++i)
        Close(&tabs[i]);
}

TEST(DiskTables, IndexFileThatCannotBeCreatedEndsTheRun)
{
    ScopedTempDir tmp;
    db t = {};
    EXPECT_EXIT(Create(&t, sizeof(Rec), "nodir/T", nullptr, kDiskTable), ::testing::ExitedWithCode(13),
                "IDX-File nodir/T.IDX kann nicht erstellt werden");
}

TEST(DiskTables, FailingAppendEndsTheRunInsteadOfLosingTheRecord)
{
    ScopedTempDir tmp;
    Tab = db{};
    Tab.buffer = &REC;
    Create(&Tab, sizeof(Rec), "TAB", nullptr, kDiskTable);
    auto fillPastTheLimit = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{2048, 2048};
        setrlimit(RLIMIT_FSIZE, &limit);
        for (long i = 1; i <= 1000; ++i)
            AppendNr(i);
        std::exit(0);
    };
    // A failed write of a table file is message 28 with the system's reason.
    EXPECT_EXIT(fillPastTheLimit(), ::testing::ExitedWithCode(28), "E0028 : 'TAB\\.DAT' File too large");
    Close(&Tab);
}

// The descriptor the process holds open on `path`, -1 when none.
int DescriptorOf(const char* path)
{
    char want[4096], link[4096];
    if (realpath(path, want) == nullptr)
        return -1;
    for (int fd = 3; fd < 1024; ++fd) {
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
        if (n <= 0)
            continue;
        link[n] = '\0';
        if (std::strcmp(link, want) == 0)
            return fd;
    }
    return -1;
}

// A record file that fails under the run (cut short by another process, or
// no longer readable) ends it with message 28 naming the file and why, not
// with zeros taken for records or an unnumbered stop.
TEST(DiskTables, FailingReadEndsTheRunWithTheFileAndTheReason)
{
    struct Case {
        const char* name;
        void (*damage)();
        const char* message;
    };
    const Case cases[] = {
        {"cut short", [] { ASSERT_EQ(truncate("TAB.DAT", 100), 0); },
         "E0028 : 'TAB\\.DAT' ist zu kurz: der Satz bei Byte [0-9]+ fehlt"},
        {"unreadable",
         [] {
             const int fd = DescriptorOf("TAB.DAT");
             ASSERT_GE(fd, 0);
             const int w = open("TAB.DAT", O_WRONLY);
             ASSERT_GE(w, 0);
             ASSERT_GE(dup2(w, fd), 0);
         },
         "E0028 : 'TAB\\.DAT' Bad file descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const long buffer : {0L, kBlockPage}) {
            ScopedTempDir tmp;
            // Everything in the child: the damaged files are no use after.
            auto readAfterDamage = [&c, buffer] {
                BlockPufferBytes = buffer;  // straight to the file, or through one page
                Tab = db{};
                Tab.buffer = &REC;
                CacheSize = 1;
                Create(&Tab, sizeof(Rec), "TAB", nullptr, kDiskTable);
                for (long i = 1; i <= 3000; ++i)
                    AppendNr(i);
                if (!Transaktion())
                    std::exit(2);
                c.damage();
                for (long i = 1; i <= 3000; ++i)
                    FindRec(&Tab, i);
                std::exit(0);
            };
            EXPECT_EXIT(readAfterDamage(), ::testing::ExitedWithCode(28), c.message);
        }
    }
}

TEST(DiskTables, DebugModeNamesTheKind)
{
    ScopedTempDir tmp;
    isDebug = true;
    db a = {}, b = {};
    ::testing::internal::CaptureStderr();
    Create(&a, sizeof(Rec), "MEM", nullptr, kMemoryTable);
    Create(&b, sizeof(Rec), "DSK", nullptr, kDiskTable);
    std::string text = ::testing::internal::GetCapturedStderr();
    isDebug = false;
    EXPECT_EQ(text, "MEM AVL\nDSK BTREE\n");
    Close(&a);
    Close(&b);
}

TEST(DiskTables, ClosedTablesFilesKeepEveryKeyAndRecord)
{
    ScopedTempDir tmp;
    Tab = db{};
    Tab.buffer = &REC;
    CacheSize = 0; // taken as 1
    Create(&Tab, sizeof(Rec), "PUNKT", nullptr, kDiskTable);
    CacheSize = 10;
    for (long i = 1; i <= 2000; ++i)
        AppendNr(i);
    Close(&Tab);
    std::string dat = FileBytes("PUNKT.DAT");
    EXPECT_EQ(dat.substr(0, 8), "PUNKT.DA");
    INDEX* index = xopen("PUNKT.IDX", nullptr);
    ASSERT_NE(index, nullptr);
    long count = 0;
    for (long rec = xfirst(index, 0); rec != 0; rec = xnext(index)) {
        ++count;
        Rec r;
        std::memcpy(&r, dat.data() + rec, sizeof r);
        EXPECT_EQ(r.nr, count);
        EXPECT_EQ(index->current.key, KeyOf(count));
    }
    EXPECT_EQ(count, 2000);
    xclose(index);
}

} // namespace
