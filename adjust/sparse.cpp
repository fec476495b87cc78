// Sparse normal equations: assembly from the design matrix, CHOLMOD
// factorisation with a reused symbolic analysis, the selected inverse on the
// pattern of the factor, column solves, and the free-network datum by the
// similarity transformation of a minimal datum.
//
// The cofactors are held as Qxx = Q0 + X K X': Q0 is the inverse of the
// normal matrix reduced by the held unknowns (zero in their rows and
// columns), X a few dense columns over all unknowns and K a small symmetric
// matrix. For a free network with the null space G of N (the datum columns
// over all unknowns, G = [-Nr^-1 Nrh; I] from the held unknowns) and the
// datum B, S = I - G (B'G)^-1 B' carries Q0 over to S Q0 S', and
// (N + B B')^-1 = S Q0 S' + G (B'G)^-1 (G'B)^-1 G', the matrix the dense path
// inverts; conditions and the final datum correction Q - (Q B)(Q B)' add
// their columns to X.
#include "adjust/sparse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <unordered_map>
#include <utility>

#include <cholmod.h>
#include <omp.h>

#include "MAT/inverse.h"
#include "adjust/defekt.h"
#include "adjust/matutil.h"
#include "support/alloc.h"
#include "support/messages.h"
#include "support/util.h"

#ifdef GELVO_OPENBLAS
extern "C" void openblas_set_num_threads(int);
#endif

// The BLAS and LAPACK that CHOLMOD's supernodal factorisation calls.
extern "C" {
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc);
void dsymm_(const char* side, const char* uplo, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* b, const int* ldb, const double* beta, double* c, const int* ldc);
void dtrsm_(const char* side, const char* uplo, const char* ta, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info);
}

namespace {

// Below about 200 unknowns the dense inversion is as fast as the
// factorisation with its selected inverse (bench/adjust/grid_bench.py).
constexpr int kSparseAbStandard = 200;

int SparseAbStart()
{
    const char* s = std::getenv("GELVOSPARSE");
    if (s == nullptr || *s == '\0')
        return kSparseAbStandard;
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (*end != '\0' || v < 0)
        return kSparseAbStandard;
    return v > 2000000000L ? 2000000000 : static_cast<int>(v);
}

using Spalten = std::vector<std::vector<double>>;  // dense columns over the unknowns

// The upper triangle of a symmetric matrix, column by column.
struct Csc {
    int n = 0;
    std::vector<int> p{0}, i;
    std::vector<double> x;
};

struct Zustand {
    cholmod_common cm{};
    bool started = false;
    cholmod_factor* L = nullptr;  // numeric factor of the reduced normal matrix
    // a numeric factor for the solves once the selected inverse has taken
    // the place of L's values (made on the first solve after it)
    cholmod_factor* Lneu = nullptr;
    // the reduced normal matrix in the pattern the symbolic analysis was
    // made for, kept from pass to pass: each factorisation writes only its
    // values
    cholmod_sparse* S = nullptr;
    std::vector<int> fest;        // held unknowns of that analysis

    Csc N;                  // normal matrix over all unknowns (upper triangle)
    int u = 0;
    std::vector<int> red;   // unknown -> index in the reduced system, -1 held
    int nr = 0;

    // selected inverse on the pattern of the factor, in its order
    bool zFertig = false, zBrauchbar = false;
    bool imFaktor = false;  // L holds the selected inverse instead of the factor
    AuswahlInverse z;       // from a simplicial factor
    std::vector<int> pinv, superVon;  // from a supernodal one: order, column -> supernode

    Spalten X, Y;  // Qxx = Q0 + sum over a of Y[a] X[a]' with Y = X K

    std::unordered_map<int, std::vector<double>> cache;  // columns of Q0

