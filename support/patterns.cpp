// Pattern vocabulary compiled at start-up and the typed tests of texts.
#include "support/patterns.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "support/alloc.h"
#include "support/messages.h"

// Recognises and converts the texts of input lines and settings: words, numbers, key and value
// pairs and comma lists. InitPatternSupport compiles these global buffers, and the pattern tests
// below need that done first. A match hands back its start and leaves its length in the shared
// RLENGTH, so the length has to be used before the next match. The number field readers scan
// characters themselves and need no patterns. They report a kind, and the settings functions turn
// a bad kind into a fatal error.
char gbezpat[kPatternSize];
char gintpat[kPatternSize];
char grealpat[kPatternSize];
char gdatepat[kPatternSize];
char gtimepat[kPatternSize];
char gkeywpat[kPatternSize];
char geqpat[kPatternSize];
char grestpat[kPatternSize];
char gtruepat[kPatternSize];
char gfalsepat[kPatternSize];
char grempat[kPatternSize];
char gcommapat[kPatternSize];
char gnotcommapat[kPatternSize];
char gstringpat[kPatternSize];
char gquerypat[kPatternSize];
char gquery_i_pat[kPatternSize];
char gquery_ne_pat[kPatternSize];
char gquery_c_pat[kPatternSize];
char gquery_e_pat[kPatternSize];
char gquery_pk_pat[kPatternSize];
char gquery_p_pat[kPatternSize];
char gquery_format_pat[kPatternSize];
char gquery_formatstr_pat[kPatternSize];
char gnotwhitespacepat[kPatternSize];

namespace {

constexpr int kPatternCompilation = 67;
constexpr std::size_t kSourceSize = 128;  // work buffer of a composed source
// Shared by the anchored source c and by ne, so both accept the same optional minus and letter.
constexpr const char* kKindSource = "(-)?(P|K|H|E)";

// dst needs room for kPatternSize characters, since makepat is not told its size. A source that
// fails to compile ends the run with message 67, so once start-up has returned every buffer holds
// a usable pattern.
void compile(const char* src, char* dst)
{
    if (makepat(src, dst) == nullptr)
        ExitError(kPatternCompilation);
}

// Copies n characters of `from` into `out`, cut to fit `size`.
void copy_bounded(char* out, std::size_t size, const char* from, std::size_t n)
{
    if (size == 0)
        return;
    // One place is kept for the terminator: 10 characters into a size of 4 copy 3 and end with the
    // null.
    if (n > size - 1)
        n = size - 1;
    std::memcpy(out, from, n);
    out[n] = '\0';
}

// The comma-list scan shared by both forms: calls add(start, length) per item.
template <class Add>
int scan_comma_list(const char* s, Add add)
{
    int count = 0;
    const char* item = re_match(s, gnotcommapat);
    while (item != nullptr) {
        // add must not run a match of its own, because RLENGTH is read again below to find the end
        // of this item.
        add(item, static_cast<std::size_t>(RLENGTH));
        ++count;
        const char* comma = re_match(item + RLENGTH, gcommapat);
        if (comma == nullptr)
            break;
        item = re_match(comma + 1, gnotcommapat);
    }
    return count;
}

// The part both settings forms share: not a remark, the first identifier as
// key, and the first '=' behind it (anything may stand between). Returns the
// position right after the '='.
const char* key_and_equals(const char* s, char* key, std::size_t keysize)
{
    if (re_match(s, grempat) != nullptr)
        return nullptr;
    // The key is copied before the '=' is looked for, so a caller's key buffer may be overwritten
    // even when the test fails.
    const char* behind_key = PatternMatch(s, gkeywpat, key, keysize);
    if (behind_key == nullptr)
        return nullptr;
    const char* eq = re_match(behind_key, geqpat);
    return eq == nullptr ? nullptr : eq + 1;
}

}  // namespace

