// The L1 and L-infinity runs: whiten the observation equations, solve them
// with the robust solvers, undo the whitening on the residuals and give the
// statistics (and, after L1, the L1 test) the cofactors they need.
#include "adjust/robust.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "MAT/inverse.h"
#include "MAT/l1.h"
#include "MAT/linf.h"
#include "MAT/matfile.h"
#include "MAT/matrix.h"
#include "MAT/svd.h"
#include "adjust/engine.h"
#include "adjust/matutil.h"
#include "model/access.h"
#include "model/network.h"
#include "model/options.h"
#include "support/messages.h"
#include "support/util.h"

namespace {

// Relative precision of the decomposition of a full cofactor matrix.
constexpr double kSvdEps = 1e-6;

// A named matrix that lives for one run.
struct Temp {
    matrix m;
    explicit Temp(const char* name) { MatDef(&m, name); }
    ~Temp() { MatExit(&m); }
    Temp(const Temp&) = delete;
    Temp& operator=(const Temp&) = delete;
    double at(int i, int j) { return Wert(&m, i, j); }
    void put(int i, int j, double value) { m.Put(&m, i, j, value); }
};

// The inverse root of a cofactor; an observation without a cofactor gets no
// weight rather than an infinite one.
double InverseRoot(double q)
{
    q = std::fabs(q);
    return q < mach_eps ? 0.0 : 1.0 / std::sqrt(q);
}

// The whitening of the observations. With a full cofactor matrix
// Qll = U S U', ph is the symmetric root U S^-1/2 U' = Qll^-1/2: it makes the
// weighted observations uncorrelated with unit cofactors, and row j of the
// weighted system stays mostly observation j, so that the solver's flags
// and the L1 test still speak of observations. (The factor S^-1/2 U' also
// whitens but mixes every row.) `root` = U S^1/2 U' undoes it. Without
// cofactors both are diagonal.
struct Whitening {
    bool full = false;
    int n = 0;
    std::vector<double> ph;    // n x n row-major when full, else the diagonal
    std::vector<double> root;

    double Ph(int i, int j) const { return full ? ph[i * n + j] : (i == j ? ph[i] : 0.0); }
};

// Each observation divided by its standard deviation alone.
void Diagonal(Whitening* w)
{
    w->full = false;
    w->n = Qll.rows;
    w->ph.resize(w->n);
    w->root.resize(w->n);
    for (int j = 0; j < w->n; ++j) {
        w->ph[j] = InverseRoot(Wert(&Qll, j, j));
        w->root[j] = w->ph[j] == 0.0 ? 0.0 : 1.0 / w->ph[j];
    }
}

Whitening Whiten(matrix* uq, matrix* sq, matrix* ph)
{
    Whitening w;
    const int n = Qll.rows;
    w.n = n;
    w.full = isKofaktor;
    if (!w.full) {
        Diagonal(&w);
        MatInit(sq, DIAG_TYP, n, n, 1.0);
        MatInit(ph, DIAG_TYP, n, n, 1.0);
        for (int j = 0; j < n; ++j) {
            sq->Put(sq, j, j, w.ph[j]);
            ph->Put(ph, j, j, w.ph[j]);
        }
        return w;
    }
    MatInit(uq, NORM_TYP, n, n, 1.0);
    MatInit(sq, DIAG_TYP, n, n, 1.0);
    svd(&Qll, n, n, uq, sq, nullptr, kSvdEps, SVD_WITH_U);
    std::vector<double> inv(n), rt(n);
    for (int k = 0; k < n; ++k) {
        inv[k] = InverseRoot(Qll.factor * sq->Get(sq, k, k));
        rt[k] = inv[k] == 0.0 ? 0.0 : 1.0 / inv[k];
        sq->Put(sq, k, k, inv[k]);
    }
    w.ph.assign(static_cast<size_t>(n) * n, 0.0);
    w.root.assign(static_cast<size_t>(n) * n, 0.0);
    MatInit(ph, NORM_TYP, n, n, 1.0);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double p = 0.0, r = 0.0;
            for (int k = 0; k < n; ++k) {
                const double uu = uq->Get(uq, i, k) * uq->Get(uq, j, k);
                p += uu * inv[k];
                r += uu * rt[k];
            }
            w.ph[i * n + j] = w.ph[j * n + i] = p;
            w.root[i * n + j] = w.root[j * n + i] = r;
            ph->Put(ph, i, j, p);
            ph->Put(ph, j, i, p);
        }
    return w;
}

