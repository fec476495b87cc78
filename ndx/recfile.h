// Record file: fixed-size records addressed by their byte offset, with a
// write-back cache per file and a global action counter that groups changes.
//
// Owns the table of open files `RFile` (6 entries), the current action
// `AktAktion`, the scratch buffer and `CacheSize`, the number of cache entries
// of each file (option -c; values below 1 are taken as 1). Invariant: a cache
// entry's mark is 0 when its buffer equals the record on disk, otherwise the
// number of the action that last changed it; write-back (`RecTransaktion`)
// writes every change of an earlier action and keeps those of the current one,
// so each action reaches the disk as a whole. A change made before the first
// `NewTransaktion` counts as one of action 1 and is written like any other.
//
// The writes go through the block buffer of ndx/blockfile.h, which hands
// them to the file at its evictions and at `ExitRecFile`: the file on disk is
// complete once the file is closed. The free head at offset 20 is written
// only when it changed, and only a growth's last free record goes straight to
// the file, so that the file has its length and a full disk shows there.
//
// File layout (every integer a 32-bit little-endian value):
//
//    0  8            first 8 bytes of the file name given at creation (zero-padded)
//    8  4            reserved, -1
//   12  4            reserved, -1
//   16  4            reserved, -1
//   20  4            head of the chain of free records, -1 = none
//   24  n * recsize  the records; a record's number is its offset 24 + k * recsize
//
// A free record holds the offset of the next free record (-1 ends the chain)
// in its first 4 bytes and zeros in the rest.
#pragma once

#include <cstdio>

extern int CacheSize;

constexpr int kRecFileMax = 6;       // open record files at once
constexpr long kRecHeaderSize = 24;

// Opens (create != 0: creates or truncates) a record file with ncache cache
// entries; returns its entry index, or -1 when no entry is free or the file
// cannot be opened.
int InitFile(const char* name, int recsize, int ncache, int create);
// Offset of the stored copy, or -1 on failure.
long AppendRecord(const void* record, int file);
// The offset, or -1 when it cannot be read.
long ReadRecord(long offset, void* record, int file);
// The offset, or -1; the file is written later, at a write-back.
long RewriteRecord(long offset, const void* record, int file);
void NewTransaktion();
// Write-back of every open file, then the current action becomes 1; false as
// soon as one file fails.
bool Transaktion();
bool RecTransaktion(int file);
// Writes every change and the free head, closes the file; false when a write
// failed.
bool ExitRecFile(int file);
// Puts the record on the free chain; the offset, or -1.
long ClearRecord(long offset, void* record, int file);
void SetMaxFrei(int n);
bool diskfull();

// Inspection for callers that need it: the current action, the free head and
// the name of an open file.
int AktuelleAktion();
long FreeHead(int file);
const char* RecFileName(int file);
// Records written back from the caches since the start of the process.
long RecordWrites();
