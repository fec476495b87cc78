// Accessors of the network model.
#include "model/access.h"

#include <cmath>
#include <cstring>
#include <string>

#include "model/network.h"
#include "model/typtab.h"
#include "support/alloc.h"
#include "support/messages.h"
#include "support/patterns.h"
#include "support/util.h"

bool isDatum = false;

const char* getname(db* list, int id)
{
    FindRec(list, id);
    return static_cast<const char*>(list->buffer);
}

const char* GetName(int id) { return getname(&BezListe, id); }
const char* GetNameP(int id) { return getname(&BezListeP, id); }

const char* GetPCode(int id)
{
    if (id == -1)
        return "";
    FindRec(&ListePC, id);
    // The code record holds at most 64 characters, so stripping in place of a
    // copy keeps it valid until the next lookup in the same store.
    std::size_t n = std::strlen(PC);
    if (n > 0 && PC[n - 1] == '"')
        PC[--n] = '\0';
    if (PC[0] == '"')
        std::memmove(PC, PC + 1, n);
    return PC;
}

const char* X0Nr2Str(int n, const int* x0nr)
{
    static char text[32];
    int i = 0;
    for (; i < n && i < 31; ++i)
        text[i] = x0nr[i] != -1 ? '1' : '0';
    text[i] = '\0';
    return text;
}

bool isMasstabPPM(double m) { return std::fabs(m - 1.0) <= 0.001; }

void _printMasstab(FILE* out, bool ppm, const char* format, double value)
{
    char text[128];
    std::snprintf(text, sizeof text, format, ppm ? value * 1e6 : value);
    std::fprintf(out, "%s ", text);
}

void PrintMasstab(FILE* out, bool ppm, const char* format, const char* ppmFormat, double m)
{
    if (ppm)
        _printMasstab(out, true, ppmFormat, 1.0 - m);
    else
        _printMasstab(out, false, format, m);
}

void PrintMasstabDiff(FILE* out, bool ppm, const char* format, const char* ppmFormat, double d)
{
    _printMasstab(out, ppm, ppm ? ppmFormat : format, d);
}

void ErgebnisDatumStart(FILE* out, bool datum)
{
    if (datum && !isDatum) {
        std::fputs(".Datumspunkte\n", out);
        isDatum = true;
    } else if (!datum && isDatum) {
        std::fputs(".End\n", out);
        isDatum = false;
    }
}

void ErgebnisDatumEnd(FILE* out, bool listing)
{
    if (!listing && isDatum) {
        std::fputs(".End\n", out);
        isDatum = false;
    }
}

void pSetParameters(FILE* out, int typeRow, const mwert* obs, double* last, bool listing)
{
    if (Typ[typeRow].nSettable == 0 || obs->extra == *last)
        return;
    if (listing)
        std::fprintf(out, "%-11s %14s %11.4lf\n", ";", "Tafelh\xf6he", obs->extra);
    else
        std::fprintf(out, "t = %s\n", ExactText("%.6lf", obs->extra).c_str());
    *last = obs->extra;
}

void ErgebnisMesswertTypen(FILE* out, bool listing)
{
    if (listing)
        std::fputs("; Beobachtungen -\xdc" "bersicht-\n", out);
    for (int i = 0; i < kTypAnz; ++i) {
        const bool show = Typ[i].count != 0 || (listing && isDebug);
        if (!show)
            continue;
        if (listing)
            std::fprintf(out, "; %4d %-10s (%s)\n", Typ[i].count, Typ[i].key, Typ[i].nameE);
        else
            Meldung("\n%4s %4d %-10s (%s)", "", Typ[i].count, Typ[i].key, Typ[i].nameE);
    }
    if (listing)
        std::fputs("\n", out);
}

