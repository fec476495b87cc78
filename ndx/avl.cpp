#include "ndx/avl.h"

#include "support/alloc.h"

namespace {

AvlCompare l_compare;
const char* l_key;
void* l_item;
bool l_doppelt;
// Nearest nodes passed on the left and on the right by the last exact search.
struct Neighbours {
    T_AVL_RECORD* prev;
    T_AVL_RECORD* next;
} l_nxt;

T_AVL_RECORD* find(T_AVL_RECORD* node, const char* key, int mode)
{
    if (mode == AVL_FIRST || mode == AVL_LAST) {
        if (node == nullptr)
            return nullptr;
        while (true) {
            T_AVL_RECORD* child = mode == AVL_FIRST ? node->left : node->right;
            if (child == nullptr)
                return node;
            node = child;
        }
    }
    l_nxt.prev = l_nxt.next = nullptr;
    while (node != nullptr) {
        int c = l_compare(key, node->key);
        if (c == 0)
            return node;
        if (c < 0) {
            l_nxt.next = node;
            node = node->left;
        } else {
            l_nxt.prev = node;
            node = node->right;
        }
    }
    return nullptr;
}

using Side = T_AVL_RECORD* T_AVL_RECORD::*;

// Rebalances *place after its subtree on side `grew` became two levels higher
// than the other side; `sign` is the balance that leans to that side (-1 for
// left, +1 for right), so that one body serves both mirror images.
template <Side grew, Side other>
void rotate(T_AVL_RECORD** place, int sign)
{
    T_AVL_RECORD* node = *place;
    T_AVL_RECORD* child = node->*grew;
    if (child->balance == sign) {
        node->*grew = child->*other;
        child->*other = node;
        node->balance = child->balance = 0;
        *place = child;
        return;
    }
    T_AVL_RECORD* grand = child->*other;
    child->*other = grand->*grew;
    grand->*grew = child;
    node->*grew = grand->*other;
    grand->*other = node;
    node->balance = grand->balance == sign ? -sign : 0;
    child->balance = grand->balance == -sign ? sign : 0;
    grand->balance = 0;
    *place = grand;
}

void search(T_AVL_RECORD** place, bool* grown);

// Insertion into one side of *place and the balance update on the way back.
template <Side grew, Side other>
void searchSide(T_AVL_RECORD** place, bool* grown, int sign)
{
    T_AVL_RECORD* node = *place;
    search(&(node->*grew), grown);
    if (!*grown)
        return;
    if (node->balance == -sign) {
        node->balance = 0;
        *grown = false;
    } else if (node->balance == 0) {
        node->balance = sign;
    } else {
        rotate<grew, other>(place, sign);
        *grown = false;
    }
}

// Recursive insertion of l_key/l_item below *place; *grown tells the caller
// that the subtree became higher.
void search(T_AVL_RECORD** place, bool* grown)
{
    T_AVL_RECORD* node = *place;
    if (node == nullptr) {
        node = CallocOf<T_AVL_RECORD>(1);
        node->key = l_key;
        node->item = l_item;
        *place = node;
        *grown = true;
        l_doppelt = false;
        return;
    }
    int c = l_compare(l_key, node->key);
    if (c == 0) {
        l_doppelt = true;
        return;
    }
    if (c < 0)
        searchSide<&T_AVL_RECORD::left, &T_AVL_RECORD::right>(place, grown, -1);
    else
        searchSide<&T_AVL_RECORD::right, &T_AVL_RECORD::left>(place, grown, +1);
}

void walk(T_AVL_RECORD* node, void (*fn)(void*))
{
    if (node == nullptr)
        return;
    walk(node->left, fn);
    fn(node->item);
    walk(node->right, fn);
}

void AVL_Free(T_AVL_RECORD* node)
{
    if (node != nullptr)
        FREE(node);
}

// Post-order visit, so that a node is handed on only after its children.
void fueralle(T_AVL_RECORD* node, void (*fn)(T_AVL_RECORD*))
{
    if (node == nullptr)
        return;
    fueralle(node->left, fn);
    fueralle(node->right, fn);
    fn(node);
}

} // namespace

bool AVL_Init(T_AVL_TREE** tree, AvlCompare compare)
{
    *tree = CallocOf<T_AVL_TREE>(1);
    if (*tree == nullptr)
        return false;
    (*tree)->compare = compare;
    return true;
}

bool AVL_Insert(T_AVL_TREE* tree, const char* key, void* item)
{
    l_compare = tree->compare;
    l_key = key;
    l_item = item;
    l_doppelt = false;
    bool grown = false;
    search(&tree->root, &grown);
    return !l_doppelt;
}

int AVL_Find(T_AVL_TREE* tree, const char* key, void** item, int mode)
{
    if (tree == nullptr)
        return 0;
    l_compare = tree->compare;
    T_AVL_RECORD* found = nullptr;
    if (mode == AVL_EXACT || mode == AVL_FIRST) {
        found = find(tree->root, key, mode);
    } else if (mode == AVL_NEXT || mode == AVL_PREV) {
        T_AVL_RECORD* node = find(tree->root, key, AVL_EXACT);
        if (node != nullptr) {
            if (mode == AVL_NEXT)
                found = node->right != nullptr ? find(node->right, key, AVL_FIRST) : l_nxt.next;
            else
                found = node->left != nullptr ? find(node->left, key, AVL_LAST) : l_nxt.prev;
        }
    } else {
        found = find(tree->root, key, AVL_LAST);
    }
    if (found == nullptr)
        return 0;
    *item = found->item;
    return 1;
}

void AVL_Walk(T_AVL_TREE* tree, void (*fn)(void* item))
{
    if (tree != nullptr)
        walk(tree->root, fn);
}

void AVL_Exit(T_AVL_TREE* tree)
{
    if (tree == nullptr)
        return;
    fueralle(tree->root, AVL_Free);
    FREE(tree);
}
