// Block buffer beneath the index and record files: whole pages of every open
// file in one bounded buffer, read with pread and written with pwrite.
//
// Owns the table of registered files and the pages (allocated as they are
// needed, up to `BlockPufferBytes`, released when the last file leaves).
// Invariant: a page holds the bytes the file would hold had every write gone
// straight to it, and it is marked dirty while the file lacks them; a file's
// size is the end of its last byte written or present when it was registered.
// Dirty pages reach the file when they are evicted (least recently used
// first) and, in offset order, when their file is flushed or leaves; so a
// file is complete once `BlockClose` returned true, and a run killed midway
// may leave it incomplete, as the caches above it may anyway.
//
// Reads and writes that miss the buffer cost one pread of a page; those that
// hit it cost no system call. A buffer smaller than one page holds nothing:
// every read and write then goes straight to the file.
//
// A dirty page whose write-back fails on eviction ends the run with message
// 28 naming the page's file and the system's reason, the message of every
// failed write of the run; every other failure is returned.
#pragma once

#include <cstddef>

constexpr long kBlockPage = 32768;  // bytes of one page

// Bytes the buffer may hold (default 32 MB; the environment variable
// GELVOBLOCK sets it at start-up, 0 writes every change straight through).
// Changing it while files are registered takes effect when the last leaves.
extern long BlockPufferBytes;

// Registers the open file descriptor fd (name for messages); its size is
// taken from the file. A handle, or -1 when the size cannot be had.
int BlockOpen(int fd, const char* name);
// Copies n bytes at offset into data; false when they lie beyond the file's
// size or the file cannot be read.
bool BlockRead(int h, long offset, void* data, std::size_t n);
// Replaces n bytes at offset (the file grows when they reach past its end);
// false when a write to the file fails.
bool BlockWrite(int h, long offset, const void* data, std::size_t n);
// BlockWrite, and the bytes go to the file at once (the file gets its length
// now, so that a full disk or a size limit shows at this write).
bool BlockWriteThrough(int h, long offset, const void* data, std::size_t n);
// The system's error number of the last write to a file that failed (0
// before any did): the reason a failure reported later names.
int BlockWriteError();
// The system's error number of the last read that failed, 0 when it failed
// because the file holds fewer bytes than the run wrote to it.
int BlockReadError();
// Message 28 for a read of `name` at `offset` that failed: the system's
// reason, or that the file is shorter than what the run wrote.
[[noreturn]] void BlockReadFailed(const char* name, long offset);
// The file's size in bytes.
long BlockSize(int h);
// Writes the file's dirty pages in offset order, forgets its pages and
// unregisters it (the descriptor stays open); false when a write failed.
bool BlockClose(int h);
