// Regular-expression engine: recursive-descent compiler, backtracking matcher,
// field splitting and the awk-like globals.
#include "support/regex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/alloc.h"

// A recursive descent from expression to term to factor moves one shared cursor over the pattern
// text and appends items to byte strings; makepat copies the result out only when the whole text
// was used up. The matcher walks those items directly: match_term handles the plain ones and
// passes closures, options and alternations to helpers that call it back for the rest. A success
// leaves its end in s_end, from which re_match sets RSTART and RLENGTH. Splitting is built on
// re_match, and the text editing on strins and strdel. awk_exit also releases the matcher's
// repetition stack.
int RSTART = 0;
int RLENGTH = 0;
int NF = 0;
char* FIELDS[kFieldSlots] = {};
char* FS = nullptr;
char* FS_PAT = nullptr;

namespace {

bool initialised = false;

// ---------------------------------------------------------------- compiler

const char* re_ptr = nullptr;  // compile cursor in the pattern text

// Growable byte string on the checked allocator, always NUL-terminated.
struct Bytes {
    // Null until the first byte is added; from then on cap is at least n + 1, so the closing NUL
    // has room.
    char* p = nullptr;
    std::size_t n = 0;
    std::size_t cap = 0;

    Bytes() = default;
    // The destructor frees p, so a copy sharing it would free it twice.
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes() { FREE(p); }