// W := A ph' (u x n), the weighted design matrix (sparse while ph is
// diagonal), and bs := ph kl.
void Gewichte(const Whitening& w, matrix* W, matrix* bs)
{
    const int u = A.rows, n = A.cols;
    MatInit(bs, NORM_TYP, n, 1, 1.0);
    for (int j = 0; j < n; ++j) {
        double s = 0.0;
        if (w.full) {
            for (int k = 0; k < n; ++k)
                s += w.Ph(j, k) * Wert(&kl, k, 0);
        } else {
            s = w.ph[j] * Wert(&kl, j, 0);
        }
        bs->Put(bs, j, 0, s);
    }
    MatInit(W, w.full ? NORM_TYP : SPARSE_TYP, u, n, 1.0);
    for (int i = 0; i < u; ++i) {
        const zeile& z = A.rowtab[i];
        const sparse_entry* e = sparse_row(z);
        if (!w.full) {
            for (int p = 0; p < z.count; ++p)
                W->Put(W, i, e[p].col, A.factor * e[p].value * w.ph[e[p].col]);
            continue;
        }
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int p = 0; p < z.count; ++p)
                s += A.factor * e[p].value * w.Ph(j, e[p].col);
            W->Put(W, i, j, s);
        }
    }
}

// The stored entries of each column of the weighted design matrix, as
// pairs (unknown, value).
using Spalten = std::vector<std::vector<std::pair<int, double>>>;

Spalten SpaltenDerGewichte(matrix* W)
{
    if (W->type == SPARSE_TYP)
        return SpaltenVon(W);
    Spalten cols(W->cols);
    for (int i = 0; i < W->rows; ++i)
        for (int j = 0; j < W->cols; ++j) {
            const double c = Wert(W, i, j);
            if (c != 0.0)
                cols[j].emplace_back(i, c);
        }
    return cols;
}

// The weighted columns of a group of observations, as columns (u x k) or as
// rows (k x u), and the diagonal of their cofactors.
void Gruppe(const Spalten& cols, const std::vector<int>& group, bool asRows, int kind, Temp& g,
            Temp& q)
{
    const int u = anz_ubk, k = static_cast<int>(group.size());
    MatInit(&g.m, kind, asRows ? k : u, asRows ? u : k, 1.0);
    MatInit(&q.m, DIAG_TYP, k, k, 1.0);
    for (int r = 0; r < k; ++r) {
        for (const auto& [i, c] : cols[group[r]]) {
            if (asRows)
                g.put(r, i, c);
            else
                g.put(i, r, c);
        }
        q.put(r, r, Wert(&Qll, group[r], group[r]));
    }
}