void InitPatternSupport()
{
    // Has to come before the first compile.
    awk_init();

    compile("(\"[^\"]+\")|([^ ,\n\t]+)", gbezpat);
    compile("[0-9]+", gintpat);
    compile("[-+]?[0-9]+[.]?[0-9]+", grealpat);
    compile("[0-3][0-9][.][01][0-9][.][12][09][0-9][0-9]", gdatepat);
    compile("[0-2][0-9][:][0-9][0-9][:][0-9][0-9]", gtimepat);
    compile("[a-zA-Z_][a-zA-Z_0-9]*", gkeywpat);
    compile("[=]", geqpat);
    compile("[^\n]*", grestpat);
    compile("true|1|wahr", gtruepat);
    compile("false|0|falsch", gfalsepat);
    compile("^([ ]*[;:#])[ ]*", grempat);
    compile("[,]", gcommapat);
    compile("[^,]*", gnotcommapat);
    compile("\\\"[^\\\"]+\\\"", gstringpat);

    char e[kSourceSize], p[kSourceSize], pk[kSourceSize], c[kSourceSize], ne[kSourceSize];
    char i[kSourceSize], query[kSourceSize], formatstr[kSourceSize], format[kSourceSize];
    // A composed source that does not fit its work buffer cannot compile either.
    auto fits = [](int n) {
        if (n < 0 || n >= static_cast<int>(kSourceSize))
            ExitError(kPatternCompilation);
    };
    // The sources are built from the inside out, each using those before it, so this order
    // matters. For example, i accepts P(12).ho, and query accepts the same text wrapped as
    // $(P(12).ho).
    fits(std::snprintf(e, sizeof e, "(re|ho|hoe|pnr|x|y|z|pc|nx|ny|nz)"));
    fits(std::snprintf(p, sizeof p, "[a-zA-Z0-9_]+"));
    fits(std::snprintf(pk, sizeof pk, "[(]%s[)]", p));
    fits(std::snprintf(c, sizeof c, "^%s", kKindSource));
    fits(std::snprintf(ne, sizeof ne, "%s%s", kKindSource, pk));
    fits(std::snprintf(i, sizeof i, "%s[.]%s", ne, e));
    fits(std::snprintf(query, sizeof query, "[$][(]%s[)]", i));
    // snprintf turns the doubled percent sign into one, so the pattern accepts a conversion such
    // as %8.3lf.
    fits(std::snprintf(formatstr, sizeof formatstr, "([%%][0-9]*[.][0-9]*(lf))"));
    fits(std::snprintf(format, sizeof format, "[.]Format[(]%s[)][ ]*[=]%s", e, formatstr));

    compile(query, gquerypat);
    compile(i, gquery_i_pat);
    compile(ne, gquery_ne_pat);
    compile(c, gquery_c_pat);
    compile(e, gquery_e_pat);
    compile(pk, gquery_pk_pat);
    compile(p, gquery_p_pat);
    compile(format, gquery_format_pat);
    compile(formatstr, gquery_formatstr_pat);

    compile("[^ \t]*", gnotwhitespacepat);
}

void ExitPatternSupport() { awk_exit(); }

// Finds the first match anywhere in s, not just at its start. The returned position lies behind
// the whole match even when the copy in out was cut to size, so scanning can go on from there.
const char* PatternMatch(const char* s, const char* pat, char* out, std::size_t size)
{
    const char* found = re_match(s, pat);
    if (found == nullptr)
        return nullptr;
    copy_bounded(out, size, found, static_cast<std::size_t>(RLENGTH));
    return found + RLENGTH;
}

bool TestString(const char* s, char* out, std::size_t size)
{
    // A quoted text may contain blanks and commas and is copied with its quotes; an unquoted one
    // ends at a blank, comma, tab or newline.
    return PatternMatch(s, gbezpat, out, size) != nullptr;
}

bool TestStringStrong(const char* s, char* out, std::size_t size)
{
    return PatternMatch(s, gstringpat, out, size) != nullptr;
}

bool TestReal(const char* s, double* v)
{
    const char* found = re_match(s, grealpat);
    if (found == nullptr)
        return false;
    // The number is converted from its own copy, so a following exponent or
    // digit run beyond it never takes part.
    const std::string text(found, static_cast<std::size_t>(RLENGTH));
    *v = std::atof(text.c_str());
    return true;
}

