#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ndx/blockfile.h"
#include "ndx/recfile.h"
#include "ndx/table.h"
#include "tests/ndx/tmpdir.h"

namespace {

struct Rec {
    int32_t nr;
    int32_t round;
    double x;
    char name[20];
};

Rec REC;

// A table's life as a run leads it: appends under keys in shuffled order
// (splits all over the tree), walks that rewrite every record, finds that
// rewrite scattered records, each in actions of their own, then the close.
// Returns the bytes of the two files.
std::pair<std::string, std::string> Life(long bufferBytes, int cache)
{
    ScopedTempDir tmp;
    const long saved = BlockPufferBytes;
    const int savedCache = CacheSize;
    BlockPufferBytes = bufferBytes;
    CacheSize = cache;
    db t = {};
    t.buffer = &REC;
    Create(&t, sizeof(Rec), "PUNKT", nullptr, kDiskTable);
    std::vector<long> keys(3000);
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = static_cast<long>(i) + 1;
    std::mt19937 rng(7);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (long k : keys) {
        REC = Rec{};
        REC.nr = static_cast<int32_t>(k);
        REC.x = k * 0.25;
        std::snprintf(REC.name, sizeof REC.name, "N%ld", k);
        Append(&t, KeyOf(k).c_str(), &REC);
    }
    for (int round = 1; round <= 2; ++round)
        for (int ok = FirstRec(&t); ok; ok = NextRec(&t)) {
            ReadRec(&t);
            REC.round = round;
            RewriteRec(&t);
        }
    std::uniform_int_distribution<long> pick(1, static_cast<long>(keys.size()));
    for (int i = 0; i < 2000; ++i) {
        FindRec(&t, pick(rng));
        REC.x += 1.0;
        RewriteRec(&t);
        if (i % 7 == 0)
            NewTransaktion();
    }
    long sum = 0;
    for (int ok = FirstRec(&t); ok; ok = NextRec(&t))
        sum += ReadRec(&t) == REC.nr;
    EXPECT_EQ(sum, static_cast<long>(keys.size()));
    Close(&t);
    BlockPufferBytes = saved;
    CacheSize = savedCache;
    return {FileBytes("PUNKT.IDX"), FileBytes("PUNKT.DAT")};
}

TEST(BlockBuffer, FilesAreTheBytesOfWritesStraightToTheFile)
{
    for (int cache : {1, 10}) {
        SCOPED_TRACE(cache);
        const auto straight = Life(0, cache);
        ASSERT_GT(straight.first.size(), 20u * kIndexNodeSize);
        ASSERT_EQ(straight.second.size(), 24 + 3000 * sizeof(Rec));
        // from one page, which every miss evicts, to a buffer that holds it all
        for (long bytes : {kBlockPage, 3 * kBlockPage, 32L << 20}) {
            SCOPED_TRACE(bytes);
            const auto buffered = Life(bytes, cache);
            EXPECT_TRUE(buffered.first == straight.first);
            EXPECT_TRUE(buffered.second == straight.second);
        }
    }
}

TEST(BlockBuffer, ReadsReachNoFurtherThanTheBytesWritten)
{
    ScopedTempDir tmp;
    for (long bytes : {0L, kBlockPage}) {
        SCOPED_TRACE(bytes);
        const long saved = BlockPufferBytes;
        BlockPufferBytes = bytes;
        const int fd = open("F", O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const int h = BlockOpen(fd, "F");
        ASSERT_GE(h, 0);
        char in[8] = "abcdefg", out[8] = {};
        EXPECT_FALSE(BlockRead(h, 0, out, 1));
        // a write across a page boundary, past a hole
        ASSERT_TRUE(BlockWrite(h, kBlockPage - 3, in, sizeof in));
        EXPECT_EQ(BlockSize(h), kBlockPage + 5);
        EXPECT_TRUE(BlockRead(h, kBlockPage - 3, out, sizeof out));
        EXPECT_STREQ(out, "abcdefg");
        EXPECT_FALSE(BlockRead(h, kBlockPage, out, 6));
        EXPECT_TRUE(BlockRead(h, 0, out, 1));
        EXPECT_EQ(out[0], '\0');
        EXPECT_TRUE(BlockClose(h));
        close(fd);
        BlockPufferBytes = saved;
        const std::string file = FileBytes("F");
        ASSERT_EQ(file.size(), static_cast<std::size_t>(kBlockPage + 5));
        EXPECT_EQ(file.substr(0, kBlockPage - 3), std::string(kBlockPage - 3, '\0'));
        EXPECT_EQ(file.substr(kBlockPage - 3), std::string(in, sizeof in));
    }
}

// The index outgrows a file size limit while its nodes sit in the caches:
// the write that fails, at an eviction or at the close, ends the run with
// message 28, the index file's name and the system's reason, instead of
// leaving it short.
TEST(BlockBuffer, FailedWriteOfTheIndexEndsTheRun)
{
    for (long bytes : {0L, kBlockPage, 32L << 20}) {
        SCOPED_TRACE(bytes);
        ScopedTempDir tmp;
        auto fill = [bytes] {
            BlockPufferBytes = bytes;
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{40000, 40000};
            setrlimit(RLIMIT_FSIZE, &limit);
            db t = {};
            int32_t small = 0;
            t.buffer = &small;
            Create(&t, sizeof small, "T", nullptr, kDiskTable);
            for (long i = 1; i <= 4000; ++i)
                Append(&t, KeyOf(i).c_str(), &small);
            Close(&t);
            std::exit(0);
        };
        EXPECT_EXIT(fill(), ::testing::ExitedWithCode(28), "E0028 : 'T\\.IDX' File too large");
    }
}

}  // namespace
