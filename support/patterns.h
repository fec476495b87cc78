// The fixed pattern vocabulary through which settings lines, key=value lists,
// names, numbers, truth values, comma lists and model-template placeholders are
// read, and the typed tests built on it; and the number fields of input lines,
// read as a whole, with the numbers written to be read back.
//
// Owns the 24 compiled patterns (kPatternSize bytes each, compiled by
// `InitPatternSupport`, read-only afterwards). Every test searches for the
// leftmost match anywhere in its text, and every copy into a caller's buffer
// is bounded by the size the caller passes (the text is cut, always NUL-ended).
// A field is read as a number only when all of it is one.
#pragma once

#include <cfloat>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/regex.h"

extern char gbezpat[kPatternSize];        // quoted text or run without blank , \n \t
extern char gintpat[kPatternSize];        // [0-9]+
extern char grealpat[kPatternSize];       // [-+]?[0-9]+[.]?[0-9]+
extern char gdatepat[kPatternSize];       // dd.mm.yyyy
extern char gtimepat[kPatternSize];       // hh:mm:ss
extern char gkeywpat[kPatternSize];       // identifier
extern char geqpat[kPatternSize];         // [=]
extern char grestpat[kPatternSize];       // rest of the line
extern char gtruepat[kPatternSize];       // true|1|wahr
extern char gfalsepat[kPatternSize];      // false|0|falsch
extern char grempat[kPatternSize];        // remark at the start of a line
extern char gcommapat[kPatternSize];      // [,]
extern char gnotcommapat[kPatternSize];   // [^,]*
extern char gstringpat[kPatternSize];     // "..." with at least one character
extern char gquerypat[kPatternSize];      // $(-P(name).field)
extern char gquery_i_pat[kPatternSize];   // -P(name).field
extern char gquery_ne_pat[kPatternSize];  // -P(name)
extern char gquery_c_pat[kPatternSize];   // ^-P
extern char gquery_e_pat[kPatternSize];   // field word
extern char gquery_pk_pat[kPatternSize];  // (name)
extern char gquery_p_pat[kPatternSize];   // name
extern char gquery_format_pat[kPatternSize];     // .Format(field) =%w.plf
extern char gquery_formatstr_pat[kPatternSize];  // %w.plf
extern char gnotwhitespacepat[kPatternSize];     // [^ \t]*

// Compiles the vocabulary (and starts the engine); a pattern that does not
// compile ends the run with message 67.
void InitPatternSupport();
void ExitPatternSupport();

// Copies the leftmost match of the compiled `pat` in `s` into `out` (at most
// size - 1 characters) and returns the position in `s` behind the whole match;
// null and `out` unchanged when there is none.
const char* PatternMatch(const char* s, const char* pat, char* out, std::size_t size);

// The first name of `s`: a quoted text (quotes kept) or a run of characters
// other than blank, comma, tab and newline, the longer one.
bool TestString(const char* s, char* out, std::size_t size);
// The first double-quoted text with something inside, quotes kept.
bool TestStringStrong(const char* s, char* out, std::size_t size);
// The first real number: sign, digits, optional point, digits; at least two
// digits, no exponent ("7" is none, "1.5e3" gives 1.5). *v unchanged if none.
bool TestReal(const char* s, double* v);
// The first run of digits, without sign ("-5" gives 5); beyond INT_MAX it
// gives INT_MAX.
bool TestInt(const char* s, int* v);
// True when "true", "1" or "wahr" stands anywhere in `s`.
bool TestBoolean(const char* s);

// How a field of a line that is read as a number reads. A field is a number
// only as a whole: a decimal number with optional sign, point and exponent
// ("12", "-.5", "1.5E-3") within the range of a double. A field that merely
// begins like one ("87,65427", "5OO.0010", "1.5m", a lone "-") is broken:
// its first part taken as the value would give a wrong result silently. A
// word ("nan", "inf", a name) is no number at all, and a number beyond the
// range of a double is out of range; for both the number stays unfilled.
enum class NumberField { kNumber, kWord, kOutOfRange, kBroken };
NumberField ReadNumberField(const char* field, double* v);
// A count: a run of digits as a whole, without sign; beyond INT_MAX it is out
// of range. Anything else that begins like a number is broken.
NumberField ReadCountField(const char* field, int* v);
// `value` written to be read back: in `format` (a printf format of one
// double), or, when that text would not give `value` back, with the
// significant digits it needs, right-aligned in the width the format gave and
// followed by the format's trailing blanks and line end.
std::string ExactText(const char* format, double value);
// The same for a value that the reader converts with `back` (gon to radians,
// a second face to the first) into what should give `stored`: the text whose
// value so converted gives `stored`, or else comes closest to it.
std::string ExactText(const char* format, double value, const std::function<double(double)>& back,
                      double stored);
// Ends the run for a broken field, naming it (the line is the current one).
[[noreturn]] void NotANumber(const char* field);
// The number of a settings value: its first blank-separated field, up to a
// ';' remark (what follows it is a remark too). True with *v for a number;
// false when the value is empty (the setting keeps its value). Any other
// field, a word, a value beyond the range of a double or beyond `max` in
// size, ends the run naming it: the setting kept, the run would go on with a
// value the input did not give.
bool SettingsNumber(const char* value, double* v, double max = DBL_MAX);
bool SettingsCount(const char* value, int* v);

// A settings line "key = value": not a remark, not beginning with '.'; key is
// the first identifier, value everything behind the next '=' up to the newline
// (leading blanks kept). False when nothing at all follows the '='.
bool TestParameterSet(const char* line, char* key, std::size_t keysize, char* value,
                      std::size_t valuesize);
// One key=value pair of a list: the value ends at the next blank or tab (so a
// newline at the end of the text stays in the last value).
// Returns the position behind the value, or null when there is no pair.
const char* _TestParameterSet(const char* s, char* key, std::size_t keysize, char* value,
                              std::size_t valuesize);

// Comma lists of option values ("-i5,10", "-ofile,log"). Items are the texts
// between commas: "a,,b" gives a, "" and b; ",a" gives "" and a; "a," gives a;
// the empty text gives none.
//
// From C++, use the vector form:
//     std::vector<std::string> items;
//     if (TestCommandParameterList(value, items)) { ... items[0] ... }
// `items` is replaced; true when at least one item was found.
bool TestCommandParameterList(const char* s, std::vector<std::string>& items);
// The heap form: *list becomes an array of *count heap texts (null when none);
// release it with FreeCommandParameterList(*count, *list). A null `s` leaves
// *list unchanged.
bool TestCommandParameterList(const char* s, int* count, char*** list);
void FreeCommandParameterList(int count, char** list);
