// A small awk-like regular-expression engine: compiles a pattern text into a
// compact byte string, finds the leftmost match of it in a text, and splits
// texts into fields at the matches of a separator.
//
// Owns the match report `RSTART`/`RLENGTH`, the field count `NF`, the field
// table `FIELDS` and the field separator `FS` with its compiled form `FS_PAT`.
//
// Invariant: a compiled pattern is a NUL-terminated string of at most
// kPatternMax bytes made of whole items; every alternative and every group ends
// with an `e`, so the items between a `|` or `(` and its closing `e` balance.
//
// Compiled items:
//   'c' X              literal X
//   '.'                any one character
//   '^' / '$'          start of the subject (attempt at offset 0) / its end
//   '[' n m1..mn       one of the n members;  ']' n m1..mn  none of them
//   '*' n body         body (n bytes, one factor) zero or more times, greedy
//   '+' n body         the same, one or more times
//   '?' n body         body once or not at all
//   '|' t1 'e' '|' t2 'e' ... tk 'e'   alternation, the longer match wins
//   '(' E              group: marks E so that alternations skip it whole
//   'e'                end of an alternative or group (matches nothing)
//
// The engine is not reentrant: one compilation or search finishes before the
// next begins. A failed allocation ends the run with message 18.
#pragma once

#include <cstddef>

constexpr std::size_t kPatternSize = 4096;  // every compiled-pattern buffer
constexpr std::size_t kPatternMax = kPatternSize - 1;
constexpr int kFieldSlots = 128;            // FIELDS: slot 0 record, 1..127 fields

extern int RSTART;   // 0-based offset of the last match, 0 after a failed search
extern int RLENGTH;  // its length, 0 after a failed search
extern int NF;       // fields found by the last re_split
extern char* FIELDS[kFieldSlots];
extern char* FS;      // current field separator text (heap)
extern char* FS_PAT;  // its compiled form (heap)

// Compiles `src` into `dst` (at least kPatternSize bytes) and returns `dst`;
// on a syntax error returns null and leaves `dst` untouched.
char* makepat(const char* src, char* dst);

// Leftmost match of the compiled `pat` in `s`; sets RSTART and RLENGTH.
// An empty subject has no match, not even an empty one.
const char* re_match(const char* s, const char* pat);

// Splits `s` at the matches of the compiled separator `pat`: fields[0] becomes
// a heap copy of `s`, fields[1..] the fields (reallocated, so each slot is null
// or a heap text). Separators at either end or in a row make no empty fields.
// `fields` must hold kFieldSlots slots; text behind field 127 is dropped.
// Returns the field count (also in NF); RSTART and RLENGTH are kept.
int re_split(const char* s, char** fields, const char* pat);
// re_split with a pattern text; one that does not compile splits nothing.
int split(const char* s, char** fields, const char* src);
// re_match with a pattern text; null when it does not compile.
const char* match(const char* s, const char* src);
// Makes `fs` the field separator; null (and nothing changed) when it does not
// compile, else FS_PAT.
char* setfs(const char* fs);

void awk_init();  // once: FS = "[ \t]+", counters 0, FIELDS empty
void awk_exit();  // frees FIELDS, FS and FS_PAT

// Text editing in a buffer of `size` bytes; writes that do not fit are refused
// (the text stays as it was). Positions beyond the end act at the end.
void strccat(char* s, std::size_t size, char c);
void strcins(char* s, std::size_t size, std::size_t pos, char c);
void strins(char* s, std::size_t size, std::size_t pos, const char* text);
void strdel(char* s, std::size_t pos, std::size_t n);
void strcdel(char* s, std::size_t pos);
