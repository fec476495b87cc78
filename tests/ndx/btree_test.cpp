#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ndx/btree.h"
#include "tests/ndx/tmpdir.h"

namespace {

std::string Key(long n)
{
    char key[32];
    std::snprintf(key, sizeof key, "%10ld", n);
    return key;
}

// Reads a closed index file on its own terms and checks the tree: node
// placement and own offsets, entry areas within 1012 bytes, key order across
// the whole tree and every leaf at the same depth. Returns the keys in order.
struct FileTree {
    explicit FileTree(const char* path) : bytes(FileBytes(path)) {}

    std::vector<std::string> check()
    {
        EXPECT_GE(bytes.size(), 1536u);
        root = LE32At(bytes, 0);
        end = LE32At(bytes, 4);
        EXPECT_EQ(LE32At(bytes, 8), 0);
        EXPECT_EQ(static_cast<unsigned char>(bytes[12]), 0);
        EXPECT_EQ(static_cast<unsigned char>(bytes[13]), 2);
        EXPECT_EQ(LE32At(bytes, 16), 0);
        EXPECT_EQ(LE32At(bytes, 20), 1024);
        for (int i = 24; i < 512; ++i)
            EXPECT_EQ(bytes[i], 0) << i;
        EXPECT_EQ(static_cast<long>(bytes.size()), end);
        keys.clear();
        leafDepth = -1;
        visit(root, 0);
        return keys;
    }

    void visit(long node, int depth)
    {
        ASSERT_GE(node, 512);
        ASSERT_EQ((node - 512) % 1024, 0);
        ASSERT_LE(node + 1024, end);
        ++nodes;
        EXPECT_EQ(LE32At(bytes, node), node);
        long used = LE32At(bytes, node + 4);
        ASSERT_LE(used, 1012);
        long pos = 0;
        bool leaf = true;
        while (pos < used) {
            long at = node + 8 + pos;
            long child = LE32At(bytes, at);
            if (child != 0) {
                leaf = false;
                visit(child, depth + 1);
            }
            std::string key(bytes.data() + at + 8);
            EXPECT_LE(key.size(), 17u);
            EXPECT_TRUE(keys.empty() || keys.back() < key) << key;
            keys.push_back(key);
            recnrs.push_back(LE32At(bytes, at + 4));
            pos += 8 + static_cast<long>(key.size()) + 1;
        }
        EXPECT_EQ(pos, used);
        long trailing = LE32At(bytes, node + 8 + used);
        EXPECT_EQ(leaf, trailing == 0);
        if (trailing != 0) {
            visit(trailing, depth + 1);
        } else if (leafDepth < 0) {
            leafDepth = depth;
        } else {
            EXPECT_EQ(depth, leafDepth);
        }
    }

