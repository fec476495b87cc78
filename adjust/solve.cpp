// Weights and the least-squares solution: normal equations, free-network
// datum, conditions, corrections and their cofactors, residuals, variance
// factor and the cofactors of the adjusted observations.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "MAT/inverse.h"
#include "MAT/matfile.h"
#include "MAT/products.h"
#include "adjust/defekt.h"
#include "adjust/engine.h"
#include "adjust/matutil.h"
#include "adjust/sparse.h"
#include "model/access.h"
#include "model/options.h"
#include "support/messages.h"
#include "support/util.h"

int Freigrad = 0;
bool QuickMode = false;
bool AusgleichMode = false;

namespace {

// A named temporary matrix that is released when it goes out of scope.
struct TempMatrix {
    matrix m{};
    explicit TempMatrix(const char* name) { MatDef(&m, name); }
    ~TempMatrix() { MatExit(&m); }
    TempMatrix(const TempMatrix&) = delete;
    TempMatrix& operator=(const TempMatrix&) = delete;
};

void Debug(const matrix* m)
{
    if (isDebug)
        SaveMatrix(m);
}

// Copies the stored values of a diagonal or (sparse) symmetric matrix.
void KopiereSym(matrix* from, matrix* to)
{
    const int n = from->rows;
    MatInit(to, from->type, n, from->cols, from->factor);
    if (from->type == DIAG_TYP) {
        for (int j = 0; j < n; ++j)
            to->Put(to, j, j, from->Get(from, j, j));
    } else if (is_sparse_kind(from->type)) {
        for (int i = 0; i < n; ++i) {
            const zeile& z = from->rowtab[i];
            const sparse_entry* e = sparse_row(z);
            for (int k = 0; k < z.count; ++k)
                to->Put(to, i, e[k].col, e[k].value);
        }
    } else {
        for (int i = 0; i < n; ++i)
            for (int j = i; j < from->cols; ++j)
                to->Put(to, i, j, from->Get(from, i, j));
    }
}

// Folds the factor into the stored values of a symmetric or dense matrix,
// so that stored values can be changed in place.
void Entfaktor(matrix* m)
{
    if (m->factor == 1.0)
        return;
    for (int i = 0; i < m->rows; ++i)
        for (int j = m->type == NORM_TYP ? 0 : i; j < m->cols; ++j)
            m->Put(m, i, j, m->factor * m->Get(m, i, j));
    m->factor = 1.0;
}

// W = Q C for the symmetric u x u matrix Q and the sparse u x k matrix C given
// by its k columns; W is held column by column.
std::vector<std::vector<double>> QMal(matrix* Q, const Eintraege& cols)
{
    const int u = Q->rows;
    std::vector<std::vector<double>> W(cols.size(), std::vector<double>(u, 0.0));
    for (std::size_t k = 0; k < cols.size(); ++k)
        for (int i = 0; i < u; ++i) {
            double sum = 0.0;
            for (const auto& e : cols[k])
                sum += e.second * SymWert(Q, i, e.first);
            W[k][i] = sum;
        }
    return W;
}

// Q := Q - sum over k of W_k (V_k)' on the stored upper triangle.
void MinusProdukt(matrix* Q, const std::vector<std::vector<double>>& W,
                  const std::vector<std::vector<double>>& V)
{
    const int u = Q->rows;
    for (int i = 0; i < u; ++i)
        for (int j = i; j < u; ++j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < W.size(); ++k)
                sum += W[k][i] * V[k][j];
            if (sum != 0.0)
                Q->Put(Q, i, j, Q->Get(Q, i, j) - sum);
        }
}

// v' P v for a diagonal, sparse symmetric, symmetric or dense P.
double Quadratsumme(matrix* P, const std::vector<double>& v)
{
    const int n = static_cast<int>(v.size());
    double omega = 0.0;
    if (P->type == DIAG_TYP) {
        for (int j = 0; j < n; ++j)
            omega += Wert(P, j, j) * v[j] * v[j];
    } else if (P->type == SPARSESYM_TYP) {
        for (int i = 0; i < n; ++i) {
            const zeile& z = P->rowtab[i];
            const sparse_entry* e = sparse_row(z);
            for (int k = 0; k < z.count; ++k) {
                const double p = P->factor * e[k].value;
                omega += (e[k].col == i ? 1.0 : 2.0) * p * v[i] * v[e[k].col];
            }
        }
    } else {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                omega += SymWert(P, i, j) * v[i] * v[j];
    }
    return omega;
}

