#include "ndx/blockfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/messages.h"
#include "support/util.h"

namespace {

// Enough for the index and the hot records of the point and station tables
// of a network of 100,000 points while the observations stream past, and
// small beside the matrices of such a network.
constexpr long kStandardBytes = 32L << 20;

long BlockBytesStart()
{
    const char* s = std::getenv("GELVOBLOCK");
    if (s == nullptr || *s == '\0')
        return kStandardBytes;
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    return *end != '\0' || v < 0 ? kStandardBytes : v;
}

struct File {
    bool used = false;
    int fd = -1;
    std::string name;
    long size = 0;      // bytes written or present: what reads may reach
    long physical = 0;  // bytes the file itself holds
    int last = -1;      // slot of the page used last, for walks
};

struct Page {
    int file = -1;  // -1: the slot is free
    long index = 0;
    bool dirty = false;
    int prev = -1, next = -1;  // recency list, head the most recent
    std::unique_ptr<unsigned char[]> bytes;
};

std::vector<File> files;
std::vector<Page> pages;
std::vector<int> freeSlots;
std::unordered_map<unsigned long long, int> where;  // (file, page) -> slot
int head = -1, tail = -1;
int openFiles = 0;
std::size_t capacity = 0;  // pages, fixed while files are registered

unsigned long long Key(int h, long index)
{
    return static_cast<unsigned long long>(h) << 40 | static_cast<unsigned long long>(index);
}

int writeError = 0;  // the system's error of the last write that failed
int readError = 0;   // the same of the last read, 0 when the file was too short

bool WriteAll(int fd, long offset, const unsigned char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = pwrite(fd, p, n, offset);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            writeError = errno;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
        offset += w;
    }
    return true;
}

// Bytes read, short only at the end of the file; -1 on an error.
long ReadAll(int fd, long offset, unsigned char* p, std::size_t n)
{
    long got = 0;
    while (n > 0) {
        const ssize_t r = pread(fd, p, n, offset);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            readError = errno;
            return -1;
        }
        if (r == 0)
            break;
        p += r;
        n -= static_cast<std::size_t>(r);
        offset += r;
        got += r;
    }
    return got;
}

void Unlink(int s)
{
    Page& p = pages[s];
    if (p.prev >= 0)
        pages[p.prev].next = p.next;
    else
        head = p.next;
    if (p.next >= 0)
        pages[p.next].prev = p.prev;
    else
        tail = p.prev;
    p.prev = p.next = -1;
}

void PushFront(int s)
{
    Page& p = pages[s];
    p.prev = -1;
    p.next = head;
    if (head >= 0)
        pages[head].prev = s;
    head = s;
    if (tail < 0)
        tail = s;
}

bool WriteBack(int s)
{
    Page& p = pages[s];
    File& f = files[p.file];
    const long start = p.index * kBlockPage;
    const long len = std::min(kBlockPage, f.size - start);
    if (len > 0 && !WriteAll(f.fd, start, p.bytes.get(), static_cast<std::size_t>(len)))
        return false;
    f.physical = std::max(f.physical, start + std::max(len, 0L));
    p.dirty = false;
    return true;
}

void Forget(int s)
{
    Page& p = pages[s];
    Unlink(s);
    where.erase(Key(p.file, p.index));
    if (files[p.file].last == s)
        files[p.file].last = -1;
    p.file = -1;
    p.dirty = false;
    freeSlots.push_back(s);
}

// A slot for a new page: a free one, a new one within the bound, or the
// least recently used page, written back first when dirty.
int TakeSlot()
{
    if (!freeSlots.empty()) {
        const int s = freeSlots.back();
        freeSlots.pop_back();
        return s;
    }
    if (pages.size() < capacity) {
        pages.emplace_back();
        pages.back().bytes.reset(new unsigned char[kBlockPage]);
        return static_cast<int>(pages.size()) - 1;
    }
    const int s = tail;
    if (pages[s].dirty && !WriteBack(s))
        OutputFailed(files[pages[s].file].name.c_str(), writeError);
    Forget(s);
    freeSlots.pop_back();
    return s;
}

// The slot of page index of file h, read from the file when it is not in
// the buffer; -1 when the file cannot be read.
int GetPage(int h, long index)
{
    File& f = files[h];
    int s = f.last;
    if (s < 0 || pages[s].file != h || pages[s].index != index) {
        const auto it = where.find(Key(h, index));
        if (it != where.end()) {
            s = it->second;
        } else {
            s = TakeSlot();
            Page& p = pages[s];
            const long start = index * kBlockPage;
            long got = 0;
            if (start < f.physical) {
                const long want = std::min(kBlockPage, f.physical - start);
                got = ReadAll(f.fd, start, p.bytes.get(), static_cast<std::size_t>(want));
                // A file that lost bytes since they were written (cut short
                // by someone else) would read as zeros here.
                if (got != want) {
                    if (got >= 0)
                        readError = 0;
                    freeSlots.push_back(s);
                    return -1;
                }
            }
            std::memset(p.bytes.get() + got, 0, static_cast<std::size_t>(kBlockPage - got));
            p.file = h;
            p.index = index;
            p.dirty = false;
            where.emplace(Key(h, index), s);
            PushFront(s);
        }
        f.last = s;
    }
    if (head != s) {
        Unlink(s);
        PushFront(s);
    }
    return s;
}

