#include "ndx/btree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ndx/blockfile.h"
#include "ndx/lendian.h"
#include "support/alloc.h"
#include "support/messages.h"
#include "support/util.h"

namespace {

constexpr int kSlots = 8;
constexpr int kSlotBuffer = kIndexNodeSize + 4;
constexpr int kEntryRoom = 1012; // bytes of entries that fit a node
constexpr int kParentRoom = 1011; // a parent must take a middle entry within this
constexpr int kHeaderBytes = 24;

struct Slot {
    unsigned char changed;
    int fd;
    unsigned char buffer[kSlotBuffer];
};

INDEX* ndx;         // the index the current operation works on
Slot** cache;       // slots in recency order, cache[0] most recently used
bool cache_exists;
int anz_ndx;        // open index files

// An open index file beneath its INDEX: the block-buffer handle its reads
// and writes go through, and the header bytes the file holds.
struct OpenFile {
    INDEX* index;
    int block;
    unsigned char header[kHeaderBytes];
    bool headerWritten;
};
std::vector<OpenFile> openFiles;

OpenFile& FileOf(int fd)
{
    for (OpenFile& f : openFiles)
        if (f.index->fd == fd)
            return f;
    std::abort(); // the cache holds nodes of open files only
}

// Node field access on a cached buffer.
long own(const unsigned char* n) { return GetLE32(n); }
int used(const unsigned char* n) { return static_cast<int>(GetLE32(n + 4)); }
unsigned char* entries(unsigned char* n) { return n + 8; }
unsigned char* entryAt(unsigned char* n, int pos) { return n + 8 + pos; }
long childOf(const unsigned char* e) { return GetLE32(e); }
long recOf(const unsigned char* e) { return GetLE32(e + 4); }
const char* keyOf(const unsigned char* e) { return reinterpret_cast<const char*>(e + 8); }
int entrySize(const unsigned char* e) { return 8 + static_cast<int>(std::strlen(keyOf(e))) + 1; }
long trailing(unsigned char* n) { return GetLE32(entryAt(n, used(n))); }
// The child reached at a position: the entry's child, or the trailing child at the end.
long childAt(unsigned char* n, int pos) { return pos < used(n) ? childOf(entryAt(n, pos)) : trailing(n); }

// A failed write of the index ends the run like every failed write of an
// output: message 28 with the file and the system's reason.
[[noreturn]] void writeFailure(const INDEX* index, int error = BlockWriteError())
{
    OutputFailed(index->name, error);
}

void xwrite(int fd, long offset, const void* data, unsigned length)
{
    OpenFile& f = FileOf(fd);
    if (!BlockWrite(f.block, offset, data, length))
        writeFailure(f.index);
}

void xread(long offset, void* data, unsigned length)
{
    if (offset < 0 || !BlockRead(FileOf(ndx->fd).block, offset, data, length))
        BlockReadFailed(ndx->name, offset);
}

void initcache()
{
    if (cache_exists)
        return;
    cache = CallocOf<Slot*>(kSlots);
    for (int i = 0; i < kSlots; ++i)
        cache[i] = CallocOf<Slot>(1);
    cache_exists = true;
}

void releaseCache()
{
    for (int i = 0; i < kSlots; ++i)
        FREE(cache[i]);
    FREE(cache);
    cache = nullptr;
    cache_exists = false;
}

// The node at offset o of the current file, moved to the front of the cache;
// o = 0 gives a zeroed buffer for a new node.
unsigned char* getnode(long o)
{
    int hit = -1;
    if (o != 0)
        for (int i = 0; i < kSlots && hit < 0; ++i)
            if (own(cache[i]->buffer) == o && cache[i]->fd == ndx->fd)
                hit = i;
    if (hit < 0) {
        for (int i = 0; i < kSlots && hit < 0; ++i)
            if (own(cache[i]->buffer) == 0)
                hit = i;
        if (hit < 0) {
            hit = kSlots - 1;
            Slot* victim = cache[hit];
            xwrite(victim->fd, own(victim->buffer), victim->buffer, kIndexNodeSize);
        }
        Slot* s = cache[hit];
        s->changed = 0;
        if (o == 0)
            std::memset(s->buffer, 0, kSlotBuffer);
        else
            xread(o, s->buffer, kIndexNodeSize);
    }
    Slot* s = cache[hit];
    std::memmove(cache + 1, cache, hit * sizeof(Slot*));
    cache[0] = s;
    s->fd = ndx->fd;
    return s->buffer;
}

// The node at o for a change: it is marked changed.
unsigned char* changenode(long o)
{
    unsigned char* n = getnode(o);
    cache[0]->changed = 1;
    return n;
}

long newnode()
{
    long o;
    if (ndx->header.freelist != 0) {
        unsigned char next[4];
        o = ndx->header.freelist;
        xread(o, next, sizeof next);
        ndx->header.freelist = GetLE32(next);
    } else {
        o = ndx->header.end;
        ndx->header.end += kIndexNodeSize;
    }
    unsigned char* n = getnode(0);
    PutLE32(n, o);
    cache[0]->changed = 1;
    return o;
}

void _push(long node, int pos)
{
    if (ndx->depth >= kIndexStack)
        Error("Index stack overflow");
    ndx->path[ndx->depth].node = node;
    ndx->path[ndx->depth].pos = pos;
    ++ndx->depth;
}

IndexPos _pop()
{
    if (ndx->depth <= 0)
        Error("Index stack underflow");
    return ndx->path[--ndx->depth];
}

void setCurrent(const unsigned char* e)
{
    ndx->current.child = childOf(e);
    ndx->current.recnr = recOf(e);
    // cut to the room as snprintf would; a node's key is shorter anyway
    const std::size_t n = strnlen(keyOf(e), sizeof ndx->current.key - 1);
    std::memcpy(ndx->current.key, keyOf(e), n);
    ndx->current.key[n] = '\0';
}


// Moves the entries (and the trailing child) from pos up by n bytes.
void shiftup(unsigned char* node, int pos, int n)
{
    std::memmove(entryAt(node, pos + n), entryAt(node, pos), used(node) - pos + 4);
}

void headerBytes(const INDEX* index, unsigned char* h)
{
    PutLE32(h, index->header.root);
    PutLE32(h + 4, index->header.end);
    PutLE32(h + 8, index->header.freelist);
    h[12] = index->header.reserved[0];
    h[13] = index->header.reserved[1];
    PutLE32(h + 16, static_cast<long>(index->header.dups));
    PutLE32(h + 20, index->header.nodesize);
}

// The 24 header bytes at 0, written only when the file holds others.
void writeHeader(INDEX* index)
{
    unsigned char h[kHeaderBytes] = {};
    headerBytes(index, h);
    OpenFile& f = FileOf(index->fd);
    if (f.headerWritten && std::memcmp(f.header, h, sizeof h) == 0)
        return;
    xwrite(index->fd, 0, h, sizeof h);
    std::memcpy(f.header, h, sizeof h);
    f.headerWritten = true;
}

// Allocates and presets the INDEX of the open file fd; null when the block
// buffer cannot take the file (the descriptor is then closed).
INDEX* newndx(const char* path, int fd)
{
    const int block = BlockOpen(fd, path);
    if (block < 0) {
        close(fd);
        return nullptr;
    }
    INDEX* index = CallocOf<INDEX>(1);
    index->compare = [](const char* a, const char* b, std::size_t n) { return std::strncmp(a, b, n); };
    index->fd = fd;
    std::snprintf(index->name, sizeof index->name, "%s", path);
    openFiles.push_back(OpenFile{index, block, {}, false});
    return index;
}

// Descent of a search from node o; 0 when nothing in this subtree matches.
long _find(long o, const char* key)
{
    if (o == 0)
        return 0;
    std::size_t len = std::strlen(key);
    unsigned char* n = getnode(o);
    int pos = 0;
    while (pos < used(n)) {
        unsigned char* e = entryAt(n, pos);
        int c = ndx->compare(key, keyOf(e), len);
        if (c == 0) {
            long child = childOf(e);
            if (child != 0) {
                // an earlier key may match as well
                _push(o, pos);
                long r = _find(child, key);
                if (r != 0)
                    return r;
                _pop();
                n = getnode(o);
                e = entryAt(n, pos);
            }
            setCurrent(e);
            _push(o, pos);
            return recOf(e);
        }
        if (c < 0)
            break;
        pos += entrySize(e);
    }
    long child = childAt(n, pos);
    _push(o, pos);
    long r = _find(child, key);
    if (r == 0)
        _pop();
    return r;
}

void split(long o);

// Inserts the entry below node o; -1 asks for a restart from the root after a
// split. `beyond`: the key is larger than every key of the tree.
long _xinsert(long o, const unsigned char* entry, int esize, bool beyond)
{
    const char* key = keyOf(entry);
    unsigned char* n = getnode(o);
    int pos = 0;
    if (beyond)
        pos = used(n);  // every entry of the tree is smaller: the end, as the scan would find
    while (pos < used(n) && std::strcmp(keyOf(entryAt(n, pos)), key) < 0)
        pos += entrySize(entryAt(n, pos));
    if (pos < used(n) && std::strcmp(keyOf(entryAt(n, pos)), key) == 0) {
        if (ndx->header.dups == 0) {
            setCurrent(entryAt(n, pos));
            _push(o, pos);
            return 0;
        }
        while (pos < used(n) && std::strcmp(keyOf(entryAt(n, pos)), key) == 0)
            pos += entrySize(entryAt(n, pos));
    }
    long child = childAt(n, pos);
    if (child != 0) {
        _push(o, pos);
        return _xinsert(child, entry, esize, beyond);
    }
    if (used(n) + esize > kEntryRoom) {
        split(o);
        return -1;
    }
    n = changenode(o);
    shiftup(n, pos, esize);
    std::memcpy(entryAt(n, pos), entry, esize);
    PutLE32(n + 4, used(n) + esize);
    setCurrent(entry);
    // the path names the new entry, so that a step goes on to its successor
    _push(o, pos);
    return recOf(entry);
}

void split(long o)
{
    unsigned char old[kSlotBuffer];
    std::memcpy(old, getnode(o), kSlotBuffer);
    int u = used(old);
    int mid = 0;
    for (int pos = 0; pos < u && pos < u / 2; pos += entrySize(entryAt(old, pos)))
        mid = pos;
    unsigned char* middle = entryAt(old, mid);
    int msize = entrySize(middle);
    int left = mid + msize;

    long parent = 0;
    int ppos = 0;
    if (ndx->depth > 0) {
        IndexPos p = _pop();
        parent = p.node;
        ppos = p.pos;
        if (used(getnode(parent)) + msize > kParentRoom) {
            split(parent);
            return;
        }
    }

    long fresh = newnode();
    unsigned char* nn = changenode(fresh);
    std::memcpy(entries(nn), entries(old), mid);
    PutLE32(nn + 4, mid);
    PutLE32(entryAt(nn, mid), childOf(middle));

    unsigned char* on = changenode(o);
    std::memset(entries(on), 0, kSlotBuffer - 8);
    std::memcpy(entries(on), entries(old) + left, u - left + 4);
    PutLE32(on + 4, u - left);

    if (parent == 0) {
        parent = newnode();
        unsigned char* root = changenode(parent);
        PutLE32(entryAt(root, 0), o);
        ndx->header.root = parent;
        ppos = 0;
    }
    unsigned char* pn = changenode(parent);
    shiftup(pn, ppos, msize);
    unsigned char* e = entryAt(pn, ppos);
    std::memcpy(e, middle, msize);
    PutLE32(e, fresh);
    PutLE32(pn + 4, used(pn) + msize);
}

} // namespace