    ~Zustand() { Frei(); }
    void Frei()
    {
        VergissQ();
        if (L != nullptr)
            cholmod_free_factor(&L, &cm);
        if (S != nullptr)
            cholmod_free_sparse(&S, &cm);
        if (started)
            cholmod_finish(&cm);
        started = false;
        fest.clear();
        VergissQ();
    }
    void VergissQ()
    {
        zFertig = zBrauchbar = false;
        if (Lneu != nullptr)
            cholmod_free_factor(&Lneu, &cm);
        imFaktor = false;
        z = AuswahlInverse();
        pinv.clear();
        superVon.clear();
        X.clear();
        Y.clear();
        cache.clear();
    }
};

Zustand z;

constexpr std::size_t kCacheDoubles = std::size_t(1) << 25;  // 256 MB of columns

void Start()
{
    if (z.started)
        return;
    cholmod_start(&z.cm);
    SparseCommon(&z.cm);
    z.started = true;
}

void PruefeStatus()
{
    if (z.cm.status == CHOLMOD_OUT_OF_MEMORY || z.cm.status == CHOLMOD_TOO_LARGE)
        TestPointer(nullptr, 0);
    if (z.cm.status < 0)
        ExitError(2);
}

// The upper triangle of A P A' and A P l, every sum in observation order as
// the dense product forms it.
void Assemble(matrix* A, matrix* P, matrix* l, matrix* kn)
{
    const int u = A->rows, n = A->cols;
    const SpaltenBlock obs = SpaltenBlockVon(A);
    std::vector<double> p(n), lv(n);
    for (int j = 0; j < n; ++j) {
        p[j] = Wert(P, j, j);
        lv[j] = Wert(l, j, 0);
    }
    MatInit(kn, NORM_TYP, u, 1, 1.0);
    Csc& N = z.N;
    const std::size_t voriges = N.i.size();  // the pattern stays as a rule
    N = Csc();
    N.n = u;
    N.p.reserve(static_cast<std::size_t>(u) + 1);
    N.i.reserve(voriges);
    N.x.reserve(voriges);
    std::vector<double> w(u, 0.0);
    std::vector<char> mark(u, 0);
    std::vector<int> touched;
    for (int b = 0; b < u; ++b) {
        touched.clear();
        const zeile& zb = A->rowtab[b];
        const sparse_entry* eb = sparse_row(zb);
        double nb = 0.0;
        for (int t = 0; t < zb.count; ++t) {
            const int c = eb[t].col;
            const double abc = A->factor * eb[t].value;
            for (const auto& e : obs[c]) {
                if (e.first > b)
                    break;
                const double r = p[c] * e.second;
                if (std::fabs(r) < mach_eps)
                    continue;
                if (!mark[e.first]) {
                    mark[e.first] = 1;
                    touched.push_back(e.first);
                }
                w[e.first] += r * abc;
                if (e.first == b)
                    nb += lv[c] * r;
            }
        }
        std::sort(touched.begin(), touched.end());
        for (int a : touched) {
            N.i.push_back(a);
            N.x.push_back(w[a]);
            w[a] = 0.0;
            mark[a] = 0;
        }
        N.p.push_back(static_cast<int>(N.i.size()));
        kn->Put(kn, b, 0, nb);
    }
}

// N(a, b) from the upper triangle; 0 where it holds no entry.
double NWert(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    const auto first = z.N.i.begin() + z.N.p[b], last = z.N.i.begin() + z.N.p[b + 1];
    const auto it = std::lower_bound(first, last, a);
    return it != last && *it == a ? z.N.x[it - z.N.i.begin()] : 0.0;
}

// Column h of N over all unknowns.
std::vector<double> NSpalte(int h)
{
    std::vector<double> col(z.u, 0.0);
    for (int k = z.N.p[h]; k < z.N.p[h + 1]; ++k)
        col[z.N.i[k]] = z.N.x[k];
    for (int b = h + 1; b < z.u; ++b)
        col[b] = NWert(h, b);
    return col;
}

// Unknowns to hold for a minimal datum: a pivoted Gram-Schmidt over the rows
// of B picks d unknowns whose rows of B are as independent as possible.
// Fewer than d when the columns of B are dependent.
std::vector<int> WaehleFest(const Eintraege& datum, int u)
{
    const int d = static_cast<int>(datum.size());
    std::vector<std::vector<double>> rows(u);
    std::vector<int> kandidaten;
    for (int t = 0; t < d; ++t)
        for (const auto& e : datum[t]) {
            if (rows[e.first].empty()) {
                rows[e.first].assign(d, 0.0);
                kandidaten.push_back(e.first);
            }
            rows[e.first][t] = e.second;
        }
    std::sort(kandidaten.begin(), kandidaten.end());
    std::vector<std::vector<double>> basis;
    std::vector<int> fest;
    for (int step = 0; step < d; ++step) {
        int best = -1;
        double bestNorm = 0.0;
        std::vector<double> bestRest;
        for (int k : kandidaten) {
            if (std::find(fest.begin(), fest.end(), k) != fest.end())
                continue;
            std::vector<double> rest = rows[k];
            for (const auto& q : basis) {
                double s = 0.0;
                for (int t = 0; t < d; ++t)
                    s += q[t] * rows[k][t];
                for (int t = 0; t < d; ++t)
                    rest[t] -= s * q[t];
            }
            double norm = 0.0;
            for (double r : rest)
                norm += r * r;
            if (norm > bestNorm) {
                bestNorm = norm;
                best = k;
                bestRest = rest;
            }
        }
        if (best < 0 || bestNorm < 1e-20)
            break;
        const double s = 1.0 / std::sqrt(bestNorm);
        for (double& r : bestRest)
            r *= s;
        basis.push_back(bestRest);
        fest.push_back(best);
    }
    std::sort(fest.begin(), fest.end());
    return fest;
}

// The reduced normal matrix (held unknowns struck out) in the pattern of the
// last analysis when it fits in it, so that the symbolic analysis is reused.
Csc Reduziert()
{
    Csc R;
    R.n = z.nr;
    for (int b = 0; b < z.u; ++b) {
        if (z.red[b] < 0)
            continue;
        for (int k = z.N.p[b]; k < z.N.p[b + 1]; ++k)
            if (z.red[z.N.i[k]] >= 0) {
                R.i.push_back(z.red[z.N.i[k]]);
                R.x.push_back(z.N.x[k]);
            }
        R.p.push_back(static_cast<int>(R.i.size()));
    }
    return R;
}

// R in the pattern of P (explicit zeros where R has no entry); false when R
// has an entry outside P.
bool InMuster(const Csc& R, const Csc& P, Csc* out)
{
    if (R.n != P.n)
        return false;
    out->n = P.n;
    out->p = P.p;
    out->i = P.i;
    out->x.assign(P.i.size(), 0.0);
    for (int c = 0; c < R.n; ++c) {
        int q = P.p[c];
        for (int k = R.p[c]; k < R.p[c + 1]; ++k) {
            while (q < P.p[c + 1] && P.i[q] < R.i[k])
                ++q;
            if (q == P.p[c + 1] || P.i[q] != R.i[k])
                return false;
            out->x[q] = R.x[k];
        }
    }
    return true;
}

// The pattern of P with that of R added (rows of each column in increasing
// order, no values).
Csc Vereinigung(const Csc& P, const Csc& R)
{
    Csc U;
    U.n = P.n;
    for (int c = 0; c < P.n; ++c) {
        std::set_union(P.i.begin() + P.p[c], P.i.begin() + P.p[c + 1], R.i.begin() + R.p[c],
                       R.i.begin() + R.p[c + 1], std::back_inserter(U.i));
        U.p.push_back(static_cast<int>(U.i.size()));
    }
    return U;
}

// The reduced normal matrix (held unknowns struck out) into the values of
// S, which holds the pattern of the last analysis (explicit zeros where the
// matrix has no entry); false when the matrix has an entry outside it.
bool InAnalyse(cholmod_sparse* S)
{
    const int* Sp = static_cast<const int*>(S->p);
    const int* Si = static_cast<const int*>(S->i);
    double* Sx = static_cast<double*>(S->x);
    std::fill(Sx, Sx + Sp[S->ncol], 0.0);
    int c = 0;
    for (int b = 0; b < z.u; ++b) {
        if (z.red[b] < 0)
            continue;
        int q = Sp[c];
        for (int k = z.N.p[b]; k < z.N.p[b + 1]; ++k) {
            const int r = z.red[z.N.i[k]];
            if (r < 0)
                continue;
            while (q < Sp[c + 1] && Si[q] < r)
                ++q;
            if (q == Sp[c + 1] || Si[q] != r)
                return false;
            Sx[q] = z.N.x[k];
        }
        ++c;
    }
    return true;
}

// The pattern of S without its values.
Csc MusterVon(const cholmod_sparse* S)
{
    const int* Sp = static_cast<const int*>(S->p);
    const int* Si = static_cast<const int*>(S->i);
    Csc P;
    P.n = static_cast<int>(S->ncol);
    P.p.assign(Sp, Sp + S->ncol + 1);
    P.i.assign(Si, Si + Sp[S->ncol]);
    return P;
}

// The first pivot D(j) of the factor (L(j, j) squared in the LL' form), in
// the factor's order, that fails the test of the dense inversion against
// the diagonal of its own unknown in the factored matrix M, or the column
// L->minor at which CHOLMOD stopped on a pivot that is not positive; -1 when
// every pivot passes. The failing pivot is given in *pivot.
int SchwachePivot(const cholmod_factor* F, const std::vector<double>& diagM, double* pivot)
{
    const double* x = static_cast<const double*>(F->x);
    const int* perm = static_cast<const int*>(F->Perm);
    std::vector<double> D(F->n);
    if (F->is_super) {
        const int* super = static_cast<const int*>(F->super);
        const int* pi = static_cast<const int*>(F->pi);
        const int* px = static_cast<const int*>(F->px);
        for (std::size_t s = 0; s < F->nsuper; ++s) {
            const int k1 = super[s], k2 = super[s + 1], nsrow = pi[s + 1] - pi[s];
            for (int j = k1; j < k2; ++j) {
                const double l = x[px[s] + (j - k1) * nsrow + (j - k1)];
                D[j] = l * l;
            }
        }
    } else {
        const int* p = static_cast<const int*>(F->p);
        for (std::size_t j = 0; j < F->n; ++j)
            D[j] = F->is_ll ? x[p[j]] * x[p[j]] : x[p[j]];
    }
    const std::size_t gebildet = std::min(F->n, static_cast<std::size_t>(F->minor));
    for (std::size_t j = 0; j < gebildet; ++j) {
        const double a = diagM[static_cast<std::size_t>(perm[j])];
        if (!(D[j] > 0.0 && PivotTauglich(D[j], a, static_cast<int>(F->n)))) {
            *pivot = D[j];
            return static_cast<int>(j);
        }
    }
    if (gebildet < F->n) {
        *pivot = 0.0;
        return static_cast<int>(gebildet);
    }
    return -1;
}

// The diagonal of an upper triangle held column by column.
std::vector<double> Diagonale(const cholmod_sparse* M)
{
    const int* p = static_cast<const int*>(M->p);
    const int* i = static_cast<const int*>(M->i);
    const double* x = static_cast<const double*>(M->x);
    std::vector<double> d(M->ncol, 0.0);
    for (std::size_t c = 0; c < M->ncol; ++c)
        for (int k = p[c]; k < p[c + 1]; ++k)
            if (static_cast<std::size_t>(i[k]) == c)
                d[c] = x[k];
    return d;
}

// Message 2 naming what the reduced normal matrix leaves undetermined.
[[noreturn]] void Singulaer()
{
    const Csc R = Reduziert();
    std::vector<int> unbekannte(static_cast<std::size_t>(R.n));
    for (int k = 0; k < z.u; ++k)
        if (z.red[k] >= 0)
            unbekannte[static_cast<std::size_t>(z.red[k])] = k;
    SingulaerSparse(R.n, R.p, R.i, R.x, unbekannte);
}

// An upper triangle as CHOLMOD's symmetric sparse matrix.
cholmod_sparse* AlsCholmod(const Csc& M)
{
    cholmod_sparse* S =
        cholmod_allocate_sparse(M.n, M.n, M.i.size(), 1, 1, 1, CHOLMOD_REAL, &z.cm);
    PruefeStatus();
    std::copy(M.p.begin(), M.p.end(), static_cast<int*>(S->p));
    std::copy(M.i.begin(), M.i.end(), static_cast<int*>(S->i));
    std::copy(M.x.begin(), M.x.end(), static_cast<double*>(S->x));
    return S;
}

// Factors the reduced normal matrix; a singular one ends the run with
// message 2 unless abbruch is false, which returns false instead.
bool Faktorisiere(const std::vector<int>& fest, bool abbruch)
{
    const bool gleich = z.L != nullptr && z.S != nullptr && fest == z.fest && static_cast<int>(z.S->ncol) == z.nr;
    const bool wieder = gleich && InAnalyse(z.S);
    std::vector<int> ordnung;
    if (!wieder) {
        Csc R = Reduziert();
        Csc M;
        if (gleich) {
            // The pattern grew by sums that were exactly zero in an earlier
            // pass (a coefficient that vanished at points in line): the
            // order found stays, and the union of both patterns holds every
            // later pass as well.
            const int* perm = static_cast<const int*>(z.L->Perm);
            ordnung.assign(perm, perm + z.L->n);
            InMuster(R, Vereinigung(MusterVon(z.S), R), &M);
        } else {
            M = std::move(R);
        }
        if (z.L != nullptr)
            cholmod_free_factor(&z.L, &z.cm);
        if (z.S != nullptr)
            cholmod_free_sparse(&z.S, &z.cm);
        z.S = AlsCholmod(M);
    }
    cholmod_sparse* S = z.S;
    const double* Sx = static_cast<const double*>(S->x);
    const std::size_t nz = static_cast<std::size_t>(static_cast<const int*>(S->p)[S->ncol]);
    for (std::size_t k = 0; k < nz; ++k)
        if (!std::isfinite(Sx[k]))
            ExitError(2);
    const std::vector<double> diagM = Diagonale(S);
    double watch;
    TimeStart(&watch);
    if (!wieder) {
        z.cm.supernodal = z.nr >= gSupernodalAb ? CHOLMOD_SUPERNODAL : CHOLMOD_SIMPLICIAL;
        if (!ordnung.empty()) {
            const int methoden = z.cm.nmethods, erste = z.cm.method[0].ordering;
            z.cm.nmethods = 1;
            z.cm.method[0].ordering = CHOLMOD_GIVEN;
            z.L = cholmod_analyze_p(S, ordnung.data(), nullptr, 0, &z.cm);
            z.cm.nmethods = methoden;
            z.cm.method[0].ordering = erste;
        } else {
            z.L = cholmod_analyze(S, &z.cm);
            if (z.L == nullptr && z.cm.status == CHOLMOD_NOT_INSTALLED) {
                z.cm.nmethods = 1;  // a CHOLMOD built without METIS
                z.L = cholmod_analyze(S, &z.cm);
            }
        }
        PruefeStatus();
        ++gSparseAnalysen;
        z.fest = fest;
    }
    const double analyse = TimeStop(&watch);
    TimeStart(&watch);
    cholmod_factorize(S, z.L, &z.cm);
    // CHOLMOD's own steps apart, the measure of everything around them
    const double numerisch = TimeStop(&watch);
    if (wieder)
        Meldung("[cholmod_factorize %.3lf s]", numerisch / 1e6);
    else
        Meldung("[cholmod_analyze %.3lf s, cholmod_factorize %.3lf s]", analyse / 1e6, numerisch / 1e6);
    PruefeStatus();
    // A pivot that is rounding noise beside the diagonal of its unknown
    // makes the matrix singular, as in the dense inversion.
    double pivot = 0.0;
    const int schwach = SchwachePivot(z.L, diagM, &pivot);
    if (schwach >= 0) {
        Meldung("[Pivot=%lf bei i=%d]", pivot, schwach);
        if (abbruch)
            Singulaer();
        return false;
    }
    return true;
}

// N := N + a A2'A2 on the upper triangle, the pattern growing as needed.
void AddiereBedingungen(const Eintraege& bed, double a)
{
    std::vector<std::vector<std::pair<int, double>>> extra(static_cast<std::size_t>(z.u));
    for (const auto& row : bed)
        for (const auto& e : row)
            for (const auto& f : row)
                if (e.first <= f.first)
                    extra[static_cast<std::size_t>(f.first)].emplace_back(e.first, a * e.second * f.second);
    Csc N;
    N.n = z.N.n;
    for (int b = 0; b < z.u; ++b) {
        auto& col = extra[static_cast<std::size_t>(b)];
        for (int k = z.N.p[b]; k < z.N.p[b + 1]; ++k)
            col.emplace_back(z.N.i[k], z.N.x[k]);
        std::sort(col.begin(), col.end(),
                  [](const std::pair<int, double>& x, const std::pair<int, double>& y) { return x.first < y.first; });
        for (std::size_t k = 0; k < col.size(); ++k) {
            if (k > 0 && col[k].first == col[k - 1].first) {
                N.x.back() += col[k].second;
                continue;
            }
            N.i.push_back(col[k].first);
            N.x.push_back(col[k].second);
        }
        N.p.push_back(static_cast<int>(N.i.size()));
    }
    z.N = std::move(N);
}

// The numeric factor for solves: L, or once the selected inverse has taken
// its place a copy of it factored anew from the same matrix.
cholmod_factor* Loeser()
{
    if (!z.imFaktor)
        return z.L;
    if (z.Lneu == nullptr) {
        // z.S holds the matrix of the last factorisation
        z.Lneu = cholmod_copy_factor(z.L, &z.cm);
        PruefeStatus();
        cholmod_factorize(z.S, z.Lneu, &z.cm);
        PruefeStatus();
    }
    return z.Lneu;
}

// Q0 times each of the vectors (over all unknowns), by solves with the factor.
Spalten Q0Mal(const Spalten& ys)
{
    Spalten out(ys.size(), std::vector<double>(z.u, 0.0));
    if (z.nr == 0)
        return out;
    constexpr std::size_t kBlock = 32;
    for (std::size_t first = 0; first < ys.size(); first += kBlock) {
        const std::size_t k = std::min(kBlock, ys.size() - first);
        cholmod_dense* Bd = cholmod_allocate_dense(z.nr, k, z.nr, CHOLMOD_REAL, &z.cm);
        PruefeStatus();
        double* bx = static_cast<double*>(Bd->x);
        for (std::size_t c = 0; c < k; ++c)
            for (int a = 0; a < z.u; ++a)
                if (z.red[a] >= 0)
                    bx[c * z.nr + z.red[a]] = ys[first + c][a];
        cholmod_dense* Xd = cholmod_solve(CHOLMOD_A, Loeser(), Bd, &z.cm);
        cholmod_free_dense(&Bd, &z.cm);
        PruefeStatus();
        const double* xx = static_cast<const double*>(Xd->x);
        for (std::size_t c = 0; c < k; ++c)
            for (int a = 0; a < z.u; ++a)
                if (z.red[a] >= 0)
                    out[first + c][a] = xx[c * z.nr + z.red[a]];
        cholmod_free_dense(&Xd, &z.cm);
    }
    return out;
}

// The current Qxx = Q0 + Y X' times each of the vectors.
Spalten QMal(const Spalten& ys)
{
    Spalten out = Q0Mal(ys);
    for (std::size_t c = 0; c < ys.size(); ++c)
        for (std::size_t a = 0; a < z.X.size(); ++a) {
            double s = 0.0;
            for (int k = 0; k < z.u; ++k)
                s += z.X[a][k] * ys[c][k];
            if (s != 0.0)
                for (int k = 0; k < z.u; ++k)
                    out[c][k] += s * z.Y[a][k];
        }
    return out;
}

// Adds the columns cols with the symmetric block Kb to Qxx = Q0 + X K X'.
void AddTerm(const Spalten& cols, const std::vector<std::vector<double>>& Kb)
{
    for (std::size_t a = 0; a < cols.size(); ++a) {
        std::vector<double> y(z.u, 0.0);
        for (std::size_t b = 0; b < cols.size(); ++b)
            if (Kb[a][b] != 0.0)
                for (int k = 0; k < z.u; ++k)
                    y[k] += Kb[a][b] * cols[b][k];
        z.X.push_back(cols[a]);
        z.Y.push_back(std::move(y));
    }
}

// The inverse of a small dense matrix by Gauss-Jordan with row pivots; false
// when it is singular.
bool Invertiere(std::vector<std::vector<double>>* m)
{
    auto& a = *m;
    const int d = static_cast<int>(a.size());
    std::vector<std::vector<double>> inv(d, std::vector<double>(d, 0.0));
    for (int t = 0; t < d; ++t)
        inv[t][t] = 1.0;
    for (int c = 0; c < d; ++c) {
        int piv = c;
        for (int r = c + 1; r < d; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[piv][c]))
                piv = r;
        if (!(std::fabs(a[piv][c]) > 1e-300))
            return false;
        std::swap(a[c], a[piv]);
        std::swap(inv[c], inv[piv]);
        const double s = 1.0 / a[c][c];
        for (int k = 0; k < d; ++k) {
            a[c][k] *= s;
            inv[c][k] *= s;
        }
        for (int r = 0; r < d; ++r)
            if (r != c && a[r][c] != 0.0) {
                const double f = a[r][c];
                for (int k = 0; k < d; ++k) {
                    a[r][k] -= f * a[c][k];
                    inv[r][k] -= f * inv[c][k];
                }
            }
    }
    a = inv;
    return true;
}