// Calls fn(page, offset in the page, bytes, bytes before) for every page
// that n bytes at offset touch; false as soon as fn is.
template <typename Fn>
bool EachPage(long offset, std::size_t n, Fn fn)
{
    for (std::size_t done = 0; done < n;) {
        const long index = offset / kBlockPage, at = offset % kBlockPage;
        const std::size_t part = std::min(n - done, static_cast<std::size_t>(kBlockPage - at));
        if (!fn(index, at, part, done))
            return false;
        done += part;
        offset += static_cast<long>(part);
    }
    return true;
}

bool Valid(int h)
{
    return h >= 0 && h < static_cast<int>(files.size()) && files[h].used;
}

}  // namespace

long BlockPufferBytes = BlockBytesStart();

int BlockOpen(int fd, const char* name)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    if (openFiles == 0)
        capacity = BlockPufferBytes < kBlockPage ? 0 : static_cast<std::size_t>(BlockPufferBytes / kBlockPage);
    int h = 0;
    while (h < static_cast<int>(files.size()) && files[h].used)
        ++h;
    if (h == static_cast<int>(files.size()))
        files.emplace_back();
    File& f = files[h];
    f = File();
    f.used = true;
    f.fd = fd;
    f.name = name;
    f.size = f.physical = static_cast<long>(st.st_size);
    ++openFiles;
    return h;
}

bool BlockRead(int h, long offset, void* data, std::size_t n)
{
    if (!Valid(h) || offset < 0 || offset + static_cast<long>(n) > files[h].size) {
        readError = 0;
        return false;
    }
    File& f = files[h];
    unsigned char* out = static_cast<unsigned char*>(data);
    if (capacity == 0) {
        const long got = ReadAll(f.fd, offset, out, n);
        if (got >= 0 && got != static_cast<long>(n))
            readError = 0;
        return got == static_cast<long>(n);
    }
    return EachPage(offset, n, [&](long index, long at, std::size_t part, std::size_t done) {
        const int s = GetPage(h, index);
        if (s < 0)
            return false;
        std::memcpy(out + done, pages[s].bytes.get() + at, part);
        return true;
    });
}

bool BlockWrite(int h, long offset, const void* data, std::size_t n)
{
    if (!Valid(h) || offset < 0)
        return false;
    File& f = files[h];
    const unsigned char* in = static_cast<const unsigned char*>(data);
    const long end = offset + static_cast<long>(n);
    if (capacity == 0) {
        if (!WriteAll(f.fd, offset, in, n))
            return false;
        f.size = std::max(f.size, end);
        f.physical = std::max(f.physical, end);
        return true;
    }
    f.size = std::max(f.size, end);
    return EachPage(offset, n, [&](long index, long at, std::size_t part, std::size_t done) {
        const int s = GetPage(h, index);
        if (s < 0)
            return false;
        Page& p = pages[s];
        // bytes the file already holds make no page dirty
        if (index * kBlockPage + at + static_cast<long>(part) > f.physical ||
            std::memcmp(p.bytes.get() + at, in + done, part) != 0) {
            std::memcpy(p.bytes.get() + at, in + done, part);
            p.dirty = true;
        }
        return true;
    });
}

bool BlockWriteThrough(int h, long offset, const void* data, std::size_t n)
{
    if (!Valid(h) || offset < 0)
        return false;
    File& f = files[h];
    const unsigned char* in = static_cast<const unsigned char*>(data);
    // pages in the buffer take the bytes too; their dirt stays as it was
    EachPage(offset, n, [&](long index, long at, std::size_t part, std::size_t done) {
        const auto it = where.find(Key(h, index));
        if (it != where.end())
            std::memcpy(pages[it->second].bytes.get() + at, in + done, part);
        return true;
    });
    if (!WriteAll(f.fd, offset, in, n))
        return false;
    const long end = offset + static_cast<long>(n);
    f.size = std::max(f.size, end);
    f.physical = std::max(f.physical, end);
    return true;
}

int BlockWriteError() { return writeError; }

int BlockReadError() { return readError; }

void BlockReadFailed(const char* name, long offset)
{
    const std::string reason = readError != 0
                                   ? std::string(std::strerror(readError))
                                   : FormatText("ist zu kurz: der Satz bei Byte %ld fehlt", offset);
    ExitError(28, name, reason.c_str());
}

long BlockSize(int h)
{
    return Valid(h) ? files[h].size : -1;
}

bool BlockClose(int h)
{
    if (!Valid(h))
        return false;
    std::vector<int> mine;
    for (int s = 0; s < static_cast<int>(pages.size()); ++s)
        if (pages[s].file == h)
            mine.push_back(s);
    std::sort(mine.begin(), mine.end(), [](int a, int b) { return pages[a].index < pages[b].index; });
    bool ok = true;
    for (int s : mine) {
        if (ok && pages[s].dirty)
            ok = WriteBack(s);
        Forget(s);
    }
    files[h] = File();
    if (--openFiles == 0) {
        pages.clear();
        freeSlots.clear();
        where.clear();
        files.clear();
        head = tail = -1;
    }
    return ok;
}