// The cofactors of the adjusted observations from the exactly fitted subset
// (flag clear): the unknowns follow from those u weighted equations alone,
// x = Au'^-1 bs_u with cofactors QLLu = (Au Au')^-1, and an observation that
// is not fitted exactly gets the cofactor of its prediction from them,
// Ar QLLu Ar' (dimensionless, in the weighted system), plus its own: its
// residual's cofactor is Qll(j, j) (QLLr(k, k) + 1). QLLu becomes `Qxx`.
void KofaktorenL1(matrix* W, const bool* flags, Temp& aut, Temp& ar, Temp& quu, Temp& qrr,
                  Temp& qlluu, Temp& qllrr)
{
    const int u = W->rows, n = W->cols;
    std::vector<int> fitted, others;
    for (int j = 0; j < n; ++j)
        (flags[j + 1] ? others : fitted).push_back(j);
    const Spalten cols = SpaltenDerGewichte(W);
    Gruppe(cols, fitted, false, W->type, aut, quu);
    Gruppe(cols, others, true, W->type, ar, qrr);

    Meldung("\nAu'*Au = Au' * Au");
    MatInit(&qlluu.m, SYM_TYP, u, u, 1.0);
    for (int j : fitted)
        for (const auto& [i, ci] : cols[j])
            for (const auto& [l, cl] : cols[j])
                if (l >= i)
                    qlluu.put(i, l, qlluu.m.Get(&qlluu.m, i, l) + ci * cl);
    Meldung("\nQLLu = (Au'*Au)^");
    S_inv_a(&qlluu.m);

    Meldung("\nQLLr = Ar *QLLu* Ar + E");
    const int nr = static_cast<int>(others.size());
    MatInit(&qllrr.m, DIAG_TYP, nr, nr, 1.0);
    MatInit(&QLL, DIAG_TYP, n, n, 1.0);
    for (int k = 0; k < nr; ++k) {
        const int j = others[k];
        double s = 0.0;
        for (const auto& [i, ci] : cols[j])
            for (const auto& [l, cl] : cols[j])
                s += ci * SymWert(&qlluu.m, i, l) * cl;
        qllrr.put(k, k, s);
        QLL.Put(&QLL, j, j, Wert(&Qll, j, j) * (s + 1.0));
    }
    MatInit(&Qxx, SYM_TYP, u, u, 1.0);
    gNormalDiagonale.clear();
    for (int i = 0; i < u; ++i)
        for (int l = i; l < u; ++l)
            Qxx.Put(&Qxx, i, l, SymWert(&qlluu.m, i, l));
}

void Stop(int rank, int code)
{
    if (rank != anz_ubk || code > 1 || code < 0)
        ExitError(5, code);
}

// A robust solution carries no cofactors of the unknowns of its own: zeros
// say so to the functions and the listing.
void KeineKofaktoren()
{
    MatInit(&Qxx, DIAG_TYP, anz_ubk, anz_ubk, 1.0);
    gNormalDiagonale.clear();
}

}  // namespace

void MakeL1Norm()
{
    if (isFrei)
        ExitError(6);
    Meldung("%-25s", "\nprepare L1-Norm");
    ++Durchgang;
    MakeAMatrix(false, true);
    const int n = anz_zeilen, u = anz_ubk;

    Temp uq("uq.mat"), sq("sq.mat"), ph("ph.mat"), atpht("atpht.mat"), bs("bs.mat");
    const Whitening w = Whiten(&uq.m, &sq.m, &ph.m);
    Gewichte(w, &atpht.m, &bs.m);

    Temp a("a.mat"), b("b.mat"), x("x.mat"), e("e.mat");
    MatInit(&a.m, SPARSE_TYP, n + 3, u + 3, 1.0);
    for (int i = 0; i < u; ++i) {
        getele it;
        for (int j = s_first(&atpht.m, i, &it, 0); j >= 0; j = s_next(&it))
            a.put(j + 1, i + 1, atpht.m.factor * *it.value);
    }
    MatInit(&b.m, NORM_TYP, 1, n + 3, 1.0);
    for (int j = 0; j < n; ++j)
        b.put(0, j + 1, bs.at(j, 0));
    std::unique_ptr<bool[]> flags(new bool[n + 1]());

    // The tableau is a second copy of the whole system: the design matrix
    // waits on disk meanwhile.
    SaveMatrixTMP(&A, kL1TmpFile);
    MatDelete(&A);

    Meldung("%-25s", "\nL1-Norm");
    int rank = 0, code = 0, iter = 0;
    L1Norm(&a.m, n, u, &b.m, mach_eps, &rank, &code, &iter, &x.m, &e.m, flags.get());
    Stop(rank, code);
    Meldung("solution after %d iterations (%d: Rang=%d,z=%.3lf)", iter, code, rank,
            a.at(n + 1, u + 1));
    Iterationen[kIterL1].done = iter;

    if (!LoadMatrixTMP(&A, kL1TmpFile))
        Error("'%s' unlesbar", kL1TmpFile);
    MatInit(&v, NORM_TYP, n, 1, 1.0);
    MatInit(&xdach, NORM_TYP, u, 1, 1.0);
    for (int i = 0; i < u; ++i)
        xdach.Put(&xdach, i, 0, x.at(0, i + 1));

    // The solver's residuals are b - a x in the weighted system; unweighted
    // and with the sign of every other solution: v = -root e = A'x - l.
    for (int j = 0; j < n; ++j) {
        double s = 0.0;
        if (w.full) {
            for (int k = 0; k < n; ++k)
                s += w.root[j * n + k] * e.at(0, k + 1);
        } else {
            s = w.root[j] * e.at(0, j + 1);
        }
        v.Put(&v, j, 0, -s);
    }

    Temp aut("aut.mat"), ar("ar.mat"), quu("quu.mat"), qrr("qrr.mat"), qlluu("qlluu.mat"),
        qllrr("qllrr.mat");
    KofaktorenL1(&atpht.m, flags.get(), aut, ar, quu, qrr, qlluu, qllrr);
    S0 = 1.0 / (faktor * faktor);

    if (isDebug) {
        matrix* const debug[] = {&Qll,     &uq.m,  &sq.m,    &ph.m,    &atpht.m,
                                 &bs.m,    &kl,    &xdach,   &v,       &quu.m,
                                 &qrr.m,   &qlluu.m, &qllrr.m, &aut.m, &ar.m};
        for (matrix* m : debug)
            if (m->type != 0)
                SaveMatrix(m);
    }

    UpdateX0();
    const int eliminated = GetVerbesserungen(true, 1);
    Meldung("%-25s %d. Ausreisser", "\n", eliminated);
}

