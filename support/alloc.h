// Checked allocation: the wrappers never return null; running out of memory
// ends the process with message 18. Blocks are always zeroed, and callers rely
// on that (counters, sparse rows, name buffers).
//
// Also owns the allocation bookkeeping levels behind `CallocInit`/`CallocExit`
// and the heap copies of texts.
#pragma once

#include <cstddef>

void* CALLOC(std::size_t count, std::size_t size);
void* MALLOC(std::size_t size);
void* REALLOC(void* block, std::size_t size);
void FREE(void* block);
void TestPointer(void* block, std::size_t size);

void CallocInit(int report);
// Formats the current level as "(Max:%ld.%03ld Min:%ld.%03ld KByte)" into
// `dest` (bounded by `size`), pops the level and returns `dest`.
char* CallocExit(char* dest, std::size_t size);
void PrintMemory();

// Typed convenience for CALLOC.
template <class T>
T* CallocOf(std::size_t count)
{
    return static_cast<T*>(CALLOC(count, sizeof(T)));
}

char* dynstring(const char* text);
void freedynstring(char** text);
// The text without one leading and one trailing double quote; the result lives
// in a heap buffer that the next call replaces.
const char* noquotes(const char* text);