    void add(char c)
    {
        // Room for the new byte and the NUL: with cap 64 the 64th add finds 63 + 2 > 64 and
        // doubles the buffer.
        if (n + 2 > cap) {
            cap = cap == 0 ? 64 : 2 * cap;
            p = static_cast<char*>(REALLOC(p, cap));
        }
        p[n++] = c;
        p[n] = '\0';
    }
    void add(const Bytes& b)
    {
        for (std::size_t i = 0; i < b.n; ++i)
            add(b.p[i]);
    }
};

bool parse_expression(Bytes& out);

// After a backslash: the escaped byte, or -1 when there is none or it would be
// NUL (which would end the compiled string).
int parse_escape()
{
    const char c = *re_ptr;
    switch (c) {
    case '\0': return -1;
    case 'b': ++re_ptr; return 8;
    case 'f': ++re_ptr; return 12;
    case 'n': ++re_ptr; return 10;
    case 'r': ++re_ptr; return 13;
    case 't': ++re_ptr; return 9;
    default: break;
    }
    if (c >= '0' && c <= '7') {
        int v = 0;
        // At most three octal digits: \101 gives 65. The mask below keeps one byte, so \400 (256)
        // becomes 0 and is refused like \0.
        for (int i = 0; i < 3 && *re_ptr >= '0' && *re_ptr <= '7'; ++i)
            v = v * 8 + (*re_ptr++ - '0');
        v &= 0xFF;
        return v == 0 ? -1 : v;
    }
    ++re_ptr;
    return static_cast<unsigned char>(c);
}

// After '[': members up to ']'; a count byte cannot say 0 or more than 255.
bool parse_ccl(Bytes& out)
{
    bool negated = false;
    if (*re_ptr == '^') {
        negated = true;
        ++re_ptr;
    }
    char members[255];
    int n = 0;
    auto add = [&](int c) {
        if (n == 255)
            return false;
        members[n++] = static_cast<char>(c);
        return true;
    };
    // The first unescaped ']' closes the class, even directly after '[', so "[]" has no member and
    // fails below.
    while (*re_ptr != ']') {
        if (*re_ptr == '\0')
            return false;
        const char c = *re_ptr++;
        if (c == '\\') {
            const int v = parse_escape();
            if (v < 0 || !add(v))
                return false;
        } else if (c == '-' && n > 0 && *re_ptr != ']' && *re_ptr != '\0') {
            // A range compares signed bytes, as the pattern texts were written for.
            const signed char hi = static_cast<signed char>(*re_ptr++);
            const signed char lo = static_cast<signed char>(members[n - 1]);
            // The lower bound is a member already, so the loop starts one above it: "0-9" adds 1
            // to 9. With the bounds reversed it adds nothing, and "z-a" leaves only z.
            for (int v = lo + 1; v <= hi; ++v)
                if (v != 0 && !add(v))
                    return false;
        } else if (!add(c)) {
            return false;
        }
    }
    ++re_ptr;
    if (n == 0)
        return false;
    out.add(negated ? ']' : '[');
    out.add(static_cast<char>(n));
    for (int i = 0; i < n; ++i)
        out.add(members[i]);
    return true;
}

// Compiles one atom into its own buffer first, because a closure item stands in front of its body
// and needs the body's length. "b*" becomes '*', 2, 'c', 'b'.
bool parse_factor(Bytes& out)
{
    Bytes atom;
    const char c = *re_ptr;
    switch (c) {
    case '\0': case ')': case '*': case '+': case '?': case ']': case '^': case '|':
        return false;
    case '(':
        ++re_ptr;
        atom.add('(');
        // parse_expression writes the 'e' that closes the group, so nothing is added after the
        // ')'.
        if (!parse_expression(atom) || *re_ptr != ')')
            return false;
        ++re_ptr;
        break;
    case '[':
        ++re_ptr;
        if (!parse_ccl(atom))
            return false;
        break;
    case '.':
    case '$':
        ++re_ptr;
        atom.add(c);
        break;
    case '\\': {
        ++re_ptr;
        const int v = parse_escape();
        if (v < 0)
            return false;
        atom.add('c');
        atom.add(static_cast<char>(v));
        break;
    }
    default:
        ++re_ptr;
        atom.add('c');
        atom.add(c);
        break;
    }
    const char op = *re_ptr;
    if (op == '*' || op == '+' || op == '?') {  // parse_closure
        ++re_ptr;
        // The length has to fit in one byte, so a longer group cannot be repeated or made
        // optional.
        if (atom.n > 255)
            return false;
        out.add(op);
        out.add(static_cast<char>(atom.n));
    }
    out.add(atom);
    return true;
}

// strchr also finds the terminating NUL of its list, so the end of the pattern needs its own test.
// A second operator, as in "a**", is no factor either; it stays unread and makes the compilation
// fail.
bool isfactor(char c) { return c != '\0' && std::strchr("^|)]+?*", c) == nullptr; }

bool parse_term(Bytes& out)
{
    // '^' is an anchor only at the start of an alternative and is written outside any factor, so
    // no closure can apply to it. At least one factor must follow; "^" alone does not compile.
    if (*re_ptr == '^') {
        ++re_ptr;
        out.add('^');
    }
    if (!parse_factor(out))
        return false;
    while (isfactor(*re_ptr))
        if (!parse_factor(out))
            return false;
    return true;
}

bool parse_expression(Bytes& out)
{
    Bytes term;
    if (!parse_term(term))
        return false;
    // An alternative is written out only once the next character shows whether a bar belongs
    // before it: "a|b" becomes | c a e c b e, the last alternative having no bar.
    while (*re_ptr == '|') {
        ++re_ptr;
        out.add('|');
        out.add(term);
        out.add('e');
        Bytes next;
        if (!parse_term(next))
            return false;
        term.n = 0;
        term.add(next);
    }
    out.add(term);
    out.add('e');
    return true;
}

// ----------------------------------------------------------------- matcher

const char* s_end = nullptr;  // subject position behind the last successful match

// What to match after the current piece of pattern: the alternation and option
// matchers hand the rest of the pattern on this way instead of copying it.
struct Cont {
    // The items [p, end) run first, then next. Each Cont lives in the stack frame of the match_0_1
    // or match_or call that made it and is used only by calls made from there.
    const char* p;
    const char* end;
    const Cont* next;
};

// End positions of closure repetitions, a stack shared by nested closures so
// that long subjects cost neither recursion nor an allocation per attempt.
const char** repeat = nullptr;
// Allocated entries, and entries in use. The memory is kept from one search to the next.
std::size_t repeat_cap = 0;
std::size_t repeat_top = 0;

void push_repeat(const char* s)
{
    if (repeat_top == repeat_cap) {
        repeat_cap = repeat_cap == 0 ? 256 : 2 * repeat_cap;
        repeat = static_cast<const char**>(REALLOC(repeat, repeat_cap * sizeof *repeat));
    }
    repeat[repeat_top++] = s;
}

std::size_t item_size(const char* p)
{
    switch (*p) {
    case 'c': return 2;
    case '[': case ']': case '*': case '+': case '?':
        // Count or length byte plus what it covers, so member bytes that look like 'e' or '|' are
        // never taken for items.
        return 2 + static_cast<unsigned char>(p[1]);
    default: return 1;
    }
}

// From the first item of an alternative to just behind the 'e' that closes
// it; groups and nested alternations inside are passed over whole.
const char* skip_term(const char* p)
{
    int depth = 1;
    while (*p != '\0') {
        const char c = *p;
        p += item_size(p);
        if (c == '|' || c == '(')
            ++depth;
        else if (c == 'e' && --depth == 0)
            break;
    }
    return p;
}

bool match_term(int offset, const char* s, const char* p, const char* end, const Cont* next);

// Each repetition is matched without the rest of the pattern and so has one fixed end;
// backtracking only gives up whole repetitions. "a*ab" on "aaab" records the ends 1, 2 and 3,
// fails behind 3 and succeeds behind 2.
bool match_closure(int offset, const char* s, const char* p, const char* end, const Cont* next)
{
    const char op = *p;
    const char* body = p + 2;
    const char* rest = body + static_cast<unsigned char>(p[1]);
    // An index, not a pointer: a nested closure may grow the stack and move it. Every closure
    // resets the top to its base before returning, so the entries from here up belong to this
    // call.
    const std::size_t base = repeat_top;
    const char* cur = s;
    while (match_term(offset, cur, body, rest, nullptr)) {
        push_repeat(s_end);
        if (s_end == cur)  // a body that matches nothing would repeat forever
            break;
        cur = s_end;
    }
    // The rest is tried behind the longest run first; zero repetitions only
    // when the body does not match at the start at all.
    bool ok = false;
    for (std::size_t i = repeat_top; i > base && !ok; --i)
        ok = match_term(offset, repeat[i - 1], rest, end, next);
    if (repeat_top == base && op == '*')
        ok = match_term(offset, s, rest, end, next);
    repeat_top = base;
    return ok;
}

bool match_0_1(int offset, const char* s, const char* p, const char* end, const Cont* next)
{
    const char* body = p + 2;
    const char* rest = body + static_cast<unsigned char>(p[1]);
    // The body is tried together with the rest, so a body that fits but spoils the rest is given
    // up: "a?ab" on "ab" matches with the option left out.
    const Cont after{rest, end, next};
    if (match_term(offset, s, body, rest, &after))
        return true;
    return match_term(offset, s, rest, end, next);
}

// The longer of the first alternative and the remaining ones wins, the
// remaining ones on a tie.
bool match_or(int offset, const char* s, const char* p, const char* end, const Cont* next)
{
    const char* first = p + 1;
    const char* first_end = skip_term(first);
    const char* all_end = first_end;
    // Finds the end of the whole alternation, where the first alternative must continue; each one
    // that begins with a bar is passed, then the last, which has none.
    while (*all_end == '|')
        all_end = skip_term(all_end + 1);
    all_end = skip_term(all_end);

    const Cont after{all_end, end, next};
    const bool ok_a = match_term(offset, s, first, first_end, &after);
    // Saved because the second attempt overwrites s_end, possibly even when it fails. The ends
    // compared include the rest of the pattern as far as it was matched.
    const char* end_a = s_end;
    // Nothing can be longer than a match that reaches the end of the subject.
    if (ok_a && *end_a == '\0')
        return true;
    // first_end is either the next '|', which leads back into this function, or the last
    // alternative, which runs straight on into the items behind the alternation.
    const bool ok_b = match_term(offset, s, first_end, end, next);
    if (ok_a && (!ok_b || end_a > s_end)) {
        s_end = end_a;
        return true;
    }
    return ok_b;
}

// One attempt of the items [p, end) and then the continuations at s; offset is
// the attempt's distance from the subject's start (for '^').
bool match_term(int offset, const char* s, const char* p, const char* end, const Cont* next)
{
    for (;;) {
        // With the items used up, the next continuation takes over in the same loop; only when
        // none is left does the attempt succeed.
        if (p == end) {
            if (next == nullptr) {
                s_end = s;
                return true;
            }
            p = next->p;
            end = next->end;
            next = next->next;
            continue;
        }
        switch (*p) {
        case '$':
            if (*s != '\0')
                return false;
            break;
        case '^':
            if (offset != 0)
                return false;
            break;
        case '.':
            if (*s == '\0')
                return false;
            ++s;
            break;
        case 'c':
            // The literal is never NUL, since the compiler refuses it, so this also stops at the
            // end of the subject.
            if (*s != p[1])
                return false;
            ++s;
            break;
        case '[':
        case ']': {
            // Needed for ']' above all: NUL is never a member, so a negated class would accept it
            // and step past the end.
            if (*s == '\0')
                return false;
            const bool member =
                std::memchr(p + 2, *s, static_cast<unsigned char>(p[1])) != nullptr;
            if (member != (*p == '['))
                return false;
            ++s;
            break;
        }
        case 'e':
        case '(':
            break;
        case '?':
            // The helpers match the rest of the pattern themselves, so their result is final for
            // this attempt.
            return match_0_1(offset, s, p, end, next);
        case '*':
        case '+':
            return match_closure(offset, s, p, end, next);
        case '|':
            return match_or(offset, s, p, end, next);
        default:
            std::fputs("In match_term:  can't happen\n", stderr);
            std::exit(1);
        }
        p += item_size(p);
    }
}

}  // namespace

