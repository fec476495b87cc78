// Inversion of symmetric positive definite matrices and forming the normal
// matrix of a sparse network design matrix; the inversion is timed against
// LAPACK's Cholesky inverse (dpotrf + dpotri, one thread) in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "MAT/inverse.h"
#include "MAT/matrix.h"
#include "MAT/products.h"
#include "support/messages.h"

#ifdef GELVO_HAVE_LAPACK
extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info);
// The weak symbol resolves to null when the linked LAPACK is not OpenBLAS, so main tests its
// address before calling it.
void openblas_set_num_threads(int n) __attribute__((weak));
}
#endif

namespace {

// The fixed seed gives every run the same numbers, so timings of different runs refer to the same
// input.
struct Lcg {
    uint64_t state = 42;
    double next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift keeps the upper 53 bits, which a double holds exactly; dividing by 2^53 gives
        // [0, 1), and the scaling maps that to [-1, 1).
        return static_cast<double>(state >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    }
};

// Column-major SPD matrix: a random symmetric matrix with a dominant diagonal.
std::vector<double> spd(int n)
{
    Lcg rng;
    std::vector<double> a(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            // Off-diagonal values are at most 1 in magnitude, so the n - 1 of them in a row sum to
            // less than the diagonal, which is at least n. This strict dominance makes the matrix
            // positive definite.
            double v = rng.next();
            if (i == j)
                v = n + std::abs(v);
            a[static_cast<size_t>(i) * n + j] = a[static_cast<size_t>(j) * n + i] = v;
        }
    return a;
}

// Each iteration overwrites its entry, so main reports the last iteration's time, not the mean.
std::map<std::pair<int, int>, double> seconds;  // (method, order) -> time per inversion
enum { kGelvo, kLapack };

// Copies the upper triangle into the packed rows of m, where row i starts at its diagonal and
// column j sits at j - i. For n = 3, row 1 takes a[4] and a[5] into slots 0 and 1.
void load(matrix* m, const std::vector<double>& a, int n)
{
    for (int i = 0; i < n; ++i) {
        double* row = dense_row(m->rowtab[i]);
        for (int j = i; j < n; ++j)
            row[j - i] = a[static_cast<size_t>(i) * n + j];
    }
}

void BM_invsym_pivot(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> a = spd(n);
    matrix m;
    MatDef(&m, "n.mat");
    MatInit(&m, SYM_TYP, n, n, 1.0);
    for (auto _ : state) {
        // The inversion works in place, so the input is restored before each pass, outside the
        // measured interval.
        load(&m, a, n);
        auto t0 = std::chrono::steady_clock::now();
        bool ok = invsym_pivot(&m);
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ok);
        double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        seconds[{kGelvo, n}] = s;
    }
    MatExit(&m);
}

#ifdef GELVO_HAVE_LAPACK
void BM_lapack_dpotrf_dpotri(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> a = spd(n);
    std::vector<double> w(a.size());
    for (auto _ : state) {
        // dpotrf overwrites w with the factor and dpotri overwrites that with the inverse, so each
        // pass needs a fresh copy, made before the clock starts.
        w = a;
        int info = 0;
        auto t0 = std::chrono::steady_clock::now();
        dpotrf_("U", &n, w.data(), &n, &info);
        dpotri_("U", &n, w.data(), &n, &info);
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(info);
        double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        seconds[{kLapack, n}] = s;
    }
}
#endif