// The selected inverse of the reduced normal matrix on the pattern of its
// factor (computed on the first request of a cofactor).
void BerechneAuswahl()
{
    z.zFertig = true;
    z.zBrauchbar = false;
    if (z.nr == 0)
        return;
    double watch;
    TimeStart(&watch);
    Meldung("%-25s", "\nQxx (Muster von L)");
    if (z.L->is_super) {
        // in place of the factor, which the solves no longer need as a rule
        z.imFaktor = true;
        z.zBrauchbar = SelektiveInverseImFaktor(z.L, &z.pinv, &z.superVon);
    } else {
        z.zBrauchbar = SelektiveInverse(z.L, &z.z);
    }
    const double t = TimeStop(&watch);
    gInverseTime += t;
    Meldung("(%.3lf sec)", t / 1e6);
}

// Column j of Q0 over all unknowns, from the cache or a solve.
const std::vector<double>& Q0Spalte(int j)
{
    auto it = z.cache.find(j);
    if (it != z.cache.end())
        return it->second;
    if (z.cache.size() * static_cast<std::size_t>(z.u) > kCacheDoubles)
        z.cache.clear();
    Spalten e(1, std::vector<double>(z.u, 0.0));
    e[0][j] = 1.0;
    return z.cache.emplace(j, std::move(Q0Mal(e)[0])).first->second;
}