bool TestInt(const char* s, int* v)
{
    const char* found = re_match(s, gintpat);
    if (found == nullptr)
        return false;
    const std::string text(found, static_cast<std::size_t>(RLENGTH));
    // The pattern takes no sign, so n is never negative and only the upper bound needs a limit:
    // 99999999999 becomes INT_MAX.
    const long n = std::strtol(text.c_str(), nullptr, 10);
    *v = n > INT_MAX ? INT_MAX : static_cast<int>(n);
    return true;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A field that, after its sign, goes on with a digit, a point or another
// sign, or ends: a number was meant there, whatever follows.
bool BeginsLikeNumber(const char* s)
{
    // A lone sign counts as a number begun, while "-abc" is a word. An empty field would pass too,
    // which is why both readers test for it first.
    if (*s == '+' || *s == '-')
        ++s;
    return *s == '\0' || *s == '+' || *s == '-' || *s == '.' || IsDigit(*s);
}

// Adds to *count without resetting it, so the digits before and after a point can be summed.
const char* SkipDigits(const char* p, std::size_t* count)
{
    while (IsDigit(*p)) {
        ++p;
        ++*count;
    }
    return p;
}

// The first field of a settings value, up to its remark: a number, or
// nothing at all.
template <class Read>
bool FirstNumberOf(const char* value, Read read)
{
    std::string text(value);
    // find gives npos when there is no ';', and the minimum then keeps the whole text. "  12.5 mm
    // ; note" is cut before the ';' and yields the field "12.5"; the "mm" is ignored.
    text.resize(std::min(text.size(), text.find(';')));
    const char* const blanks = " \t\r\n";
    const std::size_t at = text.find_first_not_of(blanks);
    if (at == std::string::npos)
        return false;
    const std::size_t end = std::min(text.size(), text.find_first_of(blanks, at));
    const std::string one = text.substr(at, end - at);
    // NotANumber does not return, so a true result means that read has stored its value. A number
    // out of range ends the run in the same way.
    if (read(one.c_str()) != NumberField::kNumber)
        NotANumber(one.c_str());
    return true;
}

}  // namespace

// Stores into *v only for kNumber. "abc" is kWord, "12a" and "1e" are kBroken, and "1e999" is
// kOutOfRange.
NumberField ReadNumberField(const char* field, double* v)
{
    if (*field == '\0' || !BeginsLikeNumber(field))
        return NumberField::kWord;
    const char* p = field;
    if (*p == '+' || *p == '-')
        ++p;
    std::size_t digits = 0;
    p = SkipDigits(p, &digits);
    if (*p == '.')
        p = SkipDigits(p + 1, &digits);
    // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
    if (digits == 0)
        return NumberField::kBroken;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        std::size_t exponent = 0;
        p = SkipDigits(p, &exponent);
        if (exponent == 0)
            return NumberField::kBroken;
    }
    if (*p != '\0')
        return NumberField::kBroken;
    // std::from_chars rounds as strtod does (to the nearest double) and is
    // the faster of the two, the input being millions of numbers; it takes no
    // '+', and what it does not read to the end (a value beyond the range)
    // strtod reads as before.
    const char* digitsFrom = *field == '+' ? field + 1 : field;
    double x;
    const std::from_chars_result r = std::from_chars(digitsFrom, p, x);
    // A value too small for a double also arrives here; strtod gives zero or a tiny number, which
    // is finite and accepted. One too large becomes infinite and is refused below.
    if (r.ec != std::errc() || r.ptr != p)
        x = std::strtod(field, nullptr);
    if (!std::isfinite(x))
        return NumberField::kOutOfRange;
    *v = x;
    return NumberField::kNumber;
}

NumberField ReadCountField(const char* field, int* v)
{
    if (*field == '\0' || !BeginsLikeNumber(field))
        return NumberField::kWord;
    std::size_t digits = 0;
    // No sign is skipped here, so "-5" and "+5" are kBroken, as is "3.0"; zero is accepted.
    if (*SkipDigits(field, &digits) != '\0' || digits == 0)
        return NumberField::kBroken;
    // strtol sets errno on overflow but never clears it, so an older ERANGE would otherwise refuse
    // a good number. The ERANGE test also covers platforms where long is no wider than int.
    errno = 0;
    const long n = std::strtol(field, nullptr, 10);
    if (errno == ERANGE || n > INT_MAX)
        return NumberField::kOutOfRange;
    *v = static_cast<int>(n);
    return NumberField::kNumber;
}

// Returns false and leaves *v alone when the value is blank or only a remark, so a preset default
// survives. A magnitude equal to max is still allowed; a larger one ends the run.
bool SettingsNumber(const char* value, double* v, double max)
{
    return FirstNumberOf(value, [v, max](const char* one) {
        double x = 0.0;
        const NumberField kind = ReadNumberField(one, &x);
        if (kind != NumberField::kNumber)
            return kind;
        if (std::fabs(x) > max)
            return NumberField::kOutOfRange;
        *v = x;
        return kind;
    });
}

