#include "ndx/table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ndx/blockfile.h"
#include "ndx/recfile.h"
#include "support/alloc.h"
#include "support/messages.h"
#include "support/util.h"

namespace {

bool isMemory(const db* table)
{
    return table->kind == static_cast<int>(kMemoryTable);
}

[[noreturn]] void writeFailure(const char* file);

// A read that misses the cache makes room first, and writing back the room
// may be what failed.
[[noreturn]] void readFailure(const db* table, long offset)
{
    if (BlockWriteError() != 0)
        writeFailure(RecFileName(table->recfile));
    BlockReadFailed(RecFileName(table->recfile), offset);
}

// A table file is an output: a write that fails gives message 28 with the
// file and the system's reason, as every other output does.
[[noreturn]] void writeFailure(const char* file)
{
    OutputFailed(file, BlockWriteError());
}

} // namespace

// Written by hand: a look-up is frequent enough in the walks of large
// networks that the formatted print dominated it.
void NumberKey(char* key, std::size_t size, long n)
{
    char digits[24];
    int len = 0;
    unsigned long m = n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    do {
        digits[len++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    if (n < 0)
        digits[len++] = '-';
    std::size_t at = 0;
    for (int pad = 10 - len; pad > 0 && at + 1 < size; --pad)
        key[at++] = ' ';
    while (len > 0 && at + 1 < size)
        key[at++] = digits[--len];
    key[at] = '\0';
}

int Vergleich(const char* a, const char* b)
{
    return std::strcmp(a, b);
}

void FreeItem(void* it)
{
    item* p = static_cast<item*>(it);
    FREE(p->key);
    FREE(p->data);
    FREE(p);
}

void Create(db* table, int recsize, const char* name, DbCompare, unsigned kind)
{
    table->recsize = recsize;
    table->kind = static_cast<int>(kind);
    table->count = 0;
    table->cur = nullptr;
    table->tree = nullptr;
    table->index = nullptr;
    table->recfile = -1;
    if (isMemory(table)) {
        if (!AVL_Init(&table->tree, Vergleich))
            ExitError(3, name);
    } else {
        std::string idx = std::string(name) + ".IDX";
        std::string dat = std::string(name) + ".DAT";
        // Created or truncated: never over a file the run reads.
        GuardOutput(idx.c_str());
        GuardOutput(dat.c_str());
        table->index = xcreate(idx.c_str(), nullptr, kind);
        if (table->index == nullptr) {
            std::perror("");
            ExitError(13, idx.c_str());
        }
        table->recfile = InitFile(dat.c_str(), recsize, CacheSize < 1 ? 1 : CacheSize, 1);
        if (table->recfile < 0) {
            std::perror("");
            ExitError(14, dat.c_str());
        }
    }
    if (isDebug)
        Meldung(isMemory(table) ? "%s AVL\n" : "%s BTREE\n", name);
}

void Append(db* table, const char* key, const void* record)
{
    if (isMemory(table)) {
        item* it = CallocOf<item>(1);
        it->key = dynstring(key);
        it->data = MALLOC(table->recsize);
        std::memcpy(it->data, record, table->recsize);
        table->cur = it;
        if (!AVL_Insert(table->tree, it->key, it))
            ExitError(4, key);
    } else {
        NewTransaktion();
        long offset = AppendRecord(record, table->recfile);
        if (offset < 0)
            writeFailure(RecFileName(table->recfile));
        if (xinsert(table->index, key, offset) == 0)
            ExitError(16, key, table->index->name);
    }
    ++table->count;
}

int findRec(db* table, long n)
{
    char key[32];
    NumberKey(key, sizeof key, n);
    if (isMemory(table)) {
        void* found;
        if (!AVL_Find(table->tree, key, &found, AVL_EXACT))
            return 0;
        table->cur = static_cast<item*>(found);
    } else if (xfind(table->index, key) == 0) {
        return 0;
    }
    ReadRec(table);
    return 1;
}

int FindRec(db* table, long n)
{
    if (!findRec(table, n))
        ExitError(17, static_cast<int>(n));
    return 1;
}

int FirstRec(db* table)
{
    if (table->count == 0)
        return 0;
    if (isMemory(table)) {
        void* found;
        if (!AVL_Find(table->tree, nullptr, &found, AVL_FIRST))
            return 0;
        table->cur = static_cast<item*>(found);
        return 1;
    }
    return xfirst(table->index, 0) != 0;
}

int NextRec(db* table)
{
    if (isMemory(table)) {
        void* found;
        if (table->cur == nullptr || !AVL_Find(table->tree, table->cur->key, &found, AVL_NEXT))
            return 0;
        table->cur = static_cast<item*>(found);
        return 1;
    }
    // at the end of a walk the path is used up; stepping again stays at the end
    if (table->index->depth == 0)
        return 0;
    return xnext(table->index) != 0;
}

int ReadRec(db* table)
{
    if (isMemory(table)) {
        if (table->cur == nullptr)
            return 0;
        std::memcpy(table->buffer, table->cur->data, table->recsize);
        return std::atoi(table->cur->key);
    }
    if (table->index->current.recnr == 0)
        return 0;
    if (ReadRecord(table->index->current.recnr, table->buffer, table->recfile) < 0)
        readFailure(table, table->index->current.recnr);
    return std::atoi(table->index->current.key);
}

void RewriteRec(db* table)
{
    if (isMemory(table)) {
        if (table->cur != nullptr)
            std::memcpy(table->cur->data, table->buffer, table->recsize);
        return;
    }
    if (table->index->current.recnr == 0)
        return;
    if (RewriteRecord(table->index->current.recnr, table->buffer, table->recfile) < 0)
        writeFailure(RecFileName(table->recfile));
}

void ForAllDo(db* table, void (*fn)())
{
    if (!FirstRec(table))
        return;
    do {
        ReadRec(table);
        fn();
    } while (NextRec(table));
}

void Close(db* table)
{
    if (isMemory(table)) {
        AVL_Walk(table->tree, FreeItem);
        AVL_Exit(table->tree);
        table->tree = nullptr;
        table->cur = nullptr;
        return;
    }
    if (table->recfile >= 0) {
        std::string dat = RecFileName(table->recfile);
        if (!ExitRecFile(table->recfile))
            writeFailure(dat.c_str());
    }
    table->recfile = -1;
    if (table->index != nullptr)
        xclose(table->index);
    table->index = nullptr;
}