INDEX* xcreate(const char* path, IndexCompare, unsigned dups)
{
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return nullptr;
    ndx = newndx(path, fd);
    if (ndx == nullptr)
        return nullptr;
    ndx->header.root = kIndexHeaderSize;
    ndx->header.end = kIndexHeaderSize;
    ndx->header.reserved[1] = 2;
    ndx->header.dups = dups;
    ndx->header.nodesize = kIndexNodeSize;
    ndx->maxKnown = true;  // no key yet: every key lies beyond ""
    ndx->maxKey[0] = '\0';
    initcache();
    newnode();
    // the header of creation goes to the file at once: until the close it is
    // what the file shows
    unsigned char h[kIndexHeaderSize] = {};
    headerBytes(ndx, h);
    OpenFile& f = FileOf(fd);
    if (!BlockWriteThrough(f.block, 0, h, sizeof h))
        writeFailure(ndx);
    std::memcpy(f.header, h, kHeaderBytes);
    f.headerWritten = true;
    ++anz_ndx;
    return ndx;
}

INDEX* xopen(const char* path, IndexCompare)
{
    int fd = open(path, O_RDWR);
    if (fd < 0)
        return nullptr;
    ndx = newndx(path, fd);
    if (ndx == nullptr)
        return nullptr;
    unsigned char h[kHeaderBytes];
    xread(0, h, sizeof h);
    std::memcpy(FileOf(fd).header, h, sizeof h);
    FileOf(fd).headerWritten = true;
    ndx->header.root = GetLE32(h);
    ndx->header.end = GetLE32(h + 4);
    ndx->header.freelist = GetLE32(h + 8);
    ndx->header.reserved[0] = h[12];
    ndx->header.reserved[1] = h[13];
    ndx->header.dups = static_cast<unsigned>(GetLE32(h + 16));
    ndx->header.nodesize = static_cast<int>(GetLE32(h + 20));
    initcache();
    ++anz_ndx;
    return ndx;
}

