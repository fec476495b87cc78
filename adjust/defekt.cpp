#include "adjust/defekt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>

#include <cholmod.h>

#include "MAT/inverse.h"
#include "adjust/matutil.h"
#include "adjust/sparse.h"
#include "model/access.h"
#include "model/network.h"
#include "model/typtab.h"
#include "support/messages.h"
#include "support/util.h"

namespace {

// Parts up to this order are decomposed dense: at most (order^3)/6
// operations, a fraction of a second, and the rank comes out directly.
constexpr int kDichtBis = 1500;
// A row moves along the defect when its share of the null space (the
// diagonal of the projector onto it) reaches this fraction of the largest
// share in its part; below it is the rounding of a row the defect leaves fixed.
constexpr double kAnteil = 1e-12;
// Block iterations with the inverse of M + shift I: each amplifies the null
// space by (lambda + shift) / shift against a direction of eigenvalue lambda.
constexpr int kIterationen = 6;
constexpr int kBlockStart = 8, kBlockMax = 64;
constexpr std::size_t kGezeigt = 6;

using Vektoren = std::vector<std::vector<double>>;

// Column c's entries (row, value) of the scaled matrix, rows <= c, in the
// local numbering of one part.
struct Teil {
    std::vector<int> zeilen;                                   // rows of the matrix
    std::vector<std::vector<std::pair<int, double>>> spalten;  // upper triangle
};

int Wurzel(std::vector<int>& eltern, int a)
{
    while (eltern[a] != a) {
        eltern[a] = eltern[eltern[a]];
        a = eltern[a];
    }
    return a;
}

// Gram-Schmidt twice over, dropping vectors that vanish against the others.
void Orthonormiere(Vektoren* v)
{
    Vektoren q;
    for (auto& a : *v) {
        const double vorher = std::sqrt(std::inner_product(a.begin(), a.end(), a.begin(), 0.0));
        for (int runde = 0; runde < 2; ++runde)
            for (const auto& b : q) {
                const double s = std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
                for (std::size_t k = 0; k < a.size(); ++k)
                    a[k] -= s * b[k];
            }
        const double norm = std::sqrt(std::inner_product(a.begin(), a.end(), a.begin(), 0.0));
        if (!(norm > 1e-10 * vorher))
            continue;
        for (double& e : a)
            e /= norm;
        q.push_back(std::move(a));
    }
    *v = std::move(q);
}

// Null space of a part of moderate order: Cholesky with the largest
// remaining diagonal as pivot, stopped where it falls below tol; the columns
// not taken span the null space as [-L11^-T L21'; I].
Vektoren DichterNullraum(const Teil& t, double tol)
{
    const int m = static_cast<int>(t.zeilen.size());
    std::vector<double> w(static_cast<std::size_t>(m) * m, 0.0);
    auto at = [&](int r, int c) -> double& { return w[static_cast<std::size_t>(r) * m + c]; };
    for (int c = 0; c < m; ++c)
        for (const auto& e : t.spalten[c]) {
            at(e.first, c) += e.second;
            if (e.first != c)
                at(c, e.first) += e.second;
        }
    std::vector<int> perm(m);
    std::iota(perm.begin(), perm.end(), 0);
    int rang = 0;
    for (; rang < m; ++rang) {
        int best = rang;
        for (int j = rang + 1; j < m; ++j)
            if (at(j, j) > at(best, best))
                best = j;
        if (!(at(best, best) >= tol))
            break;
        if (best != rang) {
            std::swap(perm[rang], perm[best]);
            for (int k = 0; k < m; ++k)
                std::swap(at(rang, k), at(best, k));
            for (int k = 0; k < m; ++k)
                std::swap(at(k, rang), at(k, best));
        }
        const double d = std::sqrt(at(rang, rang));
        at(rang, rang) = d;
        for (int r = rang + 1; r < m; ++r)
            at(r, rang) /= d;
        // the trailing matrix stays whole (both triangles): the next
        // exchange of rows and columns needs both
        for (int r = rang + 1; r < m; ++r) {
            const double f = at(r, rang);
            if (f == 0.0)
                continue;
            for (int c = rang + 1; c <= r; ++c) {
                at(r, c) -= f * at(c, rang);
                at(c, r) = at(r, c);
            }
        }
    }
    Vektoren z;
    for (int c = rang; c < m; ++c) {
        std::vector<double> y(rang);
        for (int k = 0; k < rang; ++k)
            y[k] = at(c, k);
        for (int k = rang - 1; k >= 0; --k) {  // L11' y = L21' e_c
            double s = y[k];
            for (int j = k + 1; j < rang; ++j)
                s -= at(j, k) * y[j];
            y[k] = s / at(k, k);
        }
        std::vector<double> v(m, 0.0);
        for (int k = 0; k < rang; ++k)
            v[perm[k]] = -y[k];
        v[perm[c]] = 1.0;
        z.push_back(std::move(v));
    }
    Orthonormiere(&z);
    return z;
}

// M y for the scaled part.
std::vector<double> Mal(const Teil& t, const std::vector<double>& y)
{
    std::vector<double> r(y.size(), 0.0);
    for (std::size_t c = 0; c < t.spalten.size(); ++c)
        for (const auto& e : t.spalten[c]) {
            r[e.first] += e.second * y[c];
            if (static_cast<std::size_t>(e.first) != c)
                r[c] += e.second * y[e.first];
        }
    return r;
}

// Part t with shift added to its diagonal, analysed and factored by CHOLMOD;
// null when that fails or a pivot is not positive.
cholmod_factor* FaktorDesTeils(const Teil& t, double shift, cholmod_common* cm)
{
    const int m = static_cast<int>(t.zeilen.size());
    std::size_t nnz = 0;
    for (const auto& s : t.spalten)
        nnz += s.size() + 1;
    cholmod_sparse* S = cholmod_allocate_sparse(m, m, nnz, 1, 1, 1, CHOLMOD_REAL, cm);
    if (S == nullptr)
        return nullptr;
    int* sp = static_cast<int*>(S->p);
    int* si = static_cast<int*>(S->i);
    double* sx = static_cast<double*>(S->x);
    int k = 0;
    for (int c = 0; c < m; ++c) {
        sp[c] = k;
        bool diagonal = false;
        for (const auto& e : t.spalten[c]) {
            si[k] = e.first;
            sx[k] = e.second + (e.first == c ? shift : 0.0);
            diagonal = diagonal || e.first == c;
            ++k;
        }
        if (!diagonal) {
            si[k] = c;
            sx[k] = shift;
            ++k;
        }
    }
    sp[m] = k;
    cholmod_sort(S, cm);
    cholmod_factor* L = cholmod_analyze(S, cm);
    if (L == nullptr && cm->status == CHOLMOD_NOT_INSTALLED) {
        cm->nmethods = 1;
        L = cholmod_analyze(S, cm);
    }
    if (L != nullptr) {
        cholmod_factorize(S, L, cm);
        if (cm->status != CHOLMOD_OK || L->minor < L->n)
            cholmod_free_factor(&L, cm);
    }
    cholmod_free_sparse(&S, cm);
    return L;
}

// Null space of a large part: M + tol I factored sparse, block iterations
// with its inverse, then the Ritz values of M on the block; those below tol
// are the null space. The block grows while all of it is null.
Vektoren DuennerNullraum(const Teil& t, double tol)
{
    const int m = static_cast<int>(t.zeilen.size());
    cholmod_common cm;
    cholmod_start(&cm);
    SparseCommon(&cm);
    cholmod_factor* L = nullptr;
    for (double shift = tol; L == nullptr && shift < 1e-2; shift *= 100.0)
        L = FaktorDesTeils(t, shift, &cm);
    Vektoren z;
    if (L == nullptr) {
        cholmod_finish(&cm);
        return z;
    }
    std::uint64_t zufall = 0x2545F4914F6CDD1DULL;
    for (int b = std::min(kBlockStart, m); b <= std::min(kBlockMax, m); b *= 2) {
        Vektoren q(b, std::vector<double>(m));
        for (auto& v : q)
            for (double& e : v) {
                zufall = zufall * 6364136223846793005ULL + 1442695040888963407ULL;
                e = static_cast<double>(zufall >> 11) / 9007199254740992.0 - 0.5;
            }
        for (int it = 0; it < kIterationen; ++it) {
            cholmod_dense* Y = cholmod_allocate_dense(m, q.size(), m, CHOLMOD_REAL, &cm);
            if (Y == nullptr)
                break;
            double* y = static_cast<double*>(Y->x);
            for (std::size_t a = 0; a < q.size(); ++a)
                std::copy(q[a].begin(), q[a].end(), y + a * m);
            cholmod_dense* X = cholmod_solve(CHOLMOD_A, L, Y, &cm);
            cholmod_free_dense(&Y, &cm);
            if (X == nullptr)
                break;
            const double* x = static_cast<const double*>(X->x);
            for (std::size_t a = 0; a < q.size(); ++a)
                std::copy(x + a * m, x + (a + 1) * m, q[a].begin());
            cholmod_free_dense(&X, &cm);
            Orthonormiere(&q);
        }
        const int k = static_cast<int>(q.size());
        Vektoren mq(k), h(k, std::vector<double>(k));
        for (int a = 0; a < k; ++a)
            mq[a] = Mal(t, q[a]);
        for (int a = 0; a < k; ++a)
            for (int c = 0; c < k; ++c)
                h[a][c] = 0.5 * (std::inner_product(q[a].begin(), q[a].end(), mq[c].begin(), 0.0) +
                                 std::inner_product(q[c].begin(), q[c].end(), mq[a].begin(), 0.0));
        std::vector<double> lambda;
        Vektoren v;
        EigenSym(h, &lambda, &v);
        z.clear();
        for (int e = 0; e < k; ++e) {
            if (!(lambda[e] < tol))
                continue;
            std::vector<double> r(m, 0.0);
            for (int a = 0; a < k; ++a)
                for (int j = 0; j < m; ++j)
                    r[j] += v[a][e] * q[a][j];
            z.push_back(std::move(r));
        }
        if (static_cast<int>(z.size()) < k || b >= m)
            break;
    }
    cholmod_free_factor(&L, &cm);
    cholmod_finish(&cm);
    Orthonormiere(&z);
    return z;
}

// Names the unknowns of a record with n values: the component letter and the
// name, or the name with the number of the value in a set of several.
void Benenne(std::vector<std::string>* namen, const int* x0nr, int n, const std::string& name,
             const char* const* komponenten)
{
    for (int k = 0; k < n; ++k) {
        const int u = x0nr[k];
        if (u < 0 || u >= static_cast<int>(namen->size()))
            continue;
        if (komponenten != nullptr)
            (*namen)[u] = std::string(komponenten[k]) + " " + name;
        else
            (*namen)[u] = n == 1 ? name : name + "[" + std::to_string(k + 1) + "]";
    }
}

// Calls f with a copy of every record of the store, read into its buffer.
template <class Satz, class F>
void JederSatz(db* store, const Satz& puffer, F f)
{
    for (int r = FirstRec(store); r; r = NextRec(store)) {
        ReadRec(store);
        const Satz satz = puffer;
        f(satz);
    }
}

}  // namespace