double Q0Wert(int i, int j)
{
    const int ri = z.red[i], rj = z.red[j];
    if (ri < 0 || rj < 0)
        return 0.0;
    if (!z.zFertig)
        BerechneAuswahl();
    if (z.zBrauchbar && z.imFaktor) {
        double q = 0.0;
        if (ImFaktorWert(z.L, z.superVon, z.pinv[ri], z.pinv[rj], &q))
            return q;
    } else if (z.zBrauchbar) {
        const AuswahlInverse& s = z.z;
        int c = s.pinv[ri], r = s.pinv[rj];
        if (c > r)
            std::swap(c, r);
        const auto first = s.zi.begin() + s.zp[c], last = s.zi.begin() + s.zp[c + 1];
        const auto it = std::lower_bound(first, last, r);
        if (it != last && *it == r)
            return s.zx[it - s.zi.begin()];
    }
    return Q0Spalte(j)[i];
}

double QxxGet(const matrix*, int i, int j)
{
    double q = Q0Wert(i, j);
    for (std::size_t a = 0; a < z.X.size(); ++a)
        q += z.Y[a][i] * z.X[a][j];
    return q;
}

std::vector<std::vector<double>> Einheit(int d, double s)
{
    std::vector<std::vector<double>> m(d, std::vector<double>(d, 0.0));
    for (int t = 0; t < d; ++t)
        m[t][t] = s;
    return m;
}

