// The frame shared by every equation: row writers, record loaders, plane
// geometry and the cached numerical-derivative driver.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "MAT/numdiff.h"
#include "adjust/equations.h"
#include "geodesy/geometry.h"
#include "model/access.h"
#include "model/network.h"
#include "support/angles.h"
#include "support/alloc.h"
#include "support/messages.h"
#include "support/util.h"

punkt gPkt[kPktBuf];
hoehe gHoe[kHoeBuf];
pktxyz gXYZ[kXYZBuf];
mwert gMw;
stdpkt gStd;
int gX0[5];
double gDx, gDy, gS, gT;

namespace {

// Coincident points give derivatives of 0/0; no solution may be built on them.
void Endlich(double v)
{
    if (!std::isfinite(v))
        Error("Ableitung nicht endlich (NaN): fallen Punkte zusammen?");
}

// A term of the design matrix waiting for its row of `A`.
struct Term {
    int unknown;
    int row;
    double v;
};
std::vector<Term> gTerms;
bool gSammeln = false;
// The terms of a block by unknown: the count and then the start of each
// unknown's terms (kept over all blocks of a matrix, only the unknowns of a
// block touched), the unknowns of the block in the order first met, and the
// terms in their order per unknown.
std::vector<int> gStart;
std::vector<int> gUnknowns;
std::vector<Term> gSortiert;

}  // namespace

// Growing a row of `A` entry by entry reallocated it once per entry, a copy
// of the row each time its neighbours had grown meanwhile: the larger part of
// building the design matrix. The terms are gathered instead and appended to
// each row in one piece; the rows are the matrix's own storage, kept as its
// invariants ask (columns strictly increasing, no value below mach_eps). The
// columns of one call all follow those already written, as the observations
// are taken in increasing row order.
void SammleA(bool on)
{
    if (!on) {
        SchreibeA();
        // the block is given back for the phases that follow
        std::vector<Term>().swap(gTerms);
        std::vector<Term>().swap(gSortiert);
        std::vector<int>().swap(gStart);
        std::vector<int>().swap(gUnknowns);
    }
    gSammeln = on;
}

std::size_t GesammeltA() { return gTerms.size(); }

void SchreibeA()
{
    // The terms by unknown and column, those of one entry in the order
    // written: each unknown's terms in the order written (a counting sort),
    // then by column where an observation of several rows wrote them out of
    // order.
    const std::size_t n = gTerms.size();
    if (gStart.size() < static_cast<std::size_t>(A.rows))
        gStart.resize(static_cast<std::size_t>(A.rows), 0);
    gUnknowns.clear();
    for (const Term& t : gTerms)
        if (gStart[static_cast<std::size_t>(t.unknown)]++ == 0)
            gUnknowns.push_back(t.unknown);
    // the rows grow in the order of their unknowns, so that rows walked in
    // that order later (the normal equations) lie near each other in memory
    std::sort(gUnknowns.begin(), gUnknowns.end());
    int at = 0;
    for (int unknown : gUnknowns) {
        const int count = gStart[static_cast<std::size_t>(unknown)];
        gStart[static_cast<std::size_t>(unknown)] = at;
        at += count;
    }
    gSortiert.resize(n);
    for (const Term& t : gTerms)
        gSortiert[static_cast<std::size_t>(gStart[static_cast<std::size_t>(t.unknown)]++)] = t;
    std::size_t i = 0;
    for (int unknown : gUnknowns) {
        const std::size_t end = static_cast<std::size_t>(gStart[static_cast<std::size_t>(unknown)]);
        gStart[static_cast<std::size_t>(unknown)] = 0;
        const auto first = gSortiert.begin() + static_cast<std::ptrdiff_t>(i);
        const auto last = gSortiert.begin() + static_cast<std::ptrdiff_t>(end);
        if (!std::is_sorted(first, last, [](const Term& a, const Term& b) { return a.row < b.row; }))
            std::stable_sort(first, last, [](const Term& a, const Term& b) { return a.row < b.row; });
        std::size_t out = i, j = i;
        while (j < end) {
            const int row = gSortiert[j].row;
            // the sums of toA term by term: a sum below mach_eps is no entry,
            // and the next term starts from 0
            double sum = 0.0;
            for (; j < end && gSortiert[j].row == row; ++j) {
                sum = sum + gSortiert[j].v;
                if (std::fabs(sum) < mach_eps)
                    sum = 0.0;
            }
            if (sum != 0.0)
                gSortiert[out++] = Term{unknown, row, sum};
        }
        const int add = static_cast<int>(out - i);
        if (add > 0) {
            zeile& z = A.rowtab[unknown];
            const std::size_t bytes = sizeof(sparse_entry) * static_cast<std::size_t>(z.count + add);
            z.data = z.data == nullptr ? CALLOC(1, bytes) : REALLOC(z.data, bytes);
            sparse_entry* e = sparse_row(z) + z.count;
            for (int k = 0; k < add; ++k)
                e[k] = sparse_entry{gSortiert[i + k].row, gSortiert[i + k].v};
            z.count += add;
        }
        i = end;
    }
    gTerms.clear();
}

