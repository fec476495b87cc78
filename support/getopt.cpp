// Option scanner and keyword lists.
#include "support/getopt.h"

#include <cstdio>
#include <cstring>
#include <string>

// Scans the command line one option letter per call and matches texts against keyword lists. The
// scan position lives in globals: optind is the current word and inopt the place inside it, so
// init_getopt must run before a new scan. Xgetopt moves both on and returns the letter, kNoOption
// for a plain word, '?' for an unknown letter or -1 at the end.
int optind = 1;
int opterr = 0;
char optmark = '-';
// Index of the last letter handled in the current word; 0 means that the word has not been
// started.
int inopt = 0;

// The closing nullptr ends the search in isKeyword; the comparison is case-sensitive.
const char* const keywTrue[] = {"1", "true", "t", "wahr", "ja", "j", "yes", "y", nullptr};
const char* const keywFalse[] = {"0", "false", "f", "falsch", "nein", "n", "no", nullptr};

void init_getopt(int first, int report, char mark)
{
    optind = first;
    opterr = report;
    optmark = mark;
    inopt = 0;  // a second scan must not start inside the last word of the first
}

int next_opt() { return optind + 1; }

int Xgetopt(int argc, char** argv, const char* options, char** value)
{
    *value = nullptr;
    if (optind >= argc)
        return -1;
    char* w = argv[optind];
    if (inopt == 0 && w[0] != optmark) {
        *value = w;
        // A plain word does not end the scan, so options may follow it.
        ++optind;
        return kNoOption;
    }
    int pos = inopt + 1;
    char c = w[pos];
    // A second mark, as in "--", ends the scan; optind then names the word after it.
    if (c == optmark) {
        ++optind;
        inopt = 0;
        return -1;
    }
    char letter = c == '\0' ? ' ' : c;
    // A colon in options flags a letter that takes a value, so it cannot be an option itself.
    const char* row = letter == ':' ? nullptr : std::strchr(options, letter);
    if (row == nullptr) {
        *value = w + pos;
        ++optind;
        inopt = 0;
        if (opterr)
            std::printf("illegal option flag: %c\n", letter);
        return '?';
    }
    // The value is the rest of the word: with "o:", "-ofile" gives "file", while "-o" leaves value
    // null and the next word untouched.
    if (row[1] == ':') {
        inopt = 0;
        ++optind;
        if (w[pos + 1] != '\0')
            *value = w + pos + 1;
        return letter;
    }
    if (w[pos + 1] != '\0') {
        // Stays in the word for grouped letters: "-ab" gives a with inopt 1, then b, and then
        // optind moves on.
        ++inopt;
    } else {
        inopt = 0;
        ++optind;
    }
    return letter;
}

int isKeyword(const char* text, const char* const* list)
{
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i)
        if (std::strcmp(text, list[i]) == 0)
            return i;
    return -1;
}

int isKeywordAlternativen(const char* text, const char* const* list)
{
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
        const char* p = list[i];
        while (*p != '\0') {
            while (*p == ' ' || *p == '|')
                ++p;
            const char* start = p;
            while (*p != '\0' && *p != ' ' && *p != '|')
                ++p;
            // The text need only begin with an alternative: "cdx" matches the entry "ab|cd".
            // Earlier entries win, so list order matters. The test n > 0 keeps a trailing
            // separator from matching an empty text.
            std::size_t n = static_cast<std::size_t>(p - start);
            // the first character first: most texts are no section name
            if (n > 0 && *text == *start && std::strncmp(text, start, n) == 0)
                return i;
        }
    }
    return -1;
}

int isKeywordTrueFalse(const char* text)
{
    if (isKeyword(text, keywTrue) >= 0)
        return 1;
    if (isKeyword(text, keywFalse) >= 0)
        return 0;
    // Neither true nor false; callers must test for -1 before using the result as a condition.
    return -1;
}
