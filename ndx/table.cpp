#include "ndx/table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ndx/blockfile.h"
#include "ndx/recfile.h"
#include "support/alloc.h"
#include "support/messages.h"
#include "support/util.h"

// Every record of a table is looked up by the number of its key (points,
// stations and observations by id or input order), and in a large network a
// look-up through the tree, above all through a disk index whose nodes are
// read from the block buffer, cost more than the observation equation it
// serves, and so did every step of a walk through them. The records are
// therefore also kept by key number: the memory table's items, the disk
// table's record offsets. The tree or index stays what the files hold and
// what a table of other keys uses; while the numbers are kept, look-ups and
// walks go through them and set the current record alone (a disk index's
// path is left where it was: only a walk through the index reads it, and an
// insertion sets it anew).
struct NumberIndex {
    std::vector<item*> items;  // memory table: the item of number n, or null
    std::vector<long> offsets; // disk table: the record offset of number n, or 0
    long current = -1;         // the number of the current record, -1 before the first
};

namespace {

// Numbers beyond these leave the table to its tree: the keys are ids and
// record counts, dense from 0, and a few far ones must not blow up the vector.
constexpr long kNumberMax = 1L << 28;
constexpr long kNumberSlack = 1L << 16;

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

// The number n whose NumberKey is the key, or -1 for any other key: blanks
// up to ten characters, then the digits without a leading zero. Checked for
// every record appended.
long KeyNumber(const char* key)
{
    const char* p = key;
    while (*p == ' ')
        ++p;
    const std::size_t blanks = static_cast<std::size_t>(p - key);
    if (*p < '0' || *p > '9')
        return -1;
    long n = 0;
    std::size_t digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        n = n * 10 + (*p - '0');
        if (n >= kNumberMax)
            return -1;
    }
    if (*p != '\0' || blanks != (digits < 10 ? 10 - digits : 0) || (digits > 1 && key[blanks] == '0'))
        return -1;
    return n;
}

void DropNumbers(db* table)
{
    delete table->numbers;
    table->numbers = nullptr;
}

// Records the new record of the key; a key that is not a small number ends
// the number index of the table for good.
void Remember(db* table, const char* key, item* it, long offset)
{
    NumberIndex* x = table->numbers;
    if (x == nullptr)
        return;
    const long n = KeyNumber(key);
    if (n < 0 || n > kNumberSlack + 16L * table->count) {
        DropNumbers(table);
        return;
    }
    const std::size_t at = static_cast<std::size_t>(n);
    if (isMemory(table)) {
        if (x->items.size() <= at)
            x->items.resize(at + 1, nullptr);
        x->items[at] = it;
    } else {
        if (x->offsets.size() <= at)
            x->offsets.resize(at + 1, 0);
        x->offsets[at] = offset;
    }
    x->current = n;  // the appended record is current
}

// The first number from `from` on that holds a record, or -1.
long NextNumber(const db* table, long from)
{
    const NumberIndex* x = table->numbers;
    if (from < 0)
        from = 0;
    std::size_t at = static_cast<std::size_t>(from);
    if (isMemory(table)) {
        while (at < x->items.size() && x->items[at] == nullptr)
            ++at;
        return at < x->items.size() ? static_cast<long>(at) : -1;
    }
    while (at < x->offsets.size() && x->offsets[at] == 0)
        ++at;
    return at < x->offsets.size() ? static_cast<long>(at) : -1;
}

// Makes the record of number n current without a search: the memory table's
// item, or the disk table's record offset (its index's current key and path
// stay as they were: while the numbers are kept, reads and walks take the
// number, and an insertion sets them anew).
void TakeNumber(db* table, long n)
{
    NumberIndex* x = table->numbers;
    x->current = n;
    const std::size_t at = static_cast<std::size_t>(n);
    if (isMemory(table))
        table->cur = x->items[at];
    else
        table->index->current.recnr = x->offsets[at];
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

long KeyAtol(const char* key)
{
    const char* p = key;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    long n = 0;
    for (int digits = 0; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 18)
            return std::atol(key);  // the C library's bound of a long
        n = n * 10 + (*p - '0');
    }
    return negative ? -n : n;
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
    table->numbers = new NumberIndex;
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
        Remember(table, key, it, 0);
    } else {
        NewTransaktion();
        long offset = AppendRecord(record, table->recfile);
        if (offset < 0)
            writeFailure(RecFileName(table->recfile));
        if (xinsert(table->index, key, offset) == 0)
            ExitError(16, key, table->index->name);
        Remember(table, key, nullptr, offset);
    }
    ++table->count;
}

bool KeyStored(db* table, const char* key)
{
    if (const NumberIndex* x = table->numbers) {
        const long n = KeyNumber(key);
        if (n < 0)
            return false;
        const std::size_t at = static_cast<std::size_t>(n);
        return isMemory(table) ? at < x->items.size() && x->items[at] != nullptr
                               : at < x->offsets.size() && x->offsets[at] != 0;
    }
    if (isMemory(table)) {
        void* found;
        return AVL_Find(table->tree, key, &found, AVL_EXACT) != 0;
    }
    return xfind(table->index, key) != 0;
}

int findRec(db* table, long n)
{
    if (NumberIndex* x = table->numbers) {
        // every key is a number here: one that is not stored is no record
        if (n < 0)
            return 0;
        const std::size_t at = static_cast<std::size_t>(n);
        if (isMemory(table) ? at >= x->items.size() || x->items[at] == nullptr
                            : at >= x->offsets.size() || x->offsets[at] == 0)
            return 0;
        TakeNumber(table, n);
        ReadRec(table);
        return 1;
    }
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

// While the records are kept by numbers a walk goes through the numbers, in
// the order of the keys ("%10ld" of numbers sorts as the numbers do),
// without a search of the tree or a step through the index nodes.
int FirstRec(db* table)
{
    if (table->count == 0)
        return 0;
    if (table->numbers != nullptr) {
        const long n = NextNumber(table, 0);
        if (n < 0)
            return 0;
        TakeNumber(table, n);
        return 1;
    }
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
    if (table->numbers != nullptr) {
        if (table->numbers->current < 0)
            return 0;
        const long n = NextNumber(table, table->numbers->current + 1);
        if (n < 0)
            return 0;
        TakeNumber(table, n);
        return 1;
    }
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
        return table->numbers != nullptr ? static_cast<int>(table->numbers->current)
                                         : static_cast<int>(KeyAtol(table->cur->key));
    }
    if (table->index->current.recnr == 0)
        return 0;
    if (ReadRecord(table->index->current.recnr, table->buffer, table->recfile) < 0)
        readFailure(table, table->index->current.recnr);
    return table->numbers != nullptr ? static_cast<int>(table->numbers->current)
                                     : static_cast<int>(KeyAtol(table->index->current.key));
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
    DropNumbers(table);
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