// Entries of one unknown within a row add up: an angle at a station names the
// station in both its directions, an area or a condition may list a point
// twice, and the row must hold the derivative by that unknown, not the last
// term written for it.
void toA(int row, int unknown, double v)
{
    if (unknown != -1) {
        Endlich(v);
        if (gSammeln)
            gTerms.push_back(Term{unknown, row, v});
        else
            A.Put(&A, unknown, row, A.Get(&A, unknown, row) + v);
    }
}

void toA2(int row, int unknown, double v)
{
    if (unknown != -1) {
        Endlich(v);
        A2.Put(&A2, row, unknown, A2.Get(&A2, row, unknown) + v);
    }
}

void putA2(int row, int unknown, double v)
{
    if (unknown != -1) {
        Endlich(v);
        A2.Put(&A2, row, unknown, v);
    }
}

void toB(int col, int unknown, double v)
{
    if (unknown != -1)
        B.Put(&B, unknown, col, v);
}

namespace {

// The records of one table by number, taken in one walk of it for one pass of
// the design: the observation equations read a station and two points per
// observation, so a disk table was read some thirty times per record and
// pass, its pages evicted in between by the walk of the observations. A
// record found here goes into the table's buffer as findRec would put it
// there (the table's position is not moved: nothing walks these tables while
// the equations are written).
template <typename Rec>
struct Abzug {
    db* table = nullptr;
    Rec* buffer = nullptr;
    std::vector<Rec> recs;
    std::vector<char> da;

    void Lade(db* t, Rec* b)
    {
        table = t;
        buffer = b;
        recs.clear();
        da.clear();
        if (!FirstRec(t))
            return;
        do {
            const long n = ReadRec(t);
            if (n < 0 || n > 2L * t->count + (1L << 16)) {
                Weg();  // keys that are no small numbers: the table answers itself
                return;
            }
            const std::size_t at = static_cast<std::size_t>(n);
            if (at >= recs.size()) {
                recs.resize(at + 1);
                da.resize(at + 1, 0);
            }
            recs[at] = *b;
            da[at] = 1;
        } while (NextRec(t));
    }
    void Weg()
    {
        table = nullptr;
        std::vector<Rec>().swap(recs);
        std::vector<char>().swap(da);
    }
    // findRec of the table, from the records taken where they are.
    bool Finde(db* t, long n)
    {
        if (t != table)
            return findRec(t, n) != 0;
        if (n < 0 || static_cast<std::size_t>(n) >= recs.size() || da[static_cast<std::size_t>(n)] == 0)
            return false;
        *buffer = recs[static_cast<std::size_t>(n)];
        return true;
    }
    // FindRec: a missing record ends the run as it does.
    void Hole(db* t, long n)
    {
        if (!Finde(t, n))
            FindRec(t, n);
    }
};

Abzug<punkt> gPunkte;
Abzug<hoehe> gHoehen;
Abzug<pktxyz> gRaumpunkte;
Abzug<stdpkt> gStandpunkte;

// Worth a walk when the pass reads more records than the table holds.
template <typename Rec>
void Nimm(Abzug<Rec>* a, db* table, Rec* buffer, long reads)
{
    if (table->count > 0 && table->count <= reads)
        a->Lade(table, buffer);
    else
        a->Weg();
}

}  // namespace

void TabellenDerGleichungen(bool on)
{
    if (!on) {
        gPunkte.Weg();
        gHoehen.Weg();
        gRaumpunkte.Weg();
        gStandpunkte.Weg();
        return;
    }
    const long reads = MWerte.count;
    Nimm(&gPunkte, &PunktListe, &PKT, reads);
    Nimm(&gHoehen, &HoehenListe, &HOEHE, reads);
    Nimm(&gRaumpunkte, &PunktXYZListe, &PKTXYZ, reads);
    Nimm(&gStandpunkte, &StdPkte, &STD, reads);
}

