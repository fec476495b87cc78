#include "support/format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "support/messages.h"

namespace {

// Widths and precisions beyond this go to the C library, which has no bound.
constexpr int kMaxField = 4096;

// One conversion as the format gives it.
struct Spec {
    bool left = false, plus = false, space = false, zero = false, other = false;  // other: '#' or '\''
    int width = 0;
    int precision = -1;  // none
    int stars = 0;
    int star[2] = {0, 0};
    bool starWidth = false, starPrecision = false;
    char length[4] = "";
    int lengthChars = 0;
    char conv = '\0';
};

// The text of one call, gathered in a buffer on the stack and appended to
// the caller's string in pieces of its size: growing the string field by
// field cost more than formatting the fields.
class Ausgabe {
public:
    explicit Ausgabe(std::string* text) : text_(text) {}
    ~Ausgabe() { Leeren(); }
    Ausgabe(const Ausgabe&) = delete;
    Ausgabe& operator=(const Ausgabe&) = delete;

    // Room for n characters, to be written at once.
    char* Platz(std::size_t n)
    {
        if (n_ + n > sizeof puffer_) {
            Leeren();
            if (n > sizeof puffer_) {
                const std::size_t at = text_->size();
                text_->resize(at + n);
                return &(*text_)[at];
            }
        }
        char* p = puffer_ + n_;
        n_ += n;
        return p;
    }
    void Anhaengen(const char* s, std::size_t n) { std::memcpy(Platz(n), s, n); }
    void Anhaengen(const std::string& s) { Anhaengen(s.data(), s.size()); }
    void Leeren()
    {
        text_->append(puffer_, n_);
        n_ = 0;
    }

private:
    std::string* text_;
    char puffer_[1024];
    std::size_t n_ = 0;
};

// The field `body` (with its sign, if any) padded to the width.
void Field(Ausgabe* text, const Spec& s, char sign, const char* body, std::size_t n, bool zeros)
{
    const std::size_t len = n + (sign != '\0' ? 1 : 0);
    const std::size_t width = static_cast<std::size_t>(s.width);
    const std::size_t pad = width > len ? width - len : 0;
    char* out = text->Platz(len + pad);
    const char fill = zeros && !s.left ? '0' : ' ';
    if (s.left) {
        if (sign != '\0')
            *out++ = sign;
        std::memcpy(out, body, n);
        std::memset(out + n, ' ', pad);
        return;
    }
    if (fill == ' ') {
        std::memset(out, ' ', pad);
        out += pad;
    }
    if (sign != '\0')
        *out++ = sign;
    if (fill == '0') {
        std::memset(out, '0', pad);
        out += pad;
    }
    std::memcpy(out, body, n);
}

__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t kPow10[20] = {1ULL,
                                      10ULL,
                                      100ULL,
                                      1000ULL,
                                      10000ULL,
                                      100000ULL,
                                      1000000ULL,
                                      10000000ULL,
                                      100000000ULL,
                                      1000000000ULL,
                                      10000000000ULL,
                                      100000000000ULL,
                                      1000000000000ULL,
                                      10000000000000ULL,
                                      100000000000000ULL,
                                      1000000000000000ULL,
                                      10000000000000000ULL,
                                      100000000000000000ULL,
                                      1000000000000000000ULL,
                                      10000000000000000000ULL};

// The digits of a >= 0 with `precision` decimals, the exact binary value
// rounded to the nearest with ties to even, in integer arithmetic: a is
// m 2^e with an integer m below 2^53, and a 10^p rounds to q. Most numbers
// of a listing go this way; false for a value with no fraction in its
// binary form (a >= 2^52) or one whose q does not fit 64 bits.
bool FixedDigits(double a, int precision, char* out, std::size_t* n)
{
    if (precision > 19)
        return false;
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased != 0)
        m |= std::uint64_t{1} << 52;
    const int shift = biased != 0 ? 1075 - biased : 1074;  // a = m / 2^shift
    if (shift <= 0)
        return false;
    const Wide scaled = static_cast<Wide>(m) * kPow10[precision];  // below 2^117
    Wide q = 0;
    if (shift < 128) {
        q = scaled >> shift;
        const Wide rest = scaled - (q << shift);
        const Wide half = static_cast<Wide>(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1) != 0))
            ++q;
    }  // else a 10^p lies below 2^117 / 2^128: rounds to 0
    if ((q >> 64) != 0)
        return false;
    const std::uint64_t whole = static_cast<std::uint64_t>(q) / kPow10[precision];
    std::uint64_t part = static_cast<std::uint64_t>(q) % kPow10[precision];
    char* p = std::to_chars(out, out + 24, whole).ptr;
    if (precision > 0) {
        *p++ = '.';
        for (int k = precision - 1; k >= 0; --k) {
            p[k] = static_cast<char>('0' + part % 10);
            part /= 10;
        }
        p += precision;
    }
    *n = static_cast<std::size_t>(p - out);
    return true;
}