namespace {

// The connected parts of the pattern of the upper triangle (p, i, x), each
// scaled to a unit diagonal where the diagonal is positive.
std::vector<Teil> Teile(int n, const std::vector<int>& p, const std::vector<int>& i, const std::vector<double>& x)
{
    std::vector<double> diag(n, 0.0);
    std::vector<int> eltern(n);
    std::iota(eltern.begin(), eltern.end(), 0);
    for (int c = 0; c < n; ++c)
        for (int k = p[c]; k < p[c + 1]; ++k) {
            if (i[k] == c)
                diag[c] += x[k];
            else if (x[k] != 0.0)
                eltern[Wurzel(eltern, i[k])] = Wurzel(eltern, c);
        }
    std::vector<double> s(n);
    for (int c = 0; c < n; ++c)
        s[c] = diag[c] > 0.0 ? 1.0 / std::sqrt(diag[c]) : 1.0;
    std::vector<Teil> teile;
    std::vector<int> teilVon(n, -1), lokal(n, -1);
    for (int c = 0; c < n; ++c) {
        const int w = Wurzel(eltern, c);
        if (teilVon[w] < 0) {
            teilVon[w] = static_cast<int>(teile.size());
            teile.emplace_back();
        }
        auto& t = teile[teilVon[w]];
        lokal[c] = static_cast<int>(t.zeilen.size());
        t.zeilen.push_back(c);
    }
    for (Teil& t : teile) {
        t.spalten.resize(t.zeilen.size());
        for (std::size_t lc = 0; lc < t.zeilen.size(); ++lc) {
            const int c = t.zeilen[lc];
            for (int k = p[c]; k < p[c + 1]; ++k)
                if (x[k] != 0.0 || i[k] == c)
                    t.spalten[lc].emplace_back(lokal[i[k]], s[i[k]] * s[c] * x[k]);
        }
    }
    return teile;
}

// Marks the rows of part t that the vectors z (over the part) move.
void Markiere(const Teil& t, const Vektoren& z, Defekt* d)
{
    std::vector<double> anteil(t.zeilen.size(), 0.0);
    for (const auto& v : z)
        for (std::size_t k = 0; k < v.size(); ++k)
            anteil[k] += v[k] * v[k];
    const double groesster = *std::max_element(anteil.begin(), anteil.end());
    for (std::size_t k = 0; k < t.zeilen.size(); ++k)
        if (anteil[k] >= kAnteil * groesster && anteil[k] > 0.0)
            d->entlang[static_cast<std::size_t>(t.zeilen[k])] = 1;
}

// True when CHOLMOD factors the part as it stands (LL', every pivot
// positive and above the bound tol of the scaled matrix).
bool FaktorisierbarSparse(const Teil& t, double tol)
{
    cholmod_common cm;
    cholmod_start(&cm);
    SparseCommon(&cm);
    cm.final_ll = 1;
    cholmod_factor* L = FaktorDesTeils(t, 0.0, &cm);
    bool ok = L != nullptr;
    if (ok) {
        // the scaled diagonal is 1: a pivot of the order of tol is a matrix
        // positive definite only by rounding
        cholmod_sparse* Ls = cholmod_factor_to_sparse(L, &cm);
        ok = Ls != nullptr;
        if (ok) {
            const int* lp = static_cast<const int*>(Ls->p);
            const double* lx = static_cast<const double*>(Ls->x);
            for (std::size_t c = 0; c < Ls->ncol && ok; ++c)
                ok = lx[lp[c]] * lx[lp[c]] >= tol;
            cholmod_free_sparse(&Ls, &cm);
        }
        cholmod_free_factor(&L, &cm);
    }
    cholmod_finish(&cm);
    return ok;
}

// "M wovon (a, b, ..., ...)" (eines for M = 1): the rows marked in d, by
// their names, each name once (the two rows of one observation have one).
std::string Liste(const Defekt& d, const char* eines, const char* wovon, const std::vector<std::string>& namen)
{
    std::vector<std::string> gesehen;
    std::string liste;
    for (std::size_t k = 0; k < d.entlang.size() && k < namen.size(); ++k) {
        if (!d.entlang[k] || std::find(gesehen.begin(), gesehen.end(), namen[k]) != gesehen.end())
            continue;
        if (gesehen.size() < kGezeigt)
            liste += (gesehen.empty() ? "" : ", ") + namen[k];
        gesehen.push_back(namen[k]);
    }
    if (gesehen.size() > kGezeigt)
        liste += ", ...";
    return std::to_string(gesehen.size()) + " " + (gesehen.size() == 1 ? eines : wovon) + " (" + liste + ")";
}

// The upper triangle of a symmetric, diagonal or sparse symmetric matrix
// column by column, true values.
void Dreieck(const matrix* m, std::vector<int>* p, std::vector<int>* i, std::vector<double>* x)
{
    const int n = m->rows;
    p->assign(1, 0);
    i->clear();
    x->clear();
    std::vector<std::vector<std::pair<int, double>>> spalten(static_cast<std::size_t>(n));
    if (m->type == DIAG_TYP) {
        for (int c = 0; c < n; ++c)
            spalten[c].emplace_back(c, m->factor * m->Get(m, c, c));
    } else if (is_sparse_kind(m->type)) {
        for (int r = 0; r < n; ++r) {
            const zeile& z = m->rowtab[r];
            const sparse_entry* e = sparse_row(z);
            for (int k = 0; k < z.count; ++k)
                if (e[k].col >= r)
                    spalten[e[k].col].emplace_back(r, m->factor * e[k].value);
        }
    } else {
        for (int c = 0; c < n; ++c)
            for (int r = 0; r <= c; ++r)
                spalten[c].emplace_back(r, m->factor * m->Get(m, r, c));
    }
    for (int c = 0; c < n; ++c) {
        auto& sp = spalten[c];
        std::sort(sp.begin(), sp.end());
        bool diagonal = false;
        for (const auto& e : sp) {
            if (e.second == 0.0 && e.first != c)
                continue;
            diagonal = diagonal || e.first == c;
            i->push_back(e.first);
            x->push_back(e.second);
        }
        if (!diagonal) {
            i->push_back(c);
            x->push_back(0.0);
        }
        p->push_back(static_cast<int>(i->size()));
    }
}

// The condition of row k as its line of the input gives it.
std::string BedingungsName(int k)
{
    const beding& b = Bed[k];
    FindRec(&BKlasse, b.typ);
    const char* kinds = BTyp[BKLASSE.btyp].argKinds;
    const std::size_t n = std::strlen(kinds);
    std::string name = "Zeile " + std::to_string(b.line) + ": " + GetNameP(b.typ);
    for (int a = 0; a < b.nargs; ++a)
        name += std::string(" ") + (static_cast<std::size_t>(a) < n && kinds[a] == '1' ? GetNameP(b.args[a])
                                                                                      : GetName(b.args[a]));
    return name;
}

// An observation as its line of the input gives it: the line, the class
// and the points and sets of its slots.
std::string BeobachtungsName(const mwert& obs)
{
    FindRec(&Klasse, obs.klasse);
    const typ& t = Typ[KLASSE.typ];
    std::string name = "Zeile " + std::to_string(obs.line) + ": " + GetNameP(obs.klasse);
    for (int s = 0; s < t.slots && s < kMaxSlots; ++s) {
        if (t.slotKinds[s] == '0' && obs.pt[s] >= 0)
            name += std::string(" ") + GetName(obs.pt[s]);
        else if (t.slotKinds[s] == '1' && obs.pt[s] >= 0)
            name += std::string(" ") + GetNameP(obs.pt[s]);
    }
    return name;
}

}  // namespace