char* makepat(const char* src, char* dst)
{
    re_ptr = src;
    Bytes compiled;
    // Text left over, such as the ')' in "a)", is a syntax error too. The length test keeps the
    // copy with its NUL within kPatternSize.
    if (!parse_expression(compiled) || *re_ptr != '\0' || compiled.n > kPatternMax)
        return nullptr;
    std::memcpy(dst, compiled.p, compiled.n + 1);
    return dst;
}

const char* re_match(const char* s, const char* pat)
{
    s_end = nullptr;
    RSTART = 0;
    RLENGTH = 0;
    if (*s == '\0' || *pat == '\0')
        return nullptr;
    // strlen finds the true end because count and length bytes are 1 to 255 and NUL members are
    // refused.
    const char* end = pat + std::strlen(pat);
    for (int offset = 0; s[offset] != '\0'; ++offset) {
        // Offsets are tried from the left: "b+" on "abbc" fails at 0 and gives RSTART 1, RLENGTH
        // 2. An empty match counts as well, so "b*" on "abc" returns s with length 0; only the
        // returned pointer tells this from a failure.
        if (match_term(offset, s + offset, pat, end, nullptr)) {
            RSTART = offset;
            RLENGTH = static_cast<int>(s_end - (s + offset));
            return s + offset;
        }
    }
    return nullptr;
}