Spalten Dicht(const Eintraege& cols, int u)
{
    Spalten out(cols.size(), std::vector<double>(u, 0.0));
    for (std::size_t t = 0; t < cols.size(); ++t)
        for (const auto& e : cols[t])
            out[t][e.first] += e.second;
    return out;
}

double Skalar(const std::vector<double>& a, const std::vector<double>& b)
{
    double s = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k)
        s += a[k] * b[k];
    return s;
}

}  // namespace

namespace {

// True when the rows of every supernode of F are its own columns in order
// followed by the rows below them in increasing order: the layout the
// selected inverse in place and its look-up rely on.
bool SuperGeordnet(const cholmod_factor* F)
{
    const int* super = static_cast<const int*>(F->super);
    const int* pi = static_cast<const int*>(F->pi);
    const int* Ls = static_cast<const int*>(F->s);
    for (std::size_t s = 0; s < F->nsuper; ++s) {
        const int k1 = super[s], k2 = super[s + 1];
        for (int q = pi[s]; q < pi[s + 1]; ++q) {
            const int c = q - pi[s];
            if (c < k2 - k1 ? Ls[q] != k1 + c : Ls[q] <= Ls[q - 1])
                return false;
        }
    }
    return true;
}

// The recurrences of the supernodal LL' factor on its values x, supernode
// by supernode from the last: for the columns J of a supernode and the rows
// R below them, with U = L(R, J) L(J, J)^-1,
//   Z(R, J) = -Z(R, R) U,   Z(J, J) = (L(J, J) L(J, J)')^-1 - U' Z(R, J),
// where Z(R, R) lies on the pattern of the later supernodes (the pattern of
// a factor is closed) and is gathered from them into a dense block. Every
// step is a dense block operation of the BLAS. x then holds Z on the lower
// triangle of the pattern; false when a row of R is missing from a later
// supernode (x is then neither the factor nor the inverse).
bool SuperInverse(const cholmod_factor* F, double* x, const std::vector<int>& superVon)
{
    const int* super = static_cast<const int*>(F->super);
    const int* pi = static_cast<const int*>(F->pi);
    const int* px = static_cast<const int*>(F->px);
    const int* Ls = static_cast<const int*>(F->s);
    const int ns = static_cast<int>(F->nsuper);
    std::size_t maxr = 0, maxc = 0;
    for (int s = 0; s < ns; ++s) {
        const std::size_t c = static_cast<std::size_t>(super[s + 1] - super[s]);
        maxc = std::max(maxc, c);
        maxr = std::max(maxr, static_cast<std::size_t>(pi[s + 1] - pi[s]) - c);
    }
    std::vector<double> zrr(maxr * maxr), t(maxr * maxc);
    std::vector<int> pos(maxr);
    const double eins = 1.0, minus = -1.0, null = 0.0;
    for (int s = ns - 1; s >= 0; --s) {
        const int k1 = super[s], nscol = super[s + 1] - k1, nsrow = pi[s + 1] - pi[s], r = nsrow - nscol;
        double* lx = x + px[s];
        const int* rows = Ls + pi[s] + nscol;
        if (r > 0) {
            // Z(R, R), lower triangle, column by column from the supernodes
            // that hold those columns
            for (int a = 0; a < r;) {
                const int u = superVon[rows[a]];
                const int u1 = super[u], u2 = super[u + 1], urow = pi[u + 1] - pi[u];
                const int* ulist = Ls + pi[u];
                const double* ux = x + px[u];
                const int* from = ulist + (u2 - u1);
                const int* last = ulist + urow;
                for (int b = a; b < r; ++b) {
                    if (rows[b] < u2) {
                        pos[b] = rows[b] - u1;
                        continue;
                    }
                    from = std::lower_bound(from, last, rows[b]);
                    if (from == last || *from != rows[b])
                        return false;
                    pos[b] = static_cast<int>(from - ulist);
                }
                for (; a < r && rows[a] < u2; ++a) {
                    const double* ucol = ux + static_cast<std::size_t>(rows[a] - u1) * urow;
                    double* zcol = zrr.data() + static_cast<std::size_t>(a) * r;
                    for (int b = a; b < r; ++b)
                        zcol[b] = ucol[pos[b]];
                }
            }
            // U in place of L(R, J), which nothing needs any more
            dtrsm_("R", "L", "N", "N", &r, &nscol, &eins, lx, &nsrow, lx + nscol, &nsrow);
            dsymm_("L", "L", &r, &nscol, &minus, zrr.data(), &r, lx + nscol, &nsrow, &null, t.data(), &r);
        }
        int info = 0;
        dpotri_("L", &nscol, lx, &nsrow, &info);
        if (info != 0)
            return false;
        if (r > 0) {
            dgemm_("T", "N", &nscol, &nscol, &r, &minus, lx + nscol, &nsrow, t.data(), &r, &eins, lx, &nsrow);
            for (int c = 0; c < nscol; ++c)
                std::copy(t.data() + static_cast<std::size_t>(c) * r, t.data() + static_cast<std::size_t>(c + 1) * r,
                          lx + static_cast<std::size_t>(c) * nsrow + nscol);
        }
    }
    return true;
}

std::vector<int> SuperVon(const cholmod_factor* F)
{
    const int* super = static_cast<const int*>(F->super);
    std::vector<int> sv(F->n);
    for (std::size_t s = 0; s < F->nsuper; ++s)
        for (int j = super[s]; j < super[s + 1]; ++j)
            sv[static_cast<std::size_t>(j)] = static_cast<int>(s);
    return sv;
}

std::vector<int> Stelle(const cholmod_factor* F)
{
    const int* perm = static_cast<const int*>(F->Perm);
    std::vector<int> pinv(F->n);
    for (std::size_t k = 0; k < F->n; ++k)
        pinv[static_cast<std::size_t>(perm[k])] = static_cast<int>(k);
    return pinv;
}

}  // namespace

