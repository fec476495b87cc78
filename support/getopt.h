// The command-line scanner: single-letter options after a mark character,
// values attached to their letter in the same word, letters without values
// groupable (-anv, -avpnet.plt). And the lookup of words in null-terminated
// keyword lists, exact or by alternatives with prefix matching.
//
// Owns the scanner state: `optind` (next word), `opterr` (report unknown
// letters on standard output), `optmark` and `inopt` (offset of the letter last
// taken inside the current word; 0 when the next call starts a new word).
#pragma once

extern int optind;
extern int opterr;
extern char optmark;
extern int inopt;

constexpr int kNoOption = 33;  // '!': a word that is no option

void init_getopt(int first, int report, char mark);
int Xgetopt(int argc, char** argv, const char* options, char** value);
int next_opt();

int isKeyword(const char* text, const char* const* list);
int isKeywordAlternativen(const char* text, const char* const* list);
int isKeywordTrueFalse(const char* text);

extern const char* const keywTrue[];
extern const char* const keywFalse[];
