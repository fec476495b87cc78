#include "ndx/recfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ndx/blockfile.h"
#include "ndx/lendian.h"
#include "support/alloc.h"

int CacheSize = 10;

namespace {

struct cache {
    long offset; // -1 = empty
    int mark;    // 0 = equals the disk, else the action of the last change
    unsigned char* buffer;
    int next;
};

struct RecFile {
    bool used;
    int fd;
    int block;      // handle of the block buffer beneath
    char* name;
    int recsize;
    long freehead;
    long headOnFile; // the free head the file holds at offset 20
    int ncache;
    cache* entries;
    int current;
};

RecFile* RFile;
int AnzRecFile;
int AktAktion;
unsigned char* dummy;
int dummysize;
int maxfrei = 10;
long recordWrites;

void InitRecFile(int n)
{
    RFile = CallocOf<RecFile>(n);
    AnzRecFile = n;
}

void InitCache(RecFile& f, int n)
{
    f.ncache = n;
    f.entries = CallocOf<cache>(n);
    for (int i = 0; i < n; ++i) {
        f.entries[i].offset = -1;
        f.entries[i].buffer = static_cast<unsigned char*>(CALLOC(1, f.recsize));
        f.entries[i].next = (i + 1) % n;
    }
    f.current = 0;
}

// The mark of a change now. A change before the first action opens action 1:
// mark 0 would pass for a clean entry and the change would be dropped.
int ChangeMark()
{
    if (AktAktion == 0)
        AktAktion = 1;
    return AktAktion;
}

int SearchCache(RecFile& f, long offset)
{
    int i = f.current;
    do {
        if (f.entries[i].offset == offset) {
            f.current = i;
            return i;
        }
        i = f.entries[i].next;
    } while (i != f.current);
    return -1;
}

int GetNewCache(RecFile& f)
{
    int i = f.entries[f.current].next;
    while (true) {
        if (f.entries[i].offset == -1)
            return i;
        if (i == f.current)
            return -1;
        i = f.entries[i].next;
    }
}

// A free cache entry for a miss, writing back earlier actions and, when every
// entry holds a change of the current action, starting a new one; -1 when a
// write-back fails.
int MakeRoom(RecFile& f)
{
    int i = GetNewCache(f);
    if (i >= 0)
        return i;
    if (!Transaktion())
        return -1;
    i = GetNewCache(f);
    if (i >= 0)
        return i;
    ++AktAktion;
    if (!Transaktion())
        return -1;
    return GetNewCache(f);
}

bool WriteAt(RecFile& f, long offset, const void* data, std::size_t size)
{
    return BlockWrite(f.block, offset, data, size);
}

// The free head at offset 20, written only when the file holds another one.
bool WriteFreeHead(RecFile& f)
{
    if (f.freehead == f.headOnFile)
        return true;
    unsigned char head[4];
    PutLE32(head, f.freehead);
    if (!WriteAt(f, 20, head, sizeof head))
        return false;
    f.headOnFile = f.freehead;
    return true;
}

bool WriteRecHeader(RecFile& f)
{
    unsigned char h[kRecHeaderSize] = {};
    std::strncpy(reinterpret_cast<char*>(h), f.name, 8);
    PutLE32(h + 8, -1);
    PutLE32(h + 12, -1);
    PutLE32(h + 16, -1);
    PutLE32(h + 20, f.freehead);
    if (!WriteAt(f, 0, h, sizeof h))
        return false;
    f.headOnFile = f.freehead;
    return true;
}

void PrintRecordStatistik() {}

bool valid(int file)
{
    return RFile != nullptr && file >= 0 && file < AnzRecFile && RFile[file].used;
}

// Adds maxfrei free records at the end of the file, the highest one becoming
// the free head; false when the file cannot be extended.
bool Grow(RecFile& f)
{
    const long end = BlockSize(f.block);
    if (end < 0)
        return false;
    std::memset(dummy, 0, f.recsize);
    bool cacheFull = false;
    long last = -1;
    for (int k = 0; k < maxfrei && !diskfull(); ++k) {
        long offset = end + k * static_cast<long>(f.recsize);
        PutLE32(dummy, f.freehead);
        f.freehead = offset;
        last = offset;
        int i = cacheFull ? -1 : GetNewCache(f);
        if (i >= 0) {
            cache& c = f.entries[i];
            c.offset = offset;
            c.mark = ChangeMark();
            std::memcpy(c.buffer, dummy, f.recsize);
        } else {
            cacheFull = true;
            if (!WriteAt(f, offset, dummy, f.recsize))
                return false;
        }
    }
    // the file gets its full length now, whatever the caches still hold
    if (last >= 0 && !BlockWriteThrough(f.block, last, dummy, f.recsize))
        return false;
    return true;
}

} // namespace