void Get_Std(mwert obs)
{
    gMw = obs;
    gStandpunkte.Hole(&StdPkte, obs.pt[0]);
    gStd = STD;
}

bool Get_Pkt(bool must)
{
    if (!gPunkte.Finde(&PunktListe, gStd.id)) {
        if (must)
            ExitError(11);
        return false;
    }
    gPkt[1] = PKT;
    if (!gPunkte.Finde(&PunktListe, gMw.pt[1])) {
        if (must)
            ExitError(11);
        return false;
    }
    gPkt[0] = PKT;
    gX0[0] = gPkt[0].x0nr[0];
    gX0[1] = gPkt[0].x0nr[1];
    gX0[2] = gPkt[1].x0nr[0];
    gX0[3] = gPkt[1].x0nr[1];
    gX0[4] = gStd.x0nr[0];
    return true;
}

bool Get_Hoehe(int must)
{
    if (!gHoehen.Finde(&HoehenListe, gStd.id)) {
        if (must)
            ExitError(12);
        return false;
    }
    gHoe[1] = HOEHE;
    if (!gHoehen.Finde(&HoehenListe, gMw.pt[1])) {
        if (must)
            ExitError(12);
        return false;
    }
    gHoe[0] = HOEHE;
    return true;
}

void GetPkte(int n, const int* ids)
{
    for (int i = 0; i < n; ++i) {
        if (!gPunkte.Finde(&PunktListe, ids[i]))
            ExitError(11);
        gPkt[i] = PKT;
    }
}

void GetHoehen(int n, const int* ids)
{
    for (int i = 0; i < n; ++i) {
        if (!gHoehen.Finde(&HoehenListe, ids[i]))
            ExitError(12);
        gHoe[i] = HOEHE;
    }
}

void GetPkteXYZ(int n, const int* ids) { GetPkteXYZfromSystem(&PunktXYZListe, n, ids); }

void GetPkteXYZfromSystem(db* store, int n, const int* ids)
{
    for (int i = 0; i < n; ++i) {
        if (!gRaumpunkte.Finde(store, ids[i]))
            ExitError(53);
        gXYZ[i] = PKTXYZ;
    }
}

void Get_XYZjXYZi(mwert obs)
{
    Get_Std(obs);
    gRaumpunkte.Hole(&PunktXYZListe, gStd.id);
    gXYZ[0] = PKTXYZ;
    gRaumpunkte.Hole(&PunktXYZListe, obs.pt[1]);
    gXYZ[1] = PKTXYZ;
}

void LoadSet(int id, int need)
{
    FindRec(&Parameter, id);
    if (PARAM.n < need)
        Error("Parametersatz %s hat %d Werte, %d gebraucht", GetNameP(id), PARAM.n, need);
}

_para GetParaSet(int id, int need)
{
    LoadSet(id, need);
    _para p = PARAM;
    for (int i = p.n < 0 ? 0 : p.n; i < kMaxParaValues; ++i) {
        p.val[i] = 0.0;
        p.x0nr[i] = -1;
    }
    return p;
}

void GetPunkt3(int id, double P[3], int x0[3])
{
    GetPkte(1, &id);
    GetHoehen(1, &id);
    P[0] = gPkt[0].c[1];
    P[1] = gPkt[0].c[0];
    P[2] = gHoe[0].h[0];
    x0[0] = gPkt[0].x0nr[1];
    x0[1] = gPkt[0].x0nr[0];
    x0[2] = gHoe[0].x0nr[0];
}

void get_dx_dy_s(int i, int j, double* dx, double* dy, double* s)
{
    *dx = gPkt[j].c[0] - gPkt[i].c[0];
    *dy = gPkt[j].c[1] - gPkt[i].c[1];
    *s = std::hypot(*dx, *dy);
}

void Get_dx_dy_s() { get_dx_dy_s(1, 0, &gDx, &gDy, &gS); }

void Get_dx_dy()
{
    double s;
    get_dx_dy_s(1, 0, &gDx, &gDy, &s);
}

void Get_t() { gT = GEO_NormWinkel(std::atan2(gDy, gDx)); }