// Plane network: a grid of points with two unknowns each; every observation
// (distance or direction) ties two neighbouring points, so its column in the
// design matrix (one row per unknown) holds four entries.
void BM_normalmatrix(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const int points = side * side;
    const int unknowns = 2 * points;
    std::vector<std::pair<int, int>> pairs;
    // Each point is paired only with its right, lower and lower-right neighbours, so no pair
    // occurs twice. A side of 30 gives 900 points, 1800 unknowns, 2581 pairs and 5162
    // observations.
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            int p = r * side + c;
            if (c + 1 < side)
                pairs.push_back({p, p + 1});
            if (r + 1 < side)
                pairs.push_back({p, p + side});
            if (r + 1 < side && c + 1 < side)
                pairs.push_back({p, p + side + 1});
        }
    const int obs = 2 * static_cast<int>(pairs.size());
    Lcg rng;
    matrix A, P, l, N, nv;
    MatDef(&A, "a.spr");
    MatInit(&A, SPARSE_TYP, unknowns, obs, 1.0);
    MatDef(&P, "p.mat");
    MatInit(&P, DIAG_TYP, obs, obs, 1.0);
    MatDef(&l, "l.mat");
    MatInit(&l, NORM_TYP, obs, 1, 1.0);
    for (int k = 0; k < obs; ++k) {
        // Observations 2m and 2m + 1 share pair m; point p owns the unknowns 2p and 2p + 1.
        auto [p, q] = pairs[k / 2];
        for (int u : {2 * p, 2 * p + 1, 2 * q, 2 * q + 1})
            A.Put(&A, u, k, rng.next());
        // The weights lie in [0.5, 1.5), so they stay positive.
        P.Put(&P, k, k, 1.0 + 0.5 * rng.next());
        l.Put(&l, k, 0, rng.next());
    }
    MatDef(&N, "n.mat");
    MatDef(&nv, "nv.mat");
    if (state.range(1) == 0) {
        for (auto _ : state)
            S_normalmatrix(&A, &P, &l, &N, &nv, SYM_TYP, false);
    } else {
        // yardstick: one sparse merge per pair of rows of A P and A
        for (auto _ : state) {
            MatInit(&N, SYM_TYP, unknowns, unknowns, 1.0);
            matrix h;
            MatDef(&h, "h.spr");
            MatInit(&h, SPARSE_TYP, 1, obs, 1.0);
            for (int i = 0; i < unknowns; ++i) {
                // The single row of h is reused: it is emptied, then filled with row i of A, each
                // entry multiplied by the weight of its observation.
                MatDelete(&h);
                getele it;
                for (int k = s_first(&A, i, &it, 0); k >= 0; k = s_next(&it))
                    h.Put(&h, 0, k, *it.value * P.Get(&P, k, k));
                // N is symmetric, so j starts at i. With 1800 unknowns this still makes 1620900
                // merges per pass.
                for (int j = i; j < unknowns; ++j) {
                    double s;
                    if (mult(&h.rowtab[0], &A.rowtab[j], &s))
                        N.Put(&N, i, j, s);
                }
            }
            MatExit(&h);
        }
    }
    state.counters["unknowns"] = unknowns;
    state.counters["observations"] = obs;
    MatExit(&A);
    MatExit(&P);
    MatExit(&l);
    MatExit(&N);
    MatExit(&nv);
}

// Shared by the registration and the ratio table, so both use the same keys.
const int kOrders[] = {500, 1000, 2000, 4000};

}  // namespace

int main(int argc, char** argv)
{
    isQuit = true;  // no progress bars in the timings
#ifdef GELVO_HAVE_LAPACK
    if (openblas_set_num_threads != nullptr)
        openblas_set_num_threads(1);
#endif
    for (int n : kOrders) {
        benchmark::RegisterBenchmark("invsym_pivot", BM_invsym_pivot)
            ->Arg(n)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(n >= 2000 ? 1 : 3);
#ifdef GELVO_HAVE_LAPACK
        benchmark::RegisterBenchmark("lapack_dpotrf_dpotri", BM_lapack_dpotrf_dpotri)
            ->Arg(n)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(n >= 2000 ? 1 : 3);
#endif
    }
    // Without manual time the whole loop body is measured, including the setup of N and h in the
    // merge variant.
    benchmark::RegisterBenchmark("S_normalmatrix", BM_normalmatrix)
        ->Args({30, 0})->Args({30, 1})->Args({50, 0})->Args({50, 1})->ArgNames({"side", "merges"})
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef GELVO_HAVE_LAPACK
    std::printf("\ninversion time ratio invsym_pivot / LAPACK dpotrf+dpotri:\n");
    for (int n : kOrders) {
        // find leaves the map unchanged, and an order lacking either timing, for example through a
        // benchmark filter, is left out of the table.
        auto g = seconds.find({kGelvo, n});
        auto l = seconds.find({kLapack, n});
        if (g != seconds.end() && l != seconds.end() && l->second > 0)
            std::printf("  n = %4d: %6.3f s / %6.3f s = %5.2f\n", n, g->second, l->second, g->second / l->second);
    }
#endif
    return 0;
}