namespace {

double Roh(const matrix* m, int i, int j) { return m->factor * m->Get(m, i, j); }

// A diagonal cofactor, 0 where it is rounding. Q_ii >= 1 / N_ii bounds an
// honest one from below whatever the units: an absolute bound would take the
// cofactors of values in small units (a plane vector in 1/m far from the
// origin, about 1e-23) for zeros.
double Diagonale(const matrix* m, int i)
{
    const double q = Roh(m, i, i);
    double bound = mach_eps;
    if (m == &Qxx && gNormalDiagonale.size() == static_cast<std::size_t>(Qxx.rows) &&
        gNormalDiagonale[static_cast<std::size_t>(i)] > 0.0)
        bound = mach_eps / gNormalDiagonale[static_cast<std::size_t>(i)];
    return std::fabs(q) < bound ? 0.0 : q;
}

// The element's value (the stored value times the matrix's factor), 0 where
// it is rounding. In `Qxx` a covariance is measured against the two
// variances, and goes with either of them. The matrices propagated from it
// (unit normals, rotations) keep the absolute bound: their values are of
// order one, and the noise of their numerical derivatives lies far above a
// relative one.
double Element(const matrix* m, int i, int j)
{
    if (i == j)
        return Diagonale(m, i);
    const double q = Roh(m, i, j);
    if (m != &Qxx)
        return std::fabs(q) < mach_eps ? 0.0 : q;
    const double qi = Diagonale(m, i), qj = Diagonale(m, j);
    if (qi == 0.0 || qj == 0.0)
        return 0.0;
    return std::fabs(q) < mach_eps * std::sqrt(std::fabs(qi) * std::fabs(qj)) ? 0.0 : q;
}

}  // namespace

std::vector<double> gNormalDiagonale;

double getQxxyy(int i, int j) { return S0 * std::fabs(Element(&Qxx, i, j)); }
double GetQxx(int i) { return std::sqrt(getQxxyy(i, i)); }
double GetQxxyy(int i, int j) { return std::sqrt(getQxxyy(i, j)); }
double getqxx_it(matrix* m, int i) { return std::sqrt(S0 * std::fabs(Element(m, i, i))); }

double getkoor_it(matrix* m, int i, int j)
{
    const double cov = S0 * Element(m, i, j);
    const double ss = getqxx_it(m, i) * getqxx_it(m, j);
    // Standard deviations of `Qxx` may be of any size (S0 of a fit without
    // noise, values in small units): its correlation is a ratio of cofactors.
    if (m == &Qxx ? ss == 0.0 : ss < mach_eps)
        return cov == 0.0 ? 0.0 : (cov > 0.0 ? 1.0 : -1.0);
    return cov / ss;
}

double GetKoor(int i, int j) { return getkoor_it(&Qxx, i, j); }

void pkorrelation_it(FILE* out, const char* label, const char* format, const int* x0nr, int n, matrix* m,
                     KoorGetter getter)
{
    if (n < 2)
        return;
    char cell[64];
    const int width = std::snprintf(cell, sizeof cell, format, 0.0);
    char blank[32];
    std::snprintf(blank, sizeof blank, "%s%ds", "%", width);
    for (int i = 0; i < n; ++i) {
        std::fprintf(out, "%14s", label);
        for (int j = 0; j < n; ++j) {
            if (j >= i && x0nr[i] != -1 && x0nr[j] != -1)
                std::fprintf(out, format, getter(m, x0nr[i], x0nr[j]) * 100.0);
            else
                std::fprintf(out, blank, ".");
        }
        std::fputs("\n", out);
    }
}

void pKorrelation(FILE* out, const char* format, const int* x0nr, int n)
{
    pkorrelation_it(out, "Korrelation [%]", format, x0nr, n, &Qxx, getkoor_it);
}

void SchwerpktXYZ()
{
    for (int i = 0; i < 3; ++i)
        SchwerX[i] = SchwerXT[i] = 0.0;
}

std::uint32_t AskMTyp(mwert obs)
{
    FindRec(&Klasse, obs.klasse);
    return Typ[KLASSE.typ].code;
}

double _getwert(const mwert* obs)
{
    const std::uint32_t code = AskMTyp(*obs);
    switch (code) {
    case kCodeXt: return obs->value + SchwerXT[0];
    case kCodeYt: return obs->value + SchwerXT[1];
    case kCodeZt: return obs->value + SchwerXT[2];
    case kCodeX: return obs->value + SchwerX[0];
    case kCodeY: return obs->value + SchwerX[1];
    case kCodeZ: return obs->value + SchwerX[2];
    default: return obs->value;
    }
}