// "%f" of a finite value, false when the digits do not fit the buffer.
bool Fixed(Ausgabe* text, const Spec& s, double v, bool signlessZero)
{
    char digits[512];
    const int precision = s.precision < 0 ? 6 : s.precision;
    std::size_t n;
    if (!FixedDigits(std::fabs(v), precision, digits, &n)) {
        const std::to_chars_result r =
            std::to_chars(digits, digits + sizeof digits, std::fabs(v), std::chars_format::fixed, precision);
        if (r.ec != std::errc())
            return false;
        n = static_cast<std::size_t>(r.ptr - digits);
    }
    bool negative = std::signbit(v);
    if (negative && signlessZero) {
        bool zero = true;
        for (std::size_t i = 0; i < n && zero; ++i)
            zero = digits[i] == '0' || digits[i] == '.';
        negative = !zero;
    }
    const char sign = negative ? '-' : s.plus ? '+' : s.space ? ' ' : '\0';
    Field(text, s, sign, digits, n, s.zero && !s.left);
    return true;
}

// "%d" of a whole number, flag '-' and width only.
void Whole(Ausgabe* text, const Spec& s, long long v)
{
    char digits[32];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v);
    Field(text, s, '\0', digits, static_cast<std::size_t>(r.ptr - digits), false);
}

// "%s" of a text (precision cuts it) or "%c" of a character (s null).
void Text(Ausgabe* text, const Spec& s, const char* t, int c)
{
    if (t != nullptr) {
        const std::size_t n = s.precision >= 0 ? strnlen(t, static_cast<std::size_t>(s.precision)) : std::strlen(t);
        Field(text, s, '\0', t, n, false);
    } else {
        const char ch = static_cast<char>(static_cast<unsigned char>(c));
        Field(text, s, '\0', &ch, 1, false);
    }
}

bool Length(const Spec& s, const char* l)
{
    for (int i = 0;; ++i) {
        if (s.length[i] != l[i])
            return false;
        if (l[i] == '\0')
            return true;
    }
}

// Takes c as a flag of the conversion; false for any other character.
bool Flag(char c, Spec* s)
{
    switch (c) {
    case '-': s->left = true; return true;
    case '+': s->plus = true; return true;
    case ' ': s->space = true; return true;
    case '0': s->zero = true; return true;
    case '#': case '\'': s->other = true; return true;
    default: return false;
    }
}

// A number of a width or precision; false beyond kMaxField.
bool Digits(const char** p, int* value)
{
    int v = 0;
    for (; **p >= '0' && **p <= '9'; ++*p) {
        v = v * 10 + (**p - '0');
        if (v > kMaxField)
            return false;
    }
    *value = v;
    return true;
}

}  // namespace