double LotAbstand(const double in[6], double df[6])
{
    const double x1 = in[0], y1 = in[1], x2 = in[2], y2 = in[3], x0 = in[4], y0 = in[5];
    const double a = x2 - x1, b = y2 - y1;
    const double L = std::hypot(a, b);
    const double u = x0 - x1, v = y0 - y1;
    const double h = (v * a - u * b) / L;
    const double L2 = L * L;
    df[0] = -((y2 - y0) / L + h * a / L2);
    df[1] = -((x0 - x2) / L + h * b / L2);
    df[2] = -(v / L - h * a / L2);
    df[3] = -(-u / L - h * b / L2);
    df[4] = -(-b / L);
    df[5] = -(a / L);
    return h;
}

double LotPunkte(double df[6], int nr[6])
{
    const double in[6] = {gPkt[1].c[0], gPkt[1].c[1], gPkt[2].c[0],
                          gPkt[2].c[1], gPkt[0].c[0], gPkt[0].c[1]};
    const int x0[6] = {gPkt[1].x0nr[0], gPkt[1].x0nr[1], gPkt[2].x0nr[0],
                       gPkt[2].x0nr[1], gPkt[0].x0nr[0], gPkt[0].x0nr[1]};
    for (int i = 0; i < 6; ++i)
        nr[i] = x0[i];
    return LotAbstand(in, df);
}

double WinkelPunkte(double e[8], int nr[8])
{
    double dx1, dy1, s1, dx2, dy2, s2;
    get_dx_dy_s(0, 1, &dx1, &dy1, &s1);
    get_dx_dy_s(2, 3, &dx2, &dy2, &s2);
    const double q1 = s1 * s1 * gRho200, q2 = s2 * s2 * gRho200;
    const double d[8] = {-dy1 / q1, dx1 / q1, dy1 / q1, -dx1 / q1,
                         dy2 / q2,  -dx2 / q2, -dy2 / q2, dx2 / q2};
    for (int i = 0; i < 8; ++i) {
        e[i] = d[i];
        nr[i] = gPkt[i / 2].x0nr[i % 2];
    }
    return std::atan2(dy2, dx2) - std::atan2(dy1, dx1);
}

namespace {

// A value no loop of whole turns can bring into range in reasonable time (or
// ever: inf, NaN) is first reduced by fmod; ordinary values take the loops,
// so their results stay exactly those of repeated subtraction.
double PreReduce(double a)
{
    constexpr double kFar = 1e6;
    if (std::isfinite(a) && std::fabs(a) > kFar)
        a = std::fmod(a, 400.0);
    return a;
}

}  // namespace

double NormalWinkel(double a)
{
    a = PreReduce(a);
    if (!std::isfinite(a))
        return a;
    while (a < 0.0)
        a += 400.0;
    while (a > 400.0)
        a -= 400.0;
    return a;
}

double Reduziere200(double a)
{
    a = PreReduce(a);
    if (!std::isfinite(a))
        return a;
    while (a > 200.0)
        a -= 400.0;
    while (a < -200.0)
        a += 400.0;
    return a;
}

double ReduziereHalbkreis(double a, double half)
{
    if (!std::isfinite(a))
        return a;
    if (std::fabs(a) > 1e6 * half)
        a = std::fmod(a, 2.0 * half);
    while (a > half)
        a -= 2.0 * half;
    while (a <= -half)
        a += 2.0 * half;
    return a;
}

void NumDiffDriver(NumDiffCache* cache, void (*model)(const double*, double*), int n, int m,
                   const double* in, const double* steps, double* df, bool transposed)
{
    if (n > 32 || m > 16)
        Error("NumDiffDriver: %d Eingaben, %d Ergebnisse zu viele", n, m);
    if (!cache->valid || cache->n != n || cache->m != m ||
        std::memcmp(cache->in, in, sizeof(double) * n) != 0) {
        double x[32];
        std::memcpy(x, in, sizeof(double) * n);
        numdiff(model, n, m, x, steps, cache->jac);
        std::memcpy(cache->in, in, sizeof(double) * n);
        cache->n = n;
        cache->m = m;
        cache->valid = true;
    }
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < m; ++k) {
            if (transposed)
                df[k * n + j] = cache->jac[j * m + k];
            else
                df[j * m + k] = cache->jac[j * m + k];
        }
}