bool SelektiveInverseImFaktor(cholmod_factor* F, std::vector<int>* pinv, std::vector<int>* superVon)
{
    if (!F->is_super || !SuperGeordnet(F))
        return false;
    *pinv = Stelle(F);
    *superVon = SuperVon(F);
    return SuperInverse(F, static_cast<double*>(F->x), *superVon);
}

bool ImFaktorWert(const cholmod_factor* F, const std::vector<int>& superVon, int a, int b, double* q)
{
    if (a < b)
        std::swap(a, b);
    const int* super = static_cast<const int*>(F->super);
    const int* pi = static_cast<const int*>(F->pi);
    const int* px = static_cast<const int*>(F->px);
    const int* Ls = static_cast<const int*>(F->s);
    const int s = superVon[static_cast<std::size_t>(b)];
    const int k1 = super[s], k2 = super[s + 1], nsrow = pi[s + 1] - pi[s];
    int at = a - k1;
    if (a >= k2) {
        const int* first = Ls + pi[s] + (k2 - k1);
        const int* last = Ls + pi[s + 1];
        const int* it = std::lower_bound(first, last, a);
        if (it == last || *it != a)
            return false;
        at = static_cast<int>(it - (Ls + pi[s]));
    }
    *q = static_cast<const double*>(F->x)[px[s] + static_cast<std::size_t>(b - k1) * nsrow + at];
    return true;
}

// The recurrences of the LDL' form from the last column back:
// Z(i, j) = -sum over k of L(k, j) Z(i, k), Z(j, j) = 1/D(j) - sum over k of
// L(k, j) Z(k, j), k over the rows below j in column j. A supernodal factor
// goes through the block recurrences on a copy of its values.
bool SelektiveInverse(const cholmod_factor* F, AuswahlInverse* out)
{
    AuswahlInverse& sel = *out;
    const int n = static_cast<int>(F->n);
    const double* Fx = static_cast<const double*>(F->x);
    sel.pinv = Stelle(F);
    sel.zp.assign(n + 1, 0);
    if (F->is_super) {
        if (!SuperGeordnet(F))
            return false;
        const int* super = static_cast<const int*>(F->super);
        const int* pi = static_cast<const int*>(F->pi);
        const int* px = static_cast<const int*>(F->px);
        const int* Ls = static_cast<const int*>(F->s);
        std::vector<double> x(Fx, Fx + F->xsize);
        if (!SuperInverse(F, x.data(), SuperVon(F)))
            return false;
        for (std::size_t sn = 0; sn < F->nsuper; ++sn)
            for (int j = super[sn]; j < super[sn + 1]; ++j)
                sel.zp[j + 1] = sel.zp[j] + (pi[sn + 1] - pi[sn]) - (j - super[sn]);
        sel.zi.resize(sel.zp[n]);
        sel.zx.resize(sel.zp[n]);
        for (std::size_t sn = 0; sn < F->nsuper; ++sn) {
            const int k1 = super[sn], nsrow = pi[sn + 1] - pi[sn];
            for (int j = k1; j < super[sn + 1]; ++j) {
                const int c = j - k1;
                std::copy(Ls + pi[sn] + c, Ls + pi[sn + 1], sel.zi.begin() + sel.zp[j]);
                const double* col = x.data() + px[sn] + static_cast<std::size_t>(c) * nsrow;
                std::copy(col + c, col + nsrow, sel.zx.begin() + sel.zp[j]);
            }
        }
        return true;
    }
    std::vector<double> lx;
    {
        // column j at p[j] with nz[j] entries
        const int* Fp = static_cast<const int*>(F->p);
        const int* Fnz = static_cast<const int*>(F->nz);
        const int* Fi = static_cast<const int*>(F->i);
        for (int j = 0; j < n; ++j)
            sel.zp[j + 1] = sel.zp[j] + Fnz[j];
        sel.zi.resize(sel.zp[n]);
        lx.resize(sel.zp[n]);
        for (int j = 0; j < n; ++j) {
            std::copy(Fi + Fp[j], Fi + Fp[j] + Fnz[j], sel.zi.begin() + sel.zp[j]);
            std::copy(Fx + Fp[j], Fx + Fp[j] + Fnz[j], lx.begin() + sel.zp[j]);
        }
    }
    // rows in increasing order, the diagonal first
    for (int j = 0; j < n; ++j) {
        const int a = sel.zp[j], e = sel.zp[j + 1];
        if (e == a || sel.zi[a] != j)
            return false;
        if (!std::is_sorted(sel.zi.begin() + a, sel.zi.begin() + e)) {
            std::vector<std::pair<int, double>> col;
            for (int k = a; k < e; ++k)
                col.emplace_back(sel.zi[k], lx[k]);
            std::sort(col.begin(), col.end());
            for (int k = a; k < e; ++k) {
                sel.zi[k] = col[k - a].first;
                lx[k] = col[k - a].second;
            }
        }
    }
    sel.zx.assign(lx.size(), 0.0);
    std::vector<int> pos(n, -1);
    std::vector<double> acc;
    for (int j = n - 1; j >= 0; --j) {
        const int first = sel.zp[j] + 1, last = sel.zp[j + 1];
        const int m = last - first;
        acc.assign(m, 0.0);
        for (int b = 0; b < m; ++b)
            pos[sel.zi[first + b]] = b;
        for (int b = 0; b < m; ++b) {
            const int k = sel.zi[first + b];
            const double lkj = lx[first + b];
            acc[b] += lkj * sel.zx[sel.zp[k]];
            int found = 0;
            for (int q = sel.zp[k] + 1; q < sel.zp[k + 1]; ++q) {
                const int a = pos[sel.zi[q]];
                if (a < 0)
                    continue;
                ++found;
                acc[a] += lkj * sel.zx[q];
                acc[b] += lx[first + a] * sel.zx[q];
            }
            if (found != m - b - 1)  // the pattern is not closed: use solves
                return false;
        }
        double diag = 1.0 / lx[sel.zp[j]];
        for (int b = 0; b < m; ++b) {
            sel.zx[first + b] = -acc[b];
            diag += lx[first + b] * acc[b];
            pos[sel.zi[first + b]] = -1;
        }
        sel.zx[sel.zp[j]] = diag;
    }
    return true;
}