Defekt NullRaum(int n, const std::vector<int>& p, const std::vector<int>& i, const std::vector<double>& x)
{
    Defekt d;
    d.entlang.assign(static_cast<std::size_t>(n), 0);
    const std::vector<Teil> teile = Teile(n, p, i, x);
    // the bound of the inversion's pivots, then looser ones should the
    // decomposition here (scaled, in another order) find the rank full
    const double toleranzen[] = {kPivotRelativ * n * mach_eps, 1e-10, 1e-8};
    for (double tol : toleranzen) {
        if (tol < toleranzen[0])
            continue;
        for (const Teil& t : teile) {
            const Vektoren z = static_cast<int>(t.zeilen.size()) <= kDichtBis ? DichterNullraum(t, tol)
                                                                              : DuennerNullraum(t, tol);
            if (z.empty())
                continue;
            d.anzahl += static_cast<int>(z.size());
            Markiere(t, z, &d);
        }
        if (d.anzahl > 0)
            break;
    }
    return d;
}

Defekt NichtPositiv(int n, const std::vector<int>& p, const std::vector<int>& i, const std::vector<double>& x)
{
    Defekt d;
    d.entlang.assign(static_cast<std::size_t>(n), 0);
    const double tol = kPivotRelativ * n * mach_eps;
    for (const Teil& t : Teile(n, p, i, x)) {
        if (static_cast<int>(t.zeilen.size()) <= kDichtBis) {
            // the pivoted decomposition stops at the first pivot that is not
            // positive; the columns it leaves span where the part fails
            const Vektoren z = DichterNullraum(t, tol);
            if (z.empty())
                continue;
            d.anzahl += static_cast<int>(z.size());
            Markiere(t, z, &d);
        } else if (!FaktorisierbarSparse(t, tol)) {
            ++d.anzahl;
            for (int r : t.zeilen)
                d.entlang[static_cast<std::size_t>(r)] = 1;
        }
    }
    return d;
}