// y := M x for a symmetric or dense M and a vector x.
std::vector<double> MalVektor(matrix* M, matrix* x)
{
    const int u = M->rows;
    std::vector<double> y(u, 0.0);
    for (int i = 0; i < u; ++i)
        for (int k = 0; k < M->cols; ++k)
            y[i] += SymWert(M, i, k) * Wert(x, k, 0);
    return y;
}

// With Q = (N + B B')^-1, B'QB has the eigenvalue 1 exactly along the datum
// columns that span a defect of N and less than 1 along those that the
// observations fix (a coordinate observed, an orientation held): such a
// column is no datum, it only pulls the solution off least squares. They are
// taken out of Q again, Q := (N + B1 B1')^-1 by the rank-one updates of the
// eigenvectors, and the datum keeps B1, the part of B along the defect.
// Returns the number of columns taken out. Empty columns stay as they are.
int NurDefekt(matrix* Q, Eintraege* datum)
{
    Eintraege voll, leer;
    for (auto& col : *datum)
        (col.empty() ? leer : voll).push_back(col);
    const int d = static_cast<int>(voll.size());
    if (d == 0)
        return 0;
    const auto QB = QMal(Q, voll);
    std::vector<std::vector<double>> M(d, std::vector<double>(d, 0.0));
    for (int a = 0; a < d; ++a)
        for (int b = 0; b < d; ++b)
            for (const auto& e : voll[a])
                M[a][b] += e.second * QB[b][e.first];
    std::vector<double> lambda;
    std::vector<std::vector<double>> V;
    EigenSym(M, &lambda, &V);
    const int u = Q->rows;
    std::vector<std::vector<double>> weg, wegQ;
    Eintraege bleibt;
    for (int k = 0; k < d; ++k) {
        if (1.0 - lambda[k] <= kDatumDefekt) {
            std::vector<std::pair<int, double>> col;
            std::vector<double> dicht(u, 0.0);
            for (int a = 0; a < d; ++a)
                for (const auto& e : voll[a])
                    dicht[e.first] += V[a][k] * e.second;
            for (int i = 0; i < u; ++i)
                if (dicht[i] != 0.0)
                    col.emplace_back(i, dicht[i]);
            bleibt.push_back(std::move(col));
            continue;
        }
        // Q + (Q b)(Q b)' / (1 - lambda) for b = B v
        std::vector<double> qb(u, 0.0);
        for (int a = 0; a < d; ++a)
            for (int i = 0; i < u; ++i)
                qb[i] += V[a][k] * QB[a][i];
        const double s = 1.0 / std::sqrt(1.0 - lambda[k]);
        for (double& x : qb)
            x *= s;
        weg.push_back(qb);
        for (double& x : qb)
            x = -x;
        wegQ.push_back(std::move(qb));
    }
    if (weg.empty())
        return 0;
    MinusProdukt(Q, weg, wegQ);
    bleibt.insert(bleibt.end(), leer.begin(), leer.end());
    *datum = std::move(bleibt);
    return static_cast<int>(weg.size());
}

}  // namespace