int InitFile(const char* name, int recsize, int ncache, int create)
{
    if (RFile == nullptr)
        InitRecFile(kRecFileMax);
    int file = -1;
    for (int i = 0; i < AnzRecFile && file < 0; ++i)
        if (!RFile[i].used)
            file = i;
    if (file < 0) {
        // the caller's perror names the reason: the table of files is full
        errno = EMFILE;
        return -1;
    }
    const int fd = create ? open(name, O_RDWR | O_CREAT | O_TRUNC, 0666) : open(name, O_RDWR);
    if (fd < 0)
        return -1;
    if (recsize <= 3) {
        std::printf("Look at %s:%d\n", "record", 227);
        std::exit(1);
    }
    const int block = BlockOpen(fd, name);
    if (block < 0) {
        close(fd);
        return -1;
    }
    RecFile& f = RFile[file];
    f.name = dynstring(name);
    f.recsize = recsize;
    f.freehead = -1;
    f.headOnFile = 0; // no value: the header is written in full below
    InitCache(f, ncache < 1 ? 1 : ncache);
    f.used = true;
    f.fd = fd;
    f.block = block;
    if (dummysize < recsize) {
        dummy = static_cast<unsigned char*>(REALLOC(dummy, recsize));
        dummysize = recsize;
    }
    bool ok;
    if (create) {
        ok = WriteRecHeader(f);
    } else {
        unsigned char head[4];
        ok = BlockRead(block, 20, head, sizeof head);
        if (ok)
            f.freehead = f.headOnFile = GetLE32(head);
    }
    if (!ok) {
        ExitRecFile(file);
        return -1;
    }
    return file;
}

long AppendRecord(const void* record, int file)
{
    if (!valid(file))
        return -1;
    RecFile& f = RFile[file];
    if (f.freehead == -1 && !Grow(f))
        return -1;
    if (f.freehead == -1)
        return -1;
    long offset = f.freehead;
    if (ReadRecord(offset, dummy, file) < 0)
        return -1;
    f.freehead = GetLE32(dummy);
    if (RewriteRecord(offset, record, file) < 0)
        return -1;
    return offset;
}

long ReadRecord(long offset, void* record, int file)
{
    if (!valid(file))
        return -1;
    RecFile& f = RFile[file];
    int i = SearchCache(f, offset);
    if (i >= 0) {
        std::memcpy(record, f.entries[i].buffer, f.recsize);
        return offset;
    }
    i = MakeRoom(f);
    if (i < 0)
        return -1;
    f.current = i;
    if (!BlockRead(f.block, offset, record, f.recsize))
        return -1;
    cache& c = f.entries[i];
    std::memcpy(c.buffer, record, f.recsize);
    c.offset = offset;
    c.mark = 0;
    return offset;
}

long RewriteRecord(long offset, const void* record, int file)
{
    if (!valid(file))
        return -1;
    RecFile& f = RFile[file];
    int i = SearchCache(f, offset);
    if (i < 0) {
        i = MakeRoom(f);
        if (i < 0)
            return -1;
        f.current = i;
        f.entries[i].offset = offset;
    }
    std::memcpy(f.entries[i].buffer, record, f.recsize);
    f.entries[i].mark = ChangeMark();
    return offset;
}

void NewTransaktion()
{
    ++AktAktion;
}

bool RecTransaktion(int file)
{
    if (!valid(file))
        return false;
    RecFile& f = RFile[file];
    int i = f.current;
    do {
        cache& c = f.entries[i];
        if (c.mark == 0) {
            c.offset = -1;
        } else if (c.mark == AktAktion) {
            c.mark = 1;
        } else {
            if (!WriteAt(f, c.offset, c.buffer, f.recsize))
                return false;
            ++recordWrites;
            c.offset = -1;
            c.mark = 0;
        }
        i = c.next;
    } while (i != f.current);
    return WriteFreeHead(f);
}

bool Transaktion()
{
    // The block buffer takes the writes; the files get them at its
    // evictions and at the close, so nothing is flushed here.
    for (int file = 0; RFile != nullptr && file < AnzRecFile; ++file) {
        if (!RFile[file].used)
            continue;
        if (!RecTransaktion(file))
            return false;
    }
    AktAktion = 1;
    return true;
}

bool ExitRecFile(int file)
{
    if (!valid(file))
        return false;
    RecFile& f = RFile[file];
    NewTransaktion();
    bool ok = RecTransaktion(file);
    if (!BlockClose(f.block))
        ok = false;
    if (close(f.fd) != 0)
        ok = false;
    for (int i = 0; i < f.ncache; ++i)
        FREE(f.entries[i].buffer);
    FREE(f.entries);
    freedynstring(&f.name);
    f = RecFile{};
    for (int i = 0; i < AnzRecFile; ++i)
        if (RFile[i].used)
            return ok;
    AktAktion = 0;
    PrintRecordStatistik();
    FREE(RFile);
    RFile = nullptr;
    AnzRecFile = 0;
    FREE(dummy);
    dummy = nullptr;
    dummysize = 0;
    return ok;
}

long ClearRecord(long offset, void* record, int file)
{
    if (!valid(file))
        return -1;
    RecFile& f = RFile[file];
    if (ReadRecord(offset, record, file) < 0)
        return -1;
    std::memset(record, 0, f.recsize);
    PutLE32(static_cast<unsigned char*>(record), f.freehead);
    if (RewriteRecord(offset, record, file) < 0)
        return -1;
    f.freehead = offset;
    return offset;
}

void SetMaxFrei(int n)
{
    maxfrei = n;
}

bool diskfull()
{
    return false;
}

int AktuelleAktion()
{
    return AktAktion;
}

long FreeHead(int file)
{
    return valid(file) ? RFile[file].freehead : -1;
}

const char* RecFileName(int file)
{
    return valid(file) ? RFile[file].name : "";
}

long RecordWrites()
{
    return recordWrites;
}
