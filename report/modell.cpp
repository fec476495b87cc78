// Model files from templates: format directives, placeholders and the
// values they stand for.
#include "report/modell.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "model/access.h"
#include "model/names.h"
#include "model/network.h"
#include "model/typtab.h"
#include "support/getopt.h"
#include "support/messages.h"
#include "support/patterns.h"
#include "support/util.h"

const char* const ModellElementTypes[] = {"re", "ho", "hoe", "pnr", "x", "y", "z", "pc", "nx", "ny", "nz", nullptr};

namespace {

enum Field { kRe = 0, kHo, kHoe, kPnr, kX, kY, kZ, kPc, kNx, kNy, kNz, kFieldCount };

// A directive may ask for a width or precision up to this; a larger one is
// taken for a slip and ignored like a directive for an unknown field.
constexpr long kMaxWidth = 4096;

struct Formats {
    std::string f[kFieldCount];
    Formats()
    {
        for (std::string& s : f)
            s = "%.6lf";
        f[kPnr] = "%s";
        f[kPc] = "\"%s\"";
        f[kNx] = f[kNy] = f[kNz] = "%.9lf";
    }
};

// The digits from `p` up to `end` as a number, saturated above kMaxWidth.
long Digits(const char* p, const char* end)
{
    long n = 0;
    for (; p < end; ++p)
        if (n <= kMaxWidth)
            n = 10 * n + (*p - '0');
    return n;
}

// A line's leftmost directive, when it names a number field: that field's
// format from now on. Names and codes are texts, so a number format for
// them is ignored.
void Directive(const char* line, Formats* formats)
{
    const char* m = re_match(line, gquery_format_pat);
    if (m == nullptr)
        return;
    const std::string d(m, static_cast<std::size_t>(RLENGTH));
    const std::size_t open = d.find('('), close = d.find(')', open);
    const std::string word = d.substr(open + 1, close - open - 1);
    const int k = isKeyword(word.c_str(), ModellElementTypes);
    if (k < 0 || k == kPnr || k == kPc)
        return;
    const char* eq = std::strchr(d.c_str() + close, '=');
    const char* f = re_match(eq + 1, gquery_formatstr_pat);
    if (f == nullptr)
        return;
    const std::string format(f, static_cast<std::size_t>(RLENGTH));
    const char* dot = std::strchr(format.c_str(), '.');
    const char* l = std::strchr(dot, 'l');
    if (Digits(format.c_str() + 1, dot) > kMaxWidth || Digits(dot + 1, l) > kMaxWidth)
        return;
    formats->f[k] = format;
}

std::string Number(const Formats& formats, int k, double value, bool negate)
{
    return FormatText(formats.f[k].c_str(), negate ? -value : value);
}

// What one placeholder "$(-K(name).field)" stands for; nothing for a
// record that does not exist or a field its kind does not have.
std::string Replacement(const std::string& placeholder, const Formats& formats)
{
    const std::string inner = placeholder.substr(2, placeholder.size() - 3);
    if (re_match(inner.c_str(), gquery_c_pat) == nullptr)
        return std::string();
    const bool negate = RLENGTH == 2;
    const char kind = inner[static_cast<std::size_t>(RLENGTH) - 1];
    std::string buffer(inner.size() + 1, '\0');
    if (PatternMatch(inner.c_str(), gquery_pk_pat, &buffer[0], buffer.size()) == nullptr)
        return std::string();
    const std::string braced(buffer.c_str());
    if (PatternMatch(braced.c_str(), gquery_p_pat, &buffer[0], buffer.size()) == nullptr)
        return std::string();
    const std::string name(buffer.c_str());
    // The field follows the point behind the name: a name made of a field
    // word ("$(P(x).re)") names the point, not the field.
    const std::size_t dot = inner.find('.', inner.find(')'));
    const int k = isKeyword(inner.substr(dot + 1).c_str(), ModellElementTypes);
    if (k < 0)
        return std::string();
    auto text = [&](const char* t) { return FormatText(formats.f[k].c_str(), t); };
    switch (kind) {
    case 'P': {
        const int id = FindPointName(name.c_str());
        if (id < 0 || !findRec(&PunktListe, id))
            return std::string();
        const punkt p = PKT;
        switch (k) {
        case kRe: return Number(formats, k, p.c[1], negate);
        case kHo: return Number(formats, k, p.c[0], negate);
        case kPnr: return text(name.c_str());
        case kPc: return text(GetPCode(p.pcode));
        default: return std::string();
        }
    }
    case 'K': {
        const int id = FindPointName(name.c_str());
        if (id < 0 || !findRec(&PunktXYZListe, id))
            return std::string();
        const pktxyz p = PKTXYZ;
        switch (k) {
        case kX:
        case kY:
        case kZ: return Number(formats, k, p.xyz[k - kX] + SchwerX[k - kX], negate);
        case kPnr: return text(name.c_str());
        case kPc: return text(GetPCode(p.pcode));
        default: return std::string();
        }
    }
    case 'H': {
        const int id = FindPointName(name.c_str());
        if (id < 0 || !findRec(&HoehenListe, id))
            return std::string();
        const hoehe h = HOEHE;
        switch (k) {
        case kHoe: return Number(formats, k, h.h[0], negate);
        case kPnr: return text(name.c_str());
        case kPc: return text(GetPCode(h.pcode));
        default: return std::string();
        }
    }
    case 'E': {
        const int id = FindParamName(name.c_str());
        if (id < 0 || !findRec(&Parameter, id) || PARAM.type != kParaEbene)
            return std::string();
        if (k == kNx || k == kNy || k == kNz)
            return Number(formats, k, PARAM.val[k - kNx], negate);
        return std::string();
    }
    default:
        return std::string();
    }
}

// One line with its newline (none at the end of a file without one); false
// at the end. Reads byte by byte, so any line length and any byte pass.
bool ReadLine(FILE* f, std::string* line)
{
    line->clear();
    int c;
    while ((c = std::getc(f)) != EOF) {
        *line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    return !line->empty();
}

void CopyModell(FILE* in, FILE* out)
{
    Formats formats;
    std::string line;
    while (ReadLine(in, &line)) {
        const char* s = line.c_str();
        Directive(s, &formats);
        std::size_t pos = 0;
        // The search stops at a NUL byte; what follows it is copied as it is.
        for (const char* m; (m = re_match(s + pos, gquerypat)) != nullptr;) {
            const std::size_t at = static_cast<std::size_t>(m - s);
            const std::size_t n = static_cast<std::size_t>(RLENGTH);
            std::fwrite(s + pos, 1, at - pos, out);
            std::fputs(Replacement(line.substr(at, n), formats).c_str(), out);
            pos = at + n;
        }
        std::fwrite(s + pos, 1, line.size() - pos, out);
    }
}

}  // namespace

void CreateModell(int i, FILE* out)
{
    FilePtr in(myfopen(gModelle[i].File, "rt"));
    CopyModell(in.get(), out);
    CheckRead(in.get(), gModelle[i].File);
}

void WriteModellFile(int i)
{
    const modell& m = gModelle[i];
    // Every message about the two files names the model's own line.
    const int line = Znum;
    Znum = m.line;
    {
        FilePtr in(myfopen(m.File, "rt"));
        OutputPtr out = OpenOutput(m.Output);
        CopyModell(in.get(), out.get());
        CheckRead(in.get(), m.File);
    }
    Znum = line;
}