long xinsert(INDEX* index, const char* key, long recnr)
{
    ndx = index;
    int len = static_cast<int>(std::strlen(key));
    if (len > kIndexKeyMax)
        Error("Key \"%s\" too long", key);
    unsigned char entry[8 + kIndexKeyMax + 1] = {};
    PutLE32(entry + 4, recnr);
    std::memcpy(entry + 8, key, len + 1);
    // Keys appended in ascending order (records numbered as they are read)
    // go down the last path of the tree: each node's scan would end behind
    // its last entry, so the descent takes that place at once.
    const bool beyond = ndx->maxKnown && std::strcmp(key, ndx->maxKey) > 0;
    long r;
    do {
        ndx->depth = 0;
        r = _xinsert(ndx->header.root, entry, 8 + len + 1, beyond);
    } while (r < 0);
    if (r != 0 && beyond)
        std::memcpy(ndx->maxKey, key, static_cast<std::size_t>(len) + 1);
    return r;
}

long xfind(INDEX* index, const char* key)
{
    ndx = index;
    // a miss must not lose the walk position
    KEY current = ndx->current;
    int depth = ndx->depth;
    IndexPos path[kIndexStack];
    std::memcpy(path, ndx->path, sizeof path);
    ndx->depth = 0;
    long r = _find(ndx->header.root, key);
    if (r == 0) {
        ndx->current = current;
        ndx->depth = depth;
        std::memcpy(ndx->path, path, sizeof path);
    }
    return r;
}