const int kSupernodalAb = 4000;
int gSupernodalAb = kSupernodalAb;

// CHOLMOD's supernodal factorisation enters a parallel region for every
// supernode. With every region inactive each is still a team of one, whose
// closing barrier wakes the waiters it cannot have with a system call: a
// network of 10,000 points made 143,000 of them per run, a sixth of the
// approximation's time. The program runs in one thread, so a region is run
// here as its one thread would run it, in the calling thread: the library's
// loops ask omp_get_num_threads and omp_get_thread_num for their share and
// take it all.
extern "C" void GOMP_parallel(void (*fn)(void*), void* data, unsigned /*num_threads*/, unsigned /*flags*/)
{
    fn(data);
}

void SparseCommon(cholmod_common* cm)
{
    cm->print = 0;  // not positive definite is reported by message 2
    // AMD and METIS nested dissection, the one with less fill (a grid
    // network fills far less under nested dissection)
    cm->nmethods = 2;
    cm->method[0].ordering = CHOLMOD_AMD;
    cm->method[1].ordering = CHOLMOD_METIS;
    // The program runs in one thread: the supernodal factorisation of this
    // CHOLMOD build would start OpenMP threads of its own (every parallel
    // region stays inactive now), and a threaded BLAS its own.
    omp_set_max_active_levels(0);
#ifdef GELVO_OPENBLAS
    openblas_set_num_threads(1);
#endif
}

int gSparseAb = SparseAbStart();
int gSparseAnalysen = 0;

bool SparseWeg(const matrix* A, const matrix* P)
{
    return !isDebug && P->type == DIAG_TYP && A->type == SPARSE_TYP && A->rows >= gSparseAb;
}

void NormalSparse(matrix* A, matrix* P, matrix* l, matrix* kn)
{
    Start();
    z.u = A->rows;
    Assemble(A, P, l, kn);
}

std::vector<double> NormalDiagonale()
{
    std::vector<double> d(static_cast<std::size_t>(z.N.n), 0.0);
    for (int b = 0; b < z.N.n; ++b)
        d[static_cast<std::size_t>(b)] = NWert(b, b);
    return d;
}

