// Tables of keyed records (`db`): fixed-size records under unique text keys,
// walked in ascending key order, kept either in memory (an AVL tree of items)
// or on disk (a B-tree index file "<name>.IDX" mapping keys to offsets in the
// record file "<name>.DAT", both in the working directory and left there after
// `Close`). Both kinds behave the same to every caller.
//
// Owns nothing global; each table owns its tree or its two open files. The
// record buffer `buffer` belongs to the table's owner, who sets it before
// `Create`. Invariant: a table has exactly one current position; reading
// copies the current record into `buffer`, rewriting copies `buffer` back.
//
// Use:
//   db PunktListe;  PunktListe.buffer = &PKT;
//   Create(&PunktListe, sizeof PKT, "PUNKT", nullptr, kMemoryTable);  // 0 = on disk
//   Append(&PunktListe, key, &PKT);            // key usually "%10ld" of the number
//   if (findRec(&PunktListe, 4711)) ...        // found: record in PKT, now current
//   FindRec(&PunktListe, 4711);                // missing: fatal message 17
//   for (int ok = FirstRec(&PunktListe); ok; ok = NextRec(&PunktListe)) {
//       long nr = ReadRec(&PunktListe);        // record into PKT, its key number
//       ...; RewriteRec(&PunktListe);          // PKT back into the current record
//   }
//   ForAllDo(&PunktListe, fn);                 // the same walk, fn() reads PKT
//   Close(&PunktListe);
//
// A findRec on the same table moves the walk: it continues after the record
// found; a miss leaves the position (and the buffer) as they were. While
// every key is "%10ld" of a number below 2^28 and not far beyond the count,
// findRec takes the record by its number, and FirstRec and NextRec step
// through the numbers, without a search of the tree or the index file. After
// NextRec returned 0 the last record stays current.
//
// Fatal messages: 3 (tree cannot be created), 13 / 14 (index / record file
// cannot be created, e.g. a seventh disk table), 4 / 16 (duplicate key in a
// memory / disk table), 17 (FindRec of a missing number). A disk write that
// fails ends the run with message 28 naming the file and the system's
// reason, as every failed write of an output does; so does a read that
// fails, or that finds the file shorter than the run wrote it (cut short by
// another process), naming the byte it missed. The files are outputs: none
// is created over a file the run reads (message 28).
#pragma once

#include "ndx/avl.h"
#include "ndx/btree.h"

#include <cstddef>
#include <type_traits>

constexpr unsigned kMemoryTable = 4; // every other kind is a disk table
constexpr unsigned kDiskTable = 0;   // the kind the system passes for disk tables

using DbCompare = int (*)(const char*, const char*);

// One record of a memory table: heap copies of the key and the record.
struct item {
    char* key;
    void* data;
};

// The records of a table by the number of their key, kept beside the tree
// while every key is "%10ld" of a small number (ndx/table.cpp).
struct NumberIndex;

struct db {
    int kind;           // 4 = memory, else disk
    INDEX* index;       // disk: the B-tree index
    int recfile;        // disk: the record-file entry
    T_AVL_TREE* tree;   // memory: the tree of items
    item* cur;          // memory: the current item
    int count;          // records appended
    int recsize;        // bytes of one record
    void* buffer;       // the owner's current-record buffer, recsize bytes
    NumberIndex* numbers;  // records by key number; null once a key is none
};

static_assert(std::is_trivially_copyable_v<db>);
static_assert(std::is_trivially_copyable_v<item>);

// Name lookups may search a table directly: a memory table's `tree` with
// AVL_Find (the item is an `item*`), a disk table's `index` with xfind and the
// record with ReadRecord(offset, buffer, recfile) of ndx/recfile.h.

// Sets up the table; the comparison is not used (keys order by strcmp).
// Disk tables create "<name>.IDX" (duplicate policy = kind) and "<name>.DAT"
// with CacheSize cache entries. With isDebug reports "<name> AVL/BTREE".
void Create(db* table, int recsize, const char* name, DbCompare compare, unsigned kind);
// Adds a copy of recsize bytes from record under the key; count + 1.
void Append(db* table, const char* key, const void* record);
// The key "%10ld" of n into key[size]: the key every numbered record is
// stored and looked up under.
void NumberKey(char* key, std::size_t size, long n);
// atol of a key (blanks, a sign, the digits up to the first other character),
// without the C library's general parse: read for every record found.
long KeyAtol(const char* key);
// Looks up the key "%10ld" of n: 1 with the record in the buffer and current,
// else 0 with buffer and position unchanged.
int findRec(db* table, long n);
// Whether a record is stored under the key (the position may move).
bool KeyStored(db* table, const char* key);
// findRec, and fatal message 17 when nothing is found; returns 1.
int FindRec(db* table, long n);
// Makes the smallest key current (the record is not read); 0 when empty.
int FirstRec(db* table);
// Makes the next larger key current; 0 at the end (the current record stays).
int NextRec(db* table);
// Copies the current record into the buffer; returns atoi of its key.
int ReadRec(db* table);
// Replaces the current record by the buffer.
void RewriteRec(db* table);
// Calls fn once per record in ascending key order, the record in the buffer.
void ForAllDo(db* table, void (*fn)());
// Releases the table; a disk table's files are complete and stay on disk.
void Close(db* table);

int Vergleich(const char* a, const char* b);
void FreeItem(void* it);