int re_split(const char* s, char** fields, const char* pat)
{
    const int rstart = RSTART;
    const int rlength = RLENGTH;
    NF = 0;
    // The old record is freed before s is copied, so s must not point into it.
    FREE(fields[0]);
    fields[0] = dynstring(s);
    const char* pos = s;
    // Each round either skips a separator at pos or stores one field: " a  b" split at blanks
    // skips 1, stores "a", skips 2, stores "b". Slots behind NF keep their texts from earlier
    // splits.
    while (*pos != '\0' && NF < kFieldSlots - 1) {
        const char* sep = re_match(pos, pat);
        if (sep == pos && RLENGTH > 0) {
            pos += RLENGTH;
            continue;
        }
        // A separator that matches nothing here cannot split: the rest is one field.
        const char* stop = (sep == nullptr || sep == pos) ? pos + std::strlen(pos) : sep;
        const std::size_t len = static_cast<std::size_t>(stop - pos);
        ++NF;
        fields[NF] = static_cast<char*>(REALLOC(fields[NF], len + 1));
        std::memcpy(fields[NF], pos, len);
        fields[NF][len] = '\0';
        pos = stop;
    }
    RSTART = rstart;
    RLENGTH = rlength;
    return NF;
}

int split(const char* s, char** fields, const char* src)
{
    char pat[kPatternSize];
    // re_match finds nothing with an empty pattern, so a text that is not empty becomes a single
    // field.
    if (makepat(src, pat) == nullptr)
        pat[0] = '\0';
    return re_split(s, fields, pat);
}