void MakeLINorm()
{
    if (isFrei)
        ExitError(6);
    ++Durchgang;
    MakeAMatrix(false, true);
    const int n = anz_zeilen, u = anz_ubk;

    // The minimax run weighs each observation by its own standard deviation;
    // the correlations of a full cofactor matrix do not enter it.
    Whitening w;
    Diagonal(&w);
    const std::vector<double>& ph = w.ph;
    const std::vector<double>& root = w.root;
    Temp a("a.mat"), b("b.mat");
    MatInit(&a.m, SPARSE_TYP, u + 3, n + 1, 1.0);
    for (int i = 0; i < u; ++i) {
        const zeile& z = A.rowtab[i];
        const sparse_entry* e = sparse_row(z);
        for (int p = 0; p < z.count; ++p)
            a.put(i, e[p].col, A.factor * e[p].value * ph[e[p].col]);
    }
    MatInit(&b.m, NORM_TYP, n + 1, 1, 1.0);
    for (int j = 0; j < n; ++j)
        b.put(j, 0, Wert(&kl, j, 0) * ph[j]);
    MatInit(&v, NORM_TYP, n, 1, 1.0);
    MatInit(&xdach, NORM_TYP, u, 1, 1.0);

    Meldung("%-25s", "\nL(inf)-Norm");
    int rank = 0, code = 0, iter = 0;
    double z = 0.0;
    LiNorm(&a.m, n, u, &b.m, mach_eps, &rank, &code, &iter, &xdach, &z);
    Stop(rank, code);
    Meldung("solution after %d iterations (%d: Rang=%d,z=%.3lf)", iter, code, rank, z);
    Iterationen[kIterLI].done = iter;

    // b holds the weighted residuals b - a x.
    for (int j = 0; j < n; ++j)
        v.Put(&v, j, 0, -b.at(j, 0) * root[j]);
    S0 = 1.0 / (faktor * faktor);
    MatInit(&QLL, DIAG_TYP, n, n, 1.0);
    for (int j = 0; j < n; ++j)
        QLL.Put(&QLL, j, j, 1.0);
    KeineKofaktoren();

    UpdateX0();
    GetVerbesserungen(true, 0);
}