std::vector<std::string> NamenDerUnbekannten()
{
    std::vector<std::string> namen(static_cast<std::size_t>(anz_ubk > 0 ? anz_ubk : 0));
    static const char* const kLage[] = {"x", "y"};
    static const char* const kHoehe[] = {"H"};
    static const char* const kRaum[] = {"X", "Y", "Z"};
    static const char* const kStand[] = {"o", "i"};
    JederSatz(&PunktListe, PKT, [&](const punkt& r) { Benenne(&namen, r.x0nr, 2, GetName(r.id), kLage); });
    JederSatz(&HoehenListe, HOEHE, [&](const hoehe& r) { Benenne(&namen, r.x0nr, 1, GetName(r.id), kHoehe); });
    JederSatz(&PunktXYZListe, PKTXYZ, [&](const pktxyz& r) { Benenne(&namen, r.x0nr, 3, GetName(r.id), kRaum); });
    JederSatz(&Systeme, SYSTEM, [&](const sys& r) {
        db store = r.store;
        JederSatz(&store, PKTXYZ, [&](const pktxyz& q) { Benenne(&namen, q.x0nr, 3, GetName(q.id), kRaum); });
    });
    JederSatz(&StdPkte, STD, [&](const stdpkt& r) { Benenne(&namen, r.x0nr, 2, GetName(r.id), kStand); });
    JederSatz(&Parameter, PARAM, [&](const _para& r) { Benenne(&namen, r.x0nr, r.n, GetNameP(r.id), nullptr); });
    JederSatz(&Transformation, TRANS,
              [&](const trans& r) { Benenne(&namen, r.x0nr, r.isAffin ? 12 : 7, GetName(r.id), nullptr); });
    JederSatz(&Ellipsoide, ELL, [&](const ell& r) { Benenne(&namen, r.x0nr, 2, GetName(r.id), nullptr); });
    JederSatz(&Cameras, CAMERA,
              [&](const camera& r) { Benenne(&namen, r.x0nr, kCameraValues, GetNameP(r.id), nullptr); });
    JederSatz(&PolyApproxe, POLYAPPROX,
              [&](const polyapprox& r) { Benenne(&namen, r.x0nr, r.count, GetNameP(r.id), nullptr); });
    return namen;
}