const char* match(const char* s, const char* src)
{
    char pat[kPatternSize];
    if (makepat(src, pat) == nullptr)
        return nullptr;
    return re_match(s, pat);
}

char* setfs(const char* fs)
{
    char pat[kPatternSize];
    // Compiled before anything is freed, so a bad pattern leaves the current separator in place.
    // fs must not be FS itself, which is freed before the copy is made.
    if (makepat(fs, pat) == nullptr)
        return nullptr;
    freedynstring(&FS);
    freedynstring(&FS_PAT);
    FS = dynstring(fs);
    FS_PAT = dynstring(pat);
    return FS_PAT;
}

void awk_init()
{
    if (initialised)
        return;
    FS = nullptr;
    FS_PAT = nullptr;
    setfs("[ \t]+");
    NF = 0;
    RLENGTH = 0;
    RSTART = 0;
    // The slots are cleared, not freed, so this has to come before the first split into FIELDS.
    for (char*& f : FIELDS)
        f = nullptr;
    initialised = true;
}

void awk_exit()
{
    if (!initialised)
        return;
    for (char*& f : FIELDS)
        freedynstring(&f);
    freedynstring(&FS);
    freedynstring(&FS_PAT);
    FREE(repeat);
    // Pointer, capacity and top are reset together, so that a later search allocates the stack
    // anew.
    repeat = nullptr;
    repeat_cap = 0;
    repeat_top = 0;
    initialised = false;
}

void strccat(char* s, std::size_t size, char c)
{
    strcins(s, size, std::strlen(s), c);
}

void strcins(char* s, std::size_t size, std::size_t pos, char c)
{
    // A NUL as c makes an empty text, and nothing is inserted.
    const char text[2] = {c, '\0'};
    strins(s, size, pos, text);
}

void strins(char* s, std::size_t size, std::size_t pos, const char* text)
{
    const std::size_t len = std::strlen(s);
    const std::size_t add = std::strlen(text);
    // The NUL counts: in a buffer of 8, "abcd" takes three more characters but not four.
    if (len + add + 1 > size)
        return;
    if (pos > len)
        pos = len;
    // The tail moves together with its NUL: "XY" at 1 in "abc" shifts "bc" to position 3, giving
    // "aXYbc". text must not lie in s, since the move would change it before it is copied.
    std::memmove(s + pos + add, s + pos, len - pos + 1);
    std::memcpy(s + pos, text, add);
}

void strdel(char* s, std::size_t pos, std::size_t n)
{
    const std::size_t len = std::strlen(s);
    if (pos >= len)
        return;
    // Compared by subtraction, so a huge n cannot overflow; it deletes up to the end.
    if (n > len - pos)
        n = len - pos;
    // Moves the tail and its NUL: deleting 3 at 2 from "abcdef" moves 2 bytes and leaves "abf".
    std::memmove(s + pos, s + pos + n, len - pos - n + 1);
}

void strcdel(char* s, std::size_t pos) { strdel(s, pos, 1); }