namespace {

// The solution with the datum columns `datum` (none empty); bedingt0: the
// conditions are already in N (N + a A2'A2) since a part of the datum gave
// way to them. The directions of the datum that the conditions fix leave
// it, as in the dense path, and the solution starts again with the rest;
// *entfallen counts them. Directions that the observations fix go to the
// dense path (false).
bool LoeseMitDatum(Eintraege datum, bool bedingt0, matrix* A2, matrix* w2, matrix* kn,
                   matrix* Qxx, std::vector<double>* x, int* entfallen)
{
    const int u = z.u;
    const int d = static_cast<int>(datum.size());
    const std::vector<int> fest = WaehleFest(datum, u);
    if (static_cast<int>(fest.size()) != d)
        return false;

    z.VergissQ();
    z.red.assign(u, 0);
    for (int h : fest)
        z.red[h] = -1;
    z.nr = 0;
    for (int k = 0; k < u; ++k)
        if (z.red[k] == 0)
            z.red[k] = z.nr++;
        else
            z.red[k] = -1;

    double watch;
    TimeStart(&watch);
    Meldung("%-25s", d > 0 ? "\nNr = L*D*L' (Datum)" : "\nN = L*D*L'");
    const bool bedingt = A2 != nullptr && w2 != nullptr;
    bool regulaer = Faktorisiere(fest, !bedingt || bedingt0);
    if (regulaer && bedingt && d == 0 && !bedingt0) {
        const Eintraege bed = ZeilenVon(A2);
        const Spalten W = Q0Mal(Dicht(bed, u));
        std::vector<double> q22(bed.size(), 0.0);
        for (std::size_t r = 0; r < bed.size(); ++r)
            for (const auto& e : bed[r])
                q22[r] += e.second * W[r][e.first];
        regulaer = !BedingungenSchwach(q22, bed, NormalDiagonale());
    }
    if (!regulaer) {
        // as in the dense path: conditions may fix what the observations
        // (and a datum that leaves a direction of the defect open) leave
        // open or fix only to rounding, and N + a A2'A2 equals N on their
        // solutions
        const Eintraege bed = ZeilenVon(A2);
        AddiereBedingungen(bed, BedingungsGewicht(NormalDiagonale(), bed));
        Meldung("%-25s", "\nN + A2'*A2 = L*D*L'");
        Faktorisiere(fest, true);
        bedingt0 = true;
    }
    const double t = TimeStop(&watch);
    gInverseTime += t;
    Meldung("(%.3lf sec)", t / 1e6);

    std::vector<double> n(u);
    for (int k = 0; k < u; ++k)
        n[k] = Wert(kn, k, 0);

    // Without conditions Qxx is S Q0 S' itself; the datum terms G M G' of
    // (N + B B')^-1 and (Q B)(Q B)' cancel and only G M G' n enters x.
    Spalten G;
    std::vector<std::vector<double>> M(d, std::vector<double>(d, 0.0));
    if (d > 0) {
        // null space of N from the held unknowns: G = [-Nr^-1 Nrh; I]
        Spalten Nfest(d), Nh(d);
        for (int a = 0; a < d; ++a) {
            Nfest[a] = NSpalte(fest[a]);
            Nh[a] = Nfest[a];
            for (int h : fest)
                Nh[a][h] = 0.0;
        }
        G = Q0Mal(Nh);
        for (int a = 0; a < d; ++a) {
            for (double& g : G[a])
                g = -g;
            G[a][fest[a]] = 1.0;
        }
        const Spalten Bd = Dicht(datum, u);
        std::vector<std::vector<double>> BtG(d, std::vector<double>(d, 0.0));
        for (int a = 0; a < d; ++a)
            for (int b = 0; b < d; ++b)
                for (const auto& e : datum[a])
                    BtG[a][b] += e.second * G[b][e.first];
        std::vector<std::vector<double>> Binv = BtG;
        if (!Invertiere(&Binv))
            return false;
        // A minimal datum leaves N without stiffness along G. The stiffness
        // in the coordinates of the datum columns, E = (B'G)^-T G'N G
        // (B'G)^-1, is what the dense path tests as 1 - lambda = e / (1 + e)
        // of B'(N + B B')^-1 B; the dense path takes such a direction out
        // of the datum.
        std::vector<std::vector<double>> GNG(d, std::vector<double>(d, 0.0)), E = GNG;
        for (int a = 0; a < d; ++a)
            for (int b = 0; b < d; ++b)
                GNG[a][b] = Skalar(Nfest[a], G[b]);
        for (int a = 0; a < d; ++a)
            for (int b = 0; b < d; ++b)
                for (int r = 0; r < d; ++r)
                    for (int q = 0; q < d; ++q)
                        E[a][b] += Binv[r][a] * GNG[r][q] * Binv[q][b];
        std::vector<double> steif;
        std::vector<std::vector<double>> V;
        EigenSym(E, &steif, &V);
        for (double ek : steif)
            if (!(std::fabs(ek) / (1.0 + std::fabs(ek)) <= kDatumDefekt))
                return false;
        if (bedingt && !bedingt0) {
            Spalten GB(d, std::vector<double>(u, 0.0));  // G (B'G)^-1, B'GB = I
            for (int a = 0; a < d; ++a)
                for (int s = 0; s < d; ++s)
                    for (int k = 0; k < u; ++k)
                        GB[a][k] += G[s][k] * Binv[s][a];
            const Eintraege bed = ZeilenVon(A2);
            const int weg = BedingtesDatum(GB, bed, &datum);
            if (weg > 0) {
                // N + B1 B1' is completed by the conditions, as in the
                // dense path
                *entfallen += weg;
                AddiereBedingungen(bed, BedingungsGewicht(NormalDiagonale(), bed));
                return LoeseMitDatum(std::move(datum), true, A2, w2, kn, Qxx, x, entfallen);
            }
        }
        // R = Q0 B (B'G)^-T, C = (B'G)^-1 B' R, M = (B'G)^-1 (B'G)^-T
        const Spalten Q0B = Q0Mal(Bd);
        Spalten R(d, std::vector<double>(u, 0.0));
        for (int a = 0; a < d; ++a)
            for (int s = 0; s < d; ++s)
                for (int k = 0; k < u; ++k)
                    R[a][k] += Binv[a][s] * Q0B[s][k];
        std::vector<std::vector<double>> BtR(d, std::vector<double>(d, 0.0));
        for (int s = 0; s < d; ++s)
            for (int b = 0; b < d; ++b)
                for (const auto& e : datum[s])
                    BtR[s][b] += e.second * R[b][e.first];
        std::vector<std::vector<double>> K(2 * d, std::vector<double>(2 * d, 0.0));
        for (int a = 0; a < d; ++a)
            for (int b = 0; b < d; ++b) {
                double c = 0.0, m = 0.0;
                for (int s = 0; s < d; ++s) {
                    c += Binv[a][s] * BtR[s][b];
                    m += Binv[a][s] * Binv[b][s];
                }
                M[a][b] = m;
                K[a][b] = bedingt ? c + m : c;
            }
        for (int a = 0; a < d; ++a)
            K[a][d + a] = K[d + a][a] = -1.0;
        Spalten GR = G;
        GR.insert(GR.end(), R.begin(), R.end());
        AddTerm(GR, K);
    }

    const Spalten nv(1, n);
    if (bedingt) {
        const int c = A2->rows;
        Meldung("%-25s", "\n       A2*Q00*A2'  ");
        const Eintraege bed = ZeilenVon(A2);
        const Spalten W = QMal(Dicht(bed, u));  // Q00 A2'
        matrix q22;
        MatDef(&q22, "q22.mat");
        MatInit(&q22, SYM_TYP, c, c, 1.0);
        for (int r = 0; r < c; ++r)
            for (int s = r; s < c; ++s) {
                double sum = 0.0;
                for (const auto& e : bed[s])
                    sum += e.second * W[r][e.first];
                q22.Put(&q22, r, s, sum);
            }
        Meldung("%-25s", "\nQ22 = (A2*Q00*A2')^");
        InvertiereBedingungen(&q22);
        std::vector<std::vector<double>> Kq(c, std::vector<double>(c, 0.0));
        for (int r = 0; r < c; ++r)
            for (int s = 0; s < c; ++s)
                Kq[r][s] = -SymWert(&q22, r, s);
        MatExit(&q22);
        AddTerm(W, Kq);
        // x = Qxx n - Q12 w2 with Q12 = W Q22
        *x = QMal(nv)[0];
        for (int r = 0; r < c; ++r) {
            double s = 0.0;
            for (int k = 0; k < c; ++k)
                s -= Kq[r][k] * Wert(w2, k, 0);
            for (int k = 0; k < u; ++k)
                (*x)[k] -= W[r][k] * s;
        }
    } else {
        *x = QMal(nv)[0];
        for (int a = 0; a < d; ++a) {
            double s = 0.0;
            for (int b = 0; b < d; ++b)
                s += M[a][b] * Skalar(G[b], n);
            for (int k = 0; k < u; ++k)
                (*x)[k] += s * G[a][k];
        }
    }
    if (bedingt && d > 0) {
        // Qxx := Qxx - (Qxx B)(Qxx B)'
        const Spalten U = QMal(Dicht(datum, u));
        AddTerm(U, Einheit(d, -1.0));
    }
    MatInitBerechnet(Qxx, SYM_TYP, u, u, QxxGet);
    return true;
}

}  // namespace

bool LoeseSparse(matrix* B, matrix* A2, matrix* w2, matrix* kn, matrix* Qxx,
                 std::vector<double>* x, int* entfallen)
{
    Eintraege datum;
    if (B != nullptr)
        for (auto& col : SpaltenVon(B))
            if (!col.empty())
                datum.push_back(std::move(col));
    *entfallen = 0;
    return LoeseMitDatum(std::move(datum), false, A2, w2, kn, Qxx, x, entfallen);
}

void SparseFrei() { z.Frei(); }