void EigenSym(std::vector<std::vector<double>> a, std::vector<double>* lambda,
              std::vector<std::vector<double>>* V)
{
    const int d = static_cast<int>(a.size());
    auto& v = *V;
    v.assign(d, std::vector<double>(d, 0.0));
    for (int k = 0; k < d; ++k)
        v[k][k] = 1.0;
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0;
        for (int p = 0; p < d; ++p)
            for (int q = p + 1; q < d; ++q)
                off += a[p][q] * a[p][q];
        if (off < 1e-300)
            break;
        for (int p = 0; p < d; ++p)
            for (int q = p + 1; q < d; ++q) {
                if (a[p][q] == 0.0)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0.0 ? 1.0 : -1.0) /
                                 (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < d; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < d; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < d; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    lambda->assign(d, 0.0);
    for (int k = 0; k < d; ++k)
        (*lambda)[k] = a[k][k];
}

int BedingtesDatum(const std::vector<std::vector<double>>& G, const Eintraege& bed, Eintraege* datum)
{
    std::vector<std::size_t> voll;
    for (std::size_t k = 0; k < datum->size(); ++k)
        if (!(*datum)[k].empty())
            voll.push_back(k);
    const int d = static_cast<int>(voll.size());
    if (d == 0 || bed.empty())
        return 0;
    // T = G'G = L L' measures the null directions, so that each condition
    // (of unit length) is taken against directions of unit length: the
    // units of the datum columns and of the conditions drop out.
    std::vector<std::vector<double>> L(d, std::vector<double>(d, 0.0));
    for (int a = 0; a < d; ++a)
        for (int b = 0; b <= a; ++b) {
            double t = 0.0;
            for (std::size_t i = 0; i < G[voll[a]].size(); ++i)
                t += G[voll[a]][i] * G[voll[b]][i];
            for (int k = 0; k < b; ++k)
                t -= L[a][k] * L[b][k];
            if (a == b) {
                if (!(t > 0.0))
                    return 0;
                L[a][a] = std::sqrt(t);
            } else {
                L[a][b] = t / L[b][b];
            }
        }
    // M = sum over the conditions of L^-1 h (L^-1 h)', h = G' A2_i / |A2_i|
    std::vector<std::vector<double>> M(d, std::vector<double>(d, 0.0));
    for (const auto& row : bed) {
        double norm = 0.0;
        for (const auto& e : row)
            norm += e.second * e.second;
        if (!(norm > 0.0))
            continue;
        norm = std::sqrt(norm);
        std::vector<double> h(d, 0.0);
        for (int a = 0; a < d; ++a) {
            for (const auto& e : row)
                h[a] += e.second * G[voll[a]][e.first];
            h[a] /= norm;
        }
        for (int a = 0; a < d; ++a) {
            for (int k = 0; k < a; ++k)
                h[a] -= L[a][k] * h[k];
            h[a] /= L[a][a];
        }
        for (int a = 0; a < d; ++a)
            for (int b = 0; b < d; ++b)
                M[a][b] += h[a] * h[b];
    }
    std::vector<double> mu;
    std::vector<std::vector<double>> Y;
    EigenSym(M, &mu, &Y);
    // the free directions k = L^-T y, orthonormal in the datum's coordinates
    std::vector<std::vector<double>> K;
    for (int s = 0; s < d; ++s) {
        if (mu[s] > kBedingtDatum * kBedingtDatum)
            continue;
        std::vector<double> k(d);
        for (int a = 0; a < d; ++a)
            k[a] = Y[a][s];
        for (int a = d - 1; a >= 0; --a) {
            for (int b = a + 1; b < d; ++b)
                k[a] -= L[b][a] * k[b];
            k[a] /= L[a][a];
        }
        for (const auto& q : K) {
            double p = 0.0;
            for (int a = 0; a < d; ++a)
                p += q[a] * k[a];
            for (int a = 0; a < d; ++a)
                k[a] -= p * q[a];
        }
        double n = 0.0;
        for (double x : k)
            n += x * x;
        n = std::sqrt(n);
        for (double& x : k)
            x /= n;
        K.push_back(std::move(k));
    }
    const int weg = d - static_cast<int>(K.size());
    if (weg == 0)
        return 0;
    int u = 0;
    for (std::size_t a : voll)
        for (const auto& e : (*datum)[a])
            u = std::max(u, e.first + 1);
    Eintraege neu;
    for (const auto& k : K) {
        std::vector<double> dicht(u, 0.0);
        for (int a = 0; a < d; ++a)
            for (const auto& e : (*datum)[voll[a]])
                dicht[e.first] += k[a] * e.second;
        std::vector<std::pair<int, double>> col;
        for (int i = 0; i < u; ++i)
            if (dicht[i] != 0.0)
                col.emplace_back(i, dicht[i]);
        neu.push_back(std::move(col));
    }
    for (const auto& col : *datum)
        if (col.empty())
            neu.push_back(col);
    *datum = std::move(neu);
    return weg;
}

namespace {

void PruefeEndlich(const matrix* m, const char* was)
{
    for (int i = 0; i < m->rows; ++i)
        for (int j = 0; j < m->cols; ++j)
            if (!std::isfinite(m->Get(m, i, j)))
                Error("%s: nicht endlicher Wert (NaN) in '%s', Zeile %d", was, m->name, i + 1);
}

// The dense path: N (+ B B') inverted whole, conditions, x and the cofactors
// of the datum of B.
std::vector<double> LoeseDicht(matrix* A, matrix* P, matrix* l, matrix* B, matrix* A2, matrix* w2,
                               matrix* Qxx, matrix* kn, int* entfallen)
{
    const int u = A->rows;
    const bool frei = B != nullptr;
    const int c = AusgleichMode ? A2->rows : 0;
    Eintraege datum = frei ? SpaltenVon(B) : Eintraege();
    // N (+ B B') into Qxx, with a A2'A2 added when bedingt
    auto bilde = [&](bool erst, bool bedingt) {
        Meldung("%-25s", "\nN = A' * P * A");
        Meldung("%-25s", "\nn = A' * P * l");
        S_normalmatrix(A, P, l, Qxx, kn, SYM_TYP, true);
        if (erst) {
            PruefeEndlich(kn, "Normalgleichungen");
            Debug(kn);
            if (isDebug) {
                char* name = Qxx->name;
                char nname[] = "n.mat";
                Qxx->name = nname;
                SaveMatrix(Qxx);
                Qxx->name = name;
            }
        }
        Entfaktor(Qxx);
        if (erst) {
            gNormalDiagonale.assign(static_cast<std::size_t>(u), 0.0);
            for (int i = 0; i < u; ++i)
                gNormalDiagonale[static_cast<std::size_t>(i)] = Qxx->Get(Qxx, i, i);
        }
        for (const auto& col : datum)
            for (const auto& e : col)
                for (const auto& f : col)
                    if (e.first <= f.first)
                        Qxx->Put(Qxx, e.first, f.first,
                                 Qxx->Get(Qxx, e.first, f.first) + e.second * f.second);
        const double a = bedingt ? BedingungsGewicht(gNormalDiagonale, ZeilenVon(A2)) : 0.0;
        if (a > 0.0)
            for (const auto& row : ZeilenVon(A2))
                for (const auto& e : row)
                    for (const auto& f : row)
                        if (e.first <= f.first)
                            Qxx->Put(Qxx, e.first, f.first,
                                     Qxx->Get(Qxx, e.first, f.first) + a * e.second * f.second);
    };
    // Inverts Qxx in place; false when it is singular, which leaves it
    // spoilt by the failed exchange steps.
    auto versuche = [&](const char* was) {
        Meldung("%-25s", was);
        double watch;
        TimeStart(&watch);
        const bool regulaer = invsym_pivot(Qxx);
        Qxx->factor = 1.0 / Qxx->factor;
        gInverseTime += TimeStop(&watch);
        if (regulaer) {
            Entfaktor(Qxx);
            PruefeEndlich(Qxx, "Inverse");
        }
        return regulaer;
    };
    // The same for a matrix that must be regular: a singular one is formed
    // once more and what it leaves undetermined is named with message 2.
    auto invertiere = [&](const char* was, bool bedingt) {
        if (!versuche(was)) {
            bilde(false, bedingt);
            SingulaerDicht(Qxx);
        }
    };
    bilde(true, false);
    bool bedingtInN = false;  // Qxx holds the inverse of N (+ B B') + a A2'A2
    if (AusgleichMode && !frei) {
        Meldung("%-25s", "\nQ00 = N^");
        double watch;
        TimeStart(&watch);
        bool regulaer = invsym_pivot(Qxx);
        gInverseTime += TimeStop(&watch);
        if (regulaer) {
            Entfaktor(Qxx);
            const Eintraege bed = ZeilenVon(A2);
            std::vector<double> q22(bed.size(), 0.0);
            for (std::size_t r = 0; r < bed.size(); ++r)
                for (const auto& e : bed[r])
                    for (const auto& f : bed[r])
                        q22[r] += e.second * f.second * SymWert(Qxx, e.first, f.first);
            regulaer = !BedingungenSchwach(q22, bed, gNormalDiagonale);
        }
        if (regulaer) {
            PruefeEndlich(Qxx, "Inverse");
        } else {
            // What the observations leave open, or fix only to rounding, the
            // conditions may fix: then the solution is that of N + a A2'A2,
            // which equals N on the solutions of the conditions.
            bilde(false, true);
            invertiere("\nQ00 = (N + A2'*A2)^", true);
        }
    } else if (AusgleichMode) {
        // The datum may leave a direction of the defect open (a datum of one
        // point has neither rotation nor scale) that the conditions fix:
        // they complete N + B B' as they complete N above.
        if (!versuche("\nQ00 = N^")) {
            bilde(false, true);
            invertiere("\nQ00 = (N + B'*B + A2'*A2)^", true);
            bedingtInN = true;
        }
    } else {
        invertiere(frei ? "\nN+ = (N + B'*B)^" : "\nQxx = N^", false);
    }
    *entfallen = frei ? NurDefekt(Qxx, &datum) : 0;
    if (frei && AusgleichMode && !bedingtInN) {
        // Q B spans the defect of N with B'Q B = I; the directions of it
        // that the conditions fix leave the datum, and N + B1 B1' is
        // completed by the conditions as above.
        const int weg = BedingtesDatum(QMal(Qxx, datum), ZeilenVon(A2), &datum);
        if (weg > 0) {
            *entfallen += weg;
            bilde(false, true);
            invertiere("\nQ00 = (N + B'*B + A2'*A2)^", true);
        }
    }
    const int d = static_cast<int>(datum.size());

    std::vector<double> xs;
    if (AusgleichMode) {
        const Eintraege bed = ZeilenVon(A2);
        Meldung("%-25s", "\n       A2*Q00*A2'  ");
        const auto W = QMal(Qxx, bed);  // Q00 A2'
        TempMatrix q22("q22.mat");
        MatInit(&q22.m, SYM_TYP, c, c, 1.0);
        for (int r = 0; r < c; ++r)
            for (int t = r; t < c; ++t) {
                double sum = 0.0;
                for (const auto& e : bed[t])
                    sum += e.second * W[r][e.first];
                q22.m.Put(&q22.m, r, t, sum);
            }
        Meldung("%-25s", "\nQ22 = (A2*Q00*A2')^");
        InvertiereBedingungen(&q22.m);
        Meldung("%-25s", "\nQ12 = Q00*A2'*Q22");
        std::vector<std::vector<double>> Q12(c, std::vector<double>(u, 0.0));
        for (int k = 0; k < c; ++k)
            for (int r = 0; r < c; ++r) {
                const double q = SymWert(&q22.m, r, k);
                for (int i = 0; i < u; ++i)
                    Q12[k][i] += W[r][i] * q;
            }
        Meldung("%-25s", "\nQxx = Q00-Q00*A2'*Q12'");
        MinusProdukt(Qxx, W, Q12);
        Meldung("%-25s", "\nx~ = Qxx*n - Q12*w2");
        xs = MalVektor(Qxx, kn);
        for (int k = 0; k < c; ++k)
            for (int i = 0; i < u; ++i)
                xs[i] -= Q12[k][i] * Wert(w2, k, 0);
    } else {
        Meldung("%-25s", frei ? "\nx~ = N+ * n" : "\nx~ = Qxx * n");
        xs = MalVektor(Qxx, kn);
    }

    if (frei) {
        // Q N Q = Q - (Q B)(Q B)' holds for any datum matrix B, also for a
        // partial trace, new points outside the datum and after conditions.
        Meldung("%-25s", "\nQxx = N+ - B'*B");
        const auto QB = QMal(Qxx, datum);
        MinusProdukt(Qxx, QB, QB);
        if (isDebug) {
            TempMatrix BtBn("BtBn.mat");
            Meldung("%-25s", "\n0 = B' * B * n");
            MatInit(&BtBn.m, NORM_TYP, d, 1, 1.0);
            for (int k = 0; k < d; ++k) {
                double sum = 0.0;
                for (const auto& e : datum[k])
                    sum += e.second * Wert(kn, e.first, 0);
                BtBn.m.Put(&BtBn.m, k, 0, sum);
            }
            SaveMatrix(&BtBn.m);
        }
    }
    return xs;
}

}  // namespace

void NvkP(matrix* Qll, matrix* P)
{
    Meldung("%-25s", "\nP = Qll^");
    KopiereSym(Qll, P);
    Debug(Qll);
    double watch;
    TimeStart(&watch);
    S_inv_a(P);
    Meldung("(%.3lf s)", TimeStop(&watch) / 1e6);
    Debug(P);
}

void NvkNet(matrix* A, matrix* P, matrix* l, matrix* B, matrix* A2, matrix* w2, matrix* Qxx,
            matrix* x, matrix* v, double* S0out, matrix* QLL)
{
    double watch;
    TimeStart(&watch);
    const int u = A->rows, n = A->cols;
    const bool frei = isFrei && B != nullptr;
    AusgleichMode = A2 != nullptr && w2 != nullptr;
    const int d = frei ? B->cols : 0;
    const int c = AusgleichMode ? A2->rows : 0;
    Freigrad = n - u + d + c;

    Debug(l);
    Debug(A);
    if (frei)
        Debug(B);
    if (AusgleichMode) {
        Debug(A2);
        Debug(w2);
    }

    TempMatrix kn("kn.mat");
    std::vector<double> xs;
    bool loesung = false;
    int entfallen = 0;  // datum columns that the observations or conditions fix are no datum
    if (SparseWeg(A, P)) {
        Meldung("%-25s", "\nN = A' * P * A");
        Meldung("%-25s", "\nn = A' * P * l");
        NormalSparse(A, P, l, &kn.m);
        gNormalDiagonale = NormalDiagonale();
        PruefeEndlich(&kn.m, "Normalgleichungen");
        loesung = LoeseSparse(frei ? B : nullptr, AusgleichMode ? A2 : nullptr,
                              AusgleichMode ? w2 : nullptr, &kn.m, Qxx, &xs, &entfallen);
    }
    if (!loesung)
        xs = LoeseDicht(A, P, l, frei ? B : nullptr, A2, w2, Qxx, &kn.m, &entfallen);
    Freigrad -= entfallen;
    anz_datum -= entfallen;
    MatInit(x, NORM_TYP, u, 1, 1.0);
    for (int i = 0; i < u; ++i)
        x->Put(x, i, 0, xs[i]);
    PruefeEndlich(x, "Loesung");
    Debug(Qxx);
    Debug(x);

    if (!QuickMode) {
        Meldung("%-25s", "\nv = A * x~ - l");
        const SpaltenBlock cols = SpaltenBlockVon(A);
        std::vector<double> vs(n, 0.0);
        for (int j = 0; j < n; ++j) {
            for (const auto& e : cols[j])
                vs[j] += e.second * xs[e.first];
            vs[j] -= Wert(l, j, 0);
        }
        MatInit(v, NORM_TYP, n, 1, 1.0);
        for (int j = 0; j < n; ++j)
            v->Put(v, j, 0, vs[j]);
        Meldung("%-25s", "\ns0\xb2 = v' * P * v");
        const double omega = Quadratsumme(P, vs);
        *S0out = Freigrad != 0 ? std::fabs(omega / Freigrad) : 0.0;
        Meldung("%-25s", "\nQl^l^ = A *Qxx* A'");
        MatInit(QLL, DIAG_TYP, n, n, 1.0);
        for (int j = 0; j < n; ++j) {
            double q = 0.0;
            for (const auto& a : cols[j])
                for (const auto& b : cols[j])
                    q += a.second * b.second * SymWert(Qxx, a.first, b.first);
            QLL->Put(QLL, j, j, q);
        }
        Debug(v);
        if (isDebug) {
            TempMatrix s0("s0.mat");
            MatInit(&s0.m, NORM_TYP, 1, 1, 1.0);
            s0.m.Put(&s0.m, 0, 0, *S0out);
            SaveMatrix(&s0.m);
        }
        Debug(QLL);
    }
    Meldung("(%.3lf sec)", TimeStop(&watch) / 1e6);
}
