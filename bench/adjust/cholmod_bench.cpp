// CHOLMOD alone on the normal matrix of a grid network: the symbolic
// analysis, one numeric factorisation, one solve and the selected inverse of
// the sparse path (adjust/sparse.cpp; in place of a supernodal factor), each timed, for the simplicial and
// the supernodal factorisation with the program's settings (order, one
// thread). The grid is the one of grid_bench.py --diagonals: points 500 m
// apart in rows, every point a station that observes directions and
// distances to its eight neighbours, the four corners fixed; the unknowns
// are numbered as the program numbers them (the points' x and y in input
// order, then the stations' orientations), so the matrix has the pattern
// of the program's normal matrix and its analysis finds the same order.
//
//   bench_cholmod [--four] [--simplicial | --supernodal] [points ...]
//                                           (default 10000 40000 90000)
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cholmod.h>

#include "adjust/sparse.h"

namespace {

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Grid {
    int u = 0, obs = 0;
    cholmod_sparse* N = nullptr;  // upper triangle
};

Grid Build(int side, bool diagonals, cholmod_common* cm)
{
    const double spacing = 500.0, rho = 200.0 / M_PI;
    const double sH = 0.0005, sS = 0.003;
    std::vector<int> x0(side * side, -1);
    Grid g;
    auto corner = [side](int i, int j) { return (i == 0 || i == side - 1) && (j == 0 || j == side - 1); };
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            if (!corner(i, j)) {
                x0[i * side + j] = g.u;
                g.u += 2;
            }
    const int firstOri = g.u;
    g.u += side * side;
    std::vector<int> steps = {1, 0, 0, 1, -1, 0, 0, -1};
    if (diagonals)
        steps.insert(steps.end(), {1, 1, -1, 1, -1, -1, 1, -1});
    std::vector<int> ri, ci;
    std::vector<double> vx;
    auto add = [&](const int* idx, const double* a, int n, double p) {
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                if (idx[r] >= 0 && idx[c] >= 0 && idx[r] <= idx[c]) {
                    ri.push_back(idx[r]);
                    ci.push_back(idx[c]);
                    vx.push_back(p * a[r] * a[c]);
                }
    };
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (std::size_t k = 0; k < steps.size(); k += 2) {
                const int ti = i + steps[k], tj = j + steps[k + 1];
                if (ti < 0 || tj < 0 || ti >= side || tj >= side)
                    continue;
                const double dx = spacing * (ti - i), dy = spacing * (tj - j), d2 = dx * dx + dy * dy;
                const int s = x0[i * side + j], t = x0[ti * side + tj];
                const int idx[5] = {s, s < 0 ? -1 : s + 1, t, t < 0 ? -1 : t + 1, firstOri + i * side + j};
                // direction (gon) and distance
                const double ar[5] = {rho * dy / d2, -rho * dx / d2, -rho * dy / d2, rho * dx / d2, -1.0};
                const double d = std::sqrt(d2);
                const double as[5] = {-dx / d, -dy / d, dx / d, dy / d, 0.0};
                add(idx, ar, 5, 1.0 / (sH * sH));
                add(idx, as, 4, 1.0 / (sS * sS));
                g.obs += 2;
            }
    cholmod_triplet* T = cholmod_allocate_triplet(g.u, g.u, vx.size(), 1, CHOLMOD_REAL, cm);
    std::memcpy(T->i, ri.data(), ri.size() * sizeof(int));
    std::memcpy(T->j, ci.data(), ci.size() * sizeof(int));
    std::memcpy(T->x, vx.data(), vx.size() * sizeof(double));
    T->nnz = vx.size();
    g.N = cholmod_triplet_to_sparse(T, vx.size(), cm);
    cholmod_free_triplet(&T, cm);
    return g;
}

// The shortest of as many runs as fill half a second (at least one), so
// that the small matrices are timed above the clock's resolution.
template <typename Fn>
double Shortest(Fn fn)
{
    double best = 1e300, total = 0.0;
    do {
        const double t = Now();
        fn();
        const double d = Now() - t;
        best = std::min(best, d);
        total += d;
    } while (total < 0.5);
    return best;
}

double PeakMB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

void Run(int points, bool diagonals, int method)
{
    const int side = std::max(2, static_cast<int>(std::lround(std::sqrt(static_cast<double>(points)))));
    cholmod_common cm;
    cholmod_start(&cm);
    SparseCommon(&cm);
    Grid g = Build(side, diagonals, &cm);
    cm.supernodal = method;
    cholmod_factor* L = nullptr;
    const double analyse = Shortest([&] {
        if (L != nullptr)
            cholmod_free_factor(&L, &cm);
        L = cholmod_analyze(g.N, &cm);
    });
    const double factor = Shortest([&] { cholmod_factorize(g.N, L, &cm); });
    if (cm.status != CHOLMOD_OK) {
        std::printf("factorisation failed: status %d\n", cm.status);
        std::exit(1);
    }
    cholmod_dense* b = cholmod_ones(g.u, 1, CHOLMOD_REAL, &cm);
    cholmod_dense* x = nullptr;
    const double solve = Shortest([&] {
        if (x != nullptr)
            cholmod_free_dense(&x, &cm);
        x = cholmod_solve(CHOLMOD_A, L, b, &cm);
    });
    // the selected inverse as the program computes it: in place of a
    // supernodal factor (refactored before each run, untimed), from a
    // simplicial one into its own arrays
    bool closed = true;
    double inverse = 1e300;
    if (L->is_super) {
        double total = 0.0;
        do {
            cholmod_factorize(g.N, L, &cm);
            std::vector<int> pinv, superVon;
            const double t = Now();
            closed = SelektiveInverseImFaktor(L, &pinv, &superVon);
            const double d = Now() - t;
            inverse = std::min(inverse, d);
            total += d + factor;
        } while (total < 0.5);
    } else {
        AuswahlInverse z;
        inverse = Shortest([&] { closed = SelektiveInverse(L, &z); });
    }
    std::printf("%7d %7d %7d %11s %6s %10.0f %7.2f %10.4f %10.4f %10.4f %10.4f %8.0f%s\n", side * side, g.u, g.obs,
                method == CHOLMOD_SUPERNODAL ? "supernodal" : "simplicial",
                cm.method[cm.selected].ordering == CHOLMOD_METIS ? "METIS" : "AMD", cm.lnz, cm.fl / 1e9, analyse,
                factor, solve, inverse, PeakMB(), closed ? "" : "  (pattern not closed)");
    std::fflush(stdout);
    cholmod_free_dense(&x, &cm);
    cholmod_free_dense(&b, &cm);
    cholmod_free_factor(&L, &cm);
    cholmod_free_sparse(&g.N, &cm);
    cholmod_finish(&cm);
}

}  // namespace

int main(int argc, char** argv)
{
    bool diagonals = true;
    std::vector<int> methods = {CHOLMOD_SIMPLICIAL, CHOLMOD_SUPERNODAL};
    std::vector<int> sizes;
    for (int a = 1; a < argc; ++a) {
        const std::string w = argv[a];
        if (w == "--four")
            diagonals = false;
        else if (w == "--simplicial")
            methods = {CHOLMOD_SIMPLICIAL};
        else if (w == "--supernodal")
            methods = {CHOLMOD_SUPERNODAL};
        else
            sizes.push_back(std::atoi(argv[a]));
    }
    if (sizes.empty())
        sizes = {10000, 40000, 90000};
    std::printf("%7s %7s %7s %11s %6s %10s %7s %10s %10s %10s %10s %8s\n", "points", "unknwns", "obs", "method", "order",
                "nnz(L)", "Gflop", "analyse s", "factor s", "solve s", "selinv s", "peak MB");
    for (int n : sizes)
        for (int m : methods)
            Run(n, diagonals, m);
    return 0;
}
