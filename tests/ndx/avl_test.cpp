/*
 * Checks an AVL tree of C string keys by building it in chosen insertion orders, then searching,
 * walking and measuring it. Each test owns one tree through the Tree fixture, which stores the
 * address of each key string as its item, so a result can be compared by address or read back as
 * text. Structure is checked apart from lookups, by a recursion over the nodes that recomputes
 * heights and compares them with the stored balances.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ndx/avl.h"

namespace {

int Cmp(const char* a, const char* b)
{
    return std::strcmp(a, b);
}

// Shared because the walk callbacks capture nothing; clear it before a walk whose result is
// checked.
std::vector<void*> walked;

// Height of a subtree; checks order and balance on the way.
int CheckedHeight(const T_AVL_RECORD* node, const char* low, const char* high)
{
    if (node == nullptr)
        return 0;
    // Bounds are exclusive and null means unbounded, so an equal key deeper down fails too. Below
    // root "d", the right child of "b" must lie between "b" and "d".
    EXPECT_TRUE(low == nullptr || std::strcmp(low, node->key) < 0) << node->key;
    EXPECT_TRUE(high == nullptr || std::strcmp(node->key, high) < 0) << node->key;
    int l = CheckedHeight(node->left, low, node->key);
    int r = CheckedHeight(node->right, node->key, high);
    // Balance is right height minus left: a node with just a right leaf must hold 1.
    EXPECT_EQ(node->balance, r - l) << node->key;
    EXPECT_LE(std::abs(r - l), 1) << node->key;
    return 1 + std::max(l, r);
}

struct Tree {
    Tree() { EXPECT_TRUE(AVL_Init(&tree, Cmp)); }
    ~Tree() { AVL_Exit(tree); }
    void insert(const std::vector<std::string>& ks)
    {
        // Filled before the loop so the item addresses stay valid; a second call would replace the
        // strings that earlier items point to.
        keys = ks;
        for (auto& k : keys)
            EXPECT_TRUE(AVL_Insert(tree, k.c_str(), &k));
    }
    std::string* find(const char* key, int mode)
    {
        void* it = nullptr;
        return AVL_Find(tree, key, &it, mode) ? static_cast<std::string*>(it) : nullptr;
    }
    T_AVL_TREE* tree = nullptr;
    std::vector<std::string> keys;
};

TEST(Avl, EmptyTreeFindsNothing)
{
    Tree t;
    for (int mode : {AVL_FIRST, AVL_LAST, AVL_PREV, AVL_NEXT, AVL_EXACT, 3})
        EXPECT_EQ(t.find("a", mode), nullptr) << mode;
    walked.clear();
    AVL_Walk(t.tree, [](void* it) { walked.push_back(it); });
    EXPECT_TRUE(walked.empty());
    AVL_Exit(nullptr);
    AVL_Walk(nullptr, [](void* it) { walked.push_back(it); });
}

TEST(Avl, StaysBalancedAndOrderedForEveryInsertionOrder)
{
    std::vector<std::string> base;
    // Equal-length numbers make strcmp order match numeric order, so base is also the expected
    // walk order.
    for (int i = 0; i < 1000; ++i)
        base.push_back(std::to_string(10000 + i));
    std::vector<std::vector<std::string>> orders{base, base, base};
    std::reverse(orders[1].begin(), orders[1].end());
    std::shuffle(orders[2].begin(), orders[2].end(), std::mt19937(7));
    for (auto& order : orders) {
        Tree t;
        t.insert(order);
        int h = CheckedHeight(t.tree->root, nullptr, nullptr);
        EXPECT_LE(h, 14); // 1.44 log2(1002)
        walked.clear();
        AVL_Walk(t.tree, [](void* it) { walked.push_back(it); });
        ASSERT_EQ(walked.size(), base.size());
        for (std::size_t i = 0; i < base.size(); ++i)
            EXPECT_EQ(*static_cast<std::string*>(walked[i]), base[i]);
    }
}

TEST(Avl, DuplicateIsRefusedAndChangesNothing)
{
    Tree t;
    t.insert({"m", "f", "t", "a", "h"});
    // Same text at another address, so the find below shows which item the tree kept.
    std::string dup = "h";
    EXPECT_FALSE(AVL_Insert(t.tree, dup.c_str(), &dup));
    EXPECT_EQ(t.find("h", AVL_EXACT), &t.keys[4]);
    CheckedHeight(t.tree->root, nullptr, nullptr);
}

TEST(Avl, ModesFindEndsAndNeighbours)
{
    Tree t;
    // This order gives a full tree without rotations: "c" finds its successor in ancestor "d",
    // while "d" finds "e" down in its right subtree.
    t.insert({"d", "b", "f", "a", "c", "e", "g"});
    struct Case {
        const char* key;
        int mode;
        const char* want; // null: nothing found
    } cases[] = {
        {"x", AVL_FIRST, "a"}, {"x", AVL_LAST, "g"},  {"x", 99, "g"},      {"c", AVL_EXACT, "c"},
        {"cc", AVL_EXACT, nullptr}, {"c", AVL_NEXT, "d"}, {"d", AVL_NEXT, "e"}, {"a", AVL_NEXT, "b"},
        {"g", AVL_NEXT, nullptr}, {"e", AVL_PREV, "d"}, {"d", AVL_PREV, "c"}, {"a", AVL_PREV, nullptr},
        // neighbours only of keys that are in the tree
        {"cc", AVL_NEXT, nullptr}, {"cc", AVL_PREV, nullptr},
    };
    for (const Case& c : cases) {
        std::string* found = t.find(c.key, c.mode);
        if (c.want == nullptr)
            EXPECT_EQ(found, nullptr) << c.key << " " << c.mode;
        else
            EXPECT_TRUE(found != nullptr && *found == c.want) << c.key << " " << c.mode;
    }
    // a miss leaves the item as it was
    void* it = &t;
    EXPECT_EQ(AVL_Find(t.tree, "zz", &it, AVL_EXACT), 0);
    EXPECT_EQ(it, &t);
}

} // namespace
