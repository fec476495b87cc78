// Residual statistics of the last solution and the elimination of outliers
// (L1 test and data snooping).
#include <algorithm>
#include <cmath>

#include "adjust/engine.h"
#include "model/network.h"
#include "model/options.h"
#include "model/typtab.h"
#include "support/util.h"

namespace {

double Diag(matrix* m, int j) { return m->factor * m->Get(m, j, j); }

void Eliminiere(int mark)
{
    MW.elim = mark;
    RewriteRec(&MWerte);
    --anz_mw;
    FindRec(&Klasse, MW.klasse);
    if (KLASSE.count != 0) {
        --KLASSE.count;
        RewriteRec(&Klasse);
    }
    isQllExist = false;
}

// The statistics of one row k of the last solution.
struct ZeilenWerte {
    double qd, q, s, v, r, w;
};

// The adjusted standard deviation and the redundancy number from the
// cofactors qd (adjusted) and q (observed); -1 for a redundancy without q.
void AusKofaktoren(ZeilenWerte& z)
{
    z.s = std::sqrt(z.qd * S0);
    if (z.s < mach_eps)
        z.s = 0.0;
    z.r = -1.0;
    if (z.q > mach_eps) {
        z.r = std::fabs(1.0 - z.qd / z.q);
        if (z.r < 1e-6)
            z.r = 0.0;
    }
}

ZeilenWerte Zeile(int k)
{
    ZeilenWerte z;
    z.qd = std::fabs(Diag(&QLL, k));
    if (z.qd < mach_eps)
        z.qd = 0.0;
    z.q = Diag(&Qll, k);
    z.v = v.factor * v.Get(&v, k, 0);
    AusKofaktoren(z);
    z.w = -1.0;
    if (z.s > mach_eps && z.r > mach_eps)
        z.w = std::fabs(z.v) / std::sqrt(S0 * z.r * z.q);
    return z;
}

// An observation of two rows as one: the residual is the length of the two,
// the cofactors are the means of the rows' (so the redundancy number is the
// mean of theirs, and twice it enters the sums of the variance components),
// the normalised residual is the larger of the rows', each a test of its own.
ZeilenWerte Beide(const ZeilenWerte& a, const ZeilenWerte& b)
{
    ZeilenWerte z;
    z.v = std::hypot(a.v, b.v);
    z.qd = 0.5 * (a.qd + b.qd);
    z.q = 0.5 * (a.q + b.q);
    AusKofaktoren(z);
    z.w = std::max(a.w, b.w);
    return z;
}

// The L1 test value of a row: its residual over its adjusted standard
// deviation; -1 for a row without one.
double L1Wert(const ZeilenWerte& z) { return z.qd > mach_eps ? std::fabs(z.v) / z.s : -1.0; }

}  // namespace

int GetVerbesserungen(bool test, int mode)
{
    const bool l1 = test && (mode & 1) != 0;
    const bool snoop = test && (mode & 2) != 0;
    const bool geraden = ZeilenAnzahl() != anz_mw;
    int eliminated = 0;
    double wMax = -1.0;
    int keyMax = -1;
    int k = 0;
    if (FirstRec(&MWerte)) {
        do {
            const int key = ReadRec(&MWerte);
            if (MW.elim != 0 || MW.isFunction)
                continue;
            int m = 1;
            if (geraden) {
                FindRec(&Klasse, MW.klasse);
                m = MwZeilen(MW, Typ[KLASSE.typ].code);
            }
            const ZeilenWerte first = Zeile(k);
            const ZeilenWerte second = m == 2 ? Zeile(k + 1) : first;
            const ZeilenWerte z = m == 2 ? Beide(first, second) : first;
            const double t = std::max(L1Wert(first), L1Wert(second));
            k += m;
            MW.sAdj = z.s;
            MW.v = z.v;
            MW.r = z.r;
            MW.w = z.w;
            if (l1 && t >= 0.0) {
                MW.sAdj = t / 1000.0;
                if (t >= L1Test) {
                    Eliminiere(Durchgang);
                    ++eliminated;
                    continue;
                }
            }
            if (snoop && MW.w >= wMax) {
                wMax = MW.w;
                keyMax = key;
            }
            RewriteRec(&MWerte);
        } while (NextRec(&MWerte));
    }
    if (snoop && keyMax != -1 && wMax > GWDS) {
        FindRec(&MWerte, keyMax);
        MW.sAdj = wMax / 1000.0;
        Eliminiere(-Durchgang);
        ++eliminated;
    }
    return eliminated;
}