    std::string bytes;
    long root = 0, end = 0;
    int leafDepth = -1, nodes = 0;
    std::vector<std::string> keys;
    std::vector<long> recnrs;
};

class BtreeTest : public ::testing::Test {
protected:
    void SetUp() override { index = xcreate("T.IDX", nullptr, 0); }
    void TearDown() override
    {
        if (index != nullptr)
            xclose(index);
    }
    void close()
    {
        xclose(index);
        index = nullptr;
    }
    std::vector<std::string> walk()
    {
        std::vector<std::string> ks;
        for (long r = xfirst(index, 0); r != 0; r = xnext(index))
            ks.push_back(index->current.key);
        return ks;
    }
    ScopedTempDir tmp;
    INDEX* index = nullptr;
};

TEST_F(BtreeTest, NewIndexIsEmptyAndLaidOutAsDocumented)
{
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(xfirst(index, 0), 0);
    EXPECT_EQ(xfirst(index, 1), 0);
    EXPECT_EQ(xfind(index, "a"), 0);
    // before closing only the header exists on disk
    std::string early = FileBytes("T.IDX");
    EXPECT_EQ(early.size(), 512u);
    EXPECT_EQ(LE32At(early, 0), 512);
    EXPECT_EQ(LE32At(early, 4), 1536);
    close();
    FileTree f("T.IDX");
    EXPECT_TRUE(f.check().empty());
    EXPECT_EQ(f.root, 512);
    EXPECT_EQ(f.nodes, 1);
}

TEST_F(BtreeTest, ManyInsertsKeepTheTreeSoundAndEveryKey)
{
    const long n = 30000;
    std::vector<long> order(n);
    for (long i = 0; i < n; ++i)
        order[i] = i + 1;
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    for (long v : order)
        ASSERT_EQ(xinsert(index, Key(v).c_str(), 24 + v * 8), 24 + v * 8);
    std::vector<std::string> expected;
    for (long i = 1; i <= n; ++i)
        expected.push_back(Key(i));
    EXPECT_EQ(walk(), expected);
    EXPECT_EQ(xfirst(index, 1), 24 + n * 8);
    EXPECT_EQ(index->current.key, Key(n));
    for (long v = 1; v <= n; v += 37)
        EXPECT_EQ(xfind(index, Key(v).c_str()), 24 + v * 8);
    close();
    FileTree f("T.IDX");
    EXPECT_EQ(f.check(), expected);
    EXPECT_GE(f.leafDepth, 2); // the root has split more than once
    for (long i = 0; i < n; ++i)
        ASSERT_EQ(f.recnrs[i], 24 + (i + 1) * 8);
    // reopened, every key is still found
    index = xopen("T.IDX", nullptr);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(walk(), expected);
    EXPECT_EQ(xfind(index, Key(4711).c_str()), 24 + 4711 * 8);
}

TEST_F(BtreeTest, AscendingInsertsSplitTheRootRepeatedly)
{
    std::vector<std::string> expected;
    for (long i = 1; i <= 5000; ++i) {
        xinsert(index, Key(i).c_str(), i * 100);
        expected.push_back(Key(i));
    }
    EXPECT_EQ(walk(), expected);
    close();
    FileTree f("T.IDX");
    EXPECT_EQ(f.check(), expected);
}

// A file created in this run places a key beyond all others without
// comparing; a file opened again compares every entry. Both must lay out the
// same tree, byte for byte, for keys mostly ascending with smaller ones and
// repeats among them.
TEST_F(BtreeTest, KeysBeyondTheLargestMakeTheSameFileAsKeysCompared)
{
    close();
    // an empty file, opened again: this index knows no largest key
    index = xcreate("S.IDX", nullptr, 0);
    close();
    index = xopen("S.IDX", nullptr);
    ASSERT_NE(index, nullptr);
    INDEX* created = xcreate("T.IDX", nullptr, 0);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coin(0, 4);
    long next = 1;
    for (int i = 0; i < 12000; ++i) {
        // mostly the next number (every third); now and then, also twice
        // in a row, one before it (new in a gap or a repeat)
        long v = next;
        if (coin(rng) == 0 && next > 2)
            v = std::uniform_int_distribution<long>(1, next - 1)(rng);
        else
            next += 3;
        const long a = xinsert(created, Key(v).c_str(), 24 + 8 * i);
        const long b = xinsert(index, Key(v).c_str(), 24 + 8 * i);
        ASSERT_EQ(a, b) << v;
        ASSERT_STREQ(created->current.key, index->current.key);
    }
    xclose(created);
    close();
    EXPECT_EQ(FileBytes("T.IDX"), FileBytes("S.IDX"));
    FileTree f("T.IDX");
    EXPECT_GE(f.check().size(), 9000u);
    EXPECT_GE(f.leafDepth, 2);
}

TEST_F(BtreeTest, DuplicatesAreRefusedWhereverTheyStand)
{
    for (long i = 1; i <= 2000; ++i)
        xinsert(index, Key(i).c_str(), i * 10);
    for (long i : {1L, 777L, 1500L, 2000L}) {
        EXPECT_EQ(xinsert(index, Key(i).c_str(), 5), 0);
        EXPECT_EQ(index->current.recnr, i * 10);
    }
    EXPECT_EQ(walk().size(), 2000u);
    for (long i : {1L, 777L, 2000L})
        EXPECT_EQ(xfind(index, Key(i).c_str()), i * 10);
}

TEST_F(BtreeTest, PrefixSearchFindsTheSmallestMatchingKey)
{
    for (const char* k : {"abd", "abc2", "ab", "abc1", "b"})
        xinsert(index, k, static_cast<long>(k[std::strlen(k) - 1]));
    EXPECT_EQ(xfind(index, "abc"), '1');
    EXPECT_STREQ(index->current.key, "abc1");
    EXPECT_EQ(xfind(index, "ab"), 'b');
    EXPECT_EQ(xfind(index, "abe"), 0);
    EXPECT_EQ(xfind(index, "c"), 0);
    // a miss leaves the position: the walk goes on after "abc1"
    EXPECT_EQ(xfind(index, "abc"), '1');
    EXPECT_EQ(xfind(index, "zz"), 0);
    EXPECT_STREQ(index->current.key, "abc1");
    EXPECT_EQ(xnext(index), '2');
    EXPECT_STREQ(index->current.key, "abc2");
}

TEST_F(BtreeTest, KeyLengthLimitIs17)
{
    EXPECT_EQ(xinsert(index, "12345678901234567", 99), 99);
    EXPECT_EQ(xfind(index, "12345678901234567"), 99);
    EXPECT_EXIT(xinsert(index, "123456789012345678", 98), ::testing::ExitedWithCode(1),
                "Key \"123456789012345678\" too long");
}

TEST_F(BtreeTest, SteppingPastTheEndTwiceIsAnError)
{
    xinsert(index, "a", 30);
    EXPECT_EQ(xfirst(index, 0), 30);
    EXPECT_EQ(xnext(index), 0);
    EXPECT_EXIT(xnext(index), ::testing::ExitedWithCode(1), "Index stack underflow");
}

} // namespace
