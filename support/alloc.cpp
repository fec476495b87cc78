// Checked allocation, bookkeeping levels and heap strings.
#include "support/alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/messages.h"

namespace {

// Wraps the C allocator so that a failed request ends in TestPointer, which hands the text of the
// current bookkeeping level to ExitError. Levels form a small stack: CallocInit opens one and
// CallocExit formats and pops it. The string helpers at the end build on the same wrappers, and
// noquotes keeps one buffer between calls.
struct Level {
    unsigned long max = 0;
    unsigned long min = 0;
};

constexpr int kLevels = 3;
Level levels[kLevels];
int level = -1;
int report_flag = 0;

char* helpstring = nullptr;

}  // namespace

void TestPointer(void* block, std::size_t /*size*/)
{
    if (block == nullptr) {
        char report[80];
        ExitError(18, CallocExit(report, sizeof report));
    }
}

void* CALLOC(std::size_t count, std::size_t size)
{
    // A request for nothing still gets a real block, so FREE and REALLOC work.
    if (count == 0 || size == 0)
        count = size = 1;
    // calloc itself returns null when count * size overflows, so that case also ends in
    // TestPointer.
    void* p = std::calloc(count, size);
    TestPointer(p, count * size);
    return p;
}

void* MALLOC(std::size_t size) { return CALLOC(1, size); }

void* REALLOC(void* block, std::size_t size)
{
    // realloc with size 0 may free the block and return null, which TestPointer would take for
    // exhausted memory.
    if (size == 0)
        size = 1;
    void* p = std::realloc(block, size);
    TestPointer(p, size);
    return p;
}

void FREE(void* block) { std::free(block); }

void CallocInit(int report)
{
    report_flag = report;
    if (level + 1 < kLevels)
        ++level;
    levels[level] = Level{};
}

char* CallocExit(char* dest, std::size_t size)
{
    // Without an open level the text shows zeros and nothing is popped, so level does not fall
    // below -1.
    Level cur = level >= 0 ? levels[level] : Level{};
    std::snprintf(dest, size, "(Max:%ld.%03ld Min:%ld.%03ld KByte)",
                  static_cast<long>(cur.max / 1024), static_cast<long>(cur.max % 1024),
                  static_cast<long>(cur.min / 1024), static_cast<long>(cur.min % 1024));
    if (level >= 0)
        --level;
    return dest;
}

void PrintMemory() { std::printf(" (%ld KByte) ", 0L); }

char* dynstring(const char* text)
{
    std::size_t n = std::strlen(text);
    char* p = static_cast<char*>(CALLOC(n + 1, 1));
    std::memcpy(p, text, n + 1);
    return p;
}

void freedynstring(char** text)
{
    // Clearing the caller's pointer makes a second call harmless, as freeing null does nothing.
    FREE(*text);
    *text = nullptr;
}

const char* noquotes(const char* text)
{
    // The old buffer goes before text is copied, so text must not point into an earlier result.
    FREE(helpstring);
    helpstring = dynstring(text);
    char* start = helpstring;
    if (*start == '"')
        ++start;
    std::size_t n = std::strlen(start);
    if (n > 0 && start[n - 1] == '"')
        start[n - 1] = '\0';
    // May point one past the start of the block, so callers must not free it.
    return start;
}