std::string DefektText(const Defekt& d, const std::vector<int>& unbekannte)
{
    if (d.anzahl == 0)
        return std::string();
    const std::vector<std::string> alle = NamenDerUnbekannten();
    std::vector<std::string> namen;
    for (int u : unbekannte)
        namen.push_back(u >= 0 && u < static_cast<int>(alle.size()) && !alle[u].empty()
                            ? alle[u]
                            : "Unbekannte " + std::to_string(u + 1));
    return "; Defekt " + std::to_string(d.anzahl) + " in " + Liste(d, "Unbekannten", "Unbekannten", namen);
}

void InvertiereBedingungen(matrix* q22)
{
    std::vector<int> p, i;
    std::vector<double> x;
    Dreieck(q22, &p, &i, &x);
    double watch;
    TimeStart(&watch);
    const bool regulaer = invsym_pivot(q22);
    q22->factor = 1.0 / q22->factor;
    gInverseTime += TimeStop(&watch);
    if (regulaer)
        return;
    // A2 Q00 A2' is singular when rows of A2 depend on one another: two
    // conditions that say the same, or one that others imply.
    const int c = q22->rows;
    const Defekt d = NullRaum(c, p, i, x);
    std::string text;
    if (d.anzahl > 0) {
        std::vector<std::string> namen;
        for (int k = 0; k < c; ++k)
            namen.push_back(BedingungsName(k));
        text = "; Defekt " + std::to_string(d.anzahl) + " in " +
               Liste(d, "abhaengigen Bedingung", "abhaengigen Bedingungen", namen);
    }
    Znum = -1;
    ExitErrorMit(2, text);
}