long xfirst(INDEX* index, unsigned last)
{
    ndx = index;
    ndx->depth = 0;
    long o = ndx->header.root;
    unsigned char* n = getnode(o);
    if (used(n) == 0 && trailing(n) == 0)
        return 0;
    while (true) {
        if (last == 0) {
            _push(o, 0);
            long child = childOf(entryAt(n, 0));
            if (child == 0)
                break;
            o = child;
        } else {
            long child = trailing(n);
            if (child == 0) {
                int pos = 0, lastpos = 0;
                for (; pos < used(n); pos += entrySize(entryAt(n, pos)))
                    lastpos = pos;
                _push(o, lastpos);
                break;
            }
            _push(o, used(n));
            o = child;
        }
        n = getnode(o);
    }
    setCurrent(entryAt(n, ndx->path[ndx->depth - 1].pos));
    return ndx->current.recnr;
}

long xnext(INDEX* index)
{
    ndx = index;
    IndexPos p = _pop();
    unsigned char* n = getnode(p.node);
    long o = p.node;
    int pos = p.pos + entrySize(entryAt(n, p.pos));
    long child = childAt(n, pos);
    if (child != 0) {
        // leftmost leaf of the subtree before the following entry
        _push(o, pos);
        o = child;
        while (true) {
            n = getnode(o);
            _push(o, 0);
            long c = childOf(entryAt(n, 0));
            if (c == 0)
                break;
            o = c;
        }
        pos = 0;
    } else if (pos < used(n)) {
        _push(o, pos);
    } else {
        while (true) {
            if (ndx->depth == 0)
                return 0;
            p = _pop();
            n = getnode(p.node);
            if (p.pos < used(n))
                break;
        }
        o = p.node;
        pos = p.pos;
        _push(o, pos);
    }
    setCurrent(entryAt(n, pos));
    return ndx->current.recnr;
}

void xclose(INDEX* index)
{
    ndx = index;
    for (int i = 0; i < kSlots; ++i) {
        Slot* s = cache[i];
        if (s->fd != ndx->fd || own(s->buffer) == 0)
            continue;
        if (s->changed)
            xwrite(s->fd, own(s->buffer), s->buffer, kIndexNodeSize);
        s->changed = 0;
        s->fd = 0;
        std::memset(s->buffer, 0, kSlotBuffer);
    }
    writeHeader(ndx);
    for (auto it = openFiles.begin(); it != openFiles.end(); ++it)
        if (it->index == ndx) {
            const int block = it->block;
            openFiles.erase(it);
            if (!BlockClose(block))
                writeFailure(ndx);
            break;
        }
    if (close(ndx->fd) != 0)
        writeFailure(ndx, errno);
    FREE(ndx);
    ndx = nullptr;
    if (--anz_ndx == 0)
        releaseCache();
}