void AppendFormatV(std::string* into, bool signlessZero, const char* format, va_list ap)
{
    Ausgabe out(into);
    Ausgabe* text = &out;
    for (const char* p = format; *p != '\0';) {
        if (*p != '%') {
            const char* next = p + 1;
            while (*next != '\0' && *next != '%')
                ++next;
            text->Anhaengen(p, static_cast<std::size_t>(next - p));
            p = next;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            *text->Platz(1) = '%';
            ++p;
            continue;
        }
        Spec s;
        bool fits = true;
        while (Flag(*p, &s))
            ++p;
        if (*p == '*') {
            s.star[s.stars++] = va_arg(ap, int);
            s.starWidth = true;
            ++p;
        }
        fits = Digits(&p, &s.width) && fits;
        if (*p == '.') {
            ++p;
            s.precision = 0;
            if (*p == '*') {
                s.star[s.stars++] = va_arg(ap, int);
                s.starPrecision = true;
                ++p;
            }
            fits = Digits(&p, &s.precision) && fits;
        }
        while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'q' || *p == 'j' || *p == 'z' || *p == 't') {
            if (s.lengthChars < 3)
                s.length[s.lengthChars] = *p;
            ++s.lengthChars;
            ++p;
        }
        if (*p == '\0')
            break;
        s.conv = *p++;
        if (s.lengthChars > 3)
            fits = false;
        // The values of the stars, as printf takes them: a negative width is
        // the flag '-', a negative precision none.
        if (s.starWidth) {
            const int w = s.star[0];
            s.left = s.left || w < 0;
            s.width = w < 0 ? (w == -2147483647 - 1 ? kMaxField + 1 : -w) : w;
            fits = fits && s.width <= kMaxField;
        }
        if (s.starPrecision) {
            const int q = s.star[s.stars - 1];
            s.precision = q < 0 ? -1 : q;
            fits = fits && s.precision <= kMaxField;
        }
        // One conversion with its argument through the C library; the stars
        // come first.
        auto one = [&](auto value) {
            const std::string spec(start, p);
            char buf[128];
            int n;
            if (s.stars == 0)
                n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
            else if (s.stars == 1)
                n = std::snprintf(buf, sizeof buf, spec.c_str(), s.star[0], value);
            else
                n = std::snprintf(buf, sizeof buf, spec.c_str(), s.star[0], s.star[1], value);
            if (n >= 0 && n < static_cast<int>(sizeof buf))
                return std::string(buf, static_cast<std::size_t>(n));
            if (s.stars == 0)
                return FormatText(spec.c_str(), value);
            if (s.stars == 1)
                return FormatText(spec.c_str(), s.star[0], value);
            return FormatText(spec.c_str(), s.star[0], s.star[1], value);
        };
        switch (s.conv) {
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
            const bool isLong = Length(s, "L");
            const double v = isLong ? static_cast<double>(va_arg(ap, long double)) : va_arg(ap, double);
            if ((s.conv == 'f' || s.conv == 'F') && fits && !s.other && (s.lengthChars == 0 || Length(s, "l")) &&
                std::isfinite(v) && Fixed(text, s, v, signlessZero))
                break;
            std::string number = one(v);
            if (signlessZero) {
                // The sign and digits before an exponent decide (hex floats
                // are not written here).
                const std::string mantissa = number.substr(0, number.find_first_of("eE"));
                if (mantissa.find('-') != std::string::npos &&
                    mantissa.find_first_of("123456789") == std::string::npos)
                    number = one(0.0);
            }
            text->Anhaengen(number);
            break;
        }
        case 's': {
            const char* value = va_arg(ap, const char*);
            if (value != nullptr && fits && s.lengthChars == 0 && !s.plus && !s.space && !s.zero && !s.other)
                Text(text, s, value, -1);
            else
                text->Anhaengen(one(value));
            break;
        }
        case 'p':
            text->Anhaengen(one(va_arg(ap, void*)));
            break;
        case 'c': {
            const int value = va_arg(ap, int);
            if (fits && s.lengthChars == 0 && !s.plus && !s.space && !s.zero && !s.other && s.precision < 0)
                Text(text, s, nullptr, value);
            else
                text->Anhaengen(one(value));
            break;
        }
        default: {
            const bool whole = (s.conv == 'd' || s.conv == 'i') && fits && !s.plus && !s.space && !s.zero &&
                               !s.other && s.precision < 0;
            if (Length(s, "ll") || Length(s, "q") || Length(s, "j")) {
                const long long v = va_arg(ap, long long);
                if (whole && !Length(s, "q") && !Length(s, "j"))
                    Whole(text, s, v);
                else
                    text->Anhaengen(one(v));
            } else if (Length(s, "l") || Length(s, "z") || Length(s, "t")) {
                const long v = va_arg(ap, long);
                if (whole && Length(s, "l"))
                    Whole(text, s, v);
                else
                    text->Anhaengen(one(v));
            } else {
                const int v = va_arg(ap, int);
                if (whole && s.lengthChars == 0)
                    Whole(text, s, v);
                else
                    text->Anhaengen(one(v));
            }
            break;
        }
        }
    }
}

void AppendFormat(std::string* text, bool signlessZero, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    AppendFormatV(text, signlessZero, format, ap);
    va_end(ap);
}