void PruefeKofaktoren(const matrix* Qll, const std::vector<int>& position)
{
    const int n = Qll->rows;
    if (Qll->type == DIAG_TYP) {
        bool positiv = true;
        for (int j = 0; j < n && positiv; ++j)
            positiv = Qll->factor * Qll->Get(Qll, j, j) > 0.0;
        if (positiv)
            return;
    }
    std::vector<int> p, i;
    std::vector<double> x;
    Dreieck(Qll, &p, &i, &x);
    const Defekt d = NichtPositiv(n, p, i, x);
    if (d.anzahl == 0)
        return;
    std::vector<int> gesucht;
    for (int r = 0; r < n && r < static_cast<int>(position.size()); ++r)
        if (d.entlang[static_cast<std::size_t>(r)])
            gesucht.push_back(position[static_cast<std::size_t>(r)]);
    std::sort(gesucht.begin(), gesucht.end());
    std::vector<std::string> namenDerStelle(gesucht.size());
    int stelle = 0;
    for (int r = FirstRec(&MWerte); r; r = NextRec(&MWerte), ++stelle) {
        const auto it = std::lower_bound(gesucht.begin(), gesucht.end(), stelle);
        if (it == gesucht.end() || *it != stelle)
            continue;
        ReadRec(&MWerte);
        const mwert obs = MW;
        namenDerStelle[static_cast<std::size_t>(it - gesucht.begin())] = BeobachtungsName(obs);
    }
    std::vector<std::string> namen(static_cast<std::size_t>(n));
    for (int r = 0; r < n && r < static_cast<int>(position.size()); ++r) {
        const auto it = std::lower_bound(gesucht.begin(), gesucht.end(), position[static_cast<std::size_t>(r)]);
        if (d.entlang[static_cast<std::size_t>(r)] && it != gesucht.end())
            namen[static_cast<std::size_t>(r)] = namenDerStelle[static_cast<std::size_t>(it - gesucht.begin())];
    }
    Znum = -1;
    ExitErrorMit(2, "; Kofaktoren nicht positiv definit in " + Liste(d, "Beobachtung", "Beobachtungen", namen));
}

void SingulaerSparse(int n, const std::vector<int>& p, const std::vector<int>& i, const std::vector<double>& x,
                     const std::vector<int>& unbekannte)
{
    const Defekt d = NullRaum(n, p, i, x);
    // the line last read is not the cause
    Znum = -1;
    ExitErrorMit(2, DefektText(d, unbekannte));
}

void SingulaerDicht(const matrix* m)
{
    const int n = m->rows;
    std::vector<int> p(1, 0), i;
    std::vector<double> x;
    for (int c = 0; c < n; ++c) {
        for (int r = 0; r <= c; ++r) {
            const double v = m->factor * m->Get(m, r, c);
            if (v != 0.0 || r == c) {
                i.push_back(r);
                x.push_back(v);
            }
        }
        p.push_back(static_cast<int>(i.size()));
    }
    std::vector<int> unbekannte(n);
    std::iota(unbekannte.begin(), unbekannte.end(), 0);
    SingulaerSparse(n, p, i, x, unbekannte);
}