bool SettingsCount(const char* value, int* v)
{
    return FirstNumberOf(value, [v](const char* one) { return ReadCountField(one, v); });
}

std::string ExactText(const char* format, double value)
{
    // Without a conversion, the text is measured against the value itself.
    return ExactText(format, value, [](double x) { return x; }, value);
}

// Keeps the text made by format if reading it back gives stored exactly, and otherwise looks for
// more digits. back converts the number as read into the unit of stored, so the error is measured
// there and not in the printed unit.
std::string ExactText(const char* format, double value, const std::function<double(double)>& back,
                      double stored)
{
    const std::string text = FormatText(format, value);
    auto error = [&](const std::string& t) { return std::fabs(back(std::strtod(t.c_str(), nullptr)) - stored); };
    // The finite test comes first because the error of a NaN or an infinity would never be zero.
    if (!std::isfinite(value) || error(text) == 0.0)
        return text;
    std::string best;
    // 17 significant digits identify any double, and fewer often do. Only a smaller error replaces
    // best, so a tie keeps the shorter text: 0.1 + 0.2 stays "0.3" at 15 and 16 digits and needs
    // 17.
    for (int precision = 15; precision <= 17; ++precision) {
        const std::string digits = FormatText("%.*g", precision, value);
        if (best.empty() || error(digits) < error(best))
            best = digits;
        if (error(best) == 0.0)
            break;
    }
    if (error(best) >= error(text))
        return text;
    // Carries over the column width and the trailing blanks or newlines. 1234.5678 under "%12.3lf
    // " first gives "    1234.568 " with a body of 12; the 9 characters of "1234.5678" get 3
    // blanks in front and the final blank behind.
    const std::size_t body = text.find_last_not_of(" \n") + 1;
    if (best.size() < body)
        best.insert(0, body - best.size(), ' ');
    return best + text.substr(body);
}

// Ends the run with exit code 1; Error adds the current input line when there is one.
void NotANumber(const char* field) { Error("'%s' ist keine Zahl", field); }

bool TestBoolean(const char* s)
{
    const bool yes = re_match(s, gtruepat) != nullptr;
    re_match(s, gfalsepat);  // the false words decide nothing
    return yes;
}

bool TestParameterSet(const char* line, char* key, std::size_t keysize, char* value,
                      std::size_t valuesize)
{
    // A line starting with a point is never a setting here; the variant below has no such test.
    if (line[0] == '.')
        return false;
    const char* after_eq = key_and_equals(line, key, keysize);
    // The value runs to the end of the line, so blanks after the '=' and a trailing remark stay in
    // it.
    return after_eq != nullptr && PatternMatch(after_eq, grestpat, value, valuesize) != nullptr;
}

const char* _TestParameterSet(const char* s, char* key, std::size_t keysize, char* value,
                              std::size_t valuesize)
{
    const char* after_eq = key_and_equals(s, key, keysize);
    // The value stops at the first blank or tab, and the position behind it is returned so that
    // the caller can read on.
    return after_eq == nullptr ? nullptr : PatternMatch(after_eq, gnotwhitespacepat, value, valuesize);
}

bool TestCommandParameterList(const char* s, std::vector<std::string>& items)
{
    items.clear();
    if (s == nullptr)
        return false;
    scan_comma_list(s, [&](const char* item, std::size_t n) { items.emplace_back(item, n); });
    return !items.empty();
}

bool TestCommandParameterList(const char* s, int* count, char*** list)
{
    *count = 0;
    // With a null s only *count is set; *list keeps what it held.
    if (s == nullptr)
        return false;
    // Each item gets room for the whole text, so no length check is needed in the copy. "ab,c"
    // gives slots of 20 bytes, and the zeroed rest ends the string.
    const std::size_t slot = 4 * (std::strlen(s) + 1);
    char** items = nullptr;
    const int n = scan_comma_list(s, [&](const char* item, std::size_t len) {
        items = static_cast<char**>(REALLOC(items, (*count + 1) * sizeof *items));
        items[*count] = static_cast<char*>(CALLOC(slot, 1));
        std::memcpy(items[*count], item, len);
        ++*count;
    });
    *list = items;
    return n > 0;
}

// count must be the one delivered with the list, as it alone tells how many items to free before
// the array itself.
void FreeCommandParameterList(int count, char** list)
{
    if (list == nullptr)
        return;
    for (int k = 0; k < count; ++k)
        FREE(list[k]);
    FREE(list);
}
