// AVL tree over text keys: a height-balanced binary search tree whose nodes
// carry one caller key pointer and one caller item pointer each.
//
// Owns the tree record and its nodes; keys and items belong to the caller, who
// keeps a key alive and unchanged while its node exists. Invariant: every
// node's balance (right height minus left height) is -1, 0 or +1, keys in the
// left subtree compare less and keys in the right subtree greater than the
// node's key, and no two keys compare equal.
//
// The operations keep their working state (comparison, neighbours of the last
// exact search) in file-wide variables, so they are not reentrant.
#pragma once

using AvlCompare = int (*)(const char*, const char*);

struct T_AVL_RECORD {
    int balance;
    const char* key;
    T_AVL_RECORD* left;
    T_AVL_RECORD* right;
    void* item;
};

struct T_AVL_TREE {
    T_AVL_RECORD* root;
    AvlCompare compare;
    int unused;
};

// Search modes of AVL_Find.
constexpr int AVL_FIRST = 1;  // smallest key, key ignored
constexpr int AVL_LAST = 2;   // largest key, key ignored (also every unknown mode)
constexpr int AVL_PREV = 4;   // predecessor of a key that is in the tree
constexpr int AVL_NEXT = 8;   // successor of a key that is in the tree
constexpr int AVL_EXACT = 16; // the node whose key equals the key

bool AVL_Init(T_AVL_TREE** tree, AvlCompare compare);
// False when an equal key exists: the tree is then unchanged and the key
// pointer is not kept.
bool AVL_Insert(T_AVL_TREE* tree, const char* key, void* item);
// 1 and *item set when found, else 0 with *item unchanged.
int AVL_Find(T_AVL_TREE* tree, const char* key, void** item, int mode);
// Calls fn with every item in ascending key order.
void AVL_Walk(T_AVL_TREE* tree, void (*fn)(void* item));
// Frees the nodes and the tree record, not the keys and items.
void AVL_Exit(T_AVL_TREE* tree);
