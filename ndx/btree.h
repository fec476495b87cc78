// B-tree index file: maps text keys of at most 17 characters to record numbers
// (the offsets of records in the companion record file). Keys are only added.
//
// Owns the open `INDEX` records and the node cache that all open index files
// share (8 slots in recency order, created at the first open, released when
// the last index closes). Invariant: within a node the key entries are in
// ascending order, each entry's child holds the keys between the previous
// entry and it, the trailing child the keys after the last entry; the file is
// complete on disk only after `xclose` (until then nodes may live only in the
// cache and the header shows the values of creation).
//
// Nodes and header are read and written through the block buffer of
// ndx/blockfile.h, which the file gets at its evictions and at `xclose`; the
// header is written only when it changed.
//
// File layout (every integer a 32-bit little-endian value, offsets in bytes):
//
//   header, bytes 0..511
//     0   4  root: offset of the root node (512 at creation)
//     4   4  end: offset of the next new node (1536 once the first root exists)
//     8   4  head of the free-node chain, 0 = none (no node is ever freed)
//    12   1  reserved, 0
//    13   1  reserved, 2
//    14   2  zero
//    16   4  duplicate policy (unsigned), 0 = unique keys
//    20   4  node size, 1024
//    24 488  zero
//
//   node k at 512 + k * 1024, 1024 bytes
//     0        4     the node's own offset
//     4        4     used: bytes of key entries that follow, 0..1012
//     8        used  key entries in ascending key order
//     8+used   4     trailing child (0 in a leaf)
//
//   key entry, 8 + length + 1 bytes
//     0  4      child: node of the keys before this one (0 in a leaf)
//     4  4      record number
//     8  len+1  key text with its terminating zero
//
// All failures end the run through `Error` (exit code 1); `xcreate` and
// `xopen` return null when the file cannot be opened.
#pragma once

#include <cstddef>

constexpr int kIndexKeyMax = 17;     // longest key text
constexpr int kIndexNodeSize = 1024; // bytes of one node on disk
constexpr int kIndexHeaderSize = 512;
constexpr int kIndexStack = 20;      // deepest path

using IndexCompare = int (*)(const char*, const char*, std::size_t);

// Image of one key entry: the key last found, inserted or stepped to.
struct KEY {
    long child;
    long recnr;
    char key[kIndexKeyMax + 3];
};

struct IndexPos {
    long node; // file offset of the node
    int pos;   // byte position of the entry within the node's entry area
};

struct IndexHeader {
    long root;
    long end;
    long freelist;
    unsigned char reserved[2];
    unsigned dups;
    int nodesize;
};

struct INDEX {
    IndexCompare compare; // always strncmp over the search key's length
    KEY current;
    IndexHeader header;
    int depth;
    IndexPos path[kIndexStack];
    int fd;
    char name[80];
    // The largest key inserted, while it is known (a file created by this
    // run): a key beyond it is placed without comparing.
    bool maxKnown;
    char maxKey[kIndexKeyMax + 3];
};

// Creates or truncates the index file; null when it cannot be opened. The
// comparison argument is ignored.
INDEX* xcreate(const char* path, IndexCompare compare, unsigned dups);
// Opens an existing index file; null when it cannot be opened.
INDEX* xopen(const char* path, IndexCompare compare);
// The record number, or 0 when the key is refused as a duplicate (the current
// key then holds the record number already stored). The inserted (or refused)
// entry becomes the current position, so `xnext` steps to its successor.
long xinsert(INDEX* index, const char* key, long recnr);
// The record number of the first key that begins with the whole search key,
// or 0. A miss leaves the current key and the path as they were.
long xfind(INDEX* index, const char* key);
// Smallest key (last = 0) or largest key; 0 when the index is empty.
long xfirst(INDEX* index, unsigned last);
// Next key in ascending order, 0 after the last one.
long xnext(INDEX* index);
// Writes the changed nodes and the header, closes the file, frees the index.
void xclose(INDEX* index);
